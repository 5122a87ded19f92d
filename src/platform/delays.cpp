#include "platform/delays.h"

#include <QCoroTimer>

QCoro::Task<> QtDelays::wait(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

const state::Provider<Delays> delaysProvider{"delaysProvider", [](state::Scope &) { return std::make_shared<QtDelays>(); }};
