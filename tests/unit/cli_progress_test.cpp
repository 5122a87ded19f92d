// Risk: progress that floods a log (a line per dfu-util line), misses a stage or the flashing's
// pass, draws the terminal line anew instead of in place, or leaves it open under an error; a
// terminal line wider than the terminal, which wraps at every redraw; JSON
// events repeated or not JSON, or without the error's cause; an error status taken for progress.
#include "cli/progress_printer.h"
#include "support/case_table.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

UpdateStatus working(double progress, std::optional<FlashPhase> phase = std::nullopt)
{
    return UpdateStatus(std::make_shared<const UpdateError>(0, ErrorType::unknown, true), progress, stage::updateWorking,
                        phase);
}

// A DfuSe flashing as the engine publishes it: the erase fills the first half, the download the
// second; lines without a percentage repeat the last figure; then the error or the end.
std::vector<UpdateStatus> attempt(bool fails)
{
    const auto cleared = std::make_shared<const UpdateError>(0, ErrorType::unknown, true);
    std::vector<UpdateStatus> statuses{UpdateStatus(cleared, 0.0, stage::preparingUpdate),
                                       UpdateStatus(cleared, 0.0, stage::preparingUpdate), working(0.0), working(0.0)};
    for (double progress : {0.0, 0.02, 0.1, 0.25, 0.5})
        statuses.push_back(working(progress, FlashPhase::erase));
    for (double progress : {0.5, 0.52, 0.75, 0.99, 1.0, 1.0})
        statuses.push_back(working(progress, FlashPhase::download));
    if (fails) {
        const auto error = std::make_shared<const UpdateError>(74, ErrorType::update);
        statuses.emplace_back(error, 0.0, std::nullopt);
        statuses.emplace_back(error, 0.0, stage::updateComplete);
    } else {
        statuses.emplace_back(cleared, 1.0, stage::updateComplete, FlashPhase::download);
    }
    return statuses;
}

struct Case
{
    const char *name;
    bool terminal;
    bool json;
    bool fails;
    QString out;
};

class Printers : public testing::TestWithParam<Case>
{
};

TEST_P(Printers, PrintEachChangeOnce)
{
    const Case &c = GetParam();
    QString text;
    QTextStream out(&text);
    // The terminal's width fixed, whatever terminal runs the test.
    const std::unique_ptr<cli::ProgressPrinter> printer =
        c.terminal && !c.json ? std::make_unique<cli::TerminalProgress>(out, [] { return 80; })
                              : cli::makeProgressPrinter(out, c.terminal, c.json);

    for (const UpdateStatus &status : attempt(c.fails))
        printer->status(status);
    if (c.fails)
        printer->failed(UpdateError(74, ErrorType::update), "Failed to update", "dfu-util ended with code 74");
    else
        printer->done();
    out.flush();

    EXPECT_EQ(text, c.out);
}

// The terminal line: back to its start, the text, the rest of the old line cleared.
QString drawn(const QString &line)
{
    return "\r" + line + "\x1b[K";
}

QString bar(int filled, int percent, const QString &phase = {})
{
    return QStringLiteral("Updating device... %1[%2%3] %4%")
        .arg(phase.isEmpty() ? QString() : phase + ' ', QString(filled, '#'), QString(30 - filled, '.'))
        .arg(percent, 3);
}

// The terminal names the pass; the figure only grows.
const QString terminalFlashing = drawn("Preparing update...") + drawn(bar(0, 0)) + drawn(bar(0, 0, "Erasing"))
                               + drawn(bar(0, 2, "Erasing")) + drawn(bar(3, 10, "Erasing"))
                               + drawn(bar(7, 25, "Erasing")) + drawn(bar(15, 50, "Erasing"))
                               + drawn(bar(15, 50, "Writing")) + drawn(bar(15, 52, "Writing"))
                               + drawn(bar(22, 75, "Writing")) + drawn(bar(29, 99, "Writing"))
                               + drawn(bar(30, 100, "Writing")) + "\n";
// 52 % is in the same tenth as 50 %.
const QString plainFlashing = "Preparing update...\nUpdating device...\nUpdating device... 10%\n"
                              "Updating device... 25%\nUpdating device... 50%\nUpdating device... 75%\n"
                              "Updating device... 99%\nUpdating device... 100%\n";
