#include "platform/process_runner.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Resumes the awaiting coroutine on the next thing the process reports (start, output, exit,
// failure), from the event loop rather than from inside the signal, so that the process may be
// let go of right after.
class NextProcessEvent
{
public:
    explicit NextProcessEvent(QProcess *process)
        : m_process(process)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *context = new QObject(m_process);
        auto fired = std::make_shared<bool>(false);
        const auto resume = [context, awaiting, fired] {
            if (*fired)
                return;
            *fired = true;
            QMetaObject::invokeMethod(
                context, [context, awaiting] {
                    context->deleteLater();
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(m_process, &QProcess::started, context, resume);
        QObject::connect(m_process, &QProcess::readyReadStandardOutput, context, resume);
        QObject::connect(m_process, &QProcess::finished, context, resume);
        QObject::connect(m_process, &QProcess::errorOccurred, context, resume);
    }

    void await_resume() const noexcept {}

private:
    QProcess *m_process;
};

class QtRunningProcess : public RunningProcess
{
public:
    explicit QtRunningProcess(std::unique_ptr<QProcess> process)
        : m_process(std::move(process))
    {
    }

    ~QtRunningProcess() override
    {
        // Never block on a child that is still running: it cleans up after itself when it ends.
        QProcess *process = m_process.release();
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }

    QCoro::Task<QByteArray> read() override
    {
        QProcess *process = m_process.get();
        for (;;) {
            QByteArray bytes = process->readAllStandardOutput();
            if (!bytes.isEmpty())
                co_return bytes;
            // QProcess reads what is left in the pipe before it reports the exit.
            if (process->state() == QProcess::NotRunning)
                co_return QByteArray();
            co_await NextProcessEvent(process);
        }
    }

    QCoro::Task<ProcessExit> exited() override
    {
        QProcess *process = m_process.get();
        while (process->state() != QProcess::NotRunning)
            co_await NextProcessEvent(process);
        co_return ProcessExit{process->exitCode(), process->exitStatus() == QProcess::CrashExit};
    }

    void stop() override
    {
        QProcess *process = m_process.get();
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        // Goes with the process object, so it never fires on a process that is gone.
        QTimer::singleShot(QtProcessRunner::stopGracePeriod, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace

QCoro::Task<StartedProcess> QtProcessRunner::start(QString program, QStringList arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setArguments(arguments);
    process->start(QIODevice::ReadOnly);
    while (process->state() == QProcess::Starting)
        co_await NextProcessEvent(process.get());
    if (process->error() == QProcess::FailedToStart)
        co_return StartedProcess{nullptr, process->errorString()};
    co_return StartedProcess{std::make_unique<QtRunningProcess>(std::move(process)), QString()};
}

const state::Provider<ProcessRunner> processRunnerProvider{
    "processRunnerProvider", [](state::Scope &) { return std::make_shared<QtProcessRunner>(); }};
