#pragma once

#include "state/scope.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// How a process ended.
struct ProcessExit
{
    int code = 0;
    bool crashed = false;
};

// A process that has started. Only its standard output is read; its standard error is thrown away.
class RunningProcess
{
public:
    virtual ~RunningProcess() = default;

    // All standard-output bytes that are waiting, after waiting for some if none are; empty once
    // the output has ended.
    virtual QCoro::Task<QByteArray> read() = 0;
    virtual QCoro::Task<ProcessExit> exited() = 0;
    // Asks the program to end now, and ends it by force if it has not within the grace period;
    // `read` and `exited` then complete as for any end.
    virtual void stop() = 0;
};

// Either a started process or the reason it could not be started.
struct StartedProcess
{
    std::unique_ptr<RunningProcess> process;
    QString failure;
};

// Starts executables by path with a list of arguments, never through a shell.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Completes once the program has started or failed to start.
    virtual QCoro::Task<StartedProcess> start(QString program, QStringList arguments) = 0;
};

class QtProcessRunner : public ProcessRunner
{
public:
    static constexpr std::chrono::milliseconds stopGracePeriod{5'000};

    QCoro::Task<StartedProcess> start(QString program, QStringList arguments) override;
};

extern const state::Provider<ProcessRunner> processRunnerProvider;
