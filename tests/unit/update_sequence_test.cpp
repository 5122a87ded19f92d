// Risk: an update attempt that publishes the wrong statuses or console lines, or in the wrong
// order, for one of its outcomes on one of the systems; a bar that falls back between the erase
// and the download; a utility's run counted as a flash without its word for it, or a failure
// without its cause; runs the utility where it must not (or not where it must, or on a boot
// loader that is not plainly the one); keeps the firmware file; lets two attempts write the one
// status; or leaves the screen on an earlier error or on "preparing" after a failure.
#include "engine/dfu_output.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using case_table::PrintTo;

// Each attempt downloads into a directory of its own; the first one's is zarvo-1. The boot loader
// waits at USB path 1-1.
const QString downloaded = QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp/zarvo-1 as Zarvo.dfu");
// Expected only after a download that passed the firmware check. When the download or the check
// fails, the rows list just the removal of the directory.
const QString removed = QStringLiteral("remove /fake-tmp/zarvo-1/Zarvo.dfu");
const QString directoryRemoved = QStringLiteral("remove directory /fake-tmp/zarvo-1");
// The value after -p must match the USB path of the fake boot loader, and the file path must match
// the directory of the first attempt. A test that runs a second attempt has to reset the directory
// counter before it can compare with this text.
const QString dfuArguments = QStringLiteral(
    "-d 0x16D0:0x0CC4,0x0483:0xdf11 -p 1-1 -a 0 -s 0x08000000:leave -D /fake-tmp/zarvo-1/Zarvo.dfu");
// The console lines that open each attempt whose file was accepted. They come before any line
// about the utility, so the expected lists are built by appending to them.
const QStringList savedLines{QStringLiteral("Success!"), QStringLiteral("Saved to \"/fake-tmp/zarvo-1/Zarvo.dfu\""),
                             QStringLiteral("Firmware location: \"/fake-tmp/zarvo-1/Zarvo.dfu\"")};

// Counts by the start of the event instead of the full text, because a second attempt downloads
// into a directory with another number and would not equal the constant above.
qsizetype downloads(const fake::Events &events)
{
    return std::count_if(events->begin(), events->end(),
                         [](const QString &event) { return event.startsWith(QStringLiteral("download ")); });
}

// The expected start event for one system, chosen by the suffix of the utility's file name. For
// ".exe" the path in the arguments shrinks to the bare file name and the directory moves to the
// end of the event. The arguments are copied first because replace() changes a string in place.
QString started(const QString &suffix)
{
    // On Windows the file is named plainly, in its folder: dfu-util reads its arguments in the
    // ANSI code page there.
    if (suffix == QLatin1String(".exe"))
        return QStringLiteral("start ./assets/util/dfu-util.exe %1 in /fake-tmp/zarvo-1")
            .arg(QString(dfuArguments).replace(QStringLiteral("/fake-tmp/zarvo-1/Zarvo.dfu"), QStringLiteral("Zarvo.dfu")));
    // With "-linux" this gives ./assets/util/dfu-util-linux followed by the full arguments. The
    // leading "./" is the fallback location, which holds as long as no utility lies beside the
    // test program.
    return QStringLiteral("start ./assets/util/dfu-util%1 %2").arg(suffix, dfuArguments);
}

// The events of an attempt in which the utility ran to its end. The order matters: the output is
// read to its end before the exit is taken, and the file goes only after the utility has exited
// and before the directory that holds it.
QStringList ranUtility(const QString &suffix, const QString &exit)
{
    return {downloaded, started(suffix), "output ended", exit, removed, directoryRemoved};
}

// dfu-util's way: the bar begins with CR and stays unended until the next message.
const fake::Script flashing{{"Opening DFU capable USB device...\n",
                             "\rDownload\t[===========              ]  45%         4608 bytes",
                             "\rDownload\t[=========================] 100%        10240 bytes", "\nDownload done.\n",
                             "Submitting leave request..."}};
// What the console shows for the script above: one entry for each line, without the CR that
// redraws the bar. The newline in front of "Download done." ends the 100% bar and adds no empty
// line.
const QStringList flashingLines{QStringLiteral("Opening DFU capable USB device..."),
                                QStringLiteral("Download\t[===========              ]  45%         4608 bytes"),
                                QStringLiteral("Download\t[=========================] 100%        10240 bytes"),
                                QStringLiteral("Download done."), QStringLiteral("Submitting leave request...")};

