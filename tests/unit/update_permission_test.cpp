// Risk: a person whose system does not let them reach the Zarvo (no udev rule for their user) is
// told "Failed to update" with nothing to act on: a serial port they may not open, a boot loader
// that libusb lists but they may not open, or dfu-util's own access failure must each end in the
// permission error with the failing call on the console; any other failure must keep its kind.
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"
#include "support/update_status_log.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace {

using case_table::PrintTo;

struct Case
{
    const char *name;
    std::function<void(FakeSerialLibrary &, FakeUsbLibrary &, fake::Platform &)> arrange;
    bool throughThePort; // else the attempt starts from the boot loader
    QString finalStatus;
    QString consoleLine; // a line the console must have
    bool downloaded;
};

class Permission : public testing::TestWithParam<Case>
{
};

TEST_P(Permission, EndsInThePermissionErrorOnlyForALackOfAccess)
{
    const Case &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    auto serial = FakeSerialLibrary::installIn(scope);
    FakeUsbLibrary &usb = *platform.usb;
    if (c.throughThePort)
        fake_zarvo::plugIn(*serial, usb);
    c.arrange(*serial, usb, platform);
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);
    UpdateStatusLog log(update);

    QCoro::waitFor(update.updateZarvoDevice(c.throughThePort ? serialPortByName(serial, QStringLiteral("/dev/ttyACM0"))
                                                             : nullptr));

    EXPECT_EQ(log.lines().last(), c.finalStatus);
    EXPECT_TRUE(scope.consoleLines().contains(c.consoleLine)) << scope.consoleLines().join('\n').toStdString();
    const bool downloaded = std::any_of(platform.events->begin(), platform.events->end(),
                                        [](const QString &event) { return event.startsWith(QStringLiteral("download ")); });
    EXPECT_EQ(downloaded, c.downloaded);
    EXPECT_EQ(usb.liveHandles(), 0);
    EXPECT_FALSE(usb.initialised()); // every init undone
}

const QString accessLine =
    QStringLiteral("dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)");

INSTANTIATE_TEST_SUITE_P(
    Failures, Permission,
    testing::Values(
        // The serial port is opened once the firmware is here.
        Case{"SerialPortAccessDenied",
             [](FakeSerialLibrary &serial, FakeUsbLibrary &, fake::Platform &) {
                 serial.failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 13, "Permission denied"});
             },
             true, "1 noPermission - 0 -", "sp_open(/dev/ttyACM0) failed: Permission denied (error 13)", true},
        Case{"SerialPortNotPermitted",
             [](FakeSerialLibrary &serial, FakeUsbLibrary &, fake::Platform &) {
                 serial.failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 1, "Operation not permitted"});
             },
             true, "1 noPermission - 0 -", "sp_open(/dev/ttyACM0) failed: Operation not permitted (error 1)", true},
        // A boot loader that is there before the attempt is checked before anything is downloaded.
        Case{"BootLoaderListedButNotOpenable",
             [](FakeSerialLibrary &, FakeUsbLibrary &usb, fake::Platform &) {
                 usb.setDevices({FakeUsbLibrary::bootloader(7, LIBUSB_ERROR_ACCESS)});
             },
             false, "1 noPermission - 0 -",
             "libusb_open(0483:df11) failed: Access denied (insufficient permissions)", false},
        Case{"TheUtilityReportsAnAccessFailure",
             [](FakeSerialLibrary &, FakeUsbLibrary &, fake::Platform &platform) {
                 platform.runner->script = {.reads = {}, .exitCode = 74, .errorReads = {(accessLine + "\n").toUtf8()}};
             },
             false, "1 noPermission - 0 update-complete", accessLine, true},
        // Other failures keep their kinds.
        Case{"SerialPortGone",
             [](FakeSerialLibrary &serial, FakeUsbLibrary &, fake::Platform &) {
                 serial.failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 2, "No such file or directory"});
             },
             true, "1 update - 0 -", "Serial port error 2: No such file or directory", true},
        Case{"SerialPortBusy",
             [](FakeSerialLibrary &serial, FakeUsbLibrary &, fake::Platform &) {
                 serial.failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, 16, "Device or resource busy"});
             },
             true, "1 update - 0 -", "Serial port error 16: Device or resource busy", true},
        Case{"SerialPortIoError",
             [](FakeSerialLibrary &serial, FakeUsbLibrary &, fake::Platform &) {
                 serial.failOn(QStringLiteral("sp_set_config"), {SP_ERR_FAIL, 5, "Input/output error"});
             },
             true, "1 update - 0 -", "Serial port error 5: Input/output error", true},
        Case{"BootLoaderBusyIsLeftToTheUtility",
             [](FakeSerialLibrary &, FakeUsbLibrary &usb, fake::Platform &) {
                 usb.setDevices({FakeUsbLibrary::bootloader(7, LIBUSB_ERROR_BUSY)});
             },
             false, "0 unknown false 0 update-complete", "Update util done!", true},
        Case{"NoBootLoaderToUpdate",
             [](FakeSerialLibrary &, FakeUsbLibrary &usb, fake::Platform &) { usb.setDevices({}); }, false,
             "1 noBootloader - 0 -", "No device waits in a boot loader", false},
        Case{"TheUtilityFailsOtherwise",
             [](FakeSerialLibrary &, FakeUsbLibrary &, fake::Platform &platform) {
                 platform.runner->script = {.reads = {},
                                            .exitCode = 74,
                                            .errorReads = {"dfu-util: No DFU capable USB device available\n"}};
             },
             false, "74 update - 0 update-complete", "dfu-util: No DFU capable USB device available", true}),
    case_table::ByName());

} // namespace
