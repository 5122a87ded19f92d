// Risk: an update attempt that publishes the wrong statuses or console lines, or in the wrong
// order, for one of its outcomes on one of the systems; runs the utility where it must not (or
// not where it must); keeps the firmware file; lets two attempts write the one status; or leaves
// the screen on an earlier error or on "preparing" after a failure.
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

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

const QString downloaded = QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp as Zarvo.dfu");
const QString removed = QStringLiteral("remove /fake-tmp/Zarvo.dfu");
const QString dfuArguments =
    QStringLiteral("-d 0x16D0:0x0CC4,0x0483:0xdf11 -a 0 -s 0x08000000:leave -D /fake-tmp/Zarvo.dfu");
const QStringList savedLines{QStringLiteral("Success!"), QStringLiteral("Saved to \"/fake-tmp/Zarvo.dfu\""),
                             QStringLiteral("Firmware location: \"/fake-tmp/Zarvo.dfu\"")};

QString started(const QString &suffix)
{
    return QStringLiteral("start ./assets/util/dfu-util%1 %2").arg(suffix, dfuArguments);
}

// dfu-util's way: the bar begins with CR and stays unended until the next message.
const fake::Script flashing{{"Opening DFU capable USB device...\n",
                             "\rDownload\t[===========              ]  45%         4608 bytes",
                             "\rDownload\t[=========================] 100%        10240 bytes", "\nDownload done.\n",
                             "Submitting leave request..."}};
const QStringList flashingLines{QStringLiteral("Opening DFU capable USB device..."),
                                QStringLiteral("Download\t[===========              ]  45%         4608 bytes"),
                                QStringLiteral("Download\t[=========================] 100%        10240 bytes"),
                                QStringLiteral("Download done."), QStringLiteral("Submitting leave request...")};

// The statuses of a flashing that follows "update-working", for a given retried flag.
QStringList flashingStatuses(const QString &retried)
{
    QStringList statuses;
    for (const char *progress : {"0", "0.45", "1", "1", "1"})
        statuses.append(QStringLiteral("0 unknown %1 %2 update-working").arg(retried, QLatin1String(progress)));
    statuses.append(QStringLiteral("0 unknown %1 1 update-complete").arg(retried));
    return statuses;
}

struct Case
{
    const char *name;
    OperatingSystem system = OperatingSystem::Linux;
    bool tryAgain = false; // resetErrors first, as "Try again" does
    DownloadStatus download = DownloadStatus::complete;
    std::optional<QString> downloadThrows;
    fake::Script utility;
    QStringList statuses;
    QStringList console;
    QStringList events;
};

// Runs in an empty working directory, so that the utility is looked for where nothing is.
class UpdateSequence : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_directory.path());
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

private:
    QTemporaryDir m_directory;
    QString m_previous;
};

