// Risk: a person without a mouse cannot reach or press a control, moves through them out of
// reading order, cannot see where the focus is, lands on the wrong choice of a dialog, runs a
// dialog's action by closing it with Escape, cannot refresh with F5 or Ctrl+R, or is left with
// the focus on a control that is gone when a view changes.
#include "device_screen_fixture.h"
#include "engine/driver_downloaded_provider.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "support/fake_url_opener.h"

#include <QTest>

namespace {

using case_table::PrintTo;

// Sends key presses to the whole window and reads back, by objectName, which item then has the
// active focus. Tests start the app on fake ports and USB, wait until its tiles or its USB look
// are done, and then go through key(), which lets the window settle before the focus is read.
// walk() turns a run of presses into a list of names and also checks the ring at each stop. Tests
// of a running update close gates in the fake downloader and tool runner first, so that a view
// stays up until the test opens the gate.
class Keyboard : public DeviceScreenFixture
{
protected:
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(ui->window(), key, modifiers);
        ui->settle();
    }

    QQuickItem *focused() const { return ui->window()->activeFocusItem(); }
    // With no focused item this gives a marker instead of reading through a null pointer, so a
    // failed comparison says that the focus was lost.
    QString focusedName() const { return focused() ? focused()->objectName() : QStringLiteral("<nothing>"); }

    // Whether the focused item draws its ring.
    bool ringShown() const
    {
        QQuickItem *item = focused();
        if (!item)
            return false;
        // A ring counts if it lies somewhere below the focused item, so a ring drawn on another
        // control does not pass for this one.
        const QList<QQuickItem *> rings = ui->findAll(QStringLiteral("focusRing"));
        return std::any_of(rings.begin(), rings.end(), [&](QQuickItem *ring) { return item->isAncestorOf(ring); });
    }

    // Tabs until the refresh button has the focus, as a person would after the window opens.
    void tabToRefresh()
    {
        // Ten presses are the limit, so a focus order that misses the button ends in the failed
        // check below instead of an endless loop. If the button already has the focus, no key is
        // sent.
        for (int i = 0; i < 10 && focusedName() != QStringLiteral("refreshButton"); ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(focusedName(), QStringLiteral("refreshButton"));
    }

    // The names of the items that take the focus, one per press of `key`.
    QStringList walk(int steps, Qt::Key with = Qt::Key_Tab)
    {
        // The item focused before the first press is not in the list: from refreshButton, walk(4)
        // starts with deviceTile0 and ends on refreshButton again.
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            key(with);
            names.append(focusedName());
            // EXPECT, because ASSERT cannot be used in a function that returns a value; the walk
            // goes on after a missing ring.
            EXPECT_TRUE(ringShown()) << "no ring on " << focusedName().toStdString();
        }
        return names;
    }

    bool waitForFocus(const QString &objectName)
    {
        return ui->waitUntil([&] { return focusedName() == objectName; });
    }

    // Waits until the focus lies within the visible item of this name.
    bool waitForFocusIn(const QString &objectName)
    {
        return ui->waitUntil([&] {
            // The view may not exist yet while the stack is changing, so each try looks it up
            // again and a null only means waiting on. isAncestorOf() is false for the view itself:
            // the focus must be on something inside it.
            QQuickItem *view = ui->find(objectName);
            return view && focused() && view->isAncestorOf(focused());
        });
    }
};

const std::vector<FakeSerialLibrary::Port> twoZarvos{FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001"),
                                               FakeSerialLibrary::zarvo("/dev/ttyACM1", "ZV0002")};

TEST_F(Keyboard, TabAndShiftTabMoveThroughTheDeviceScreenInReadingOrder)
{
    start(twoZarvos);
    waitForTiles(2);
    tabToRefresh();

    // Four presses go once round the four stops and end on refreshButton, which is where the
    // backward walk must start for its list to be the exact reverse.
    EXPECT_EQ(walk(4), (QStringList{"deviceTile0", "deviceTile1", "releaseNotesButton", "refreshButton"}));
    EXPECT_EQ(walk(4, Qt::Key_Backtab), (QStringList{"releaseNotesButton", "deviceTile1", "deviceTile0", "refreshButton"}));
}

TEST_F(Keyboard, TheRingShowsForKeyboardFocusOnlyNotAfterAClick)
{
    start(twoZarvos);
    waitForTiles(2);
    ui->click(tile(1));
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    ASSERT_TRUE(waitForFocus(QStringLiteral("confirmationCancel"))); // the safe choice, also after a click
    // The focus is on Cancel but came there through a mouse click, so no ring may show. The walk
    // below then expects one from the first Tab on.
    EXPECT_FALSE(ringShown());
    EXPECT_TRUE(ui->findAll(QStringLiteral("focusRing")).isEmpty());

    EXPECT_EQ(walk(3), (QStringList{"confirmationConfirm", "confirmationCancel", "confirmationConfirm"}));
}

