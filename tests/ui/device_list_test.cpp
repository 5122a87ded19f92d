// Risk: the device list misses its first search or runs it inside the build, shows stale or
// misordered tiles, writes no console line for a rebuild, shows the wrong empty message, or
// leads a tap to the wrong place: the driver prompts off Windows or after the driver was
// declared, the confirmation on Windows before, or a flag set by a prompt closed from outside.
#include "device_screen_fixture.h"
#include "errors/errors.h"
#include "engine/driver_downloaded_provider.h"

#include <QCoroTask>

namespace {

using Port = FakeSerialLibrary::Port;

class DeviceList : public DeviceScreenFixture
{
protected:
    bool flag() { return scope.read(driverDownloadedProvider).state(); }

    QStringList listLines() const
    {
        QStringList lines;
        for (const QString &line : scope.consoleLines())
            if (line.startsWith(QLatin1Char('[')))
                lines.append(line);
        return lines;
    }

    void tapTile(int index)
    {
        ui->click(tile(index));
        ui->settle();
    }
};

TEST_F(DeviceList, FirstShowsTheEmptyListThenTheTilesOfTheFirstSearch)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "1111"), FakeSerialLibrary::plain("/dev/ttyS0"),
           {"/dev/ttyACM1", QByteArray("Zarvo"), QByteArray("Other Ltd"), QByteArray("3")},
           FakeSerialLibrary::zarvo("/dev/ttyACM2", "2222")});
    waitForTiles(2);
    ui->settle();

    // The first build saw the empty list: the search ran after it, not inside it.
    EXPECT_EQ(listLines(), (QStringList{"[]", listLine(devices())}));
    EXPECT_EQ(serial->count("sp_list_ports"), 1);
    EXPECT_EQ(tile(2), nullptr);
    EXPECT_EQ(ui->find("noDevicesMessage"), nullptr);

    // Both tiles in the holder's order, framed, touching each other; the second line tells them
    // apart by port and serial number.
    const QStringList details{QString::fromUtf8("/dev/ttyACM0 · serial 1111"),
                              QString::fromUtf8("/dev/ttyACM2 · serial 2222")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(visibleTexts(tile(i)), (QStringList{"Zarvo by Tavrin Ltd", details.at(i)}));
        auto *frame = tile(i)->property("background").value<QQuickItem *>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->property("border").value<QObject *>()->property("width").toInt(), 2);
    }
    EXPECT_EQ(tile(1)->y(), tile(0)->y() + tile(0)->height());
    EXPECT_EQ(tile(0)->width(), ui->find("deviceTiles")->width());
}

TEST_F(DeviceList, AnEmptyListShowsOnlyTheMessageInsideAMarginOf25)
{
    start({FakeSerialLibrary::plain("/dev/ttyS0")});
    ASSERT_TRUE(ui->waitUntil([&] { return listLines().size() == 2; }));

    QQuickItem *message = ui->find("noDevicesMessage");
    QQuickItem *list = ui->find("deviceList");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(tile(0), nullptr);
    EXPECT_EQ(listLines(), (QStringList{"[]", "[]"}));

    const QStringList texts = visibleTexts(message);
    EXPECT_EQ(texts.first(), "No devices found!");
    EXPECT_TRUE(texts.contains("Try refreshing again..."));
    EXPECT_TRUE(texts.contains("If this issue persists, try restarting your Zarvo by holding the top and middle "
                               "bottons down at the same time for 10 seconds and turning it on again."));
    EXPECT_EQ(ui->find("instruction1"), nullptr);
    EXPECT_EQ(ui->find("linkBox"), nullptr);

    const QRectF inList = message->mapRectToItem(list, QRectF(0, 0, message->width(), message->height()));
    EXPECT_EQ(inList, QRectF(25, 25, list->width() - 50, list->height() - 50));
}

// Without the USB library no boot loader can be looked for: the list says why under its message.
TEST_F(DeviceList, AUsbLibraryThatCannotStartIsNamedUnderTheMessage)
{
    usb->failInit(LIBUSB_ERROR_OTHER);
    start({});
    QQuickItem *line = nullptr;
    ASSERT_TRUE(ui->waitUntil([&] {
        line = ui->find("usbProblem");
        return line && line->isVisible();
    }));
    EXPECT_EQ(line->property("text").toString(), "The USB library could not be started: Other error");
    QQuickItem *message = ui->find("noDevicesMessage");
    const QRectF lineInList = line->mapRectToItem(ui->find("deviceList"), QRectF(0, 0, line->width(), line->height()));
    const QRectF messageInList =
        message->mapRectToItem(ui->find("deviceList"), QRectF(0, 0, message->width(), message->height()));
    EXPECT_GE(lineInList.top(), messageInList.bottom()); // under it, not over it

    usb->failInit(LIBUSB_SUCCESS); // it starts at the next search
    QMetaObject::invokeMethod(ui->find("refreshButton"), "clicked");
    // The harness finds visible items only.
    ASSERT_TRUE(ui->waitUntil([&] { return ui->find("usbProblem") == nullptr; }));
}

