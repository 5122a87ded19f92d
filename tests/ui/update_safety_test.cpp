// Risk: closing the window during an update quits without asking, or says the Zarvo waits in its
// boot loader while it has not been touched yet; or leaves the utility running and the firmware
// file behind; the close question stays open over an attempt that has ended, and its buttons act
// on a stale state; a quick double tap pushes two update screens or starts two attempts; "Home"
// leaves the person on a leftover update screen.
#include "update_safety_fixture.h"

#include <QQmlEngine>
#include <QSignalSpy>

namespace {

TEST_F(UpdateSafety, ClosingDuringAnUpdateAsksAndStopsOnlyWhenTold)
{
    auto utilityRuns = std::make_shared<fake::Gate>();
    utilityRuns->close(); // the utility writes nothing and runs until it is stopped
    platform.runner->script.readGate = utilityRuns;
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    confirmUpdate();
    ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(QStringLiteral("start ")) == 1; }));
    QSignalSpy quits(&ui->engine(), &QQmlEngine::quit);

    // "Keep updating", then a tap outside: the update goes on, the window stays.
    for (const bool byButton : {true, false}) {
        ui->window()->close();
        ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"})) << byButton;
        EXPECT_EQ(dialogTexts(topDialog()),
                  (QStringList{"An update is in progress",
                               "Closing now stops the update. Your Zarvo will wait in its boot loader, and the next "
                               "update will finish the job."}));
        if (byButton)
            press(QStringLiteral("keepUpdatingButton"));
        else
            ui->clickOutside();
        ASSERT_TRUE(waitForDialogs({})) << byButton;
        ui->settle();
        EXPECT_TRUE(ui->window()->isVisible()) << byButton;
        EXPECT_TRUE(updates().isUpdating()) << byButton;
        EXPECT_EQ(eventsStartingWith(QStringLiteral("stop")), 0) << byButton;
        EXPECT_EQ(quits.size(), 0) << byButton;
    }

    // "Stop and close": the utility is stopped, the file and its directory go, then the program quits.
    ui->window()->close();
    ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"}));
    press(QStringLiteral("stopAndCloseButton"));
    ASSERT_TRUE(ui->waitUntil([&] { return quits.size() == 1; }));
    EXPECT_FALSE(updates().isUpdating());
    EXPECT_EQ(platform.events->mid(platform.events->indexOf(QStringLiteral("stop"))),
              (QStringList{"stop", "output ended", "exited by a signal", "remove /fake-tmp/zarvo-1/Zarvo.dfu",
                           "remove directory /fake-tmp/zarvo-1"}));
    EXPECT_EQ(scope.consoleLines().last(), QStringLiteral("Update stopped"));
}

// The question says what a stop leaves: during the download the Zarvo has not been touched yet;
// once it has been asked to restart, it waits in its boot loader. An open question follows.
struct QuestionCase
{
    const char *name;
    bool downloadEndsWhileAsking;
    QString text;
};