TEST_P(UpdateSequence, PublishesItsStatusesAndLinesInOrder)
{
    const Case &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    platform.host->system = c.system;
    platform.downloader->status = c.download;
    platform.downloader->throwText = c.downloadThrows;
    platform.runner->script = c.utility;
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    if (c.tryAgain)
        update.resetErrors();
    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    EXPECT_EQ(log.lines(), c.statuses);
    EXPECT_EQ(scope.consoleLines(), c.console);
    EXPECT_EQ(*platform.events, c.events);
    EXPECT_FALSE(update.isUpdating());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateSequence,
    testing::Values(
        Case{.name = "LinuxFlashes",
             .utility = flashing,
             .statuses = QStringList{"0 unknown false 0 preparing-update", "0 unknown false 0 update-working"}
                         + flashingStatuses("false"),
             .console = savedLines + flashingLines + QStringList{"Update util done!"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), "output ended", "exited 0", removed}},
        Case{.name = "MacOsFlashesAndDropsUndecodableLines",
             .system = OperatingSystem::MacOS,
             .utility = {{"ok\n\xff\xfe\n", "50%\n"}},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "0 unknown false 0.5 update-working",
                          "0 unknown false 0.5 update-complete"},
             .console = savedLines + QStringList{"ok", "ignoring: [255, 254]", "50%", "Update util done!"},
             .events = {downloaded, "wait 5000 ms", started("-mac"), "output ended", "exited 0", removed}},
        Case{.name = "WindowsFirstAttemptStopsForTheDriver",
             .system = OperatingSystem::Windows,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 noDriver - -1 -", "1 noDriver - -1 update-complete"},
             .console = savedLines,
             .events = {downloaded, "wait 5000 ms", removed}},
        Case{.name = "WindowsAfterTryAgainFlashes",
             .system = OperatingSystem::Windows,
             .tryAgain = true,
             .utility = flashing,
             .statuses = QStringList{"0 unknown true 0 preparing-update", "0 unknown true 0 preparing-update",
                                     "0 unknown true 0 update-working"}
                         + flashingStatuses("true"),
             .console = savedLines + flashingLines + QStringList{"Update util done!"},
             .events = {downloaded, "wait 5000 ms", started(".exe"), "output ended", "exited 0", removed}},
        Case{.name = "OtherSystemIsIncompatible",
             .system = OperatingSystem::Other,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 incompatablePlatform - 0 -", "1 incompatablePlatform - 0 update-complete"},
             .console = savedLines + QStringList{"Incompatable platform"},
             .events = {downloaded, "start echo Incompatable platform", removed}},
        Case{.name = "DownloadFails",
             .download = DownloadStatus::httpError,
             .utility = flashing,
             .statuses = {"0 unknown false 0 preparing-update", "1 noInternet - -1 -"},
             .console = {"Download not successful"},
             .events = {downloaded}},
        Case{.name = "UtilityFails",
             .utility = {{"dfu-util 0.11\n\n"}, 74},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "74 update - 0 -", "74 update - 0 update-complete"},
             .console = savedLines + QStringList{"dfu-util 0.11", "Failed to complete update util"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), "output ended", "exited 74", removed}},
        Case{.name = "UtilityPrintsNothing",
             .utility = {},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-complete"},
             .console = savedLines + QStringList{"Update util done!"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), "output ended", "exited 0", removed}},
        Case{.name = "UtilityCrashes",
             .utility = {{"Opening DFU capable USB device...\n"}, 0, true},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines + QStringList{"Opening DFU capable USB device...", "Failed to complete update util"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), "output ended", "exited 0", removed}},
        Case{.name = "UtilityCannotStart",
             .utility = {.startFailure = QStringLiteral("execve: No such file or directory")},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "1 update - 0 -", "1 update - 0 update-complete"},
             .console = savedLines
                        + QStringList{"Could not start ./assets/util/dfu-util-linux: execve: No such file or directory"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), removed}},
        Case{.name = "UtilityOutputBreaks",
             .utility = {.reads = {"Opening DFU capable USB device...\n"}, .readFails = true},
             .statuses = {"0 unknown false 0 preparing-update", "0 unknown false 0 update-working",
                          "0 unknown false 0 update-working", "1 update - 0 -"},
             .console = savedLines + QStringList{"Opening DFU capable USB device...", "Update failed: pipe broke"},
             .events = {downloaded, "wait 2000 ms", started("-linux"), removed}},
        Case{.name = "DownloaderFails",
             .downloadThrows = QStringLiteral("disk on fire"),
             .statuses = {"0 unknown false 0 preparing-update", "1 update - 0 -"},
             .console = {"Update failed: disk on fire"},
             .events = {downloaded}}),
    case_table::ByName());

