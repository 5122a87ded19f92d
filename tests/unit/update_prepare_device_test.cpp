// Risk: the restart request that sends the wrong libserialport calls (order, mode, values, a
// configuration read twice), touches a port that is not a Zarvo, comes before the firmware is
// here and checked, leaves the port open, hides why the port could not be opened, or lets a
// serial-port error leave the update screen on "preparing"; then a boot loader awaited too
// briefly or too long, or looked for anywhere but where the Zarvo sits, so that another device in
// DFU mode receives its firmware.
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

const QString acm = QStringLiteral("/dev/ttyACM0");

// A Zarvo whose line is not at the values the request sets, so "unchanged" shows. With a
// platform, it sits on its USB and restarts into its boot loader when touched.
std::shared_ptr<FakeSerialLibrary> zarvoOn(TestScope &scope, fake::Platform *platform = nullptr, bool restarts = true)
{
    auto serial = FakeSerialLibrary::installIn(scope);
    if (platform)
        fake_zarvo::plugIn(*serial, *platform->usb, restarts);
    else
        serial->setPorts({fake_zarvo::port(acm.toUtf8())});
    serial->setSettings(acm, {.baudrate = 115200, .bits = 7, .stopbits = 2, .rts = SP_RTS_OFF, .dtr = SP_DTR_ON});
    return serial;
}

const QString downloaded = QStringLiteral("download /files/firmware/Zarvo.dfu into /fake-tmp/zarvo-1 as Zarvo.dfu");
const QString removed = QStringLiteral("remove /fake-tmp/zarvo-1/Zarvo.dfu");
const QString directoryRemoved = QStringLiteral("remove directory /fake-tmp/zarvo-1");

QString startedAt(const QString &path)
{
    return QStringLiteral("start ./assets/util/dfu-util-linux -d 0x16D0:0x0CC4,0x0483:0xdf11 -p %1 -a 0 -s "
                          "0x08000000:leave -D /fake-tmp/zarvo-1/Zarvo.dfu")
        .arg(path);
}

const QStringList restartCalls{
    "sp_open(/dev/ttyACM0, SP_MODE_WRITE)",
    "sp_set_config_baudrate(config#1, 1200)",
    "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=7 stopbits=2 rts=SP_RTS_OFF dtr=SP_DTR_ON)",
    "sp_set_config_rts(config#1, SP_RTS_ON)",
    "sp_set_config_dtr(config#1, SP_DTR_OFF)",
    "sp_set_config_bits(config#1, 8)",
    "sp_set_config_stopbits(config#1, 1)",
    "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=8 stopbits=1 rts=SP_RTS_ON dtr=SP_DTR_OFF)",
    "sp_close(/dev/ttyACM0)",
};

TEST(PrepareDevice, AZarvoIsSetTo1200BaudThenToTheFullLineSettings)
{
    TestScope scope;
    auto serial = zarvoOn(scope);
    const SerialPortPtr port = serialPortByName(serial, acm);
    serial->clearCalls();

    EXPECT_TRUE(scope.read(updateProvider).prepareDevice(port));

    QStringList expected{"sp_get_port_usb_product(/dev/ttyACM0)", "sp_get_port_usb_manufacturer(/dev/ttyACM0)",
                         "sp_open(/dev/ttyACM0, SP_MODE_WRITE)", "sp_new_config",
                         "sp_get_config(/dev/ttyACM0, config#1)"};
    expected += restartCalls.mid(1);
    EXPECT_EQ(serial->calls(), expected);
    EXPECT_EQ(serial->openMode(acm), std::optional<sp_mode>(SP_MODE_WRITE));
    EXPECT_FALSE(serial->isOpen(acm));   // closed once the request is made
    EXPECT_EQ(serial->liveHandles(), 1); // the record's handle, never freed by the request
    EXPECT_EQ(serial->liveConfigs(), 1);
}