// The statuses from "update-working" on of a flashing, for a given retried flag: the stage, then
// one for each line.
QStringList flashingStatuses(const QString &retried)
{
    // The first of the two equal entries is the change of stage, the second belongs to the opening
    // line of the utility, which has no percentage and so leaves the progress at 0.
    QStringList statuses(2, QStringLiteral("0 unknown %1 0 update-working").arg(retried));
    // One entry for each of the remaining four lines. The bar gives 0.45 and then 1; the two lines
    // after it carry no percentage, so they publish again with the progress and the step kept at 1
    // and download.
    for (const char *progress : {"0.45", "1", "1", "1"})
        statuses.append(QStringLiteral("0 unknown %1 %2 update-working download").arg(retried, QLatin1String(progress)));
    // The closing status changes only the stage: the progress and the step of the last line stay
    // in it.
    statuses.append(QStringLiteral("0 unknown %1 1 update-complete download").arg(retried));
    return statuses;
}

// A DfuSe boot loader's two passes, as the real utility writes them.
const fake::Script dfuse{{"\rErase   \t[                         ]   0%            0 bytes",
                          "\rErase   \t[============             ]  50%        32768 bytes",
                          "\rErase   \t[=========================] 100%        65536 bytes", "\nErase    done.\n",
                          "\rDownload\t[                         ]   0%            0 bytes",
                          "\rDownload\t[============             ]  50%        32768 bytes",
                          "\rDownload\t[=========================] 100%        65536 bytes", "\nDownload done.\n"}};

// One outcome of an attempt: what the fakes are told to do, then what must be seen. The defaults
// describe Linux with one boot loader and a download that succeeds, so a row names only what
// differs. The rows use designated initialisers, which C++ accepts only in the order of
// declaration, so a field that is moved or inserted must keep that order in the rows.
struct Case
{
    const char *name;
    // Selects the suffix of the utility ("-linux", "-mac", ".exe"). On Other no utility is started
    // at all, and the attempt ends as incompatible after the download.
    OperatingSystem system = OperatingSystem::Linux;
    bool tryAgain = false; // resetErrors first, as "Try again" does
    // Exactly one boot loader lets the attempt go on. An empty list or two entries end it before a
    // directory is made, which is why those rows expect no events.
    std::vector<FakeUsbLibrary::Device> usb{FakeUsbLibrary::bootloader()};
    // The kind of error depends on this value: httpError is reported as noInternet, while
    // fileError is reported as an update error with downloadDetail as its cause.
    DownloadStatus download = DownloadStatus::complete;
    QString downloadDetail;                // the file error's text
    // The check reads the start of the file as a little-endian stack pointer. For the login page
    // the first four characters, "<!DO", are the bytes 3c 21 44 4f, hence the 0x4f44213c in the
    // expected message.
    std::optional<QByteArray> downloadBody; // what the firmware check reads, when not a good image
    std::optional<QString> downloadThrows;
    std::optional<QString> noDirectory;    // the system's reason when no private directory can be made
    // What the fake utility writes and how it ends. Rows that write it by position give the reads,
    // the exit code and whether it crashed. A row that leaves the field out gets the script's
    // default, so silence has to be asked for with an empty list of reads.
    fake::Script utility;
    // Each text holds the code, the kind, the retried flag, the progress, the stage and, when
    // there is one, the step (erase or download). A dash stands for an absent flag or stage: "1
    // noDriver - -1 -" is code 1, no flag, progress -1 and no stage.
    QStringList statuses;
    // Standard error appears here too, in the place where it was read. A line that already starts
    // with "dfu-util: " stays as it is; others get the name of the program in front, so
    // "LIBUSB_ERROR_IO" becomes "dfu-util-linux: LIBUSB_ERROR_IO".
    QStringList console;
    // What the fakes were asked to do, in order. "output ended" is missing where the utility could
    // not start or its output broke, yet the file and the directory are removed there as well.
    QStringList events;
    QString cause; // of the last status
};

// Runs in an empty working directory, so that the utility is looked for where nothing is.
class UpdateSequence : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // An invalid directory has no usable path, and the test would then look for the utility in
        // a place it does not control. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(m_directory.isValid());
        // Read before the change below, since the working directory belongs to the whole process
        // and TearDown has to restore it for the tests that follow.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_directory.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // directory by the time it is deleted. Windows refuses to delete a directory that is some
    // process's current one.
    void TearDown() override { QDir::setCurrent(m_previous); }

private:
    QTemporaryDir m_directory;
    QString m_previous;
};

