#include "cli/update_watch.h"

#include <QPointer>

namespace cli {

QCoro::Task<AttemptEnd> watchAttempt(UpdateNotifier &update, UpdateTarget target, ProgressPrinter &printer,
                                     Interruption &interruption)
{
    bool flashing = false;
    std::optional<QCoro::Task<>> stopping;
    QObject watching; // the connections below live as long as the attempt is watched
    QObject::connect(&update, &UpdateNotifier::stateChanged, &watching, [&] {
        if (stopping) // what follows a stop is the stop's own error
            return;
        printer.status(*update.state());
    });
    QObject::connect(&update, &UpdateNotifier::flashingChanged, &watching, [&] { flashing = flashing || update.isFlashing(); });
    // Stops the download, the wait or dfu-util; the engine removes the firmware file as on every end.
    // A stop that ends the attempt at once (a cancelled download) ends this coroutine too, before
    // stop() returns here: then nothing of its frame may be touched.
    QObject::connect(&interruption, &Cancellation::cancelled, &watching, [&, watched = QPointer<QObject>(&watching)] {
        if (stopping || !update.isUpdating())
            return;
        QCoro::Task<> stop = update.stop();
        if (watched)
            stopping = std::move(stop);
    });

    // The command line has no driver prompt, so it starts from a cleared status, as "Try again"
    // does; else on Windows every first attempt of a run would stop with the driver error.
    update.resetErrors();
    co_await update.update(std::move(target));
    if (stopping)
        co_await *stopping;

    const UpdateStatus &status = *update.state();
    if (!status.isError())
        co_return AttemptEnd{AttemptEnd::Kind::done, std::nullopt, false};
    // A Ctrl-C on a terminal reaches dfu-util too, which may end before the signal is read here.
    if (stopping || interruption.check())
        co_return AttemptEnd{AttemptEnd::Kind::interrupted, std::nullopt, flashing};
    co_return AttemptEnd{AttemptEnd::Kind::failed, status.error(), flashing};
}

} // namespace cli
