// Risk: an attempt that misbehaves against the real parts: the real HTTPS download, Debian's
// dfu-util failing without a device, a stand-in replaying dfu-util's real output byte for byte,
// a utility that is missing or not executable. Each must end in the right status, show the
// utility's standard error as its cause, hand the utility the exact arguments and leave nothing
// of the attempt behind.
#include "platform/file_downloader.h"
#include "platform/network.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_usb_library.h"
#include "support/https_server.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Mode = HttpsTestServer::Response::Mode;

namespace {

using case_table::PrintTo;

const QString firmwarePath = QStringLiteral("/files/firmware/Zarvo.dfu");
const QStringList banner{"dfu-util 0.11",
                         "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.",
                         "Copyright 2010-2021 Tormod Volden and Stefan Schmidt",
                         "This program is Free Software and has ABSOLUTELY NO WARRANTY",
                         "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/"};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real DFU file: 10 KiB of firmware that begins with its vector table, and the 16-byte suffix
// that dfu-suffix adds.
QByteArray makeDfuFile(const QTemporaryDir &directory)
{
    const QString path = directory.filePath(QStringLiteral("firmware.dfu"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray firmware(10240, Qt::Uninitialized);
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 31 + 7);
    qToLittleEndian<quint32>(0x2002'0000, firmware.data());     // initial stack pointer
    qToLittleEndian<quint32>(0x0800'0199, firmware.data() + 4); // reset handler
    file.write(firmware);
    file.close();
    QProcess suffix;
    suffix.start(QStringLiteral("dfu-suffix"), {"-v", "0x0483", "-p", "0xdf11", "-d", "0xffff", "-a", path});
    if (!suffix.waitForFinished(30'000) || suffix.exitCode() != 0)
        return {};
    return readAll(path);
}

// One progress bar as dfu-util prints it, for the cells, percentage and byte count given.
QString bar(const QString &description, int cells, int percent, int bytes)
{
    return QStringLiteral("%1\t[%2%3] %4% %5 bytes")
        .arg(description, QString(cells, '='), QString(25 - cells, ' '))
        .arg(percent, 3)
        .arg(bytes, 12);
}

class FlashWithRealParts : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid() && m_work.isValid() && m_temp.isValid());
        m_dfuFile = makeDfuFile(m_files);
        ASSERT_EQ(m_dfuFile.size(), 10256);
        m_server.route(firmwarePath, {200, "application/octet-stream", m_dfuFile});

        m_previousDirectory = QDir::currentPath();
        m_previousTemp = qgetenv("TMPDIR");
        QDir::setCurrent(m_work.path());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        qputenv("ZARVO_REPLAY_ARGS", m_files.filePath(QStringLiteral("arguments")).toUtf8());

        // The real adapters, except for the waits and USB: the engine sees a boot loader at 1-1,
        // the utility sees none.
        m_scope.overrideWithValue(networkProvider, networkFor(m_server));
        m_scope.overrideWithValue<Delays>(delaysProvider, std::make_shared<fake::NoDelays>(m_waits));
        FakeUsbLibrary::installIn(m_scope, {FakeUsbLibrary::bootloader()});
    }

    void TearDown() override
    {
        QDir::setCurrent(m_previousDirectory);
        qputenv("TMPDIR", m_previousTemp);
        qunsetenv("ZARVO_REPLAY_ARGS");
        qunsetenv("ZARVO_REPLAY_EXIT");
    }

    // Puts a program where the application looks for the Linux utility.
    void placeUtility(const QString &source, bool executable = true)
    {
        ASSERT_TRUE(QDir(m_work.path()).mkpath(QStringLiteral("assets/util")));
        const QString target = m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"));
        ASSERT_TRUE(QFile::copy(source, target));
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        ASSERT_TRUE(QFile::setPermissions(target, permissions));
    }

    void attempt()
    {
        UpdateNotifier &update = m_scope.read(updateProvider);
        m_log = std::make_unique<UpdateStatusLog>(update);
        QCoro::waitFor(update.updateZarvoDevice(nullptr));
        EXPECT_FALSE(update.isUpdating());
    }

    // Where the attempt saved the file, from its console line: a directory of its own in the
    // temporary directory, "zarvo-" and six random characters.
    QString firmwareFile() const
    {
        const QRegularExpression saved(QStringLiteral("^Saved to \"(%1/zarvo-[A-Za-z0-9]{6}/Zarvo\\.dfu)\"$")
                                           .arg(QRegularExpression::escape(m_temp.path())));
        for (const QString &line : m_scope.consoleLines()) {
            if (const QRegularExpressionMatch match = saved.match(line); match.hasMatch())
                return match.captured(1);
        }
        ADD_FAILURE() << "no \"Saved to\" line in its own directory";
        return {};
    }
    QStringList savedLines() const
    {
        return {"Success!", "Saved to \"" + firmwareFile() + "\"", "Firmware location: \"" + firmwareFile() + "\""};
    }
    QStringList statuses() const { return m_log->lines(); }
    QStringList tempEntries() const { return QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    QString replayArguments() const { return QString::fromUtf8(readAll(m_files.filePath(QStringLiteral("arguments")))); }

    HttpsTestServer m_server;
    QTemporaryDir m_files;
    QTemporaryDir m_work;
    QTemporaryDir m_temp;
    QByteArray m_dfuFile;
    fake::Events m_waits = std::make_shared<QStringList>();
    TestScope m_scope;
    std::unique_ptr<UpdateStatusLog> m_log;

private:
    QString m_previousDirectory;
    QByteArray m_previousTemp;
};

TEST_F(FlashWithRealParts, DebiansDfuUtilFailsWithoutADeviceAndTheFileGoes)
{
    placeUtility(QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux"));

    attempt();

    QStringList expected{"0 unknown false 0 preparing-update", "0 unknown false 0 update-working"};
    for (qsizetype i = 0; i < banner.size(); ++i)
        expected.append("0 unknown false 0 update-working");
    expected += QStringList{"74 update - 0 -", "74 update - 0 update-complete"};
    EXPECT_EQ(statuses(), expected);
    // The cause, from standard error, comes after the banner and moves no progress.
    // err(3) names the program as it was started.
    const QStringList cause{"dfu-util-linux: No DFU capable USB device available", "Failed to complete update util"};
    EXPECT_EQ(m_scope.consoleLines(), savedLines() + banner + cause);
    EXPECT_EQ(m_scope.read(updateProvider).state()->error().cause(), "No DFU capable USB device available");
    EXPECT_EQ(*m_waits, QStringList()); // the boot loader was there: nothing to wait for
    EXPECT_EQ(tempEntries(), QStringList());
}

struct ReplayCase
{
    const char *name;
    int exitCode;
    bool leaveFails; // the device restarts before it answers the leave request
    QString finalStatus;
    QStringList lastLines;
};

class ReplayedOutput : public FlashWithRealParts, public testing::WithParamInterface<ReplayCase>
{
};

TEST_P(ReplayedOutput, EveryLineBecomesAStatusAndTheExitCodeDecides)
{
    placeUtility(QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh"));
    qputenv("ZARVO_REPLAY_EXIT", QByteArray::number(GetParam().exitCode));
    if (GetParam().leaveFails)
        qputenv("ZARVO_REPLAY_LEAVE_FAILS", "1");
    const auto unset = qScopeGuard([] { qunsetenv("ZARVO_REPLAY_LEAVE_FAILS"); });

    attempt();

    // What the stand-in prints for a 10240-byte image behind its suffix: the banner, the set-up,
    // an erase bar and a download bar, each from 0 to 100 % in 2048-byte steps.
    QStringList lines = banner;
    lines += QStringList{"Opening DFU capable USB device...", "Device ID 0483:df11", "Device DFU version 011a",
                         "Claiming USB DFU Interface...", "Setting Alternate Interface #0 ...",
                         "Determining device status...",
                         "DFU state(2) = dfuIDLE, status(0) = No error condition is present",
                         "DFU mode device DFU version 011a", "Device returned transfer size 2048",
                         "DfuSe interface name: \"Internal Flash  \"",
                         "Downloading element to address = 0x08000000, size = 10240"};
    QStringList statusLines{"0 unknown false 0 preparing-update", "0 unknown false 0 update-working"};
    for (qsizetype i = 0; i < lines.size(); ++i)
        statusLines.append("0 unknown false 0 update-working");
    // The erase fills the first half of the bar, the download the second.
    const struct
    {
        int cells, percent, bytes;
        const char *erased, *written;
    } steps[] = {{0, 0, 0, "0", "0.5"},          {5, 20, 2048, "0.1", "0.6"},  {10, 40, 4096, "0.2", "0.7"},
                 {15, 60, 6144, "0.3", "0.8"}, {20, 80, 8192, "0.4", "0.9"}, {25, 100, 10240, "0.5", "1"}};
    for (const bool erase : {true, false}) {
        const QString description = erase ? QStringLiteral("Erase   ") : QStringLiteral("Download");
        const QString phase = erase ? QStringLiteral("erase") : QStringLiteral("download");
        for (const auto &step : steps) {
            lines.append(bar(description, step.cells, step.percent, step.bytes));
            statusLines.append(QStringLiteral("0 unknown false %1 update-working %2")
                                   .arg(QLatin1String(erase ? step.erased : step.written), phase));
        }
        lines.append(description + " done.");
        statusLines.append(QStringLiteral("0 unknown false %1 update-working %2").arg(erase ? "0.5" : "1", phase));
    }
    // Its last words come without a line end, once the output has ended.
    lines.append("File downloaded successfully");
    statusLines += QStringList(2, "0 unknown false 1 update-working download");
    statusLines += GetParam().finalStatus.split('|');

    EXPECT_EQ(m_scope.consoleLines(), savedLines() + lines + GetParam().lastLines);
    EXPECT_EQ(statuses(), statusLines);
    EXPECT_EQ(replayArguments(),
              "-d\n0x16D0:0x0CC4,0x0483:0xdf11\n-p\n1-1\n-a\n0\n-s\n0x08000000:leave\n-D\n" + firmwareFile() + "\n");
    EXPECT_EQ(tempEntries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    ExitCodes, ReplayedOutput,
    testing::Values(ReplayCase{"Success", 0, false, "0 unknown false 1 update-complete download",
                               {"Submitting leave request...", "Update util done!"}},
                    // Any failure after the firmware was written and the leave request made counts as
                    // the device's restart.
                    ReplayCase{"DataErrorAfterTheLeaveRequest", 65, false, "0 unknown false 1 update-complete download",
                               {"Submitting leave request...",
                                "Update util done! (the device restarted before answering the leave request)"}},
                    ReplayCase{"LeaveRequestUnanswered", 0, true, "0 unknown false 1 update-complete download",
                               {"dfu-util: Error during download get_status", "Submitting leave request...",
                                "Update util done! (the device restarted before answering the leave request)"}}),
    case_table::ByName());

// Found missing before anything is downloaded or touched: the text says where it was looked for.
TEST_F(FlashWithRealParts, AMissingOrLockedUtilityEndsInAnUpdateError)
{
    const struct
    {
        const char *name;
        bool present;
        const char *reason;
    } table[] = {{"missing", false, "it is not there"}, {"not executable", true, "it may not be run"}};
    for (const auto &row : table) {
        if (row.present)
            placeUtility(QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh"), false);
        UpdateNotifier &update = m_scope.read(updateProvider);
        update.resetErrors();
        m_scope.clearConsole();

        attempt();

        EXPECT_EQ(statuses(), (QStringList{"0 unknown true 0 preparing-update", "1 update - 0 -"})) << row.name;
        EXPECT_EQ(update.state()->error().problem(), LocalProblem::utilityMissing) << row.name;
        EXPECT_EQ(m_scope.consoleLines(),
                  QStringList{QStringLiteral("dfu-util cannot be run: %1 (looked for ./assets/util/dfu-util-linux)")
                                  .arg(QLatin1String(row.reason))})
            << row.name;
        EXPECT_EQ(m_server.requests(QStringLiteral("/files/firmware/Zarvo.dfu")), 0) << row.name;
        EXPECT_EQ(tempEntries(), QStringList()) << row.name;
    }
}

struct DownloadCase
{
    const char *name;
    HttpsTestServer::Response response;
};

class FailedDownload : public FlashWithRealParts, public testing::WithParamInterface<DownloadCase>
{
};

TEST_P(FailedDownload, EndsWithNoInternetBeforeFlashing)
{
    placeUtility(QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh"));
    m_server.route(firmwarePath, GetParam().response);
    // The real downloader, with a transfer timeout short enough for the silent server.
    const bool silent = GetParam().response.mode == Mode::Stall;
    m_scope.overrideWithValue<FileDownloader>(
        fileDownloaderProvider, std::make_shared<QtFileDownloader>(
                                    networkFor(m_server), silent ? 500ms : QtFileDownloader::defaultTransferTimeout));

    attempt();

    EXPECT_EQ(statuses(), (QStringList{"0 unknown false 0 preparing-update", "1 noInternet - -1 -"}));
    EXPECT_EQ(m_scope.consoleLines(), QStringList{"Download not successful"});
    EXPECT_TRUE(m_waits->isEmpty());
    EXPECT_EQ(replayArguments(), QString()); // the utility never ran
    EXPECT_EQ(tempEntries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Server, FailedDownload,
    testing::Values(DownloadCase{"NotFound", {404, "text/html", "<h1>Not Found</h1>"}},
                    DownloadCase{"CutShort", {.body = QByteArray(4096, 'x'), .mode = Mode::CutShort}},
                    DownloadCase{"Stalled", {.body = QByteArray(4096, 'x'), .mode = Mode::Stall}}),
    case_table::ByName());

} // namespace
