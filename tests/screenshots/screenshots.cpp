// Renders the application's screens into PNG files for a human look, under Xvfb with real
// OpenGL. Each scene drives the real views over a test scope into one state. A run renders the
// scenes of the scale factor it runs at (QT_SCALE_FACTOR), each of those named with its "@Nx".
#include "engine/release_notes_provider.h"
#include "engine/update_provider.h"
#include "platform/http_get.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"
#include "ui/window_placement.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

// Fills a folder with one PNG for each row of a table of scenes whose scale matches the run's. For
// each, render() lets the scene's prepare function put fakes into a fresh TestScope, loads the
// window over that scope, lets drive bring it into the wanted state, then grabs and saves it. The
// fakes must be in place before UiHarness exists, because the window is loaded over them. Most
// rows are put together from small factories (devices, updating, clicking and the like) that
// return such functions. A scene that fails does not stop the rest; it only makes the exit code 1.
Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

// The pictures wait out the views' transitions by the clock: they are for a person to look at.

namespace {

struct Scene
{
    // Also the file's name, to which render() adds ".png", so two rows of one name would overwrite
    // each other's picture.
    const char *name;
    std::function<void(TestScope &)> prepare; // before the window loads
    std::function<void(UiHarness &, TestScope &)> drive;
    // Must equal the run's QT_SCALE_FACTOR for the scene to be rendered; the "@Nx" in the name is
    // only text and selects nothing.
    double scale = 1.0;
};

// Devices on fake serial ports and USB, on a system of the given kind.
std::function<void(TestScope &)> devices(std::vector<FakeSerialLibrary::Port> ports,
                                         OperatingSystem system = OperatingSystem::Linux,
                                         std::vector<FakeUsbLibrary::Device> usb = {})
{
    // Captures by copy, because the returned function runs from the scene table long after these
    // parameters are gone.
    return [=](TestScope &scope) {
        FakeSerialLibrary::installIn(scope, ports);
        fake::Platform platform;
        platform.usb->setDevices(usb);
        platform.host->system = system;
        platform.installIn(scope);
    };
}

// Clicks the items of these objectNames in turn, once each has appeared.
std::function<void(UiHarness &, TestScope &)> clicking(QStringList objectNames)
{
    // With an empty list it only waits 300 ms, which is how the table shows the screen just as it
    // opened.
    return [=](UiHarness &ui, TestScope &) {
        QTest::qWait(300);
        for (const QString &name : objectNames) {
            ui.click(ui.waitFor(name));
            QTest::qWait(400);
        }
    };
}

// The window as it opens on a screen of this size, whose whole area is free.
std::function<void(UiHarness &, TestScope &)> onScreen(QSize screen)
{
    return [=](UiHarness &ui, TestScope &) {
        // Only the size of the computed geometry is used; its position is dropped, so the real
        // screen under the run does not matter here.
        ui.window()->resize(window_placement::initialGeometry(QRect(QPoint(), screen)).size());
        QTest::qWait(300);
    };
}

// Presses Tab until the item of this objectName has the keyboard focus.
std::function<void(UiHarness &, TestScope &)> tabbingTo(QString objectName)
{
    return [=](UiHarness &ui, TestScope &) {
        QTest::qWait(300);
        // At most ten presses, so an objectName that never gets the focus ends the loop instead of
        // hanging the run; the picture then shows wherever the focus went. The check comes before
        // the key, so an item that already has the focus gets no Tab.
        for (int i = 0; i < 10; ++i) {
            QQuickItem *focused = ui.window()->activeFocusItem();
            if (focused && focused->objectName() == objectName)
                break;
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            QTest::qWait(50);
        }
    };
}

const std::vector<FakeSerialLibrary::Port> twoZarvos{
    FakeSerialLibrary::zarvo("/dev/ttyACM0", "0042"),
    {"/dev/ttyACM1", QByteArray("Zarvo"), QByteArray("Tavrin Ltd"), std::nullopt}};

// The update screen over a fake platform that `arrange` sets up, with an attempt started.
class HeldProcess : public RunningProcess
{
public:
    explicit HeldProcess(QByteArray output)
        : m_output(std::move(output))
    {
        // Closed from the start: once the output has been handed over, a read suspends here until
        // stop() releases the gate.
        m_gate.close();
    }
    QCoro::Task<ProcessOutput> read() override
    {
        // The exchange empties m_output, so the text is delivered by the first read only and the
        // second goes on to the gate. An empty output makes even the first read wait.
        if (!m_output.isEmpty())
            co_return ProcessOutput{std::exchange(m_output, {}), {}};
        co_await m_gate.wait(); // the utility keeps writing for as long as the picture takes
        co_return ProcessOutput{};
    }
    // Does not wait for the gate; what holds the update in its working state is the pending read.
    QCoro::Task<ProcessExit> exited() override { co_return ProcessExit{}; }
    void stop() override { m_gate.release(); }

private:
    QByteArray m_output;
    fake::Gate m_gate;
};

// Stands in for the real process runner where a scene needs an update that stays under way. It
// ignores the program, arguments and folder, and each start gets a process of its own with a full
// copy of the output.
class HeldRunner : public ProcessRunner
{
public:
    explicit HeldRunner(QByteArray output)
        : m_output(std::move(output))
    {
    }
    QCoro::Task<StartedProcess> start(QString, QStringList, QString) override
    {
        co_return StartedProcess{std::make_unique<HeldProcess>(m_output), QString()};
    }
    QString whyNotRunnable(const QString &) const override { return {}; }

private:
    QByteArray m_output;
};

std::function<void(TestScope &)> updating(std::function<void(fake::Platform &, TestScope &)> arrange,
                                          OperatingSystem system = OperatingSystem::Linux)
{
    // The platform goes into the scope before arrange runs, so an override that arrange makes,
    // such as a HeldRunner for processRunnerProvider, comes after the fake it is to replace.
    return [=](TestScope &scope) {
        FakeSerialLibrary::installIn(scope);
        fake::Platform platform; // a boot loader waits at 1-1
        platform.host->system = system;
        platform.installIn(scope);
        arrange(platform, scope);
    };
}

void showUpdateScreen(UiHarness &ui, TestScope &scope)
{
    QTest::qWait(300);
    QVariant page;
    // Called by name, as the function belongs to the QML navigator; page takes its QVariant result
    // and is not used further.
    QMetaObject::invokeMethod(ui.navigator(), "pushUpdateScreen", Q_RETURN_ARG(QVariant, page));
    (void)scope.read(updateProvider).updateZarvoDevice(SerialPortPtr());
    // The attempt is started but not awaited: with a held process or a closed gate it would not
    // end. This wait runs the event loop, in which the attempt and the page's transition move on.
    QTest::qWait(600);
}

// Release notes that arrive at once.
class FixedReleaseNotes : public HttpGet
{
public:
    explicit FixedReleaseNotes(HttpResponse response)
        : m_response(std::move(response))
    {
    }

