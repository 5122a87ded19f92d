/*
 * Implements the timed waits with QCoro, with or without a cancellation.
 */
#include "platform/delays.h"

#include "platform/cancellation.h"

#include <QCoroSignal>
#include <QCoroTimer>

QCoro::Task<> QtDelays::wait(std::chrono::milliseconds duration, const Cancellation *cancellation)
{
    if (!cancellation) {
        co_await QCoro::sleepFor(duration);
        co_return;
    }
    // The signal is emitted only once, so waiting for it after the cancellation would last the
    // full duration.
    if (cancellation->isCancelled())
        co_return;
    co_await qCoro(cancellation, &Cancellation::cancelled, duration);
}

const state::Provider<Delays> delaysProvider{"delaysProvider", [](state::Scope &) { return std::make_shared<QtDelays>(); }};