TEST(PrepareDevice, ASecondRequestReusesTheKeptConfiguration)
{
    TestScope scope;
    auto serial = zarvoOn(scope);
    const SerialPortPtr port = serialPortByName(serial, acm);
    UpdateNotifier &update = scope.read(updateProvider);
    update.prepareDevice(port);
    serial->clearCalls();

    update.prepareDevice(port);

    EXPECT_EQ(serial->count("sp_new_config"), 0);
    EXPECT_EQ(serial->count("sp_get_config"), 0);
    // The kept record now holds what the first request applied.
    EXPECT_EQ(serial->callsTo("sp_set_config"),
              QStringList(2, "sp_set_config(/dev/ttyACM0, config#1 baudrate=1200 bits=8 stopbits=1 rts=SP_RTS_ON dtr=SP_DTR_OFF)"));
    EXPECT_EQ(serial->liveConfigs(), 1);
}

TEST(PrepareDevice, APortThatIsNotAZarvoIsLeftAlone)
{
    const std::vector<FakeSerialLibrary::Port> ports{
        FakeSerialLibrary::plain("/dev/ttyS0"),
        {"/dev/ttyUSB0", "Zarvo", "Other Ltd", "1"},
        {"/dev/ttyUSB1", "zarvo", "Tavrin Ltd", "1"},
        {"/dev/ttyUSB2", "Arduino Leonardo", "Arduino LLC", "1"},
    };
    for (const FakeSerialLibrary::Port &other : ports) {
        TestScope scope;
        auto serial = FakeSerialLibrary::installIn(scope, {other});
        const SerialPortPtr port = serialPortByName(serial, QString::fromUtf8(*other.name));
        serial->clearCalls();

        EXPECT_TRUE(scope.read(updateProvider).prepareDevice(port));

        for (const QString &call : serial->calls())
            EXPECT_TRUE(call.startsWith("sp_get_port_usb_")) << call.toStdString();
        EXPECT_EQ(serial->openMode(QString::fromUtf8(*other.name)), std::nullopt);
        EXPECT_EQ(scope.consoleLines(), QStringList{"Not a Zarvo: no restart request sent"});
    }
}

TEST(PrepareDevice, TheRequestWaitsForTheCheckedFirmware)
{
    for (const bool downloadSucceeds : {true, false}) {
        TestScope scope;
        fake::Platform platform;
        auto serial = zarvoOn(scope, &platform);
        if (!downloadSucceeds)
            platform.downloader->body = "<html>Sign in</html>";
        platform.installIn(scope);
        const SerialPortPtr port = serialPortByName(serial, acm);
        UpdateNotifier &update = scope.read(updateProvider);
        platform.downloader->gate.close();

        QCoro::Task<> attempt = update.updateZarvoDevice(port);
        EXPECT_EQ(serial->count("sp_open"), 0);
        EXPECT_EQ(*platform.events, QStringList{downloaded});
        platform.downloader->gate.release();
        QCoro::waitFor(std::move(attempt));

        // A refused file leaves the Zarvo running as it was: its port is never opened.
        EXPECT_EQ(serial->count("sp_open"), downloadSucceeds ? 1 : 0) << downloadSucceeds;
        EXPECT_EQ(serial->count("sp_set_config"), downloadSucceeds ? 2 : 0) << downloadSucceeds;
        EXPECT_EQ(statusText(*update.state()), downloadSucceeds ? QStringLiteral("0 unknown false 0 update-complete")
                                                                : QStringLiteral("1 noInternet - -1 -"));
    }
}

struct FailureCase
{
    const char *name;
    QString function;
    int code;
    QByteArray message;
    QString finalStatus;
    QString consoleLine; // a line the console must have
};

class SerialFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(SerialFailure, EndsTheAttemptWithAnUpdateErrorOnlyWhenTheLibraryReportsOne)
{
    const FailureCase &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    auto serial = zarvoOn(scope, &platform);
    platform.installIn(scope);
    serial->failOn(c.function, {SP_ERR_FAIL, c.code, c.message});
    const SerialPortPtr port = serialPortByName(serial, acm);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    QCoro::waitFor(update.updateZarvoDevice(port));

