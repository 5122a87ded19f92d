// The release notes fetched and shown in one process, for the benchmarks: the real views offscreen,
// the real engine and network; only the device layer is faked. From a tap on "Release Notes" it
// records when the fetch's reply ended and the peak resident memory by then, when the text reached
// the dialog, the peak resident memory and every rendered frame until `SETTLE_MS` after that (the
// window is asked for a new frame after each one, so that a busy user-interface thread shows as a
// gap), and for comparison the longest gap in the second before the tap. It writes them as one
// JSON object. A run that has not ended `DEADLINE_MS` after the tap
// (the text still being laid out, say) is ended by a watchdog thread with what it has so far; the
// same thread writes the figures so far every 200 ms, for a run that dies before its end.
//
// Usage: zarvo-bench-notes SERVER_URL CA_FILE REPORT_FILE SETTLE_MS DEADLINE_MS
#include "app/startup_report.h"
#include "engine/release_notes_provider.h"
#include "platform/network.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/ui_harness.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslCertificate>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

namespace {

// The user-interface thread's processor-time clock, which the watchdog thread reads too.
clockid_t uiThreadClock = CLOCK_THREAD_CPUTIME_ID;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(uiThreadClock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int fail(const char *what)
{
    std::fprintf(stderr, "zarvo-bench-notes: %s\n", what);
    return 1;
}

// What both threads may read: written by the user-interface thread, read by the watchdog.
struct Figures
{
    qint64 tapped = 0;
    qint64 idleKib = 0;
    qint64 idleGap = 0;
    std::atomic<qint64> lastFrame{0};
    std::atomic<qint64> longestGap{0};
    std::atomic<qint64> longestGapWithText{0}; // gaps that end after the text reached the dialog
    // The same in processor time of the user-interface thread, which the machine's load does not
    // stretch.
    std::atomic<qint64> lastFrameCpu{0};
    std::atomic<qint64> longestCpu{0};
    std::atomic<qint64> idleCpu{0};
    std::atomic<int> frames{0};
    std::atomic<qint64> transferEnded{-1};
    std::atomic<qint64> peakAtTransferEndKib{-1};
    std::atomic<qint64> shown{-1};
    std::atomic<qint64> textChars{-1};
    std::atomic<bool> shortened{false};
};

std::mutex reportLock;

bool writeReport(const QString &file, const Figures &f, bool completed)
{
    const std::lock_guard<std::mutex> lock(reportLock);
    const qint64 now = startup_report::monotonicNs();
    // A gap still open counts as far as it has gone.
    const qint64 longestGap = std::max(f.longestGap.load(), now - f.lastFrame.load());
    const qint64 longestCpu = std::max(f.longestCpu.load(), threadCpuNs() - f.lastFrameCpu.load());
    const qint64 longestGapWithText =
        f.shown.load() >= 0 ? std::max(f.longestGapWithText.load(), now - f.lastFrame.load()) : 0;
    const auto sinceTap = [&](qint64 at) { return at < 0 ? -1.0 : (at - f.tapped) / 1e6; };
    const QJsonObject report{
        {QStringLiteral("completed"), completed},
        {QStringLiteral("text_shown"), f.shown.load() >= 0},
        {QStringLiteral("text_chars"), double(f.textChars.load())},
        {QStringLiteral("text_shortened"), f.shortened.load()},
        {QStringLiteral("transfer_ms"), sinceTap(f.transferEnded.load())},
        {QStringLiteral("shown_ms"), sinceTap(f.shown.load())},
        {QStringLiteral("frames"), f.frames.load()},
        {QStringLiteral("longest_frame_gap_ms"), longestGap / 1e6},
        {QStringLiteral("longest_frame_gap_with_text_ms"), longestGapWithText / 1e6},
        {QStringLiteral("idle_frame_gap_ms"), f.idleGap / 1e6},
        {QStringLiteral("longest_frame_cpu_ms"), longestCpu / 1e6},
        {QStringLiteral("idle_frame_cpu_ms"), f.idleCpu.load() / 1e6},
        {QStringLiteral("idle_rss_kib"), double(f.idleKib)},
        {QStringLiteral("peak_at_transfer_end_kib"), double(f.peakAtTransferEndKib.load())},
        {QStringLiteral("peak_rss_kib"), double(startup_report::residentKib("VmHWM"))},
    };
    // Whole or not at all: the process may die while it writes.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(report).toJson()) >= 0 && out.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    if (pthread_getcpuclockid(pthread_self(), &uiThreadClock) != 0)
        return fail("no processor-time clock for this thread");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6)
        return fail("usage: zarvo-bench-notes SERVER_URL CA_FILE REPORT_FILE SETTLE_MS DEADLINE_MS");
    const QString reportFile = arguments.at(3);
    const qint64 settleNs = arguments.at(4).toLongLong() * 1'000'000;
    const qint64 deadlineNs = arguments.at(5).toLongLong() * 1'000'000;

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(arguments.at(2)));
    const auto network = std::make_shared<Network>(QUrl(arguments.at(1)), tls);
    state::Scope scope;
    scope.overrideWithValue(networkProvider, network);
    FakeSerialLibrary::installIn(scope, {});
    FakeUsbLibrary::installIn(scope);