    QCoro::Task<std::optional<HttpResponse>> get(HttpGetRequest) override { co_return m_response; }

private:
    HttpResponse m_response;
};

HttpResponse shortReleaseNotes()
{
    // The tags and the ampersand in the last line are there to show that the notes appear as plain
    // text and not as markup.
    return {200, "text/plain; charset=utf-8",
            "Zarvo firmware 2.4.0\n\n- Faster start-up\n- Battery level shown on the main menu\n"
            "- Fixes a freeze when the device is unplugged while saving\n\n"
            "Zarvo firmware 2.3.1\n\n- Fixes <b>tags</b> & symbols shown as text"};
}

// The first bytes of a longer text, as many as the fetch keeps: a line without white space among
// lines of words.
HttpResponse longReleaseNotes()
{
    QByteArray body = "Zarvo firmware 9.0.0\n\nChecksum: ";
    // 7 and 16 share no factor, so the index passes through all sixteen digits before it repeats:
    // 0, 7, e, 5, c, 3 and so on. The 1200 characters offer no white space to wrap at.
    for (int i = 0; i < 1200; ++i)
        body += "0123456789abcdef"[(i * 7) % 16];
    body += "\n\n";
    for (int i = 1; body.size() < ReleaseNotesNotifier::maxBodyBytes; ++i)
        body += "- Fixes item " + QByteArray::number(i)
              + ": the device keeps its settings when it is unplugged while it saves them, and says so.\n";
    // The loop stops at the first line that reaches or passes the limit; the cut brings the body
    // to exactly maxBodyBytes, so the last line can end in the middle of a word.
    body.truncate(ReleaseNotesNotifier::maxBodyBytes);
    return {200, "text/plain; charset=utf-8", body, true};
}

std::function<void(TestScope &)> releaseNotes(HttpResponse response)
{
    // Built on updating() so that the window has a whole fake platform under it; only the HTTP
    // fetch is replaced on top.
    return updating([response](fake::Platform &, TestScope &scope) {
        scope.overrideWithValue<HttpGet>(httpGetProvider, std::make_shared<FixedReleaseNotes>(response));
    });
}

const auto noArrangement = [](fake::Platform &, TestScope &) {};

const std::vector<Scene> &scenes()
{
    static const std::vector<Scene> all{
        {"home", [](TestScope &) {}, [](UiHarness &ui, TestScope &) { QTest::qWait(300); }},
        {"device-no-device", devices({}), clicking({})},
        {"device-two-devices", devices(twoZarvos), clicking({})},
        {"device-no-usb-library",
         [](TestScope &scope) {
             // The fakes have to be installed first: the cast below gives null if the scope holds
             // any other USB library, and failInit would be called through it.
             devices({})(scope);
             std::dynamic_pointer_cast<FakeUsbLibrary>(scope.shared(usbLibraryProvider))->failInit(LIBUSB_ERROR_OTHER);
         },
         clicking({})},
        {"device-1366x768", devices(twoZarvos), onScreen({1366, 768})},
        {"device-800x600", devices(twoZarvos), onScreen({800, 600})},
        {"device-focused-tile", devices(twoZarvos), tabbingTo("deviceTile1")},
        {"device-two-devices@1.5x", devices(twoZarvos), clicking({}), 1.5},
        {"device-refreshed", devices(twoZarvos),
         [](UiHarness &ui, TestScope &) {
             // The click is followed by 50 ms only, because render() waits another 400 ms: the
             // picture is taken about 450 ms after it.
             QTest::qWait(300);
             ui.click(ui.waitFor("refreshButton"));
             QTest::qWait(50); // the label near full strength when the picture is taken
         }},
        {"update-confirmation", devices(twoZarvos), clicking({"deviceTile1"})},
        {"boot-loader-dialog", devices({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader()}),
         clicking({"refreshButton"})},
        {"several-boot-loaders-dialog", devices({}, OperatingSystem::Linux, {FakeUsbLibrary::bootloader(5), [] {
                                                   // A second boot loader that differs from the first
                                                   // in its number and its port path, so that the two
                                                   // count as separate devices.
                                                   FakeUsbLibrary::Device other = FakeUsbLibrary::bootloader(6);
                                                   other.ports = {3};
                                                   return other;
                                               }()}),
         clicking({"refreshButton"})},
        {"driver-download-prompt", devices(twoZarvos, OperatingSystem::Windows), clicking({"deviceTile0"})},
        {"driver-check-prompt", devices(twoZarvos, OperatingSystem::Windows),
         clicking({"deviceTile0", "driverDownloadButton"})},
        {"update-preparing", updating([](fake::Platform &p, TestScope &) { p.downloader->gate.close(); }),
         showUpdateScreen},
        {"update-working", updating([](fake::Platform &, TestScope &scope) {
             scope.overrideWithValue<ProcessRunner>(processRunnerProvider,
                                                    std::make_shared<HeldRunner>("Download\t[=====     ]  57%        58368 bytes\n"));
         }),
         showUpdateScreen},
        {"update-working@2x", updating([](fake::Platform &, TestScope &scope) {
             scope.overrideWithValue<ProcessRunner>(processRunnerProvider,
                                                    std::make_shared<HeldRunner>("Download\t[=====     ]  57%        58368 bytes\n"));
         }),
         showUpdateScreen, 2.0},
        {"update-error-no-driver@2x", updating(noArrangement, OperatingSystem::Windows), showUpdateScreen, 2.0},
        {"update-complete", updating(noArrangement), showUpdateScreen},
        {"update-working-erase", updating([](fake::Platform &, TestScope &scope) {
             // Begins with a carriage return and has no line end, as a progress bar that is still
             // being redrawn; the parser has to show 40% from an unfinished line.
             scope.overrideWithValue<ProcessRunner>(processRunnerProvider,
                                                    std::make_shared<HeldRunner>("\rErase   \t[==========               ]  40%        26624 bytes"));
         }),
         showUpdateScreen},
        {"update-error", updating([](fake::Platform &p, TestScope &) { p.runner->script.exitCode = 74; }),
         showUpdateScreen},
        {"update-error-cannot-write", updating([](fake::Platform &p, TestScope &) {
             // The empty first error read keeps both lists at two entries, with the error text
             // beside the " failed!" piece and not beside the progress bar.
             p.runner->script = {.reads = {"\rDownload\t[===                      ]  12%         8192 bytes", " failed!\n"},
                                 .exitCode = 74,
                                 .errorReads = {"", "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory\n"
                                                    "dfu-util: Failed to write whole chunk: -1 of 2048 bytes\n"}};
         }),
         showUpdateScreen},
        {"update-error-no-restart", updating([](fake::Platform &p, TestScope &) { p.usb->setDevices({}); }),
         showUpdateScreen},
        {"update-error-no-internet",
         updating([](fake::Platform &p, TestScope &) { p.downloader->status = DownloadStatus::networkError; }),
         showUpdateScreen},
        {"update-error-no-driver", updating(noArrangement, OperatingSystem::Windows), showUpdateScreen},
        {"update-error-fallback", updating(noArrangement, OperatingSystem::Other), showUpdateScreen},
        {"release-notes", releaseNotes(shortReleaseNotes()), clicking({"releaseNotesButton"})},
        {"release-notes-long", releaseNotes(longReleaseNotes()), clicking({"releaseNotesButton"})},
        {"release-notes-long-end", releaseNotes(longReleaseNotes()),
         [](UiHarness &ui, TestScope &scope) {
             // Reuses the click sequence, waits included, so that the notes are open before their
             // end is scrolled to.
             clicking({"releaseNotesButton"})(ui, scope);
             QMetaObject::invokeMethod(ui.waitFor("releaseNotesText"), "positionViewAtEnd");
         }},
    };
    return all;
}

bool render(const Scene &scene, const QString &folder)
{
    // A scope for each scene, so no fake or state carries over to the next. It is declared before
    // ui and therefore outlives the window that uses it.
    TestScope scope;
    scene.prepare(scope);
    UiHarness ui(scope);
    if (!ui.window())
        return false;
    scene.drive(ui, scope);
    QTest::qWait(400); // let transitions settle
    // The image is in device pixels: at scale factor 2 it is twice as wide and high as the
    // window's logical size.
    const QImage image = ui.window()->grabWindow();
    const QString path = QDir(folder).filePath(QString::fromLatin1(scene.name) + QStringLiteral(".png"));
    const bool saved = image.save(path);
    std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << std::endl;
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv); // the harness reports through GoogleTest's macros
    QGuiApplication app(argc, argv);
    // GoogleTest and QGuiApplication have by now taken the options they know out of argv, so
    // argv[1] is the first argument left.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    bool ok = true;
    for (const Scene &scene : scenes()) {
        if (qFuzzyCompare(scene.scale, scale))
            ok = render(scene, folder) && ok;
    }
    return ok ? 0 : 1;
}
