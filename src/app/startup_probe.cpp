/*
 * Joins two events that can come in either order, the window's first swapped frame and the end of
 * a device search. Each handler notes its event in one shared record and calls the same finishing
 * step, which acts only when both are in. Without a report path or a window nothing is connected.
 */
#include "app/startup_probe.h"

#include "app/startup_report.h"
#include "engine/devices_provider.h"
#include "engine/dfu_output.h"
#include "platform/host_system.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

void measureStartupWhenAsked(state::Scope &scope, QQmlApplicationEngine &engine)
{
    const QString file = startup_report::path();
    if (file.isEmpty() || engine.rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return;

    struct Progress
    {
        qint64 firstFrameNs = -1;
        bool searched = false;
        bool reported = false;
    };
    // Shared ownership: the handlers run after this function has returned, so the record cannot
    // live on its stack.
    const auto progress = std::make_shared<Progress>();
    const QString dfuUtil = programDfuUtilPath(dfuUtilSuffix(scope.read(hostSystemProvider).operatingSystem()));
    const auto finishWhenDone = [progress, file, dfuUtil] {
        if (progress->firstFrameNs < 0 || !progress->searched || progress->reported)
            return;
        // Set before the write, so a later search does not start a second report even when this
        // one fails.
        progress->reported = true;
        if (!startup_report::write(file, progress->firstFrameNs, dfuUtil))
            std::fprintf(stderr, "Could not write the start-up report\n");
        // Queued: the quit takes effect from the event loop, after the handler that got here has
        // returned.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [progress, finishWhenDone] {
        if (progress->firstFrameNs >= 0)
            return;
        progress->firstFrameNs = startup_report::monotonicNs();
        finishWhenDone();
    });
    auto *devices = &scope.read(devicesProvider);
    QObject::connect(devices, &AvailableDevicesNotifier::searchFinished, window,
                     [progress, finishWhenDone] {
                         progress->searched = true;
                         finishWhenDone();
                     });
}