// Statuses, console lines and events are each compared as a whole list, so a missing, extra or
// swapped entry fails the row. The three lists are separate: the order between a status and an
// event, for instance, is not compared.
TEST_P(UpdateSequence, PublishesItsStatusesAndLinesInOrder)
{
    const Case &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    platform.host->system = c.system;
    platform.usb->setDevices(c.usb);
    platform.downloader->status = c.download;
    platform.downloader->detail = c.downloadDetail;
    // Without a body in the row the downloader keeps its own, which passes the firmware check;
    // assigning unconditionally would mean repeating a good image in nearly each row.
    if (c.downloadBody)
        platform.downloader->body = *c.downloadBody;
    platform.downloader->throwText = c.downloadThrows;
    platform.temp->failure = c.noDirectory;
    platform.runner->script = c.utility;
    // Comes before updateProvider is read, so that the notifier is built on the fakes and not on
    // the real USB, network and processes.
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    // The log holds what is published after this point, not the status that is already there. It
    // is attached before resetErrors so that the status published by "Try again" is recorded: that
    // row begins with two equal "preparing-update" entries, one from the reset and one from the
    // attempt.
    UpdateStatusLog log(update);

    // Sets the retried flag to true. On Windows this flag is what lets the attempt reach the
    // utility; with it false, the attempt ends as noDriver after the download.
    if (c.tryAgain)
        update.resetErrors();
    // The null port means that the device already waits in its boot loader, so the attempt has to
    // find it over USB. waitFor runs the event loop until the attempt has ended, so the checks
    // below see its final state.
    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    // An error after the "update-working" stage is published twice, first without a stage and then
    // with "update-complete", as in "74 update - 0 -" and "74 update - 0 update-complete". An
    // error before that stage is published once. Lines from standard error publish no status, even
    // when they contain a percentage such as "(90% sure)".
    EXPECT_EQ(log.lines(), c.statuses);
    // A line that is not valid text appears as its byte values, as in "ignoring: [255, 254]", and
    // publishes no status. Empty lines are dropped: "dfu-util 0.11" followed by two newlines gives
    // one entry.
    EXPECT_EQ(scope.consoleLines(), c.console);
    EXPECT_EQ(*platform.events, c.events);
    // Empty for the rows that succeed and for the driver stop, which gives no cause. Otherwise the
    // text from the utility's standard error comes first, and the exit code is named only when the
    // utility wrote none, as in "dfu-util ended with code 74".
    EXPECT_EQ(update.state()->error().cause(), c.cause);
    // Holds for each outcome, failures included: a flag left set would make the notifier refuse
    // the next attempt.
    EXPECT_FALSE(update.isUpdating());
    EXPECT_FALSE(update.isFlashing());
    // Each device handle that was opened while looking for the boot loader must have been closed
    // again, also in the rows that stop early.
    EXPECT_EQ(platform.usb->liveHandles(), 0);
    EXPECT_FALSE(platform.usb->initialised()); // every start of libusb undone
    // The file that passed the check is known by its size; its digest is taken only for a record.
    if (update.firmware()) {
        EXPECT_EQ(update.firmware()->size, platform.downloader->body.size());
        EXPECT_TRUE(update.firmware()->sha256.isEmpty());
    }
}

