// Risk: the update screen shows a view that its status does not call for (an error hidden behind
// a stage), a bar or label that does not follow the utility's output, a preparing view that
// skips its console line, or buttons that do their steps wrongly: "Home" without clearing,
// searching or closing; "Try again" retrying with the wrong port; "Go back" clearing the error.
#include "device_screen_fixture.h"
#include "errors/errors.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "support/case_table.h"
#include "support/update_status_log.h"

#include "engine/details_report.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

using Port = FakeSerialLibrary::Port;

const QString prepLine = QStringLiteral("Finished rendering prep screen");

class UpdateScreen : public DeviceScreenFixture
{
protected:
    UpdateNotifier &updates() { return scope.read(updateProvider); }
    SelectedDeviceNotifier &selection() { return scope.read(selectedDeviceProvider); }

    void pushScreen()
    {
        ui->pushUpdateScreen();
        ASSERT_NE(ui->waitFor(QStringLiteral("updateScreen")), nullptr);
        ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("homePage")) == nullptr; }));
    }

    // Starts an attempt; the fakes let it run to its last status before this returns, unless a
    // step is held.
    void attempt(SerialPortPtr port)
    {
        if (!port)
            usb->setDevices({FakeUsbLibrary::bootloader()}); // it waits in its boot loader, at 1-1
        (void)updates().updateZarvoDevice(std::move(port));
        ui->settle();
    }

    QStringList stageTexts() const { return visibleTexts(ui->find(QStringLiteral("stageView"))); }

    qsizetype prepLines() const { return scope.consoleLines().count(prepLine); }
    qsizetype downloads() const
    {
        return std::count_if(platform.events->begin(), platform.events->end(),
                             [](const QString &event) { return event.startsWith(QStringLiteral("download")); });
    }

    void press(const char *objectName)
    {
        QQuickItem *button = ui->waitFor(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr);
        ui->click(button);
    }
};

TEST_F(UpdateScreen, PreparingShowsItsTextsAndWritesItsLineOnEveryBuild)
{
    start({FakeSerialLibrary::plain("/dev/ttyS0")}); // selected at first, as the first port present
    ASSERT_NE(selection().state(), nullptr);
    pushScreen();
    EXPECT_EQ(stageTexts(), (QStringList{"Preparing update...", "Please wait while we prepare your Zarvo to update..."}));
    QQuickItem *busy = ui->find(QStringLiteral("preparingBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->property("running").toBool());
    EXPECT_EQ(prepLines(), 1);

    updates().resetErrors(); // a new status with the same stage: a new build
    EXPECT_EQ(prepLines(), 2);
    selection().setState(nullptr); // so does a change of the selected port
    EXPECT_EQ(prepLines(), 3);
    EXPECT_EQ(ui->findAll(QStringLiteral("preparingUpdate")).size(), 1);
}

TEST_F(UpdateScreen, TheBarAndLabelFollowEveryOutputLine)
{
    const std::vector<std::tuple<QByteArray, QString, double>> lines{
        {"Download\t[          ]   0%            0 bytes\n", "0%", 0.0},
        {"Download\t[===       ]  29%        29696 bytes\n", "28%", 0.29},
        {"Download\t[=====     ]  57%        58368 bytes\n", "56%", 0.57},
        {"Download\t[=====     ]  58%        59392 bytes\n", "57%", 0.58},
        {"Download\t[==========] 100%       102400 bytes\n", "100%", 1.0},
        // A figure over 100 from a garbled line is held: neither bar nor label goes past full.
        {"Download\t[==========] 150%       153600 bytes\n", "100%", 1.0},
    };
    platform.runner->script.reads.clear();
    for (const auto &[bytes, label, bar] : lines)
        platform.runner->script.reads.append(bytes);
    platform.runner->script.reads.append("Download done.\n");
    auto gate = std::make_shared<fake::Gate>();
    gate->close();
    platform.runner->script.readGate = gate;
    start({});
    pushScreen();
    attempt(nullptr);

    const auto shown = [&] {
        QQuickItem *label = ui->find(QStringLiteral("progressLabel"));
        QQuickItem *bar = ui->find(QStringLiteral("progressBarTrack"));
        return std::make_tuple(label ? label->property("text").toString() : QString(),
                               bar ? bar->property("value").toDouble() : -1.0, bar ? bar->width() : 0.0);
    };
    EXPECT_EQ(stageTexts().mid(0, 3),
              (QStringList{"Updating device...", "This will take around 2 minutes...", "Do not unplug your device."}));
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("0%"), 0.0, 600.0));
    for (const auto &[bytes, label, bar] : lines) {
        gate->letThrough();
        ui->settle();
        const auto [seenLabel, seenBar, width] = shown();
        EXPECT_EQ(seenLabel, label) << bytes.constData();
        EXPECT_DOUBLE_EQ(seenBar, bar) << bytes.constData();
        EXPECT_EQ(width, 600);
    }
    gate->release();
    ASSERT_TRUE(ui->waitUntil([&] { return ui->findAll(QStringLiteral("progressBar")).isEmpty(); })); // complete
}

