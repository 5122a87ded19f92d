// Risk: dfu-util's real output misread: a bar that falls back between the erase and the download
// passes, a pass misnamed, a run counted as a flash without its "Download done." (or a flash whose
// leave request went unanswered counted as a failure), a failure's cause taken from the wrong line.
// Each row is a whole reference run of Debian's dfu-util against an STM32 boot loader, fed as the
// engine feeds it: through the line reader, a pause after every write.
#include "engine/dfu_output.h"
#include "engine/utility_output.h"
#include "platform/process_runner.h"
#include "support/case_table.h"
#include "support/dfu_util_references.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using case_table::PrintTo;

// Feeds one stream as dfu-util writes it: every message is its own write, and each carriage
// return begins one.
void feed(const QByteArray &bytes, const std::function<void(const QString &)> &read, std::vector<double> *progress,
          const UtilityOutput &output)
{
    LineReader reader;
    const auto take = [&](const QByteArray &line) {
        if (const std::optional<QString> text = decodeLine(line)) {
            read(*text);
            if (progress)
                progress->push_back(output.progress());
        }
    };
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype to = bytes.indexOf('\r', from + 1);
        const qsizetype lineEnd = bytes.indexOf('\n', from);
        if (lineEnd >= 0 && (to < 0 || lineEnd + 1 < to))
            to = lineEnd + 1;
        if (to < 0)
            to = bytes.size();
        for (const QByteArray &line : reader.feed(bytes.mid(from, to - from)))
            take(line);
        if (const auto unended = reader.takeUnended())
            take(*unended);
        from = to;
    }
    if (const auto last = reader.finish())
        take(*last);
}

struct Case
{
    const char *name; // the reference run's file
    bool flashed;
    ErrorType kind;
    qint64 code;
    QString cause;
    double lastProgress;
    bool erased; // the run had an erase pass, so the download began at half the bar
};

class References : public testing::TestWithParam<Case>
{
};

TEST_P(References, ReadIntoOneForwardFigureAndAVerdict)
{
    const Case &c = GetParam();
    const dfu_util_references::Output run = dfu_util_references::reference(QString::fromLatin1(c.name));
    UtilityOutput output(QStringLiteral("dfu-util-linux"));
    std::vector<double> progress;
    feed(run.out, [&](const QString &line) { output.standardOutput(line); }, &progress, output);
    feed(run.err, [&](const QString &line) { output.standardError(line); }, nullptr, output);

    const UtilityVerdict verdict = judgeUtilityRun(output, ProcessExit{run.exitCode, false});
    EXPECT_EQ(verdict.flashed, c.flashed);
    if (!c.flashed) {
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.code, c.code);
        EXPECT_EQ(verdict.cause, c.cause);
    }
    EXPECT_EQ(output.version(), QStringLiteral("dfu-util 0.11"));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), c.lastProgress);
    // Where the download pass begins: after the erase pass, half way.
    const QByteArray downloadStart = "Download\t[                         ]   0%";
    if (run.out.contains(downloadStart)) {
        UtilityOutput upToTheDownload;
        for (const QByteArray &line : run.out.left(run.out.indexOf(downloadStart) + downloadStart.size())
                                          .replace('\r', '\n')
                                          .split('\n'))
            upToTheDownload.standardOutput(QString::fromUtf8(line));
        EXPECT_EQ(upToTheDownload.phase(), std::optional<FlashPhase>(FlashPhase::download));
        EXPECT_DOUBLE_EQ(upToTheDownload.progress(), c.erased ? 0.5 : 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, References,
    testing::Values(
        // The boot loader restarts before it answers the leave request: the flash is done.
        Case{"good-64k-suffix", true, ErrorType::unknown, 0, {}, 1.0, true},
        Case{"good-64k-raw", true, ErrorType::unknown, 0, {}, 1.0, true},
        Case{"leave-answered", true, ErrorType::unknown, 0, {}, 1.0, true},
        Case{"slow-100ms", true, ErrorType::unknown, 0, {}, 1.0, true},
        Case{"plain-dfu11", true, ErrorType::unknown, 0, {}, 1.0, false},
        Case{"errWRITE-block5", false, ErrorType::update, 74,
             "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory", 0.56, true},
        Case{"errVERIFY-block5", false, ErrorType::update, 74,
             "DFU state(10) = dfuERROR, status(7) = Programmed memory failed verification", 0.56, true},
        Case{"errERASE-erase2", false, ErrorType::update, 74, "ERASE_PAGE not correctly executed", 0.105, true},
        Case{"unplug-block5", false, ErrorType::update, 74, "Error during download get_status", 0.56, true},
        Case{"unplug-erase2", false, ErrorType::update, 74, "Error during special command \"ERASE_PAGE\" get_status", 0.105,
             true},
        Case{"no-permission", false, ErrorType::noPermission, 1,
             "Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)", 0.0, false},
        Case{"other-file-id", false, ErrorType::update, 64,
             "Error: File ID 1234:5678 does not match device (16d0:0cc4 or 0483:df11)", 0.0, false},
        Case{"dfuse-container", false, ErrorType::update, 64, "This is a DfuSe file, not meant for raw download", 0.0,
             false},
        Case{"too-large", false, ErrorType::update, 64, "Last page at 0x08100007 is not writeable", 0.0, false}),
    [](const testing::TestParamInfo<Case> &info) {
        return QString::fromLatin1(info.param.name).remove('-').toStdString();
    });

struct ExitCase
{
    const char *name;
    QStringList out;
    ProcessExit exit;
    bool flashed;
    qint64 code;
    QString cause;
};

// What the exit alone cannot tell.
TEST(UtilityVerdict, TheExitIsReadWithWhatTheUtilitySaid)
{
    const std::vector<ExitCase> table{
        {"zero with its word", {"Download done."}, {0, false}, true, 0, {}},
        {"zero without it", {"dfu-util 0.11"}, {0, false}, false, 1, "dfu-util reported no download"},
        {"a code after the leave request", {"File downloaded successfully", "Submitting leave request..."}, {74, false},
         true, 0, {}},
        {"the leave request alone", {"Submitting leave request..."}, {74, false}, false, 74, "dfu-util ended with code 74"},
        {"killed after the leave request", {"File downloaded successfully", "Submitting leave request..."}, {9, true},
         false, 1, "dfu-util was ended by a signal"},
    };
    for (const ExitCase &row : table) {
        UtilityOutput output;
        for (const QString &line : row.out)
            output.standardOutput(line);
        const UtilityVerdict verdict = judgeUtilityRun(output, row.exit);
        EXPECT_EQ(verdict.flashed, row.flashed) << row.name;
        EXPECT_EQ(verdict.code, row.code) << row.name;
        EXPECT_EQ(verdict.cause, row.cause) << row.name;
    }
}

} // namespace