// A serial number with a terminal's escape in it is text on screen, shown as it came.
TEST_F(DeviceList, ATilesStringsAreShownLiterally)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV\x1b[2J<b>1</b>")});
    waitForTiles(1);
    const QStringList texts = visibleTexts(tile(0));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString &text) { return text.contains(QStringLiteral("ZV\x1b[2J<b>1</b>")); }))
        << texts.join('|').toStdString();
}

TEST_F(DeviceList, EveryRebuildWritesTheListAlsoWhenNothingChanged)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    const SerialPortPtr before = devices().first();

    (void)scope.read(devicesProvider).findZarvoDevices(); // a search that finds the same port
    ui->settle();
    ASSERT_NE(devices().first(), before);
    scope.read(driverDownloadedProvider).setDriverDownloaded();
    scope.read(driverDownloadedProvider).setDriverDownloaded(); // the same state: no rebuild
    ui->settle();

    EXPECT_EQ(listLines(), (QStringList{"[]", listLine({before}), listLine(devices()), listLine(devices())}));
    EXPECT_NE(tile(0), nullptr);
}

class DeviceListOffWindows : public DeviceList, public ::testing::WithParamInterface<OperatingSystem>
{
};

TEST_P(DeviceListOffWindows, ATapOpensTheConfirmationForThatPort)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "1111"), FakeSerialLibrary::zarvo("/dev/ttyACM1", "2222")},
          GetParam());
    waitForTiles(2);

    tapTile(1);
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    EXPECT_TRUE(dialogTexts(topDialog()).contains("Serial Number: 2222"));
    EXPECT_EQ(topDialog()->property("port").value<SerialPortRef>().port(), devices().at(1));
}

INSTANTIATE_TEST_SUITE_P(LinuxAndMacOS, DeviceListOffWindows,
                         ::testing::Values(OperatingSystem::Linux, OperatingSystem::MacOS));

TEST_F(DeviceList, OnWindowsTheDriverPromptsComeFirstThenEveryTapConfirms)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0", "1111"), FakeSerialLibrary::zarvo("/dev/ttyACM1", "2222")},
          OperatingSystem::Windows);
    waitForTiles(2);

    tapTile(1);
    ASSERT_TRUE(waitForDialogs({"driverDownloadPrompt"}));
    const ErrorMessage *noDriver = errorContentFor(ErrorType::noDriver);
    const QStringList promptTexts = dialogTexts(topDialog());
    EXPECT_EQ(promptTexts.first(), noDriver->title());
    for (const QString &line : noDriver->instructions())
        EXPECT_TRUE(promptTexts.contains(line)) << line.toStdString();
    EXPECT_TRUE(promptTexts.contains(*noDriver->link()));

    const qsizetype linesBefore = scope.consoleLines().size();
    press("driverDownloadButton");
    ASSERT_TRUE(waitForDialogs({"driverCheckPrompt"}));
    EXPECT_EQ(dialogTexts(topDialog()),
              (QStringList{"Have you downloaded the driver?", "Ensure that the driver is installed!"}));
    EXPECT_FALSE(flag());
    EXPECT_EQ(scope.consoleLines().size(), linesBefore); // "Download" opens no address

    press("driverCheckButton");
    ASSERT_TRUE(waitForDialogs({}));
    EXPECT_TRUE(flag());
    EXPECT_EQ(scope.consoleLines().mid(linesBefore), QStringList{listLine(devices())}); // the flag's rebuild

    for (int index : {0, 1}) {
        tapTile(index);
        ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
        EXPECT_EQ(topDialog()->property("port").value<SerialPortRef>().port(), devices().at(index));
        ui->clickOutside();
        ASSERT_TRUE(waitForDialogs({}));
    }
}

TEST_F(DeviceList, OnWindowsPromptsClosedFromOutsideLeaveTheFlagFalse)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")}, OperatingSystem::Windows);
    waitForTiles(1);

    tapTile(0);
    ASSERT_TRUE(waitForDialogs({"driverDownloadPrompt"}));
    ui->clickOutside();
    ASSERT_TRUE(waitForDialogs({}));
    EXPECT_FALSE(flag());

    tapTile(0);
    ASSERT_TRUE(waitForDialogs({"driverDownloadPrompt"}));
    press("driverDownloadButton");
    ASSERT_TRUE(waitForDialogs({"driverCheckPrompt"}));
    ui->clickOutside();
    ASSERT_TRUE(waitForDialogs({}));
    EXPECT_FALSE(flag());

    tapTile(0);
    EXPECT_TRUE(waitForDialogs({"driverDownloadPrompt"}));
}

} // namespace