// A burst of output lines read at once moves the bar to the newest progress without a new view
// per line.
TEST_F(UpdateScreen, ABurstOfLinesUpdatesTheWorkingViewInPlace)
{
    auto gate = std::make_shared<fake::Gate>();
    gate->close();
    platform.runner->script.readGate = gate;
    QByteArray burst;
    for (int percent = 1; percent <= 90; ++percent)
        burst += "\rDownload\t[=====     ] " + QByteArray::number(percent).rightJustified(3) + "%     1 bytes";
    platform.runner->script.reads = {"dfu-util 0.11\n", burst + "\n", "Download done.\n"};
    start({});
    pushScreen();
    attempt(nullptr);

    gate->letThrough(); // the first line: the working view stands
    ui->settle();
    QQuickItem *view = ui->find(QStringLiteral("updateWorking"));
    ASSERT_NE(view, nullptr);
    QObject::connect(view, &QObject::destroyed, ui->window(), [] { ADD_FAILURE() << "the working view was rebuilt"; });

    gate->letThrough();
    ui->settle();
    EXPECT_EQ(updates().state()->progress(), 0.9);
    EXPECT_EQ(ui->find(QStringLiteral("updateWorking")), view);
    EXPECT_EQ(ui->find(QStringLiteral("progressLabel"))->property("text").toString(), "90%");
    QObject::disconnect(view, &QObject::destroyed, ui->window(), nullptr);
    gate->release();
    ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("updateComplete")) != nullptr; }));
}

TEST_F(UpdateScreen, HomeClearsTheStatusSearchesAgainAndClosesThePage)
{
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    pushScreen();
    attempt(devices().first());
    EXPECT_EQ(stageTexts(), (QStringList{"Update complete!",
                                         "You may now unplug your Zarvo device and close this application.",
                                         "Your Zarvo will automatically reboot and will be ready soon...",
                                         QStringLiteral("\ue88a"), "Home"}));
    const qsizetype searches = serial->count("sp_list_ports");
    UpdateStatusLog log(updates());

    press("homeButton");
    EXPECT_EQ(log.lines().value(0), "0 unknown true 0 preparing-update");
    EXPECT_EQ(serial->count("sp_list_ports"), searches + 1);
    ASSERT_TRUE(ui->waitUntil([&] { return ui->stackDepth() == 1; }));
    EXPECT_NE(ui->waitFor(QStringLiteral("deviceTile0")), nullptr);
}

struct ErrorCase
{
    const char *name;
    std::function<void(fake::Platform &)> arrange;
    OperatingSystem system;
    QString title;
    QString statusLine; // the status the view is shown for
    bool link;
};

class UpdateScreenError : public UpdateScreen, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(UpdateScreenError, ShowsTheMessageOfTheKindWithBothButtons)
{
    const ErrorCase &c = GetParam();
    c.arrange(platform);
    start({}, c.system);
    pushScreen();
    attempt(nullptr);