    EXPECT_FALSE(update.isUpdating());
    EXPECT_EQ(log.lines().last(), c.finalStatus);
    EXPECT_TRUE(scope.consoleLines().contains(c.consoleLine)) << scope.consoleLines().join('\n').toStdString();
    EXPECT_TRUE(platform.events->endsWith(directoryRemoved)); // nothing of the download is left
    if (c.function != QLatin1String("sp_close"))
        EXPECT_FALSE(serial->isOpen(acm)); // never left open, however it ended
    EXPECT_EQ(serial->liveErrorMessages(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SerialFailure,
    testing::Values(
        FailureCase{"SetConfigWithCode", "sp_set_config", 5, "Input/output error", "1 update - 0 -",
                    "Serial port error 5: Input/output error"},
        FailureCase{"GetConfigWithCode", "sp_get_config", 13, "Permission denied", "1 update - 0 -",
                    "Serial port error 13: Permission denied"},
        FailureCase{"SetBaudrateWithCode", "sp_set_config_baudrate", 22, "Invalid argument", "1 update - 0 -",
                    "Serial port error 22: Invalid argument"},
        // Without a code the call's failure stands unreported; the Zarvo did not get the request.
        FailureCase{"SetConfigWithoutCode", "sp_set_config", 0, "", "1 noBootloader - 0 update-complete",
                    "No boot loader appeared at USB path 1-2 within 10 seconds"},
        // Unplugged since it was listed: the port's own cause, not a later "Port not open".
        FailureCase{"OpenOfAVanishedPort", "sp_open", 2, "No such file or directory", "1 update - 0 -",
                    "Serial port error 2: No such file or directory"},
        FailureCase{"OpenOfAPortThatIsGoneAway", "sp_open", 19, "No such device", "1 update - 0 -",
                    "Serial port error 19: No such device"},
        FailureCase{"OpenBusy", "sp_open", 16, "Device or resource busy", "1 update - 0 -",
                    "Serial port error 16: Device or resource busy"},
        FailureCase{"CloseFailsAfterTheRequest", "sp_close", 5, "Input/output error",
                    "0 unknown false 0 update-complete", "Update util done!"}),
    case_table::ByName());

// Where the boot loader is looked for, how long, and what the utility is pinned to.
struct WaitCase
{
    const char *name;
    bool restarts = true;
    int waitsBeforeItAppears = 0;     // the boot loader comes up after this many polls
    int deniedWaits = 0;              // it refuses this user for this many polls (-1: always)
    std::vector<FakeUsbLibrary::Device> others; // other devices on USB
    bool onUsb = true;                // libserialport knows the port's USB device
    std::vector<FakeUsbLibrary::Device> comeUpWithIt = {}; // boot loaders that appear with the Zarvo's
    QString finalStatus;
    QStringList consoleHas;
    int waits = 0;
    bool flashed = true;
};

class BootloaderWait : public testing::TestWithParam<WaitCase>
{
};

// A development board that waits in its boot loader at 1-1, next to the Zarvo at 1-2.
FakeUsbLibrary::Device otherBoard()
{
    return FakeUsbLibrary::bootloader(3);
}

TEST_P(BootloaderWait, FlashesOnlyTheZarvosOwnBootLoader)
{
    const WaitCase &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    auto serial = zarvoOn(scope, &platform, false);
    if (!c.onUsb)
        serial->setPorts({FakeSerialLibrary::zarvo(acm.toUtf8())});
    platform.usb->setDevices([&] {
        std::vector<FakeUsbLibrary::Device> devices = c.others;
        devices.push_back(fake_zarvo::running());
        return devices;
    }());
    bool touched = false;
    const auto update = [&] {
        if (!touched)
            return;
        const int denied = c.deniedWaits < 0 ? 1 : c.deniedWaits;
        const int waited = int(platform.events->count(QStringLiteral("wait 100 ms")));
        if (waited < c.waitsBeforeItAppears)
            return;
        std::vector<FakeUsbLibrary::Device> devices = c.others;
        devices.insert(devices.end(), c.comeUpWithIt.begin(), c.comeUpWithIt.end());
        const bool denies = c.deniedWaits < 0 || waited - c.waitsBeforeItAppears < denied;
        devices.push_back(fake_zarvo::bootloader(denies ? LIBUSB_ERROR_ACCESS : LIBUSB_SUCCESS));
        platform.usb->setDevices(devices);
    };
    if (c.restarts) {
        serial->onSetConfig([&](const QString &, const FakeSerialLibrary::Settings &settings) {
            if (settings.baudrate != 1200)
                return;
            touched = true;
            update();
        });
    }
    platform.delays->onWait = update;
    platform.installIn(scope);
    UpdateNotifier &notifier = scope.read(updateProvider);

    QCoro::waitFor(notifier.updateZarvoDevice(serialPortByName(serial, acm)));

    EXPECT_EQ(statusText(*notifier.state()), c.finalStatus);
    for (const QString &line : c.consoleHas)
        EXPECT_TRUE(scope.consoleLines().contains(line)) << scope.consoleLines().join('\n').toStdString();
    EXPECT_EQ(platform.events->count(QStringLiteral("wait 100 ms")), c.waits);
    const QStringList starts = platform.events->filter(QStringLiteral("start "));
    EXPECT_EQ(starts, c.flashed ? QStringList{startedAt(fake_zarvo::path)} : QStringList{});
    EXPECT_EQ(platform.usb->liveHandles(), 0);
    EXPECT_FALSE(platform.usb->initialised());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootloaderWait,
    testing::Values(
        WaitCase{.name = "ThereAtOnce", .finalStatus = "0 unknown false 0 update-complete"},
        WaitCase{.name = "ThereAfterThreePolls", .waitsBeforeItAppears = 3,
                 .finalStatus = "0 unknown false 0 update-complete", .waits = 3},
        // Ten seconds at 100 ms: the hundredth look is the last.
        WaitCase{.name = "NeverThere", .restarts = false, .finalStatus = "1 noBootloader - 0 update-complete",
                 .consoleHas = {"No boot loader appeared at USB path 1-2 within 10 seconds"}, .waits = 99,
                 .flashed = false},
        WaitCase{.name = "AnotherBoardWaitsElsewhere", .others = {otherBoard()},
                 .finalStatus = "0 unknown false 0 update-complete"},
        WaitCase{.name = "OnlyAnotherBoardWaits", .restarts = false, .others = {otherBoard()},
                 .finalStatus = "1 noBootloader - 0 update-complete",
                 .consoleHas = {"No boot loader appeared at USB path 1-2 within 10 seconds"}, .waits = 99,
                 .flashed = false},
        // The system's access rule is applied a moment after the device appears.
        WaitCase{.name = "RefusedUntilItsRuleApplies", .deniedWaits = 2,
                 .finalStatus = "0 unknown false 0 update-complete", .waits = 2},
        WaitCase{.name = "RefusedForGood", .deniedWaits = -1, .finalStatus = "1 noPermission - 0 update-complete",
                 .consoleHas = {"libusb_open(0483:df11) failed: Access denied (insufficient permissions)"},
                 .waits = 99, .flashed = false},
        // Where the system cannot tell the port's place: the boot loader that comes up new.
        WaitCase{.name = "APortNotOnUsb", .onUsb = false, .finalStatus = "0 unknown false 0 update-complete",
                 .consoleHas = {"Where /dev/ttyACM0 sits on USB is not known: its boot loader will be the one that "
                                "comes up new"}},
        // ... beside a board that waited already: only the new one is the Zarvo's.
        WaitCase{.name = "APortNotOnUsbBesideABoardThatWaits", .others = {otherBoard()}, .onUsb = false,
                 .finalStatus = "0 unknown false 0 update-complete"},
        WaitCase{.name = "APortNotOnUsbThatNeverRestarts", .restarts = false, .others = {otherBoard()}, .onUsb = false,
                 .finalStatus = "1 noBootloader - 0 update-complete",
                 .consoleHas = {"No new boot loader appeared within 10 seconds"}, .waits = 99, .flashed = false},
        // Two come up at once: which is the Zarvo nothing tells, and neither is flashed.
        WaitCase{.name = "APortNotOnUsbAndTwoComeUp", .onUsb = false, .comeUpWithIt = {[] {
                     FakeUsbLibrary::Device second = FakeUsbLibrary::bootloader(4);
                     second.ports = {5};
                     return second;
                 }()},
                 .finalStatus = "1 severalBootloaders - 0 update-complete",
                 .consoleHas = {"Several devices came up in a boot loader, at USB paths 1-5, 1-2"}, .flashed = false}),
    case_table::ByName());

} // namespace