// With an erase pass, 50% of the erase gives 0.25 and 50% of the download 0.5 + 0.25 = 0.75;
// without one, the download fills the whole bar and 45% gives 0.45. Success needs proof from the
// output: exit code 0 counts only after "Download done.", and code 74 is accepted only after "File
// downloaded successfully" followed by "Submitting leave request...". A utility killed by a signal
// has failed even when both lines were seen.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateSequence,
    testing::Values(
        Case{.name = "LinuxFlashes",
             .utility = flashing,
             .statuses = QStringList{"0 unknown false 0 preparing-update"} + flashingStatuses("false"),
             .console = savedLines + flashingLines + QStringList{"Update util done!"},
             .events = ranUtility("-linux", "exited 0")},
        Case{.name = "MacOsFlashesAndDropsUndecodableLines",
             .system = OperatingSystem::MacOS,
             .utility = {{"ok\n\xff\xfe\n", "50%\n", "Download done.\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "0 unknown false 0.5 update-working",
                          "0 unknown false 0.5 update-working", "0 unknown false 0.5 update-complete"},
             .console = savedLines + QStringList{"ok", "ignoring: [255, 254]", "50%", "Download done.", "Update util done!"},
             .events = ranUtility("-mac", "exited 0")},
        // The erase fills the first half of the bar and the download the second: it never falls back.
        Case{.name = "ADfuSeFlashOnlyMovesForward",
             .utility = dfuse,
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working erase", "0 unknown false 0.25 update-working erase",
                          "0 unknown false 0.5 update-working erase", "0 unknown false 0.5 update-working erase",
                          "0 unknown false 0.5 update-working download", "0 unknown false 0.75 update-working download",
                          "0 unknown false 1 update-working download", "0 unknown false 1 update-working download",
                          "0 unknown false 1 update-complete download"},
             .console = savedLines
                        + QStringList{"Erase   \t[                         ]   0%            0 bytes",
                                      "Erase   \t[============             ]  50%        32768 bytes",
                                      "Erase   \t[=========================] 100%        65536 bytes", "Erase    done.",
                                      "Download\t[                         ]   0%            0 bytes",
                                      "Download\t[============             ]  50%        32768 bytes",
                                      "Download\t[=========================] 100%        65536 bytes", "Download done.",
                                      "Update util done!"},
             .events = ranUtility("-linux", "exited 0")},
        Case{.name = "APercentageAboveAHundredFillsTheBarAndNoMore",
             .utility = {{"250% of something\n", "Download done.\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 1 update-working", "0 unknown false 1 update-working",
                          "0 unknown false 1 update-complete"},
             .console = savedLines + QStringList{"250% of something", "Download done.", "Update util done!"},
             .events = ranUtility("-linux", "exited 0")},
        Case{.name = "WindowsFirstAttemptStopsForTheDriver",
             .system = OperatingSystem::Windows,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 noDriver - -1 -", "1 noDriver - -1 update-complete"},
             .console = savedLines,
             .events = {downloaded, removed, directoryRemoved}},
        Case{.name = "WindowsAfterTryAgainFlashes",
             .system = OperatingSystem::Windows,
             .tryAgain = true,
             .utility = flashing,
             .statuses = QStringList{"0 unknown true 0 preparing-update", "0 unknown true 0 preparing-update"}
                         + flashingStatuses("true"),
             .console = savedLines + flashingLines + QStringList{"Update util done!"},
             .events = ranUtility(".exe", "exited 0")},
        Case{.name = "OtherSystemIsIncompatible",
             .system = OperatingSystem::Other,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 incompatablePlatform - 0 -", "1 incompatablePlatform - 0 update-complete"},
             .console = savedLines + QStringList{"Incompatable platform"},
             .events = {downloaded, "start echo Incompatable platform", removed, directoryRemoved},
             .cause = "The updater runs on Linux, macOS and Windows only"},
        Case{.name = "DownloadFails",
             .download = DownloadStatus::httpError,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "1 noInternet - -1 -"},
             .console = {"Download not successful"},
             .events = {downloaded, directoryRemoved},
             .cause = "The server did not send the firmware"},
        Case{.name = "UtilityFails",
             .utility = {{"dfu-util 0.11\n\n"}, 74},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines + QStringList{"dfu-util 0.11", "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 74"),
             .cause = "dfu-util ended with code 74"},
        // Every flash the utility finishes says "Download done.": an exit code of 0 alone is no proof.
        Case{.name = "UtilityExitsWithZeroWithoutADownload",
             .utility = {{"dfu-util 0.11\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"dfu-util 0.11", "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 0"),
             .cause = "dfu-util reported no download"},
        Case{.name = "UtilityPrintsNothing",
             .utility = {.reads = {}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working", "1 update - 0 -",
                          "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"Failed to complete update util"},
             .events = ranUtility("-linux", "exited 0"),
             .cause = "dfu-util reported no download"},
        Case{.name = "UtilityCrashes",
             .utility = {{"Opening DFU capable USB device...\n"}, 0, true},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"Opening DFU capable USB device...", "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 0"),
             .cause = "dfu-util was ended by a signal"},
        Case{.name = "UtilityCannotStart",
             .utility = {.startFailure = QStringLiteral("execve: No such file or directory")},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines
                        + QStringList{"Could not start ./assets/util/dfu-util-linux: execve: No such file or directory"},
             .events = {downloaded, started("-linux"), removed, directoryRemoved},
             .cause = "Could not start ./assets/util/dfu-util-linux: execve: No such file or directory"},
        Case{.name = "UtilityOutputBreaks",
             .utility = {.reads = {"Opening DFU capable USB device...\n"}, .readFails = true},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"Opening DFU capable USB device...", "Update failed: pipe broke"},
             .events = {downloaded, started("-linux"), removed, directoryRemoved},
             .cause = "Update failed: pipe broke"},
        // An STM32 boot loader that restarts as soon as it is asked to leave: dfu-util cannot read
        // the leave request's status and exits with 74, after the firmware was written. Its last
        // words come unended: they wait for the end of the output.
        Case{.name = "LeaveRequestUnansweredAfterTheDownload",
             .utility = {.reads = {"\rDownload\t[=========================] 100%        10240 bytes",
                                   "\nDownload done.\nFile downloaded successfully\r\n", "Submitting leave request..."},
                         .exitCode = 74,
                         .errorReads = {"", "", "dfu-util: Error during download get_status\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 1 update-working download", "0 unknown false 1 update-working download",
                          "0 unknown false 1 update-working download", "0 unknown false 1 update-working download",
                          "0 unknown false 1 update-complete download"},
             .console = savedLines
                        + QStringList{"Download\t[=========================] 100%        10240 bytes", "Download done.",
                                      "File downloaded successfully", "dfu-util: Error during download get_status",
                                      "Submitting leave request...",
                                      "Update util done! (the device restarted before answering the leave request)"},
             .events = ranUtility("-linux", "exited 74")},
        // Without both lines, in that order, a failure stays a failure.
        Case{.name = "LeaveRequestWithoutTheDownload",
             .utility = {{"Submitting leave request..."}, 74},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines + QStringList{"Submitting leave request...", "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 74"),
             .cause = "dfu-util ended with code 74"},
        Case{.name = "DownloadedWithoutALeaveRequest",
             .utility = {{"File downloaded successfully\n"}, 74},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines + QStringList{"File downloaded successfully", "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 74"),
             .cause = "dfu-util ended with code 74"},
        Case{.name = "KilledAfterTheLeaveRequest",
             .utility = {{"File downloaded successfully\n", "Submitting leave request..."}, 0, true},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "0 unknown false 0 update-working", "1 update - 0 -",
                          "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"File downloaded successfully", "Submitting leave request...",
                                                 "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 0"),
             .cause = "dfu-util was ended by a signal"},
        // Standard error reaches the console, prefixed as dfu-util prefixes it, never moves the
        // bar, and gives the cause in the utility's own words.
        Case{.name = "StandardErrorIsACauseNotProgress",
             .utility = {.reads = {"Download\t[=====    ]  20%\n", "", "Download\t[=========]  40%\n"},
                         .exitCode = 74,
                         .errorReads = {"", "dfu-util: Cannot open DFU device 0483:df11 (90% sure)\n",
                                        "LIBUSB_ERROR_IO\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0.2 update-working download", "0 unknown false 0.4 update-working download",
                          "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines
                        + QStringList{"Download\t[=====    ]  20%", "dfu-util: Cannot open DFU device 0483:df11 (90% sure)",
                                      "Download\t[=========]  40%", "dfu-util-linux: LIBUSB_ERROR_IO",
                                      "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 74"),
             .cause = "LIBUSB_ERROR_IO"},
        // The boot loader's own status says why; the generic line after it does not.
        Case{.name = "TheDeviceCannotWrite",
             .utility = {.reads = {"\rDownload\t[===                      ]  12%         8192 bytes", " failed!\n"},
                         .exitCode = 74,
                         .errorReads = {"", "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory\n"
                                            "dfu-util: Failed to write whole chunk: -1 of 2048 bytes\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0.12 update-working download", "0 unknown false 0.12 update-working download",
                          "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines
                        + QStringList{"Download\t[===                      ]  12%         8192 bytes", " failed!",
                                      "dfu-util-linux: DFU state(10) = dfuERROR, status(3) = Device is unable to write memory",
                                      "dfu-util: Failed to write whole chunk: -1 of 2048 bytes",
                                      "Failed to complete update util"},
             .events = ranUtility("-linux", "exited 74"),
             .cause = "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory"},
        // A captive portal's login page is never flashed.
        Case{.name = "ALoginPageIsNotFlashed",
             .downloadBody = QByteArray("<!DOCTYPE html><html><body>Sign in to the hotel's Wi-Fi</body></html>"),
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "1 noInternet - -1 -"},
             .console = {"The downloaded file cannot be flashed: its initial stack pointer 0x4f44213c is not in RAM",
                         "Download not successful"},
             .events = {downloaded, directoryRemoved},
             .cause = "The downloaded file cannot be flashed: its initial stack pointer 0x4f44213c is not in RAM"},
        // A file that cannot be written is the computer's fault, not the connection's.
        Case{.name = "TheFileCannotBeWritten",
             .download = DownloadStatus::fileError,
             .downloadDetail = QStringLiteral("Could not write /fake-tmp/zarvo-1/Zarvo.dfu.x: No space left on device"),
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "1 update - 0 -"},
             .console = {"Could not write /fake-tmp/zarvo-1/Zarvo.dfu.x: No space left on device"},
             .events = {downloaded, directoryRemoved},
             .cause = "Could not write /fake-tmp/zarvo-1/Zarvo.dfu.x: No space left on device"},
        Case{.name = "NoDirectoryForTheDownload",
             .noDirectory = QStringLiteral("Read-only file system"),
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "1 update - 0 -"},
             .console = {"Could not make a directory for the download in /fake-tmp: Read-only file system"},
             .events = {},
             .cause = "Could not make a directory for the download in /fake-tmp: Read-only file system"},
        Case{.name = "DownloaderFails",
             .downloadThrows = QStringLiteral("disk on fire"),
             .statuses = {"0 unknown false 0 preparing-update", "1 update - 0 -"},
             .console = {"Update failed: disk on fire"},
             .events = {downloaded, directoryRemoved},
             .cause = "Update failed: disk on fire"},
        // Without a port, the boot loader to flash must be plainly the one: nothing is downloaded
        // when there is none, or more than one.
        Case{.name = "NoBootLoaderToUpdate",
             .usb = {},
             .statuses = {"0 unknown false 0 preparing-update", "1 noBootloader - 0 -"},
             .console = {"No device waits in a boot loader"},
             .events = {},
             .cause = "No device waits in a boot loader"},
        Case{.name = "SeveralBootLoaders",
             .usb = {FakeUsbLibrary::bootloader(7), [] {
                         // A lambda called on the spot, because the factory's result has to be
                         // changed before it enters the list of devices.
                         FakeUsbLibrary::Device other = FakeUsbLibrary::bootloader(8);
                         // The path is the bus, a dash, and the ports joined by dots: 3 and 1 give
                         // the "1-3.1" in the expected message. It has to differ from the first
                         // device's 1-1 so that the message can tell the two apart.
                         other.ports = {3, 1};
                         return other;
                     }()},
             .statuses = {"0 unknown false 0 preparing-update", "1 severalBootloaders - 0 -"},
             .console = {"Several devices wait in a boot loader, at USB paths 1-1, 1-3.1"},
             .events = {},
             .cause = "Several devices wait in a boot loader, at USB paths 1-1, 1-3.1"}),
    case_table::ByName());

// The first attempt on Windows stops for the driver. The second follows without resetErrors and
// must still carry the retried flag, so starting after an error has to set it too.
TEST(UpdateAttempts, AnAttemptAfterAnErrorStartsClearedAndFlashesOnWindows)
{
    TestScope scope;
    fake::Platform platform;
    platform.host->system = OperatingSystem::Windows;
    // Only one line carries a percentage, so the progress goes to 0.5 and stays there to the end;
    // success comes from the "Download done." line and not from reaching 100%.
    platform.runner->script = {{"50%\n", "Download done.\n"}};
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    QCoro::waitFor(update.updateZarvoDevice(nullptr));
    // The rest of the test depends on an error being in place, so it ends here when the first
    // attempt came out differently.
    ASSERT_EQ(statusText(*update.state()), QStringLiteral("1 noDriver - -1 update-complete"));

    // "Go back" leaves the error in place; the next attempt comes from the device screen.
    UpdateStatusLog log(update);
    // Drops the events of the first attempt; the comparison below is with the whole list.
    platform.events->clear();
    platform.temp->made = 0; // its directory is named like the first one's
    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    // There is one "preparing-update" entry here, against two after "Try again": the error is
    // cleared by the attempt's own first status and not by a separate reset.
    EXPECT_EQ(log.lines(), (QStringList{"0 unknown true 0 preparing-update", "0 unknown true 0 update-working",
                                        "0 unknown true 0.5 update-working", "0 unknown true 0.5 update-working",
                                        "0 unknown true 0.5 update-complete"}));
    EXPECT_EQ(*platform.events, ranUtility(".exe", "exited 0"));
}

// The error here comes from a failed download on Linux and leaves the retried flag absent, neither
// true nor false. The attempt on Windows that follows must not take the absent flag for a first
// attempt and stop for the driver.
TEST(UpdateAttempts, OnWindowsAnAbsentRetriedFlagStillFlashes)
{
    TestScope scope;
    fake::Platform platform;
    platform.downloader->status = DownloadStatus::networkError;
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    QCoro::waitFor(update.updateZarvoDevice(nullptr)); // leaves an error without the flag
    ASSERT_EQ(statusText(*update.state()), QStringLiteral("1 noInternet - -1 -"));
    // The same notifier is kept; only the answers of its host and its downloader change between
    // the two attempts.
    platform.host->system = OperatingSystem::Windows;
    platform.downloader->status = DownloadStatus::complete;
    platform.events->clear();
    platform.temp->made = 0;
    UpdateStatusLog log(update);

    // The new attempt starts from a cleared status whose flag is true.
    QCoro::waitFor(update.updateZarvoDevice(nullptr));
    EXPECT_EQ(log.lines().first(), QStringLiteral("0 unknown true 0 preparing-update"));
    // The start of the .exe among the events shows that the attempt got past the driver stop,
    // which would have ended it after the download.
    EXPECT_EQ(*platform.events, ranUtility(".exe", "exited 0"));
}

// The first attempt is held inside its download by a closed gate, so the second call is certain to
// meet a running one without any timing.
TEST(UpdateAttempts, ASecondAttemptWhileOneRunsIsRefused)
{
    TestScope scope;
    fake::Platform platform;
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);
    platform.downloader->gate.close();

    // A QCoro task starts running when it is called and comes back at its first suspension, so the
    // attempt is already under way here, before anything waits for it.
    QCoro::Task<> first = update.updateZarvoDevice(nullptr);
    EXPECT_TRUE(update.isUpdating());
    // The refusal happens within the call. It writes a console line but publishes no status,
    // because the one status belongs to the attempt that is running.
    QCoro::Task<> second = update.updateZarvoDevice(nullptr);
    EXPECT_EQ(scope.consoleLines(), QStringList{"An update is already running; not starting another"});
    EXPECT_EQ(log.lines(), QStringList{"0 unknown false 0 preparing-update"});

    // Has to come before the wait below: with the gate closed the first attempt could never end.
    platform.downloader->gate.release();
    // A task can be moved but not copied, so it is handed over to waitFor.
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(update.isUpdating());
    // Counted after the first attempt has ended, so a refused call that had merely been queued
    // behind it would have had its chance to show up.
    EXPECT_EQ(downloads(platform.events), 1);
    EXPECT_EQ(log.lines().last(), QStringLiteral("0 unknown false 0 update-complete"));

    QCoro::waitFor(update.updateZarvoDevice(nullptr)); // accepted again once the first has ended
    EXPECT_EQ(downloads(platform.events), 2);
}

