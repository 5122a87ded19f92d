// Risk: the views, holders and update engine do not carry a user from a tap on the tile through
// the confirmation, the update screen's stages and "Home" back to a fresh device list, or the
// console lines of that road come out missing, doubled or out of order.
#include "device_screen_fixture.h"
#include "engine/update_provider.h"

namespace {

// Consecutive repeats of the preparing view's line collapse to one: it is written on each of
// its builds, however many there are.
QStringList collapsePreparingLines(const QStringList &lines)
{
    QStringList collapsed;
    for (const QString &line : lines) {
        if (line == "Finished rendering prep screen" && !collapsed.isEmpty() && collapsed.constLast() == line)
            continue;
        collapsed.append(line);
    }
    return collapsed;
}

class FullUpdate : public DeviceScreenFixture
{
};

TEST_F(FullUpdate, FromTheTileToUpdateCompleteAndHome)
{
    platform.runner->script.reads = {
        "dfu-util 0.11\n\n",
        "Downloading element to address = 0x08000000, size = 4096\n",
        "\rDownload\t[============             ]  50%         2048 bytes",
        "\rDownload\t[=========================] 100%         4096 bytes",
        "\nDownload done.\n",
        "File downloaded successfully\r\n",
        "Submitting leave request...",
    };
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "0042")});
    waitForTiles(1);
    const QString firstList = listLine(devices());

    ui->click(tile(0));
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    press("confirmationConfirm");
    ASSERT_NE(ui->waitFor("homeButton"), nullptr);
    EXPECT_TRUE(visibleTexts(ui->find("updateScreen")).contains("Update complete!"));
    EXPECT_EQ(ui->stackDepth(), 2);
    const QString path = QDir("/fake-tmp/zarvo-1").filePath("Zarvo.dfu");
    EXPECT_TRUE(platform.events->contains("start ./assets/util/dfu-util-linux -d 0x16D0:0x0CC4,0x0483:0xdf11 -p 1-2 -a "
                                         "0 -s 0x08000000:leave -D " + path));

    ASSERT_TRUE(waitForStackAtRest());
    ui->click(ui->find("homeButton"));
    ASSERT_TRUE(ui->waitUntil([&] { return ui->stackDepth() == 1 && waitForStackAtRest() && ui->find("deviceTile0"); }));
    ui->settle();
    EXPECT_EQ(scope.read(updateProvider).state()->stage(), std::optional<QString>("preparing-update"));
    EXPECT_EQ(scope.read(updateProvider).state()->error().retried(), std::optional<bool>(true));

    const QStringList expected{
        "[]",
        firstList,
        "Finished rendering prep screen",
        "Success!",
        "Saved to \"" + path + "\"",
        "Firmware location: \"" + path + "\"",
        "dfu-util 0.11",
        "Downloading element to address = 0x08000000, size = 4096",
        "Download\t[============             ]  50%         2048 bytes",
        "Download\t[=========================] 100%         4096 bytes",
        "Download done.",
        "File downloaded successfully",
        "Submitting leave request...",
        "Update util done!",
        "Finished rendering prep screen", // the cleared status, while the screen leaves
        listLine(devices()),
    };
    EXPECT_EQ(collapsePreparingLines(scope.consoleLines()), expected);
}

} // namespace
