// Risk: a failure whose cause lies on this computer (a full or read-only disk, a Zarvo unplugged
// before the restart request, its port held by another program) told to reboot the Zarvo, or a
// failure of the Zarvo's told to look at the computer; a TMPDIR that names no folder worked
// around instead of reported.
#include "engine/update_provider.h"
#include "errors/errors.h"
#include "platform/temp_directory.h"
#include "support/case_table.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_zarvo.h"
#include "support/test_scope.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace {

using case_table::PrintTo;

// Expected where neither lack of room nor the port's absence or use by another program explains
// the failure: a file error with room left, serial error 5, and dfu-util ending with code 74.
const QStringList rebootAdvice{
    "If this issue persists, try rebooting your Zarvo by holding down the middle button for 10 seconds."};
// Shared by a full disk and a read-only file system, since in both the firmware file cannot be
// stored on this computer.
const QStringList noRoom{"There is no room for the firmware file on this computer.",
                         "Make room on the disk that holds it, then press \"Try again\"."};
// Goes with serial errors 2 and 19: the first says the port's name no longer exists, the second
// that the device behind it is gone.
const QStringList portGone{"Your Zarvo is no longer connected.",
                           "Plug it in again, bring it to its main menu and press \"Try again\"."};
const QStringList portBusy{"Another program is using your Zarvo's port, such as a serial terminal or ModemManager.",
                           "Close it, then press \"Try again\"."};

// One failure and what must be made of it: the exact cause text kept in the error, and the
// instructions shown for it.
struct Case
{
    const char *name;
    std::function<void(fake::Platform &, FakeSerialLibrary &)> arrange;
    QString cause;
    QStringList instructions;
};

class Causes : public testing::TestWithParam<Case>
{
};

// The error type is the same for each row, so the type alone cannot select the instructions. Scope
// and fakes are built in the body, so one row's failure does not reach the next.
TEST_P(Causes, GiveTheInstructionsThatFitThem)
{
    const Case &c = GetParam();
    TestScope scope;
    fake::Platform platform;
    auto serial = FakeSerialLibrary::installIn(scope);
    fake_zarvo::plugIn(*serial, *platform.usb);
    // Runs after the Zarvo is plugged in, so a row starts from a working setup and changes just
    // the part that is to fail.
    c.arrange(platform, *serial);
    platform.installIn(scope);
    UpdateNotifier &update = scope.read(updateProvider);

    // Blocks until the whole attempt has ended, so the state read below is its final one.
    QCoro::waitFor(update.updateZarvoDevice(serialPortByName(serial, QStringLiteral("/dev/ttyACM0"))));

    const UpdateError &error = update.state()->error();
    EXPECT_EQ(error.type(), ErrorType::update);
    EXPECT_EQ(error.cause(), c.cause);
    const std::optional<ErrorMessage> message = messageFor(error);
    // Must stop the test here when there is no message, because the lines below dereference the
    // optional.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->title(), QStringLiteral("Failed to update"));
    EXPECT_EQ(message->instructions(), c.instructions);
}

// The code and message reappear in the cause: 16 with "Device or resource busy" gives "Serial port
// error 16: Device or resource busy". Codes 1 and 13 do not fit these rows, as they end in the
// permission error instead of the update error.
void failOpen(FakeSerialLibrary &serial, int code, const char *message)
{
    serial.failOn(QStringLiteral("sp_open"), {SP_ERR_FAIL, code, message});
}

// The rows fail at successive stages: storing the download, making its folder, opening the port,
// and running the utility.
INSTANTIATE_TEST_SUITE_P(
    Rows, Causes,
    testing::Values(
        Case{"DiskFull",
             [](fake::Platform &p, FakeSerialLibrary &) {
                 p.downloader->status = DownloadStatus::fileError;
                 p.downloader->detail = "Could not write /tmp/zarvo-1/Zarvo.dfu.x: No space left on device";
                 // Sets this row apart from AFileErrorWithRoomLeft, which has the same status but
                 // leaves the flag alone and expects the reboot advice.
                 p.downloader->noRoom = true;
             },
             "Could not write /tmp/zarvo-1/Zarvo.dfu.x: No space left on device", noRoom},
        Case{"NoRoomForTheFolder",
             [](fake::Platform &p, FakeSerialLibrary &) {
                 // Only the reason is given here; the expected cause puts the folder, /fake-tmp,
                 // in front of it.
                 p.temp->failure = "Read-only file system";
                 p.temp->noRoom = true;
             },
             "Could not make a directory for the download in /fake-tmp: Read-only file system", noRoom},
        Case{"AFileErrorWithRoomLeft",
             [](fake::Platform &p, FakeSerialLibrary &) {
                 p.downloader->status = DownloadStatus::fileError;
                 p.downloader->detail = "Could not write /tmp/zarvo-1/Zarvo.dfu.x: Input/output error";
             },
             "Could not write /tmp/zarvo-1/Zarvo.dfu.x: Input/output error", rebootAdvice},
        Case{"PortVanished", [](fake::Platform &, FakeSerialLibrary &s) { failOpen(s, 2, "No such file or directory"); },
             "Serial port error 2: No such file or directory", portGone},
        Case{"PortsDeviceGone", [](fake::Platform &, FakeSerialLibrary &s) { failOpen(s, 19, "No such device"); },
             "Serial port error 19: No such device", portGone},
        Case{"PortHeldByAnotherProgram",
             [](fake::Platform &, FakeSerialLibrary &s) { failOpen(s, 16, "Device or resource busy"); },
             "Serial port error 16: Device or resource busy", portBusy},
        Case{"PortFailsOtherwise", [](fake::Platform &, FakeSerialLibrary &s) { failOpen(s, 5, "Input/output error"); },
             "Serial port error 5: Input/output error", rebootAdvice},
        Case{"TheUtilityFails", [](fake::Platform &p, FakeSerialLibrary &) { p.runner->script = {{}, 74}; },
             "dfu-util ended with code 74", rebootAdvice}),
    case_table::ByName());

} // namespace