// A utility that neither writes nor ends is stopped once it has been silent for the limit.
TEST(UpdateAttempts, AUtilitySilentForTheLimitIsStopped)
{
    TestScope scope;
    fake::Platform platform;
    platform.runner->script.readGate = std::make_shared<fake::Gate>();
    // Closed and never released, so the utility stays silent until the limit ends it.
    platform.runner->script.readGate->close();
    platform.installIn(scope);
    // Builds the notifier from the fakes already in the scope, with a limit of 50 ms in place of
    // its usual one. The override must be in place before the provider is read.
    scope.overrideWith(updateProvider, [](state::Scope &s) {
        return std::make_shared<UpdateNotifier>(UpdateNotifier::servicesOf(s), 50ms);
    });
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    // No line was ever read, so only the change of stage lies between "preparing-update" and the
    // error.
    EXPECT_EQ(log.lines(), (QStringList{"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                                        "1 update - 0 -", "1 update - 0 update-complete"}));
    EXPECT_EQ(scope.consoleLines(), savedLines + QStringList{"dfu-util wrote nothing for 0.05 seconds; stopping it"});
    // The utility is stopped first, then its output is read to the end and its exit is awaited.
    // Only then are the file and the directory removed, so nothing is deleted under a running
    // process.
    EXPECT_EQ(*platform.events, (QStringList{downloaded, started("-linux"), "stop", "output ended",
                                             "exited by a signal", removed, directoryRemoved}));
    // The 50 ms appear as 0.05 seconds. The cause leaves out the "; stopping it" that the console
    // line has.
    EXPECT_EQ(update.state()->error().cause(), QStringLiteral("dfu-util wrote nothing for 0.05 seconds"));
}

// A stop ends the attempt wherever it is, and leaves nothing of it behind.
TEST(UpdateAttempts, AStopEndsTheDownloadOrTheUtility)
{
    // Each round builds its own scope and fakes, so no event or status of the stopped download
    // reaches the round with the utility.
    for (const bool duringTheUtility : {false, true}) {
        TestScope scope;
        fake::Platform platform;
        // A gate the test shares with the script. It stays closed, so the only way out of the held
        // step is the stop.
        auto gate = std::make_shared<fake::Gate>();
        gate->close();
        if (duringTheUtility)
            platform.runner->script.readGate = gate;
        else
            platform.downloader->gate.close();
        platform.installIn(scope);
        UpdateNotifier &update = scope.read(updateProvider);
        UpdateStatusLog log(update);

        QCoro::Task<> attempt = update.updateZarvoDevice(nullptr);
        // Waits until the step to interrupt has begun: one event means the download was asked for,
        // two mean the utility was started as well. Stopping sooner would exercise another path.
        ASSERT_TRUE(QTest::qWaitFor([&] { return platform.events->size() >= (duringTheUtility ? 2 : 1); }, 5000));
        // True only while the utility runs; during the download the attempt is updating but not
        // yet flashing.
        EXPECT_EQ(update.isFlashing(), duringTheUtility);
        // The task of stop() finishes after the attempt has cleaned up, which is why the flags and
        // events can be checked directly after it.
        QCoro::waitFor(update.stop());

        EXPECT_FALSE(update.isUpdating());
        EXPECT_FALSE(update.isFlashing());
        // A stop is published as an error of kind update. As with other failures,
        // "update-complete" follows only when the attempt had reached the utility.
        EXPECT_EQ(log.lines().last(), duringTheUtility ? QStringLiteral("1 update - 0 update-complete")
                                                       : QStringLiteral("1 update - 0 -"));
        EXPECT_EQ(scope.consoleLines().last(), QStringLiteral("Update stopped"));
        // A cancelled download leaves no finished file, so only the directory is removed; a
        // stopped utility goes through the same steps as one that was silent for too long.
        const QStringList expected =
            duringTheUtility ? QStringList{downloaded, started("-linux"), "stop", "output ended",
                                           "exited by a signal", removed, directoryRemoved}
                             : QStringList{downloaded, "download cancelled", directoryRemoved};
        EXPECT_EQ(*platform.events, expected) << duringTheUtility;
        QCoro::waitFor(update.stop()); // nothing runs: returns at once
    }
}

// Covers the choice between the two places and the answer when there is nothing in either: the
// path in the working directory is returned although no file is there, so the failure shows up
// later, when the utility is started.
TEST(UtilityPath, BesideTheApplicationFirstThenTheWorkingDirectory)
{
    // The link is a state of its own because QFile::exists() follows links and reports false when
    // the target is missing; a lookup built on that alone would pass over the application's entry.
    enum class Placed { nothing, file, danglingLink };
    struct Row
    {
        const char *name;
        bool inWorkingDirectory;
        Placed besideApplication;
        const char *expected; // "app/" stands for the application's directory
    };
    const std::vector<Row> table{
        {"both", true, Placed::file, "app/assets/util/dfu-util-linux"},
        {"working directory only", true, Placed::nothing, "./assets/util/dfu-util-linux"},
        {"application only", false, Placed::file, "app/assets/util/dfu-util-linux"},
        {"neither", false, Placed::nothing, "./assets/util/dfu-util-linux"},
        // An installed link whose target is gone still wins over a planted file.
        {"dangling link beside the application", true, Placed::danglingLink, "app/assets/util/dfu-util-linux"},
    };
    // Taken once before the loop, as each row moves the whole process into its own temporary
    // directory.
    const QString previous = QDir::currentPath();
    for (const Row &row : table) {
        QTemporaryDir working;
        QTemporaryDir application;
        // Creates the folders below the given root and returns the path for the utility, but
        // creates no file: the callers decide whether a file, a link or nothing goes there.
        const auto utilityIn = [](const QString &root) {
            QDir(root).mkpath(QStringLiteral("assets/util"));
            return root + QStringLiteral("/assets/util/dfu-util-linux");
        };
        // Opening for writing is enough to create the empty file, and the temporary QFile closes
        // it at the end of the statement. These checks can leave the test, so they stand before
        // the change of directory.
        if (row.inWorkingDirectory)
            ASSERT_TRUE(QFile(utilityIn(working.path())).open(QIODevice::WriteOnly));
        if (row.besideApplication == Placed::file)
            ASSERT_TRUE(QFile(utilityIn(application.path())).open(QIODevice::WriteOnly));
        // The target "gone" is never created, which makes the link a dangling one.
        if (row.besideApplication == Placed::danglingLink)
            ASSERT_TRUE(QFile::link(application.filePath(QStringLiteral("gone")), utilityIn(application.path())));
        QDir::setCurrent(working.path());
        const QString found = dfuUtilPath(QStringLiteral("-linux"), application.path());
        // Restored before the result is checked and before the temporary directories are deleted
        // at the end of the round.
        QDir::setCurrent(previous);
        // The application directory has a new random name in each row, so the "app/" of the table
        // is replaced with its path here; the expected texts that begin with "./" contain no
        // "app/" and stay unchanged.
        EXPECT_EQ(found, QString::fromLatin1(row.expected).replace(QStringLiteral("app/"), application.path() + '/'))
            << row.name;
    }
}

} // namespace