TEST(UpdateAttempts, AnAttemptAfterAnErrorStartsClearedAndFlashesOnWindows)
{
    TestScope scope;
    fake::Platform platform;
    platform.host->system = OperatingSystem::Windows;
    platform.runner->script = {{"50%\n"}};
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    QCoro::waitFor(update.updateZarvoDevice(nullptr));
    ASSERT_EQ(statusText(*update.state()), QStringLiteral("1 noDriver - -1 update-complete"));

    // "Go back" leaves the error in place; the next attempt comes from the device screen.
    UpdateStatusLog log(update);
    platform.events->clear();
    QCoro::waitFor(update.updateZarvoDevice(nullptr));

    EXPECT_EQ(log.lines(), (QStringList{"0 unknown true 0 preparing-update", "0 unknown true 0 update-working",
                                        "0 unknown true 0.5 update-working", "0 unknown true 0.5 update-complete"}));
    EXPECT_EQ(*platform.events,
              (QStringList{downloaded, "wait 5000 ms", started(".exe"), "output ended", "exited 0", removed}));
}

TEST(UpdateAttempts, OnWindowsAnAbsentRetriedFlagStillFlashes)
{
    TestScope scope;
    fake::Platform platform;
    platform.downloader->status = DownloadStatus::networkError;
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    QCoro::waitFor(update.updateZarvoDevice(nullptr)); // leaves an error without the flag
    ASSERT_EQ(statusText(*update.state()), QStringLiteral("1 noInternet - -1 -"));
    platform.host->system = OperatingSystem::Windows;
    platform.events->clear();

    EXPECT_TRUE(QCoro::waitFor(update.installFirmware(QStringLiteral("/fake-tmp/Zarvo.dfu"))));
    EXPECT_EQ(*platform.events,
              (QStringList{"wait 5000 ms", started(".exe"), "output ended", "exited 0", removed}));
}

TEST(UpdateAttempts, ASecondAttemptWhileOneRunsIsRefused)
{
    TestScope scope;
    fake::Platform platform;
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);
    platform.downloader->gate.close();

    QCoro::Task<> first = update.updateZarvoDevice(nullptr);
    EXPECT_TRUE(update.isUpdating());
    QCoro::Task<> second = update.updateZarvoDevice(nullptr);
    EXPECT_EQ(scope.consoleLines(), QStringList{"An update is already running; not starting another"});
    EXPECT_EQ(log.lines(), QStringList{"0 unknown false 0 preparing-update"});

    platform.downloader->gate.release();
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(update.isUpdating());
    EXPECT_EQ(platform.events->count(downloaded), 1);
    EXPECT_EQ(log.lines().last(), QStringLiteral("0 unknown false 0 update-complete"));

    QCoro::waitFor(update.updateZarvoDevice(nullptr)); // accepted again once the first has ended
    EXPECT_EQ(platform.events->count(downloaded), 2);
}

TEST(UtilityPath, BesideTheApplicationFirstThenTheWorkingDirectory)
{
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
    const QString previous = QDir::currentPath();
    for (const Row &row : table) {
        QTemporaryDir working;
        QTemporaryDir application;
        const auto utilityIn = [](const QString &root) {
            QDir(root).mkpath(QStringLiteral("assets/util"));
            return root + QStringLiteral("/assets/util/dfu-util-linux");
        };
        if (row.inWorkingDirectory)
            ASSERT_TRUE(QFile(utilityIn(working.path())).open(QIODevice::WriteOnly));
        if (row.besideApplication == Placed::file)
            ASSERT_TRUE(QFile(utilityIn(application.path())).open(QIODevice::WriteOnly));
        if (row.besideApplication == Placed::danglingLink)
            ASSERT_TRUE(QFile::link(application.filePath(QStringLiteral("gone")), utilityIn(application.path())));
        QDir::setCurrent(working.path());
        const QString found = dfuUtilPath(QStringLiteral("-linux"), application.path());
        QDir::setCurrent(previous);
        EXPECT_EQ(found, QString::fromLatin1(row.expected).replace(QStringLiteral("app/"), application.path() + '/'))
            << row.name;
    }
}

} // namespace
