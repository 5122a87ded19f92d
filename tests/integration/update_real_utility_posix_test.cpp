// Risk: the engine misreads the real utility on a real boot loader: a bar that falls back between
// the erase and the download, a flash that did not happen counted as done (or one that did as
// failed), a failure without dfu-util's own cause, a device in DFU mode other than the Zarvo's
// erased or written, a hung boot loader that holds the update for ever. Every row runs the real
// engine, the real HTTPS download and Debian's dfu-util against the emulated STM32 boot loader;
// only the serial port is faked.
#include "cli/commands.h"
#include "cli/console_log.h"
#include "cli/exit_codes.h"
#include "engine/firmware_check.h"
#include "engine/update_provider.h"
#include "platform/network.h"
#include "support/case_table.h"
#include "support/dfu_emulator.h"
#include "support/emulated_usb_library.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_zarvo.h"
#include "support/https_server.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using Fault = EmulatedDevice::Fault;

namespace {

using case_table::PrintTo;

const QString firmwarePath = QStringLiteral("/files/firmware/Zarvo.dfu");

// 64 KiB that an STM32 runs from 0x08000000, with or without the DFU suffix that dfu-suffix adds.
QByteArray image()
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    qToLittleEndian<quint32>(0x2000'8000, bytes.data());
    qToLittleEndian<quint32>(0x0800'0151, bytes.data() + 4);
    return bytes;
}

QByteArray withSuffix(QByteArray bytes)
{
    bytes += QByteArray("\xff\xff\x11\xdf\x83\x04\x00\x01UFD\x10", 12);
    QByteArray crc(4, '\0');
    qToLittleEndian(firmware_check::suffixCrc(bytes), crc.data());
    return bytes + crc;
}

// The Zarvo, and where it restarts: USB path 1-2. A development board may wait at 1-1.
const std::string zarvoName = "zarvo";
const std::string bootloaderName = "zarvo-dfu";
const std::string boardName = "board";

EmulatedDevice zarvoBootloader()
{
    return EmulatedDevice::stm32Bootloader(bootloaderName).at(fake_zarvo::bus, {2}, fake_zarvo::address + 1);
}

struct Row
{
    const char *name;
    bool suffix = true;
    std::function<EmulatedDevice(EmulatedDevice)> bootloader = [](EmulatedDevice device) { return device; };
    bool board = false;               // a development board waits in its boot loader at 1-1
    bool fromTheBootLoader = false;   // no port: the attempt starts from the boot loader(s) there
    QString finalStatus;              // statusText of the last status
    QString cause;
    bool flashed = false;             // the Zarvo's boot loader holds the image afterwards
};

// A working folder with the utility where the engine looks for it, and a temporary directory of
// the test's own.
class UtilityWorkspace : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid() && m_temp.isValid());
        m_previousDirectory = QDir::currentPath();
        m_previousTemp = qgetenv("TMPDIR");
        QDir::setCurrent(m_work.path());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        ASSERT_TRUE(QDir(m_work.path()).mkpath(QStringLiteral("assets/util")));
        const QString utility = m_work.filePath(QStringLiteral("assets/util/dfu-util-linux"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVO_BUILD_DIR "/assets/util/dfu-util-linux"), utility));
        ASSERT_TRUE(QFile::setPermissions(utility, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        QDir::setCurrent(m_previousDirectory);
        qputenv("TMPDIR", m_previousTemp);
    }

    // What the attempts left in the temporary directory, where the server and the emulator keep
    // their own folders too.
    QStringList attemptsLeft() const
    {
        return QDir(m_temp.path()).entryList({QStringLiteral("zarvo-*"), QStringLiteral("Zarvo*")},
                                             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_work;
    QTemporaryDir m_temp;
    QString m_previousDirectory;
    QByteArray m_previousTemp;
};

class RealUtility : public UtilityWorkspace, public testing::WithParamInterface<Row>
{
};

TEST_P(RealUtility, FlashesOnlyTheZarvoAndSaysWhy)
{
    const Row &row = GetParam();
    HttpsTestServer server;
    server.route(firmwarePath, {200, "application/octet-stream", row.suffix ? withSuffix(image()) : image()});
    DfuEmulator emulator;
    TestScope scope;
    scope.overrideWithValue(networkProvider, networkFor(server));
    // The boot loader is looked for at once; the waits of the look take no time.
    scope.overrideWithValue<Delays>(delaysProvider, std::make_shared<fake::NoDelays>(std::make_shared<QStringList>()));
    const auto usb = EmulatedUsbLibrary::installIn(scope, emulator);
    const auto serial = FakeSerialLibrary::installIn(scope, {fake_zarvo::port()});
    // A short watchdog, for the boot loader that stays busy.
    scope.overrideWith(updateProvider, [](state::Scope &s) {
        return std::make_shared<UpdateNotifier>(UpdateNotifier::servicesOf(s), 3s);
    });

    if (row.board)
        emulator.plug(EmulatedDevice::stm32Bootloader(boardName));
    const EmulatedDevice bootloader = row.bootloader(zarvoBootloader());
    if (row.fromTheBootLoader) {
        emulator.plug(bootloader);
    } else {
        emulator.plug(EmulatedDevice::zarvoFirmware(zarvoName).at(fake_zarvo::bus, {2}, fake_zarvo::address));
        // The 1200-baud touch: the firmware leaves USB, the boot loader comes up in its place.
        serial->onSetConfig([&](const QString &, const FakeSerialLibrary::Settings &settings) {
            if (settings.baudrate != 1200 || !emulator.plugged(zarvoName))
                return;
            emulator.unplug(zarvoName);
            emulator.plug(bootloader);
        });
    }
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    QCoro::Task<> attempt =
        update.updateZarvoDevice(row.fromTheBootLoader ? nullptr : serialPortByName(serial, QStringLiteral("/dev/ttyACM0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !update.isUpdating(); }, 60'000)) << "the attempt did not end";

    EXPECT_EQ(log.lines().last(), row.finalStatus) << scope.consoleLines().join('\n').toStdString();
    EXPECT_EQ(update.state()->error().cause(), row.cause);
    // The bar never falls back while the flashing goes well.
    double shown = 0;
    for (const QString &line : log.lines().filter(QRegularExpression(QStringLiteral("^0 unknown ")))) {
        const double progress = line.section(' ', 3, 3).toDouble();
        EXPECT_GE(progress, shown) << line.toStdString();
        shown = progress;
    }
    if (row.flashed) {
        EXPECT_EQ(shown, 1.0);
        EXPECT_EQ(emulator.flash(bootloaderName), image());
    }
    // The board never received a request: dfu-util did not even open it.
    if (row.board)
        EXPECT_TRUE(emulator.requests(boardName).filter(QStringLiteral("DNLOAD")).isEmpty())
            << emulator.requests(boardName).join('\n').toStdString();
    EXPECT_EQ(attemptsLeft(), QStringList());
    EXPECT_EQ(usb->liveHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RealUtility,
    testing::Values(
        // The boot loader restarts before it answers the leave request: dfu-util exits 74, after
        // the flash.
        Row{.name = "GoodWithASuffix", .finalStatus = "0 unknown false 1 update-complete download", .flashed = true},
        Row{.name = "GoodWithoutASuffix", .suffix = false, .finalStatus = "0 unknown false 1 update-complete download",
            .flashed = true},
        Row{.name = "TheLeaveAnswered",
            .bootloader = [](EmulatedDevice device) {
                device.leaveAnswered = true;
                return device;
            },
            .finalStatus = "0 unknown false 1 update-complete download",
            .flashed = true},
        Row{.name = "CannotWriteBlock5",
            .bootloader = [](EmulatedDevice device) { return device.withFault(Fault::writeRefused, 5); },
            .finalStatus = "74 update - 0 update-complete",
            .cause = "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory"},
        Row{.name = "GoneAtBlock5",
            .bootloader = [](EmulatedDevice device) { return device.withFault(Fault::goneAtBlock, 5); },
            .finalStatus = "74 update - 0 update-complete",
            .cause = "Error during download get_status"},
        Row{.name = "BusyForEver",
            .bootloader = [](EmulatedDevice device) { return device.withFault(Fault::busy); },
            .finalStatus = "1 update - 0 update-complete",
            .cause = "dfu-util wrote nothing for 3 seconds"},
        Row{.name = "OpenRefused",
            .bootloader = [](EmulatedDevice device) { return device.withFault(Fault::openRefused); },
            .finalStatus = "1 noPermission - 0 update-complete",
            .cause = "libusb_open(0483:df11) failed: Access denied (insufficient permissions)"},
        Row{.name = "ABoardElsewhereIsLeftAlone", .board = true,
            .finalStatus = "0 unknown false 1 update-complete download", .flashed = true},
        Row{.name = "TwoBootLoadersAndNoPort", .board = true, .fromTheBootLoader = true,
            .finalStatus = "1 severalBootloaders - 0 -",
            .cause = "Several devices wait in a boot loader, at USB paths 1-1, 1-2"}),
    case_table::ByName());

// zarvo-cli update --all with two devices waiting in a boot loader on two USB paths: each receives
// the firmware once, from one download, each run of dfu-util pinned to its own device.
TEST_F(UtilityWorkspace, UpdateAllFlashesEachBootLoaderOnce)
{
    HttpsTestServer server;
    server.route(firmwarePath, {200, "application/octet-stream", withSuffix(image())});
    DfuEmulator emulator;
    TestScope scope;
    scope.overrideWithValue(networkProvider, networkFor(server));
    scope.overrideWithValue<Delays>(delaysProvider, std::make_shared<fake::NoDelays>(std::make_shared<QStringList>()));
    const auto usb = EmulatedUsbLibrary::installIn(scope, emulator);
    FakeSerialLibrary::installIn(scope);
    cli::installConsoleLog(scope, std::make_shared<cli::ConsoleLog>());
    emulator.plug(EmulatedDevice::stm32Bootloader("first").at(1, {1}, 21));
    emulator.plug(EmulatedDevice::stm32Bootloader("second").at(1, {3, 2}, 22));
    const QString report = m_work.filePath(QStringLiteral("report.jsonl"));

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    cli::Io io{outStream, errStream, false, false, [] { return std::optional<QString>(); }};
    std::shared_ptr<cli::Interruption> interruption = std::make_shared<cli::Interruption>();
    cli::Invocation invocation;
    invocation.command = cli::Command::update;
    invocation.all = true;
    invocation.yes = true;
    invocation.reportFile = report;
    QCoro::Task<int> run = cli::runCommand(scope, invocation, io, interruption);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.isReady(); }, 60'000)) << "the run did not end";

    EXPECT_EQ(QCoro::waitFor(run), cli::ExitCode::done) << err.toStdString() << scope.consoleLines().join('\n').toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("2 updated, 0 failed\n"))) << out.toStdString();
    EXPECT_EQ(server.requests(firmwarePath), 1);
    for (const std::string name : {"first", "second"}) {
        EXPECT_EQ(emulator.flash(name), image()) << name;
        EXPECT_EQ(emulator.requests(name).filter(QStringLiteral("DNLOAD write 0x08000000 ")).size(), 1)
            << emulator.requests(name).join('\n').toStdString();
    }
    QFile lines(report);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    QStringList paths;
    for (const QByteArray &line : lines.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(record.value(QStringLiteral("outcome")).toString(), QStringLiteral("updated"));
        paths.append(record.value(QStringLiteral("path")).toString());
    }
    EXPECT_EQ(paths, (QStringList{QStringLiteral("1-1"), QStringLiteral("1-3.2")}));
    EXPECT_EQ(attemptsLeft(), QStringList());
    EXPECT_EQ(usb->liveHandles(), 0);
}

} // namespace
