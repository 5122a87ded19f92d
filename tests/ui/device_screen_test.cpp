// Risk: the device screen's header or layout is wrong; the "Refreshed!" label does not fade in
// on a press, jumps instead of turning back from where it is, or never fades out; a press does
// not search; a device in its boot loader gets no dialog (or one without a press), its dialog's
// buttons do the wrong things, or dialogs of several searches do not stack.
#include "device_screen_fixture.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"

#include <QQuickWindow>
#include <QSignalSpy>

namespace {

class DeviceScreen : public DeviceScreenFixture
{
protected:
    QQuickItem *control() const { return ui->find("refreshControl"); }
    double target() const { return control()->property("targetOpacity").toDouble(); }
    double labelOpacity() const { return control()->property("labelOpacity").toDouble(); }
    bool fading() const { return control()->property("fading").toBool(); }

    void pressRefresh() { ui->click(ui->find("refreshButton")); }

    // Whether the keyboard focus lies in the dialog.
    bool holdsFocus(QObject *dialog) const
    {
        const QQuickItem *content = dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
        const QQuickItem *frame = content ? content->parentItem() : nullptr;
        QQuickItem *focused = ui->window()->activeFocusItem();
        return frame && (focused == frame || frame->isAncestorOf(focused));
    }

    // Follows the label until it has faded out again; every opacity seen on the way in is at
    // least `floor`, and the peak is reached.
    void expectRiseFrom(double floor)
    {
        double lowest = 1.0;
        bool peaked = false;
        ASSERT_TRUE(ui->waitUntil([&] {
            const double now = labelOpacity();
            if (!peaked) {
                lowest = std::min(lowest, now);
                peaked = now >= 1.0;
            }
            return peaked && !fading() && now == 0.0;
        }, 10000)) << "the label did not rise to full strength and fade out";
        EXPECT_GE(lowest, floor);
        EXPECT_EQ(target(), 0.0);
    }
};

TEST_F(DeviceScreen, ShowsTheHeaderAboveTheListAndTheFooterAtTheBottom)
{
    start({});
    QQuickItem *screen = ui->find("deviceScreen");
    QQuickItem *menu = ui->find("menu");
    QQuickItem *list = ui->find("deviceList");
    QQuickItem *footer = ui->find("footer");
    ASSERT_TRUE(screen && menu && list && footer);

    const QStringList header = visibleTexts(menu);
    const QStringList expected{"Zarvo firmware update utility", "Version 2.0",
                               "Navigate to the Zarvo's main menu, then plug in to the USB port.",
                               "Select device from list to update.", "\ue5d5", "Refresh"};
    EXPECT_EQ(header, expected); // "Refreshed!" is invisible until a press

    auto rect = [&](QQuickItem *item) { return item->mapRectToItem(screen, QRectF(0, 0, item->width(), item->height())); };
    EXPECT_EQ(rect(menu).topLeft(), QPointF(8, 8));
    EXPECT_EQ(rect(menu).width(), screen->width() - 16);
    EXPECT_EQ(rect(list).top(), rect(menu).bottom() + 12);
    EXPECT_EQ(rect(footer).top(), rect(list).bottom());
    EXPECT_EQ(rect(footer).bottom(), screen->height() - 8);
    EXPECT_GT(rect(list).height(), 100);
}

TEST_F(DeviceScreen, APressFadesTheLabelInThenOutAndSearches)
{
    start({});
    ASSERT_TRUE(ui->waitUntil([&] { return serial->count("sp_list_ports") == 1; }));
    ui->settle();
    EXPECT_EQ(target(), 0.0);
    EXPECT_EQ(labelOpacity(), 0.0);
    EXPECT_FALSE(fading()); // nothing runs at the first build

    pressRefresh();
    EXPECT_EQ(target(), 1.0);
    EXPECT_TRUE(fading());
    EXPECT_EQ(serial->count("sp_list_ports"), 2);
    expectRiseFrom(0.0);

    ui->settle();
    EXPECT_EQ(labelOpacity(), 0.0); // after the fade-out nothing starts again
    EXPECT_FALSE(fading());
}

TEST_F(DeviceScreen, APressWhileFadingInLetsTheFadeGoOn)
{
    start({});
    pressRefresh();
    ASSERT_TRUE(ui->waitUntil([&] { return labelOpacity() > 0.2; }));
    const double before = labelOpacity();
    pressRefresh();
    EXPECT_EQ(target(), 1.0);
    EXPECT_GE(labelOpacity(), before); // not restarted from nothing
    ASSERT_TRUE(ui->waitUntil([&] { return serial->count("sp_list_ports") == 3; }));
    expectRiseFrom(before);
}

TEST_F(DeviceScreen, APressWhileFadingOutTurnsBackFromTheCurrentOpacity)
{
    start({});
    pressRefresh();
    ASSERT_TRUE(ui->waitUntil([&] { return target() == 0.0 && labelOpacity() < 0.8 && labelOpacity() > 0.1; }, 10000));
    const double before = labelOpacity();
    pressRefresh();
    EXPECT_EQ(target(), 1.0);
    EXPECT_TRUE(fading());
    expectRiseFrom(before - 0.01);
}

TEST_F(DeviceScreen, ABootLoaderDeviceGetsItsDialogOnlyFromAPress)
{
    start({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()});
    ASSERT_TRUE(ui->waitUntil([&] {
        return scope.consoleLines().contains("Zarvo has been detected to be in BOOTLOADER MODE!");
    }));
    ui->settle();
    EXPECT_TRUE(openDialogs().isEmpty()); // the list's own search offers nothing

    pressRefresh();
    ASSERT_TRUE(waitForDialogs({"bootLoaderDialog"}));
    EXPECT_EQ(dialogTexts(topDialog()), (QStringList{"Are you sure that you want to update this device?",
                                                     "Your device is already prepared to be updated."}));
    EXPECT_EQ(visibleTexts(topDialog()->property("footer").value<QQuickItem *>()),
              (QStringList{"No, cancel.", "Yes, update!"}));
}

TEST_F(DeviceScreen, EachBootLoaderAnswerStacksItsOwnDialog)
{
    start({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()});
    ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    // Two presses before either search has answered.
    QQuickItem *button = ui->find("refreshButton");
    QMetaObject::invokeMethod(button, "clicked");
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_TRUE(waitForDialogs({"bootLoaderDialog", "bootLoaderDialog"}));
    scope.clearConsole();
    // Only the top dialog keeps the focus in itself: two that each took it back from the other
    // would hand it to and fro without end (until the stack overflows; on Windows' 1 MiB stack,
    // at once).
    QSignalSpy focusMoves(ui->window(), &QQuickWindow::activeFocusItemChanged);
    press("bootLoaderCancel");
    ASSERT_TRUE(waitForDialogs({"bootLoaderDialog"}));
    EXPECT_LT(focusMoves.count(), 10);
    EXPECT_TRUE(holdsFocus(topDialog()));
    press("bootLoaderCancel");
    ASSERT_TRUE(waitForDialogs({}));
    EXPECT_EQ(scope.consoleLines(), (QStringList{"Cancel update", "Cancel update"}));
}

TEST_F(DeviceScreen, YesUpdatesTheBootLoaderDeviceWithoutAPort)
{
    platform.downloader->gate.close();
    start({FakeSerialLibrary::plain("/dev/ttyS0")}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()});
    ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    const SerialPortPtr selected = scope.read(selectedDeviceProvider).state();
    pressRefresh();
    ASSERT_TRUE(waitForDialogs({"bootLoaderDialog"}));
    scope.clearConsole();
    serial->clearCalls();

    press("bootLoaderConfirm");
    ASSERT_TRUE(waitForDialogs({}));
    ASSERT_NE(ui->waitFor("updateScreen"), nullptr);
    ui->settle();

    EXPECT_EQ(ui->stackDepth(), 2);
    EXPECT_TRUE(scope.consoleLines().contains("Starting update from boot loader mode!"));
    EXPECT_FALSE(scope.consoleLines().contains("Cancel update"));
    EXPECT_EQ(serial->count("sp_open"), 0); // no restart request: there is no port
    EXPECT_EQ(scope.read(selectedDeviceProvider).state(), selected);
    EXPECT_EQ(platform.events->size(), 1);
    EXPECT_TRUE(platform.events->value(0).startsWith("download /files/firmware/Zarvo.dfu"));
    platform.downloader->gate.release();
}

TEST_F(DeviceScreen, AFailedSearchOffersNoDialogAndTheLabelStillFades)
{
    start({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()});
    ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    serial->failOn("sp_list_ports", {SP_ERR_FAIL, 5, "Input/output error"});

    pressRefresh();
    expectRiseFrom(0.0);
    EXPECT_TRUE(openDialogs().isEmpty());
    EXPECT_EQ(usb->count("libusb_exit"), 1);
}

} // namespace
