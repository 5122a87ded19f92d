// Risk: the confirmation shows the wrong device lines (an absent serial number not as "null"),
// "No, cancel." or an outside click changes state or writes the wrong lines, or "Yes, update!"
// leaves a dialog open, pushes the update screen twice, keeps the old selected port or does not
// start the update.
#include "device_screen_fixture.h"
#include "support/case_table.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"

namespace {

class UpdateConfirmation : public DeviceScreenFixture
{
protected:
    // Two Zarvos; the second reports no serial number. The confirmation for it is left open.
    void openForSecondPort()
    {
        start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "1111"),
               {"/dev/ttyACM1", QByteArray("Zarvo"), QByteArray("Tavrin Ltd"), std::nullopt}});
        waitForTiles(2);
        ui->click(tile(1));
        ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
        ui->settle();
        scope.clearConsole();
        platform.events->clear();
    }
};

TEST_F(UpdateConfirmation, ShowsTheDeviceInformationWithNullForAnAbsentSerialNumber)
{
    openForSecondPort();
    EXPECT_EQ(dialogTexts(topDialog()),
              (QStringList{"Are you sure that you want to update this device?", "Device information", "Name: Zarvo",
                           "Manufacturer: Tavrin Ltd", "Serial Number: null"}));
    EXPECT_EQ(visibleTexts(topDialog()->property("footer").value<QQuickItem *>()),
              (QStringList{"No, cancel.", "Yes, update!"}));
    auto *heading = ui->find("confirmationHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->property("font").value<QFont>().weight(), QFont::Bold);
}

struct Leaving
{
    const char *name;
    bool viaButton;
    QStringList lines;
};

class UpdateConfirmationLeft : public UpdateConfirmation, public ::testing::WithParamInterface<Leaving>
{
};

TEST_P(UpdateConfirmationLeft, ClosesItAndChangesNothing)
{
    openForSecondPort();
    UpdateNotifier &update = scope.read(updateProvider);
    const UpdateStatusPtr status = update.state();
    const SerialPortPtr selected = scope.read(selectedDeviceProvider).state();

    if (GetParam().viaButton)
        press("confirmationCancel");
    else
        ui->clickOutside();
    ASSERT_TRUE(waitForDialogs({}));
    ui->settle();

    EXPECT_EQ(scope.consoleLines(), GetParam().lines);
    EXPECT_EQ(ui->stackDepth(), 1);
    EXPECT_EQ(update.state(), status);
    EXPECT_EQ(scope.read(selectedDeviceProvider).state(), selected);
    EXPECT_TRUE(platform.events->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CancelOrOutside, UpdateConfirmationLeft,
                         ::testing::Values(Leaving{"cancel", true, {"Cancel update"}}, Leaving{"outside", false, {}}),
                         case_table::ByName());

TEST_F(UpdateConfirmation, YesSelectsThePortStartsTheUpdateAndLeavesOneUpdateScreen)
{
    platform.downloader->gate.close(); // the attempt waits in its download
    openForSecondPort();
    const SerialPortPtr chosen = devices().at(1);
    // The holder first holds another port: the first one present.
    ASSERT_NE(scope.read(selectedDeviceProvider).state(), chosen);

    press("confirmationConfirm");
    ASSERT_TRUE(waitForDialogs({}));
    ASSERT_NE(ui->waitFor("updateScreen"), nullptr);
    ui->settle();

    EXPECT_EQ(ui->stackDepth(), 2);
    EXPECT_EQ(ui->findAll("updateScreen").size(), 1);
    EXPECT_EQ(openDialogs().size(), 0);
    EXPECT_EQ(scope.read(selectedDeviceProvider).state(), chosen);
    EXPECT_EQ(scope.read(updateProvider).state()->stage(), std::optional<QString>("preparing-update"))
        << scope.consoleLines().join('\n').toStdString();
    // The download has begun; the restart request waits for the file.
    EXPECT_EQ(platform.events->size(), 1);
    EXPECT_TRUE(platform.events->value(0).startsWith("download /files/firmware/Zarvo.dfu"));
    EXPECT_TRUE(serial->callsTo("sp_open").isEmpty());
    EXPECT_FALSE(scope.consoleLines().contains("Cancel update"));

    platform.downloader->gate.release();
    ASSERT_TRUE(ui->waitUntil([&] { return !scope.read(updateProvider).isUpdating(); }));
    // The restart request went to the chosen port alone.
    EXPECT_EQ(serial->openMode("/dev/ttyACM1"), std::optional<sp_mode>(SP_MODE_WRITE));
    EXPECT_FALSE(serial->openMode("/dev/ttyACM0").has_value());
}

} // namespace
