#pragma once

#include "state/scope.h"

#include <QCoroTask>

#include <chrono>

class Cancellation;

// Timed waits on the event loop, and the clock they are measured on; tests wait for nothing and
// move their clock by each wait.
class Delays
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Delays() = default;
    // Ends after the duration, or earlier once `cancellation` (when given) is cancelled.
    virtual QCoro::Task<> wait(std::chrono::milliseconds duration, const Cancellation *cancellation = nullptr) = 0;
    virtual Clock::time_point now() const = 0;
};

class QtDelays : public Delays
{
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration, const Cancellation *cancellation) override;
    Clock::time_point now() const override { return Clock::now(); }
};

extern const state::Provider<Delays> delaysProvider;
