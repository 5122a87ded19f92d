#pragma once

#include "state/scope.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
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

// What a process has written since the last read, on each of its two streams.
struct ProcessOutput
{
    QByteArray standardOutput;
    QByteArray standardError;

    // Both streams have ended.
    bool ended() const { return standardOutput.isEmpty() && standardError.isEmpty(); }
};

// A process that has started.
class RunningProcess
{
public:
    virtual ~RunningProcess() = default;

    // All bytes that are waiting on either stream, after waiting for some if none are; nothing on
    // either once the output has ended.
    virtual QCoro::Task<ProcessOutput> read() = 0;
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

    // Completes once the program has started or failed to start. With `workingDirectory`, the
    // program runs there; else in this program's.
    virtual QCoro::Task<StartedProcess> start(QString program, QStringList arguments, QString workingDirectory = {}) = 0;
    // Why the program cannot be started ("it is not there"); empty when it can, as far as can be
    // told without starting it.
    virtual QString whyNotRunnable(const QString &program) const = 0;
};

// Every program it started and that still runs is ended by force when the runner goes, so that
// none outlives the application.
class QtProcessRunner : public ProcessRunner
{
public:
    static constexpr std::chrono::milliseconds stopGracePeriod{5'000};

    QtProcessRunner();
    ~QtProcessRunner() override;

    QCoro::Task<StartedProcess> start(QString program, QStringList arguments, QString workingDirectory = {}) override;
    QString whyNotRunnable(const QString &program) const override;

private:
    std::unique_ptr<QObject> m_processes; // the parent of every QProcess started
};

extern const state::Provider<ProcessRunner> processRunnerProvider;
