// Risk: an ordinary but hostile world (a server that fails, stalls or lies, a captive portal, a
// port that vanished, a utility that is missing, hangs, crashes or floods its output, a temporary
// directory that cannot be written) leaves an attempt hanging, ends it with the wrong kind of
// error, flashes what it must not, or leaves something of the attempt behind. Every row goes
// through the real engine, the real HTTPS download from a server on 127.0.0.1, the real waits and
// the real process runner; only the serial ports and USB are faked.
#include "engine/firmware_check.h"
#include "engine/update_provider.h"
#include "platform/file_downloader.h"
#include "platform/network.h"
#include "support/case_table.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/https_server.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

using namespace std::chrono_literals;
using Mode = HttpsTestServer::Response::Mode;

namespace {

using case_table::PrintTo;

const QString firmwarePath = QStringLiteral("/files/firmware/Zarvo.dfu");
const QString replayScript = QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh");
const QString debiansDfuUtil = QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux");

// A realistic firmware file: an image with its vector table and a DFU suffix for the boot loader.
QByteArray firmware(bool validCrc = true)
{
    QByteArray file(8192, Qt::Uninitialized);
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 29 + 3);
    qToLittleEndian<quint32>(0x2000'8000, file.data());
    qToLittleEndian<quint32>(0x0800'0151, file.data() + 4);
    file += QByteArray("\xff\xff\x11\xdf\x83\x04\x00\x01UFD\x10", 12);
    QByteArray crc(4, '\0');
    qToLittleEndian(firmware_check::suffixCrc(file) ^ (validCrc ? 0u : 0x80u), crc.data());
    return file + crc;
}

// While it lives, this thread may not write where the file modes forbid it, even as root (who
// otherwise writes into a read-only directory): CAP_DAC_OVERRIDE leaves its effective set.
class WithoutFileModeOverride
{
public:
    WithoutFileModeOverride()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_active = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileModeOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

class Faults;

struct FaultCase
{
    const char *name;
    std::function<void(Faults &)> arrange;
    ErrorType kind; // `unknown`: the attempt completes
    qint64 code;
    std::function<void(Faults &)> check = nullptr; // what else the row shows
};

class Faults : public testing::TestWithParam<FaultCase>
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid() && m_temp.isValid());
        m_server.route(firmwarePath, {200, "application/octet-stream", firmware()});
        m_previousDirectory = QDir::currentPath();
        m_previousTemp = qgetenv("TMPDIR");
        QDir::setCurrent(m_work.path());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        scope.overrideWithValue(networkProvider, networkFor(m_server));
        placeUtility(replayScript);
    }

    void TearDown() override
    {
        QDir::setCurrent(m_previousDirectory);
        qputenv("TMPDIR", m_previousTemp);
        qunsetenv("ZARVO_REPLAY_LEAVE_FAILS");
        QFile::setPermissions(m_temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!m_mounted.isEmpty()) {
            QProcess::execute(QStringLiteral("umount"), {m_mounted});
            QDir().rmdir(m_mounted);
        }
    }

