// One whole update in one process, for the benchmarks: the real views offscreen, the real engine,
// downloader and process runner; only the device layer is faked and the waits take no time. From
// a tap on the device's tile through the confirmation to "Update complete!" (or to the error that
// ends it, such as a file refused after its download), it records when the download ended, when
// the utility wrote its first line, when the attempt ended, every rendered frame, every status,
// and the resident memory; it writes them as one JSON object with the attempt's outcome.
//
// Usage: zarvo-bench-update SERVER_URL CA_FILE UTILITY REPORT_FILE
// The console's lines go to standard output as in the application. The firmware file is saved in
// $TMPDIR; UTILITY stands in for dfu-util. With ZARVO_BENCH_RESTART_MS set, the waits are the real
// ones and the Zarvo's boot loader comes up that many milliseconds after the restart request, as
// a real one does.
#include "app/startup_report.h"
#include "platform/delays.h"
#include "platform/device_locks.h"
#include "platform/network.h"
#include "engine/devices_provider.h"
#include "engine/update_provider.h"
#include "support/fake_platform.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"
#include "support/ui_harness.h"
#include "support/update_status_log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "zarvo-bench-update: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return fail("usage: zarvo-bench-update SERVER_URL CA_FILE UTILITY REPORT_FILE");

    // With no utility beside this program, the engine runs ./assets/util/dfu-util-linux from the
    // working directory.
    QTemporaryDir work;
    if (!work.isValid() || !QDir(work.path()).mkpath(QStringLiteral("assets/util")))
        return fail("cannot make a working directory");
    const QString utility = QDir(work.path()).filePath(QStringLiteral("assets/util/dfu-util-linux"));
    if (!QFile::copy(arguments.at(3), utility) ||
        !QFile::setPermissions(utility, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return fail("cannot stage the utility");
    QDir::setCurrent(work.path());

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(arguments.at(2)));
    state::Scope scope;
    scope.overrideWithValue(networkProvider, std::make_shared<Network>(QUrl(arguments.at(1)), tls));
    // Its own locks: tests that run beside a benchmark may hold a Zarvo of the same place.
    scope.overrideWithValue<DeviceLocks>(deviceLocksProvider, std::make_shared<SystemDeviceLocks>(work.path()));
    bool realRestart = false;
    const int restartMs = qEnvironmentVariableIntValue("ZARVO_BENCH_RESTART_MS", &realRestart);
    if (!realRestart)
        scope.overrideWithValue<Delays>(delaysProvider, std::make_shared<fake::NoDelays>(std::make_shared<QStringList>()));
    const auto serial = FakeSerialLibrary::installIn(scope);
    const auto usb = FakeUsbLibrary::installIn(scope);
    fake_zarvo::plugIn(*serial, *usb, {fake_zarvo::port("/dev/ttyACM0", "0042")}, {}, !realRestart);
    if (realRestart) {
        serial->onSetConfig([&](const QString &, const FakeSerialLibrary::Settings &settings) {
            if (settings.baudrate == 1200)
                QTimer::singleShot(restartMs, &app, [&] { usb->setDevices({fake_zarvo::bootloader()}); });
        });
    }

    UiHarness ui(scope);
    if (!ui.window())
        return fail("the window did not load");
    if (!ui.waitUntil([&] { return ui.find(QStringLiteral("deviceTile0")) != nullptr; }, 30'000))
        return fail("no device tile");
    ui.click(ui.find(QStringLiteral("deviceTile0")));
    if (!ui.waitUntil([&] { return ui.find(QStringLiteral("confirmationConfirm")) != nullptr; }, 30'000))
        return fail("no confirmation");
    QTest::qWait(500); // the dialog's opening transition ends
    QQuickItem *confirm = ui.find(QStringLiteral("confirmationConfirm"));

    std::vector<qint64> frames;
    frames.reserve(1 << 20);
    QObject::connect(ui.window(), &QQuickWindow::frameSwapped, ui.window(),
                     [&frames] { frames.push_back(startup_report::monotonicNs()); });

    UpdateNotifier &update = scope.read(updateProvider);
    qint64 downloaded = -1;
    qint64 utilityStarted = -1; // its first line
    qint64 ended = -1;
    qint64 statuses = 0;
    QString outcome;
    QEventLoop loop;
    QObject::connect(&update, &UpdateNotifier::stateChanged, &loop, [&] {
        // After "update-working", the first status is the utility's first line.
        const UpdateStatusPtr &status = update.state();
        if (downloaded >= 0)
            ++statuses;
        if (status->isError()) {
            outcome = errorTypeText(status->error().type());
            if (downloaded < 0)
                downloaded = startup_report::monotonicNs();
            ended = startup_report::monotonicNs();
            loop.quit();
        } else if (status->stage() == stage::updateWorking && downloaded < 0) {
            downloaded = startup_report::monotonicNs();
        } else if (status->stage() == stage::updateWorking && utilityStarted < 0) {
            utilityStarted = startup_report::monotonicNs();
        } else if (status->stage() == stage::updateComplete) {
            outcome = QStringLiteral("complete");
            ended = startup_report::monotonicNs();
            loop.quit();
        }
    });
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);

    const qint64 idleKib = startup_report::residentKib("VmRSS");
    if (!startup_report::resetPeakResident())
        return fail("cannot reset the peak resident figure");
    const qint64 started = startup_report::monotonicNs();
    ui.click(confirm);
    loop.exec();
    const qint64 peakKib = startup_report::residentKib("VmHWM");
    if (ended < 0)
        return fail(qPrintable(QStringLiteral("the update did not end: ") + statusText(*update.state())));

    // The longest wait for a frame while the utility ran, counting from its start to its end.
    qint64 longestGap = 0;
    qint64 previous = downloaded;
    int framesWhileFlashing = 0;
    for (const qint64 frame : frames) {
        if (frame <= downloaded || frame > ended)
            continue;
        longestGap = std::max(longestGap, frame - previous);
        previous = frame;
        ++framesWhileFlashing;
    }
    longestGap = std::max(longestGap, ended - previous);

    const QJsonObject report{
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("update_ms"), (ended - started) / 1e6},
        {QStringLiteral("download_ms"), (downloaded - started) / 1e6},
        {QStringLiteral("utility_start_ms"), utilityStarted < 0 ? -1.0 : (utilityStarted - started) / 1e6},
        {QStringLiteral("flash_ms"), (ended - downloaded) / 1e6},
        {QStringLiteral("statuses_while_flashing"), double(statuses - 1)}, // without the final one
        {QStringLiteral("frames_while_flashing"), framesWhileFlashing},
        {QStringLiteral("longest_frame_gap_ms"), longestGap / 1e6},
        {QStringLiteral("idle_rss_kib"), double(idleKib)},
        {QStringLiteral("peak_rss_kib"), double(peakKib)},
    };
    QFile out(arguments.at(4));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(report).toJson()) < 0)
        return fail("cannot write the report");
    return 0;
}
