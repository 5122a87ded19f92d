#pragma once

#include "state/scope.h"

#include <QCoroTask>

#include <chrono>

// Timed waits on the event loop; tests wait for nothing.
class Delays
{
public:
    virtual ~Delays() = default;
    virtual QCoro::Task<> wait(std::chrono::milliseconds duration) = 0;
};

class QtDelays : public Delays
{
public:
    QCoro::Task<> wait(std::chrono::milliseconds duration) override;
};

extern const state::Provider<Delays> delaysProvider;