TEST_F(Keyboard, InADialogTabMovesThroughItsControlsInReadingOrderAndStaysInIt)
{
    start(twoZarvos, OperatingSystem::Windows);
    waitForTiles(2);
    tabToRefresh();
    // From refreshButton one Tab reaches deviceTile0, and Space presses it. On Windows that leads
    // to the driver prompt instead of the confirmation.
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitForDialogs({"driverDownloadPrompt"}));
    // The dialog opens with the focus on its heading, which is recognised here by its text.
    ASSERT_TRUE(ui->waitUntil([&] { return focused() && focused()->property("text").toString() == "Failed to start update"; }));

    // The heading is a starting point only. Tab goes from it to errorLink, and neither the wrap
    // after driverDownloadButton nor Shift+Tab from errorLink comes back to it.
    EXPECT_EQ(walk(3), (QStringList{"errorLink", "driverDownloadButton", "errorLink"}));
    EXPECT_EQ(walk(1, Qt::Key_Backtab), QStringList{"driverDownloadButton"});
}

// Return and Enter are separate key codes in Qt, for the main key and the one on the keypad, so a
// control that handles one may still ignore the other.
struct Activation
{
    const char *name;
    Qt::Key key;
};

class KeyboardActivation : public Keyboard, public ::testing::WithParamInterface<Activation>
{
};

TEST_P(KeyboardActivation, OnATileOpensItsConfirmationWithTheFocusOnCancel)
{
    start(twoZarvos);
    waitForTiles(2);
    tabToRefresh();
    // Two Tabs go past the first tile. Using the second one lets the port check below catch a
    // dialog that opens for the wrong device.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), QStringLiteral("deviceTile1"));

    key(GetParam().key);
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    EXPECT_EQ(topDialog()->property("port").value<SerialPortRef>().port(), devices().at(1));
    ASSERT_TRUE(waitForFocus(QStringLiteral("confirmationCancel")));
    EXPECT_TRUE(ringShown());

    // Cleared after the dialog has opened, so that the exact comparison below sees only what the
    // second press writes.
    scope.clearConsole();
    key(GetParam().key); // "No, cancel."
    ASSERT_TRUE(waitForDialogs({}));
    EXPECT_EQ(scope.consoleLines(), QStringList{"Cancel update"});
    ASSERT_TRUE(waitForFocus(QStringLiteral("deviceTile1"))); // back where it was
    EXPECT_TRUE(ringShown());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardActivation,
                         ::testing::Values(Activation{"Return", Qt::Key_Return}, Activation{"Enter", Qt::Key_Enter},
                                           Activation{"Space", Qt::Key_Space}),
                         case_table::ByName());

// One way to open a dialog. The test clicks the names in opening one after the other and accepts
// initialFocus as either an objectName or a text, since headings are matched by what they say.
struct DialogCase
{
    const char *name;
    OperatingSystem system;
    bool bootloader;                  // no Zarvo on a serial port; one waits in its boot loader
    QStringList opening;              // what is pressed, in turn, to open the dialog
    QString dialog;
    QString initialFocus;             // objectName of what has the focus as it opens, or the heading's text
};

class EscapeOnADialog : public Keyboard, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(EscapeOnADialog, ClosesItWithoutItsActionAndLeavesTheFocusOnTheScreen)
{
    const DialogCase &c = GetParam();
    // Closed before the start, so an update begun by mistake would be held at its download while
    // the checks below run.
    platform.downloader->gate.close();
    if (c.bootloader) {
        start({}, c.system, {FakeUsbLibrary::bootloader()});
        // libusb_exit ends a libusb session, so one call means the look for boot loaders at
        // start-up is over before anything is clicked.
        ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    } else {
        start(twoZarvos, c.system);
        waitForTiles(2);
    }
    for (const QString &name : c.opening) {
        ui->click(ui->waitFor(name));
        // The DriverCheckPrompt case clicks a button inside the dialog that its first click
        // opened, so each opening must come to rest before the next click.
        ui->waitForRest();
    }
    ASSERT_TRUE(waitForDialogs({c.dialog}));
    ASSERT_TRUE(ui->waitUntil([&] {
        return focusedName() == c.initialFocus || (focused() && focused()->property("text").toString() == c.initialFocus);
    })) << "focus on " << focusedName().toStdString();
    // Read after the opening clicks, because these may change state themselves. What is compared
    // is the effect of Escape alone; the console and the events are cleared here for the same
    // reason.
    const SerialPortPtr selected = scope.read(selectedDeviceProvider).state();
    const bool flag = scope.read(driverDownloadedProvider).state();
    scope.clearConsole();
    platform.events->clear();

