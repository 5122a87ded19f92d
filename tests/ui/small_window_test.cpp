// Risk: at the window's minimum size a control lies outside the window, a dialog is wider or
// taller than the window, or a view taller than the window cannot be scrolled to a control that
// the keyboard reaches.
#include "device_screen_fixture.h"
#include "engine/update_provider.h"
#include "ui/window_placement.h"

#include <QTest>

namespace {

using case_table::PrintTo;

// Runs the app in a window of the smallest allowed size and checks by geometry that controls and
// dialogs lie inside it. startAtTheMinimum() must come first; inside() then compares an item's
// rectangle with the window's, both in scene coordinates. Dialogs are opened by clicks at that
// size, and the update screen, which is taller than the window, is scrolled by moving the focus
// with Tab.
class SmallWindow : public DeviceScreenFixture
{
protected:
    void startAtTheMinimum(std::vector<FakeSerialLibrary::Port> ports, OperatingSystem system = OperatingSystem::Linux)
    {
        start(std::move(ports), system);
        // Resized after the start, since there is no window before it. The size is then asserted,
        // because a window that stayed larger would let the checks pass without testing anything.
        ui->window()->resize(window_placement::minimumSize);
        ui->settle();
        ASSERT_EQ(ui->window()->size(), window_placement::minimumSize);
    }

    QRectF inWindow(QQuickItem *item) const
    {
        // The rectangle starts at 0,0 in the item's own coordinates; the mapping adds its position
        // and those of its parents, including any scrolling.
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    bool inside(QQuickItem *item) const
    {
        // The whole item must fit; touching the window's edge is still inside.
        return QRectF(QPointF(), QSizeF(ui->window()->size())).contains(inWindow(item));
    }
};

const std::vector<FakeSerialLibrary::Port> twoZarvos{FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001"),
                                                     FakeSerialLibrary::zarvo("/dev/ttyACM1", "ZV0002")};

TEST_F(SmallWindow, TheDeviceScreenShowsEveryControlAndBothTiles)
{
    startAtTheMinimum(twoZarvos);
    waitForTiles(2);
    for (const char *name : {"refreshButton", "deviceTile0", "deviceTile1", "releaseNotesButton", "makerNotice"}) {
        QQuickItem *item = ui->find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(inside(item)) << name;
    }
    // The header wraps rather than running under the refresh control.
    for (QQuickItem *text : ui->find("menu")->childItems().first()->childItems())
        EXPECT_LE(inWindow(text).right(), inWindow(ui->find("refreshButton")).left()) << text->property("text").toString().toStdString();
}

// The unnamed namespace keeps this type apart from the one of the same name in the keyboard tests.
struct DialogCase
{
    const char *name;
    OperatingSystem system;
    QStringList opening;
    QString dialog;
};

class SmallWindowDialog : public SmallWindow, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(SmallWindowDialog, LiesWithinTheWindowWithItsButtons)
{
    startAtTheMinimum(twoZarvos, GetParam().system);
    waitForTiles(2);
    for (const QString &name : GetParam().opening) {
        ui->click(ui->waitFor(name));
        // Waits for the opening to finish, so that no geometry is read from a dialog still on its
        // way.
        ui->waitForRest();
    }
    ASSERT_TRUE(waitForDialogs({GetParam().dialog}));
    ui->settle();
    auto *dialog = topDialog();
    // The background is the frame drawn around the dialog and the footer holds its buttons. Both
    // are checked, as buttons could stick out of a frame that fits.
    auto *frame = dialog->property("background").value<QQuickItem *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(inside(frame));
    auto *buttons = dialog->property("footer").value<QQuickItem *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(inside(buttons));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, SmallWindowDialog,
    ::testing::Values(DialogCase{"Confirmation", OperatingSystem::Linux, {"deviceTile0"}, "updateConfirmation"},
                      DialogCase{"DriverDownloadPrompt", OperatingSystem::Windows, {"deviceTile0"},
                                 "driverDownloadPrompt"},
                      DialogCase{"ReleaseNotes", OperatingSystem::Linux, {"releaseNotesButton"}, "releaseNotesDialog"}),
    case_table::ByName());

TEST_F(SmallWindow, TheUpdateScreenScrollsToTheControlThatTabReaches)
{
    startAtTheMinimum({}, OperatingSystem::Windows); // the first attempt stops for the driver: the tallest view
    ui->pushUpdateScreen();
    startBootLoaderUpdate();
    ASSERT_TRUE(waitForStackAtRest());
    ui->settle();
    QQuickItem *scroll = ui->find(QStringLiteral("updateScroll"));
    ASSERT_NE(scroll, nullptr);
    // The premise of the test: if everything fitted, the view would have no need to scroll.
    EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height()); // taller than the window

    // The lowest control of the view.
    QQuickItem *copyDetails = ui->find(QStringLiteral("copyDetailsButton"));
    ASSERT_NE(copyDetails, nullptr);
    // Stops after ten presses if Tab never reaches the button, and the assertion below then fails.
    for (int i = 0; i < 10 && ui->window()->activeFocusItem() != copyDetails; ++i) {
        QTest::keyClick(ui->window(), Qt::Key_Tab);
        ui->settle();
    }
    ASSERT_EQ(ui->window()->activeFocusItem(), copyDetails);
    EXPECT_TRUE(inside(copyDetails));
    // Shows that the button is in sight because the view moved, not because it was there from the
    // start.
    EXPECT_GT(scroll->property("contentY").toReal(), 0);
}

} // namespace