    // The program the engine finds as the Linux utility; none at all for an empty source.
    void placeUtility(const QString &source, bool executable = true)
    {
        const QString target = m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"));
        QFile::remove(target);
        if (source.isEmpty())
            return;
        ASSERT_TRUE(QDir(m_work.path()).mkpath(QStringLiteral("assets/util")));
        ASSERT_TRUE(QFile::copy(source, target));
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner
                                                      | (executable ? QFile::ExeOwner : QFile::Permissions())));
    }

    // A utility written for the row: a shell script.
    void placeScript(const QByteArray &body)
    {
        const QString source = m_work.filePath(QStringLiteral("script.sh"));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        placeUtility(source);
    }

    void serve(HttpsTestServer::Response response) { m_server.route(firmwarePath, std::move(response)); }

    // The download gives up after this long without bytes.
    void transferTimeout(std::chrono::milliseconds timeout)
    {
        scope.overrideWithValue<FileDownloader>(fileDownloaderProvider,
                                                std::make_shared<QtFileDownloader>(networkFor(m_server), timeout));
    }

    void aimAt(std::shared_ptr<Network> network) { scope.overrideWithValue(networkProvider, std::move(network)); }

    // A second server with the same file, whose certificate names another host than 127.0.0.1.
    void aimAtAServerCertifiedFor(const QString &host)
    {
        qputenv("TMPDIR", m_previousTemp); // its certificates are no part of the attempt
        m_other = std::make_unique<HttpsTestServer>(host);
        qputenv("TMPDIR", m_temp.path().toUtf8());
        m_other->route(firmwarePath, {200, "application/octet-stream", firmware()});
        aimAt(networkFor(*m_other));
    }

    // The attempt goes through a Zarvo's serial port (its restart request) instead of starting
    // from the boot loader.
    std::shared_ptr<FakeSerialLibrary> throughAPort()
    {
        m_serial = FakeSerialLibrary::installIn(scope);
        fake_zarvo::plugIn(*m_serial, *m_usb);
        return m_serial;
    }

    void silenceLimit(std::chrono::milliseconds limit)
    {
        scope.overrideWith(updateProvider, [limit](state::Scope &s) {
            return std::make_shared<UpdateNotifier>(UpdateNotifier::servicesOf(s), limit);
        });
    }

    // The temporary directory on a disk with no room for the firmware: a tmpfs of one page (as
    // root, which CI is; elsewhere the row is skipped).
    void fullTemporaryDisk()
    {
        const QString disk = m_temp.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(disk));
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4k", "tmpfs", disk}) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
        m_mounted = disk;
        qputenv("TMPDIR", disk.toUtf8());
    }

    void readOnlyTemporaryDirectory()
    {
        ASSERT_TRUE(QFile::setPermissions(m_temp.path(), QFile::ReadOwner | QFile::ExeOwner));
        m_readOnly = true;
    }

    // Runs one attempt and waits, within a bound, for it to end.
    void attempt()
    {
        UpdateNotifier &update = scope.read(updateProvider);
        log = std::make_unique<UpdateStatusLog>(update);
        SerialPortPtr port = m_serial ? serialPortByName(m_serial, QStringLiteral("/dev/ttyACM0")) : nullptr;
        std::optional<WithoutFileModeOverride> modes;
        if (m_readOnly)
            modes.emplace();
        QCoro::Task<> running = update.updateZarvoDevice(std::move(port));
        ended = QTest::qWaitFor([&] { return !update.isUpdating(); }, 60'000);
    }

    QStringList tempEntries() const
    {
        // The temporary directory the attempt had: a row may have put it on a disk of its own.
        return QDir(qEnvironmentVariable("TMPDIR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    TestScope scope;
    std::unique_ptr<UpdateStatusLog> log;
    bool ended = false;

private:
    HttpsTestServer m_server;
    std::unique_ptr<HttpsTestServer> m_other;
    QTemporaryDir m_work;
    QTemporaryDir m_temp;
    std::shared_ptr<FakeSerialLibrary> m_serial;
    // The engine sees a boot loader at 1-1; the utility, without the emulator, sees none.
    std::shared_ptr<FakeUsbLibrary> m_usb = FakeUsbLibrary::installIn(scope, {FakeUsbLibrary::bootloader()});
    bool m_readOnly = false;
    QString m_mounted;
    QString m_previousDirectory;
    QByteArray m_previousTemp;
};

TEST_P(Faults, EndInTheirErrorInBoundedTimeAndLeaveNothingBehind)
{
    const FaultCase &c = GetParam();
    c.arrange(*this);
    if (IsSkipped())
        return;

    attempt();

    ASSERT_TRUE(ended) << "the attempt did not end";
    const UpdateStatusPtr status = scope.read(updateProvider).state();
    if (c.kind == ErrorType::unknown) {
        EXPECT_FALSE(status->isError()) << statusText(*status).toStdString();
        EXPECT_EQ(status->stage(), std::optional<QString>(QStringLiteral("update-complete")));
    } else {
        EXPECT_EQ(errorTypeText(status->error().type()), errorTypeText(c.kind)) << statusText(*status).toStdString();
        EXPECT_EQ(status->error().code(), c.code);
    }
    EXPECT_EQ(tempEntries(), QStringList());
    if (c.check)
        c.check(*this);
}

// The console has a line that contains `text`.
std::function<void(Faults &)> consoleHas(const QString &text)
{
    return [text](Faults &f) {
        EXPECT_FALSE(f.scope.consoleLines().filter(text).isEmpty()) << f.scope.consoleLines().join('\n').toStdString();
    };
}

// The utility never ran: nothing was handed to it.
const std::function<void(Faults &)> notFlashed = [](Faults &f) {
    EXPECT_FALSE(f.scope.consoleLines().contains(QStringLiteral("Update util done!")));
    EXPECT_TRUE(f.scope.consoleLines().filter(QStringLiteral("Firmware location")).isEmpty());
};

const FaultCase cases[] = {
    {"Http404", [](Faults &f) { f.serve({404, "text/html", "<h1>Not Found</h1>"}); }, ErrorType::noInternet, 1, notFlashed},
    {"Http500", [](Faults &f) { f.serve({500, "text/plain", "oops"}); }, ErrorType::noInternet, 1, notFlashed},
    {"BodyCutShort", [](Faults &f) { f.serve({.body = firmware().left(4000), .mode = Mode::CutShort}); },
     ErrorType::noInternet, 1, notFlashed},
    {"ServerStalls",
     [](Faults &f) {
         f.serve({.body = firmware(), .mode = Mode::Stall});
         f.transferTimeout(300ms);
     },
     ErrorType::noInternet, 1, notFlashed},
    {"CertificateForAnotherHost", [](Faults &f) { f.aimAtAServerCertifiedFor(QStringLiteral("firmware.example.org")); },
     ErrorType::noInternet, 1, notFlashed},
    {"ConnectionRefused",
     [](Faults &f) {
         QTcpServer closed;
         ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
         const quint16 port = closed.serverPort();
         closed.close();
         f.aimAt(std::make_shared<Network>(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                                           QSslConfiguration::defaultConfiguration()));
     },
     ErrorType::noInternet, 1, notFlashed},
    {"CaptivePortalPage",
     [](Faults &f) { f.serve({200, "text/html", "<!DOCTYPE html><html><body>Welcome! Log in to the Wi-Fi</body></html>"}); },
     ErrorType::noInternet, 1, [](Faults &f) {
         notFlashed(f);
         consoleHas(QStringLiteral("The downloaded file cannot be flashed: its initial stack pointer"))(f);
     }},
    {"ValidFileWithABadCrc", [](Faults &f) { f.serve({200, "application/octet-stream", firmware(false)}); },
     ErrorType::noInternet, 1, [](Faults &f) {
         notFlashed(f);
         consoleHas(QStringLiteral("CRC"))(f);
     }},
    {"SerialPortVanished",
     [](Faults &f) { f.throughAPort()->failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 2, "No such file or directory"}); },
     ErrorType::update, 1, consoleHas(QStringLiteral("Serial port error 2: No such file or directory"))},
    {"SerialPortNotPermitted",
     [](Faults &f) { f.throughAPort()->failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 13, "Permission denied"}); },
     ErrorType::noPermission, 1, consoleHas(QStringLiteral("sp_open(/dev/ttyACM0) failed: Permission denied (error 13)"))},
    {"UtilityMissing", [](Faults &f) { f.placeUtility(QString()); }, ErrorType::update, 1,
     consoleHas(QStringLiteral("dfu-util cannot be run: it is not there"))},
    {"UtilityNotExecutable", [](Faults &f) { f.placeUtility(replayScript, false); }, ErrorType::update, 1,
     consoleHas(QStringLiteral("dfu-util cannot be run: it may not be run"))},
    // Debian's dfu-util, with no device to find.
    {"Exit74BeforeAnyProgress", [](Faults &f) { f.placeUtility(debiansDfuUtil); }, ErrorType::update, 74,
     consoleHas(QStringLiteral("No DFU capable USB device available"))},
    {"Exit74AfterTheDownloadAndTheLeaveRequest", [](Faults &) { qputenv("ZARVO_REPLAY_LEAVE_FAILS", "1"); },
     ErrorType::unknown, 0,
     consoleHas(QStringLiteral("Update util done! (the device restarted before answering the leave request)"))},
    {"KilledByASignal", [](Faults &f) { f.placeScript("printf 'Opening DFU capable USB device...\\n'\nkill -9 $$"); },
     ErrorType::update, 1, consoleHas(QStringLiteral("Failed to complete update util"))},
    {"SilentPastTheWatchdog",
     [](Faults &f) {
         f.placeScript("exec sleep 60");
         f.silenceLimit(300ms);
     },
     ErrorType::update, 1, consoleHas(QStringLiteral("dfu-util wrote nothing for 0.3 seconds; stopping it"))},
    {"TenMegabytesWithoutALineEnd",
     [](Faults &f) { f.placeScript("head -c 10000000 /dev/zero | tr '\\0' 'x'\nexit 74"); }, ErrorType::update, 74},
    {"OneMegabyteThatIsNotUtf8",
     [](Faults &f) { f.placeScript("head -c 1000000 /dev/zero | tr '\\0' '\\377'\nexit 74"); }, ErrorType::update, 74,
     consoleHas(QStringLiteral("ignoring: [255, 255, 255"))},
    // The error's own texts say where the problem is: on this computer.
    {"TemporaryDiskFull", [](Faults &f) { f.fullTemporaryDisk(); }, ErrorType::update, 1, [](Faults &f) {
         notFlashed(f);
         // Qt's text for the failed write says little ("Unknown error"); the disk says more.
         consoleHas(QStringLiteral("Could not write"))(f);
         EXPECT_EQ(f.scope.read(updateProvider).state()->error().problem(), LocalProblem::noRoom);
     }},
    {"TemporaryDirectoryReadOnly", [](Faults &f) { f.readOnlyTemporaryDirectory(); }, ErrorType::update, 1, [](Faults &f) {
         notFlashed(f);
         consoleHas(QStringLiteral("Could not make a directory for the download in"))(f);
         consoleHas(QStringLiteral("Permission denied"))(f);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, Faults, testing::ValuesIn(cases), case_table::ByName());

} // namespace