    EXPECT_EQ(statusText(*updates().state()), c.statusLine);
    const QStringList texts = stageTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), c.title);
    EXPECT_EQ(texts.mid(texts.size() - 5), (QStringList{QStringLiteral("\ue5d5"), "Try again", QStringLiteral("\ue14a"),
                                                         "Go back", "Copy details"}));
    EXPECT_EQ(ui->find(QStringLiteral("linkCard")) != nullptr, c.link);
    EXPECT_EQ(ui->find(QStringLiteral("updateComplete")), nullptr);
    // "Try again" on the left, "Go back" on the right, in one row.
    QQuickItem *tryAgain = ui->find(QStringLiteral("tryAgainButton"));
    QQuickItem *goBack = ui->find(QStringLiteral("goBackButton"));
    ASSERT_TRUE(tryAgain && goBack);
    EXPECT_LT(tryAgain->mapToScene(QPointF()).x(), goBack->mapToScene(QPointF()).x());
    EXPECT_EQ(tryAgain->mapToScene(QPointF()).y(), goBack->mapToScene(QPointF()).y());
    // "Copy details" under them, smaller.
    QQuickItem *copy = ui->find(QStringLiteral("copyDetailsButton"));
    ASSERT_NE(copy, nullptr);
    EXPECT_GT(copy->mapToScene(QPointF()).y(), tryAgain->mapToScene(QPointF(0, tryAgain->height())).y());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UpdateScreenError,
    ::testing::Values(
        ErrorCase{"FlashingFailedWithTheCompleteStage", [](fake::Platform &p) { p.runner->script.exitCode = 74; },
                  OperatingSystem::Linux, "Failed to update", "74 update - 0 update-complete", false},
        ErrorCase{"DownloadFailedWithoutStage",
                  [](fake::Platform &p) { p.downloader->status = DownloadStatus::networkError; },
                  OperatingSystem::Linux, "Internet connection required", "1 noInternet - -1 -", false},
        ErrorCase{"FirstAttemptOnWindowsNeedsTheDriver", [](fake::Platform &) {}, OperatingSystem::Windows,
                  "Failed to start update", "1 noDriver - -1 update-complete", true},
        ErrorCase{"UnsupportedSystemGetsTheFallback", [](fake::Platform &) {}, OperatingSystem::Other,
                  "Unable to update", "1 incompatablePlatform - 0 update-complete", false},
        ErrorCase{"TheUtilityMayNotOpenTheDevice",
                  [](fake::Platform &p) {
                      p.runner->script.exitCode = 74;
                      p.runner->script.errorReads = {
                          "dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)\n"};
                  },
                  OperatingSystem::Linux, "Permission needed", "1 noPermission - 0 update-complete", false}),
    case_table::ByName());

// What a person who may not reach the device reads: the catalogue's whole entry, in order.
TEST_F(UpdateScreen, APermissionErrorShowsWhatToDo)
{
    platform.runner->script.exitCode = 74;
    platform.runner->script.errorReads = {"dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)\n"};
    start({});
    pushScreen();
    attempt(nullptr);

    const ErrorMessage *entry = errorContentFor(ErrorType::noPermission);
    ASSERT_NE(entry, nullptr);
    const QStringList expected = QStringList{entry->title(), entry->subtitle(), QStringLiteral("\ue88e")}
                                 + entry->instructions();
    EXPECT_EQ(stageTexts().mid(0, expected.size()), expected);
    EXPECT_EQ(ui->find(QStringLiteral("linkCard")), nullptr);
}

struct RetryCase
{
    const char *name;
    bool selectPort;         // the Zarvo port is the selected one when the error shows
    bool zarvoAtRetry;       // the Zarvo is still on its serial port when "Try again" searches
    bool bootloaderAtRetry;  // a device waits in its boot loader on USB then
    bool retriesWithThePort; // the new attempt opens the Zarvo's port
    bool searchFails = false; // the serial-port library fails to list the ports
    bool noneFound = false;  // no Zarvo anywhere: no attempt, "No devices found!"
};

class UpdateScreenRetry : public UpdateScreen, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(UpdateScreenRetry, TryAgainClearsSearchesAndRetriesWithThePortTheAnswerCallsFor)
{
    const RetryCase &c = GetParam();
    platform.downloader->status = DownloadStatus::networkError;
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    const SerialPortPtr zarvo = devices().first();
    selection().setState(c.selectPort ? zarvo : nullptr);
    pushScreen();
    attempt(c.selectPort ? zarvo : nullptr);
    ASSERT_NE(ui->find(QStringLiteral("tryAgainButton")), nullptr);

    fake_zarvo::plugIn(*serial, *usb,
                       c.zarvoAtRetry ? std::vector<Port>{FakeSerialLibrary::zarvo("/dev/ttyACM0")} : std::vector<Port>{},
                       c.bootloaderAtRetry ? std::vector<FakeUsbLibrary::Device>{FakeUsbLibrary::bootloader()}
                                           : std::vector<FakeUsbLibrary::Device>{});
    if (c.searchFails)
        serial->failOn(QStringLiteral("sp_list_ports"), {SP_ERR_FAIL, 5, "Input/output error"});
    const qsizetype searches = serial->count("sp_list_ports");
    const qsizetype downloadsBefore = downloads();
    UpdateStatusLog log(updates());