    key(Qt::Key_Escape);
    ASSERT_TRUE(waitForDialogs({}));
    // Gives an action set off by the closing time to show up before the checks that nothing
    // happened.
    ui->settle();
    EXPECT_EQ(scope.consoleLines(), QStringList());
    EXPECT_EQ(scope.read(selectedDeviceProvider).state(), selected);
    EXPECT_EQ(scope.read(driverDownloadedProvider).state(), flag);
    // A depth of 1 means that just the device screen is on the stack; an update would have pushed
    // its own screen.
    EXPECT_EQ(ui->stackDepth(), 1);
    EXPECT_TRUE(platform.events->isEmpty()); // no update started
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(ui->find(QStringLiteral("deviceScreen"))->isAncestorOf(focused())) << focusedName().toStdString();
}

// The system decides what a tile opens: deviceTile0 leads to updateConfirmation on Linux and to
// driverDownloadPrompt on Windows. BootLoader starts without serial ports, so its dialog comes
// from pressing refresh.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, EscapeOnADialog,
    ::testing::Values(
        DialogCase{"Confirmation", OperatingSystem::Linux, false, {"deviceTile0"}, "updateConfirmation",
                   "confirmationCancel"},
        DialogCase{"BootLoader", OperatingSystem::Linux, true, {"refreshButton"}, "bootLoaderDialog", "bootLoaderCancel"},
        DialogCase{"DriverDownloadPrompt", OperatingSystem::Windows, false, {"deviceTile0"}, "driverDownloadPrompt",
                   "Failed to start update"},
        DialogCase{"DriverCheckPrompt", OperatingSystem::Windows, false, {"deviceTile0", "driverDownloadButton"},
                   "driverCheckPrompt", "Have you downloaded the driver?"},
        DialogCase{"ReleaseNotes", OperatingSystem::Linux, false, {"releaseNotesButton"}, "releaseNotesDialog",
                   "releaseNotesOk"}),
    case_table::ByName());

struct ShortcutCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class RefreshShortcut : public Keyboard, public ::testing::WithParamInterface<ShortcutCase>
{
};

TEST_P(RefreshShortcut, SearchesAndFadesTheLabelLikeThePressAndIsBlockedByADialog)
{
    // With no serial port and one device in its boot loader, a search ends in a dialog. The same
    // start thus serves both halves: the shortcut at work, and the shortcut blocked.
    start({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()});
    ASSERT_TRUE(ui->waitUntil([&] { return usb->count("libusb_exit") == 1; }));
    QQuickItem *control = ui->find(QStringLiteral("refreshControl"));
    // The start has already searched, so the checks count from here: one more after the first
    // press, and still only one more after the second.
    const qsizetype searches = serial->count("sp_list_ports");

    key(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(serial->count("sp_list_ports"), searches + 1);
    EXPECT_EQ(control->property("targetOpacity").toDouble(), 1.0);
    EXPECT_TRUE(control->property("fading").toBool());
    ASSERT_TRUE(waitForDialogs({"bootLoaderDialog"})); // the device in its boot loader is offered

    key(GetParam().key, GetParam().modifiers); // the dialog is modal: no search behind it
    ui->settle();
    EXPECT_EQ(serial->count("sp_list_ports"), searches + 1);
    EXPECT_EQ(openDialogNames(), QStringList{"bootLoaderDialog"});
}

INSTANTIATE_TEST_SUITE_P(Keys, RefreshShortcut,
                         ::testing::Values(ShortcutCase{"F5", Qt::Key_F5, Qt::NoModifier},
                                           ShortcutCase{"CtrlR", Qt::Key_R, Qt::ControlModifier}),
                         case_table::ByName());

TEST_F(Keyboard, TheFocusFollowsAnUpdateFromTheTileToHome)
{
    // Two gates hold the update at two points: the downloader's keeps it in preparingUpdate, and
    // the one on the runner's reads keeps it in updateWorking. Both are closed before the start,
    // or a view could pass before its focus is checked.
    platform.downloader->gate.close();
    auto output = std::make_shared<fake::Gate>();
    output->close();
    platform.runner->script.readGate = output;
    platform.runner->script.reads = {"Download\t[===       ]  29%        29696 bytes\n", "Download done.\n"};
    start(twoZarvos);
    waitForTiles(2);
    tabToRefresh();
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForFocus(QStringLiteral("confirmationCancel")));
    // The dialog opens on Cancel, so this Tab is needed: Return alone would call the update off.
    key(Qt::Key_Tab);
    key(Qt::Key_Return); // "Yes, update!"

    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("preparingUpdate"))) << focusedName().toStdString();
    EXPECT_EQ(focused()->property("text").toString(), "Preparing update...");

    platform.downloader->gate.release();
    // The gate is not released yet, so the working view is still there for the check; release()
    // below lets the tool's output run to its end.
    output->letThrough();
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("updateWorking"))) << focusedName().toStdString();
    EXPECT_EQ(focused()->property("text").toString(), "Updating device...");

    output->release();
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("updateComplete"))) << focusedName().toStdString();
    EXPECT_EQ(focused()->property("text").toString(), "Update complete!");
    // Three steps over two buttons end on homeButton, so the Return below presses Home. With an
    // even number it would open the release notes.
    EXPECT_EQ(walk(3), (QStringList{"homeButton", "releaseNotesButton", "homeButton"}));

    key(Qt::Key_Return); // "Home"
    ASSERT_TRUE(ui->waitUntil([&] { return ui->stackDepth() == 1; }));
    // The focus goes to refreshButton here, not back to the tile that started the update, unlike
    // after a cancelled confirmation.
    ASSERT_TRUE(waitForFocus(QStringLiteral("refreshButton")));
}