    UiHarness ui(scope);
    if (!ui.window())
        return fail("the window did not load");
    QQuickItem *button = ui.waitFor(QStringLiteral("releaseNotesButton"), 30'000);
    if (!button)
        return fail("no release notes button");
    QTest::qWait(500); // the first search and its redraws are over

    Figures figures;
    QQuickWindow *window = ui.window();
    figures.lastFrame = startup_report::monotonicNs();
    figures.lastFrameCpu = threadCpuNs();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&figures, window] {
        const qint64 now = startup_report::monotonicNs();
        figures.longestGap = std::max(figures.longestGap.load(), now - figures.lastFrame.load());
        if (figures.shown >= 0)
            figures.longestGapWithText = std::max(figures.longestGapWithText.load(), now - figures.lastFrame.load());
        figures.lastFrame = now;
        const qint64 cpu = threadCpuNs();
        figures.longestCpu = std::max(figures.longestCpu.load(), cpu - figures.lastFrameCpu.load());
        figures.lastFrameCpu = cpu;
        ++figures.frames;
        window->update();
    });
    QObject::connect(&network->manager(), &QNetworkAccessManager::finished, window, [&figures] {
        if (figures.transferEnded >= 0)
            return;
        figures.peakAtTransferEndKib = startup_report::residentKib("VmHWM");
        figures.transferEnded = startup_report::monotonicNs();
    });
    ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
    QObject::connect(&notes, &ReleaseNotesNotifier::stateChanged, window, [&figures, &notes] {
        figures.shown = startup_report::monotonicNs();
        figures.textChars = notes.state().size();
        figures.shortened = notes.state().endsWith(QStringLiteral("(release notes shortened)"));
    });

    window->update();
    QTest::qWait(1000);
    figures.idleGap = figures.longestGap;
    figures.idleCpu = figures.longestCpu.load();
    if (figures.frames < 10)
        return fail("the window does not draw frames");

    std::atomic<bool> done{false};
    figures.idleKib = startup_report::residentKib("VmRSS");
    if (!startup_report::resetPeakResident())
        return fail("cannot reset the peak resident figure");
    figures.tapped = startup_report::monotonicNs();
    figures.lastFrame = figures.tapped;
    figures.lastFrameCpu = threadCpuNs();
    figures.longestGap = 0;
    figures.longestCpu = 0;
    figures.frames = 0;
    std::thread watchdog([&] {
        for (int tick = 1; !done && startup_report::monotonicNs() - figures.tapped < deadlineNs; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (tick % 10 == 0)
                writeReport(reportFile, figures, false);
        }
        if (done)
            return;
        writeReport(reportFile, figures, false);
        _exit(0);
    });

    ui.click(button);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const qint64 now = startup_report::monotonicNs();
        const qint64 from = figures.shown >= 0 ? figures.shown.load() : figures.transferEnded.load();
        if (from >= 0 && now - from >= settleNs && figures.lastFrame > from)
            loop.quit();
    });
    check.start(10);
    loop.exec();

    done = true;
    watchdog.join();
    const bool written = writeReport(reportFile, figures, true);
    return written ? 0 : fail("cannot write the report");
}