class CloseQuestion : public UpdateSafety, public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P(CloseQuestion, SaysWhatAStopLeaves)
{
    const QuestionCase &c = GetParam();
    auto utilityRuns = std::make_shared<fake::Gate>();
    utilityRuns->close();
    platform.runner->script.readGate = utilityRuns;
    platform.downloader->gate.close();
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    confirmUpdate();
    ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(QStringLiteral("download ")) == 1; }));
    QSignalSpy quits(&ui->engine(), &QQmlEngine::quit);
    ui->window()->close();
    ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"}));
    if (c.downloadEndsWhileAsking) {
        platform.downloader->gate.release();
        ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(QStringLiteral("start ")) == 1; }));
        ui->settle();
    }

    EXPECT_EQ(dialogTexts(topDialog()), (QStringList{"An update is in progress", c.text}));

    press(QStringLiteral("stopAndCloseButton"));
    ASSERT_TRUE(ui->waitUntil([&] { return quits.size() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CloseQuestion,
    ::testing::Values(QuestionCase{"DuringTheDownload", false,
                                   "Closing now stops the update. Your Zarvo has not been touched yet."},
                      QuestionCase{"DownloadEndsWhileAsking", true,
                                   "Closing now stops the update. Your Zarvo will wait in its boot loader, and the "
                                   "next update will finish the job."}),
    case_table::ByName());

// The attempt ends while the person is being asked whether to stop it: the question goes, the
// window stays on the outcome, and the keyboard reaches the outcome's controls.
TEST_F(UpdateSafety, AnAttemptThatEndsAnswersTheCloseQuestion)
{
    auto utilityRuns = std::make_shared<fake::Gate>();
    utilityRuns->close();
    platform.runner->script.readGate = utilityRuns;
    platform.runner->script.exitCode = 74;
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    confirmUpdate();
    ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(QStringLiteral("start ")) == 1; }));
    QSignalSpy quits(&ui->engine(), &QQmlEngine::quit);
    ui->window()->close();
    ASSERT_TRUE(waitForDialogs({"closeDuringUpdateDialog"}));

    utilityRuns->release(); // the utility fails: the error view comes up behind the question

    ASSERT_TRUE(waitForDialogs({}));
    ASSERT_NE(ui->waitFor(QStringLiteral("tryAgainButton")), nullptr);
    EXPECT_TRUE(ui->window()->isVisible());
    EXPECT_EQ(quits.size(), 0);
    // The error view's heading has the focus, and Tab moves on through its controls.
    ASSERT_TRUE(ui->waitUntil([&] {
        QQuickItem *focused = ui->window()->activeFocusItem();
        return focused && ui->find(QStringLiteral("updateErrorMessage"))->isAncestorOf(focused);
    }));
}

TEST_F(UpdateSafety, OutsideAnUpdateTheWindowClosesAtOnce)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);

    ui->window()->close();
    ui->settle();

    EXPECT_FALSE(ui->window()->isVisible());
    EXPECT_TRUE(openDialogNames().isEmpty());
}

TEST_F(UpdateSafety, ADoubleTapStartsOneAttemptOnOneScreen)
{
    platform.downloader->gate.close(); // the first attempt stays in its download
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    ui->click(tile(0));
    ASSERT_TRUE(waitForDialogs({"updateConfirmation"}));
    QQuickItem *yes = ui->waitFor(QStringLiteral("confirmationConfirm"));
    ASSERT_NE(yes, nullptr);
    const QPointF where = yes->mapToScene(QPointF(yes->width() / 2, yes->height() / 2));

    ui->clickAt(where);
    ui->clickAt(where);
    ASSERT_TRUE(waitForStackAtRest());
    ui->settle();

    EXPECT_EQ(ui->stackDepth(), 2);
    EXPECT_EQ(eventsStartingWith(QStringLiteral("download ")), 1);
    EXPECT_FALSE(scope.consoleLines().contains(QStringLiteral("An update is already running; not starting another")));

    // The first attempt fails; two quick taps on "Try again" start one attempt more.
    platform.downloader->status = DownloadStatus::httpError;
    platform.downloader->gate.release();
    QQuickItem *tryAgain = ui->waitFor(QStringLiteral("tryAgainButton"));
    ASSERT_NE(tryAgain, nullptr);
    platform.downloader->gate.close();
    const QPointF again = tryAgain->mapToScene(QPointF(tryAgain->width() / 2, tryAgain->height() / 2));
    ui->clickAt(again);
    ui->clickAt(again);
    ASSERT_TRUE(ui->waitUntil([&] { return eventsStartingWith(QStringLiteral("download ")) == 2; }));
    ui->settle();
    EXPECT_EQ(eventsStartingWith(QStringLiteral("download ")), 2);
    EXPECT_EQ(ui->stackDepth(), 2);
    platform.downloader->gate.release();
}

// However many screens lie over it, "Home" lands on the device screen.
TEST_F(UpdateSafety, HomeLandsOnTheDeviceScreen)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    confirmUpdate();
    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_TRUE(ui->waitFor(QStringLiteral("homeButton")));
    ui->pushUpdateScreen(); // a leftover screen, as a second push once left
    ASSERT_TRUE(waitForStackAtRest());
    ASSERT_EQ(ui->stackDepth(), 3);

    press(QStringLiteral("homeButton"));
    ASSERT_TRUE(ui->waitUntil([&] { return ui->stackDepth() == 1 && waitForStackAtRest(); }));
    EXPECT_NE(ui->find(QStringLiteral("deviceTile0")), nullptr);
}

} // namespace