// A view that comes into view behind an open dialog does not take the focus from it; Tab and
// Shift+Tab go round the dialog's own buttons, and the view has the focus once the dialog goes.
TEST_F(Keyboard, TheFocusStaysInAnOpenDialogWhateverHappensBehindIt)
{
    platform.downloader->gate.close();
    auto output = std::make_shared<fake::Gate>();
    output->close();
    platform.runner->script.readGate = output;
    start(twoZarvos);
    waitForTiles(2);
    ui->click(tile(0));
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    press(QStringLiteral("confirmationConfirm"));
    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("preparingUpdate")));
    // Closing the window while an update runs brings up a question instead of ending the program.
    ui->window()->close();
    ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"}));
    ASSERT_TRUE(waitForFocus(QStringLiteral("keepUpdatingButton")));

    platform.downloader->gate.release(); // the working view comes into view behind the question
    ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("updateWorking")) != nullptr; }));
    // Read without waiting: the view behind has just appeared, and the focus must not have moved
    // to it even for a moment.
    EXPECT_EQ(focusedName(), QStringLiteral("keepUpdatingButton"));
    EXPECT_EQ(walk(3), (QStringList{"stopAndCloseButton", "keepUpdatingButton", "stopAndCloseButton"}));
    // Ends on stopAndCloseButton on purpose or not, this makes the Escape below a stricter check:
    // it must keep the update going although the other choice has the focus.
    EXPECT_EQ(walk(2, Qt::Key_Backtab), (QStringList{"keepUpdatingButton", "stopAndCloseButton"}));

    key(Qt::Key_Escape); // keeps updating
    ASSERT_TRUE(waitForDialogs({}));
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("updateWorking"))) << focusedName().toStdString();
    // Lets the held reads go on, so that the run is not left waiting at the gate when the fixture
    // is taken down.
    output->release();
}

TEST_F(Keyboard, TheErrorViewReachesTheLinkAndButtonsAndTryAgainMovesTheFocusOn)
{
    auto opener = std::make_shared<FakeUrlOpener>();
    // Overridden before the start, so that the app gets this opener: the link press is recorded
    // instead of opening a browser.
    scope.overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
    platform.downloader->gate.close();
    start({}, OperatingSystem::Windows); // the first attempt stops for the driver
    ui->pushUpdateScreen();
    startBootLoaderUpdate();
    platform.downloader->gate.release();
    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("updateErrorMessage"))) << focusedName().toStdString();
    EXPECT_EQ(focused()->property("text").toString(), "Failed to start update");

    EXPECT_EQ(walk(5), (QStringList{"errorLink", "tryAgainButton", "goBackButton", "copyDetailsButton",
                                    "releaseNotesButton"}));
    // Four steps back from releaseNotesButton end on errorLink, which is what the Return below
    // must press.
    EXPECT_EQ(walk(4, Qt::Key_Backtab), (QStringList{"copyDetailsButton", "goBackButton", "tryAgainButton", "errorLink"}));

    scope.clearConsole();
    key(Qt::Key_Return); // the link, as a tap
    // value(0) gives an empty string when nothing was written, so a silent link fails the check
    // instead of reading past the list.
    EXPECT_TRUE(scope.consoleLines().value(0).startsWith("Sending to https://"));
    EXPECT_EQ(opener->opened().size(), 1);

    // Closed again before the second attempt, or it could leave preparingUpdate before the focus
    // there is seen.
    platform.downloader->gate.close();
    key(Qt::Key_Tab);
    key(Qt::Key_Space); // "Try again"
    ASSERT_TRUE(waitForFocusIn(QStringLiteral("preparingUpdate"))) << focusedName().toStdString();
    platform.downloader->gate.release();
}

} // namespace