    press("tryAgainButton");
    EXPECT_EQ(log.lines().value(0), "0 unknown true 0 preparing-update");
    EXPECT_EQ(serial->count("sp_list_ports"), searches + 1);
    ASSERT_TRUE(ui->waitUntil([&] { return log.lines().size() >= 2 && !updates().isUpdating() && updates().state()->isError(); }))
        << "the retry did not end";
    ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("tryAgainButton")) != nullptr; }));

    // An attempt without a port is one at a boot loader.
    if (!c.noneFound)
        EXPECT_EQ(updates().inBootloader(), !c.retriesWithThePort);
    EXPECT_EQ(updates().state()->error().type() == ErrorType::noDevice, c.noneFound);
    if (c.noneFound) {
        EXPECT_EQ(downloads(), downloadsBefore); // no attempt
        EXPECT_EQ(ui->find(QStringLiteral("errorTitle"))->property("text").toString(), "No devices found!");
    }
    EXPECT_EQ(ui->stackDepth(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateScreenRetry,
    ::testing::Values(
        // "bootloader": no port, whatever was selected
        RetryCase{"BootloaderIgnoresTheSelectedPort", true, false, true, false},
        // "prepare": the port selected when the error view was built
        RetryCase{"PrepareRetriesWithTheSelectedPort", true, true, false, true},
        // nothing found: the vanished port is not opened again
        RetryCase{"NothingFoundReopensNoPort", true, false, false, false, false, true},
        // "prepare" without a selected port: the first port found, else none
        RetryCase{"PrepareWithoutSelectionTakesTheFirstPortFound", false, true, false, true},
        RetryCase{"NothingFoundWithoutSelection", false, false, false, false, false, true},
        // a failed search must not leave the screen preparing for ever: the attempt still starts
        RetryCase{"AFailedSearchStillRetriesWithTheSelectedPort", true, true, false, true, true}),
    case_table::ByName());

// The cause line under the message, in its own words, selectable, with the home folder as "~".
TEST_F(UpdateScreen, TheCauseShowsUnderTheMessageWithoutTheUsersName)
{
    platform.downloader->status = DownloadStatus::fileError;
    platform.downloader->detail = "Could not write " + QDir::homePath() + "/tmp/Zarvo.dfu.x: Input/output error";
    start({});
    pushScreen();
    attempt(nullptr);
    QQuickItem *cause = ui->waitFor(QStringLiteral("errorCause"));
    ASSERT_NE(cause, nullptr);
    EXPECT_TRUE(cause->isVisible());
    EXPECT_EQ(cause->property("text").toString(), "Could not write ~/tmp/Zarvo.dfu.x: Input/output error");
    EXPECT_TRUE(cause->property("selectByMouse").toBool());
    EXPECT_TRUE(cause->property("readOnly").toBool());
}

TEST_F(UpdateScreen, GoBackClosesThePageAndKeepsTheError)
{
    platform.runner->script.exitCode = 74;
    start({});
    pushScreen();
    attempt(nullptr);
    const UpdateStatusPtr failed = updates().state();

    press("goBackButton");
    ASSERT_TRUE(ui->waitUntil([&] { return ui->stackDepth() == 1; }));
    EXPECT_EQ(updates().state(), failed);
    EXPECT_EQ(downloads(), 1);
}

// What reaches the clipboard is the engine's report of this very attempt: its error, its port and
// the console's last lines, the home directory hidden.
TEST_F(UpdateScreen, CopyDetailsPutsTheReportOnTheClipboard)
{
    platform.runner->script.exitCode = 74;
    start({FakeSerialLibrary::zarvo("/dev/ttyACM0")});
    waitForTiles(1);
    const SerialPortPtr zarvo = devices().first();
    selection().setState(zarvo);
    pushScreen();
    attempt(zarvo);
    QGuiApplication::clipboard()->clear();

    press("copyDetailsButton");
    const QString copied = QGuiApplication::clipboard()->text();
    DetailsFacts facts = currentDetails(scope, zarvo.get());
    EXPECT_EQ(copied, detailsReport(facts));
    EXPECT_EQ(facts.kind, ErrorType::update);
    EXPECT_EQ(facts.code, 74);
    EXPECT_EQ(facts.port, QStringLiteral("/dev/ttyACM0"));
    EXPECT_TRUE(copied.contains(QStringLiteral("Error: ErrorType.update, code 74\n"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("\nFailed to complete update util\n"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QDir::homePath() + QLatin1Char('/'))) << copied.toStdString();
    EXPECT_EQ(ui->stackDepth(), 2); // the view stays
}

TEST_F(UpdateScreen, TheStageButtonsAreWhite26PointLabelsOnTheDarkPrimaryColour)
{
    platform.runner->script.exitCode = 74;
    start({});
    pushScreen();
    attempt(nullptr);
    for (const char *name : {"tryAgainButton", "goBackButton"}) {
        QQuickItem *button = ui->find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("backgroundColor").value<QColor>(), QColor(Qt::black)) << name;
        EXPECT_EQ(button->property("labelColor").value<QColor>(), QColor(Qt::white)) << name;
        EXPECT_EQ(button->property("labelFont").value<QFont>().pixelSize(), 26) << name;
        EXPECT_EQ(button->property("iconSize").toInt(), 26) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
    }
}

} // namespace