QString jsonFlashing()
{
    QString events = "{\"event\":\"stage\",\"stage\":\"preparing-update\"}\n"
                     "{\"event\":\"stage\",\"stage\":\"update-working\"}\n"
                     "{\"event\":\"progress\",\"value\":0}\n";
    for (const char *value : {"0", "0.02", "0.1", "0.25", "0.5"})
        events += QStringLiteral("{\"event\":\"progress\",\"phase\":\"erase\",\"value\":%1}\n").arg(QLatin1String(value));
    for (const char *value : {"0.5", "0.52", "0.75", "0.99", "1"})
        events += QStringLiteral("{\"event\":\"progress\",\"phase\":\"download\",\"value\":%1}\n").arg(QLatin1String(value));
    return events;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Printers,
    testing::Values(
        Case{"TerminalDone", true, false, false, terminalFlashing + "Update complete!\n"},
        Case{"TerminalFailed", true, false, true, terminalFlashing},
        Case{"PlainDone", false, false, false, plainFlashing + "Update complete!\n"},
        Case{"PlainFailed", false, false, true, plainFlashing},
        Case{"JsonDone", false, true, false,
             jsonFlashing() + "{\"event\":\"stage\",\"stage\":\"update-complete\"}\n{\"event\":\"done\"}\n"},
        Case{"JsonFailed", true, true, true,
             jsonFlashing() + "{\"cause\":\"dfu-util ended with code 74\",\"code\":74,\"event\":\"error\","
                              "\"kind\":\"update\",\"title\":\"Failed to update\"}\n"}),
    case_table::ByName());

// The line in place never reaches the terminal's last column, which would wrap it on some: the
// bar narrows to ten cells, then goes; then the pass, then the heading; a heading alone is cut.
struct WidthCase
{
    const char *name;
    UpdateStatus status;
    int columns;
    QString line;
};

class TerminalWidths : public testing::TestWithParam<WidthCase>
{
};

TEST_P(TerminalWidths, FitTheLineNarrowerThanTheTerminal)
{
    const WidthCase &c = GetParam();
    const QString line = cli::terminalLine(c.status, c.columns);
    EXPECT_EQ(line, c.line);
    EXPECT_LT(line.size(), c.columns);
}

const UpdateStatus writing = working(0.42, FlashPhase::download);
const UpdateStatus preparing(std::make_shared<const UpdateError>(0, ErrorType::unknown, true), 0.0, stage::preparingUpdate);

INSTANTIATE_TEST_SUITE_P(
    Columns, TerminalWidths,
    testing::Values(
        WidthCase{"Wide", writing, 200, "Updating device... Writing [############..................]  42%"},
        WidthCase{"Usual", writing, 80, "Updating device... Writing [############..................]  42%"},
        WidthCase{"WholeLineJustFits", writing, 65, "Updating device... Writing [############..................]  42%"},
        WidthCase{"BarNarrows", writing, 64, "Updating device... Writing [############.................]  42%"},
        WidthCase{"NarrowestBar", writing, 45, "Updating device... Writing [####......]  42%"},
        WidthCase{"NoBar", writing, 44, "Updating device... Writing  42%"},
        WidthCase{"NoPass", writing, 31, "Updating device...  42%"},
        WidthCase{"PercentageAlone", writing, 23, " 42%"},
        WidthCase{"PercentageUnpadded", writing, 4, "42%"},
        WidthCase{"Nothing", writing, 3, ""},
        WidthCase{"NoPassYet", working(0.0), 80, "Updating device... [..............................]   0%"},
        WidthCase{"Heading", preparing, 80, "Preparing update..."},
        WidthCase{"HeadingCut", preparing, 12, "Preparing u"}),
    case_table::ByName());

// The width is asked at each redraw: after a resize, the next line fits the new one.
TEST(TerminalProgress, FollowsAResize)
{
    QString text;
    QTextStream out(&text);
    int columns = 80;
    cli::TerminalProgress printer(out, [&] { return columns; });

    printer.status(working(0.42, FlashPhase::download));
    columns = 40;
    printer.status(working(0.43, FlashPhase::download));
    out.flush();

    EXPECT_EQ(text, drawn("Updating device... Writing [############..................]  42%")
                        + drawn("Updating device... Writing  43%"));
}

} // namespace
