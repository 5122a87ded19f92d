// Risk: progress that floods a log (a line per dfu-util line), misses a stage, draws the terminal
// line anew instead of in place, or leaves it open under an error; JSON events repeated or not
// JSON; an error status taken for progress.
#include "cli/progress_printer.h"
#include "support/case_table.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

UpdateStatus working(double progress)
{
    return UpdateStatus(std::make_shared<const UpdateError>(0, ErrorType::unknown, true), progress, stage::updateWorking);
}

// A flashing as the engine publishes it: erase and download each run up to 100 %, lines without a
// percentage repeat the last figure; then the error or the end.
std::vector<UpdateStatus> attempt(bool fails)
{
    const auto cleared = std::make_shared<const UpdateError>(0, ErrorType::unknown, true);
    std::vector<UpdateStatus> statuses{UpdateStatus(cleared, 0.0, stage::preparingUpdate),
                                       UpdateStatus(cleared, 0.0, stage::preparingUpdate), working(0.0), working(0.0)};
    for (double progress : {0.04, 0.08, 0.12, 0.19, 0.19, 0.39, 0.59, 0.79, 0.99, 1.0, 1.0, 0.0, 0.5, 1.0})
        statuses.push_back(working(progress));
    if (fails) {
        const auto error = std::make_shared<const UpdateError>(74, ErrorType::update);
        statuses.emplace_back(error, 0.0, std::nullopt);
        statuses.emplace_back(error, 0.0, stage::updateComplete);
    } else {
        statuses.emplace_back(cleared, 1.0, stage::updateComplete);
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
    const std::unique_ptr<cli::ProgressPrinter> printer = cli::makeProgressPrinter(out, c.terminal, c.json);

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

QString bar(int filled, int percent)
{
    return QStringLiteral("Updating device... [%1%2] %3%")
        .arg(QString(filled, '#'), QString(30 - filled, '.'))
        .arg(percent, 3);
}

const QString terminalFlashing = drawn("Preparing update...") + drawn(bar(0, 0)) + drawn(bar(1, 4))
                               + drawn(bar(2, 8)) + drawn(bar(3, 12)) + drawn(bar(5, 19)) + drawn(bar(11, 39))
                               + drawn(bar(17, 59)) + drawn(bar(23, 79)) + drawn(bar(29, 99)) + drawn(bar(30, 100))
                               + drawn(bar(0, 0)) + drawn(bar(15, 50)) + drawn(bar(30, 100)) + "\n";
// 19 % is in the same tenth as 12 %.
const QString plainFlashing = "Preparing update...\nUpdating device...\nUpdating device... 12%\n"
                              "Updating device... 39%\nUpdating device... 59%\n"
                              "Updating device... 79%\nUpdating device... 99%\nUpdating device... 100%\n"
                              "Updating device... 0%\nUpdating device... 50%\nUpdating device... 100%\n";
QString jsonFlashing()
{
    QString events = "{\"event\":\"stage\",\"stage\":\"preparing-update\"}\n"
                     "{\"event\":\"stage\",\"stage\":\"update-working\"}\n";
    for (const char *value : {"0", "0.04", "0.08", "0.12", "0.19", "0.39", "0.59", "0.79", "0.99", "1", "0", "0.5", "1"})
        events += QStringLiteral("{\"event\":\"progress\",\"value\":%1}\n").arg(QLatin1String(value));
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
             jsonFlashing() + "{\"code\":74,\"event\":\"error\",\"kind\":\"update\",\"message\":\"dfu-util ended with "
                              "code 74\",\"title\":\"Failed to update\"}\n"}),
    case_table::ByName());

} // namespace
