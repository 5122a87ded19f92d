#pragma once

#include "state/scope.h"

#include <QCoroTask>

#include <chrono>

class Cancellation;

// Timed waits on the event loop; tests wait for nothing.
class Delays
{
public:
    virtual ~Delays() = default;
    // Ends after the duration, or earlier once `cancellation` (when given) is cancelled.
    virtual QCoro::Task<> wait(std::chrono::milliseconds duration, const Cancellation *cancellation = nullptr) = 0;
};

class QtDelays : public Delays
{
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration, const Cancellation *cancellation) override;
};

extern const state::Provider<Delays> delaysProvider;
