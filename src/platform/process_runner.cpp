/*
 * Starts programs through QProcess and lets coroutines wait on them without blocking the event
 * loop. The coroutines share one pattern: look at the process's state, suspend until its next
 * signal, then look again, since a wake-up says only that something happened. The QProcess objects
 * are children of the runner's m_processes, while the handle given to the caller merely points at
 * one of them, so either may go first.
 */
#include "platform/process_runner.h"

#include "platform/child_process.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Resumes the awaiting coroutine on the next thing the process reports (start, output on either
// stream, exit, failure), from the event loop rather than from inside the signal, so that the
// process may be let go of right after.
class NextProcessEvent
{
public:
    explicit NextProcessEvent(QProcess *process)
        : m_process(process)
    {
    }

    // Suspends every time, even if the process has already ended, so callers must check the state
    // before they await.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *context = new QObject(m_process);
        // Shared by the copies of the lambda that the five connections hold. One exit can bring
        // output and finished together; without the flag each would queue a resume, and the second
        // would act on a coroutine that has moved on or is gone.
        auto fired = std::make_shared<bool>(false);
        const auto resume = [context, awaiting, fired] {
            if (*fired)
                return;
            *fired = true;
            QMetaObject::invokeMethod(
                context, [context, awaiting] {
                    // Scheduled before the resume, because the resumed coroutine may let go of the
                    // process, and this context is its child.
                    context->deleteLater();
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(m_process, &QProcess::started, context, resume);
        QObject::connect(m_process, &QProcess::readyReadStandardOutput, context, resume);
        QObject::connect(m_process, &QProcess::readyReadStandardError, context, resume);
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
    explicit QtRunningProcess(QProcess *process)
        : m_process(process)
    {
    }

    ~QtRunningProcess() override
    {
        // Never block on a child that is still running: it goes when it ends, or with the runner.
        if (!m_process)
            return;
        if (m_process->state() == QProcess::NotRunning)
            m_process->deleteLater();
        else
            QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }

    QCoro::Task<ProcessOutput> read() override
    {
        // The coroutine keeps its own pointer and does not touch the members after a suspension,
        // when this object may be gone. The pointer turns null if the process object is deleted.
        const QPointer<QProcess> process = m_process;
        for (;;) {
            if (!process)
                co_return ProcessOutput{};
            ProcessOutput output{process->readAllStandardOutput(), process->readAllStandardError()};
            // Empty output while the process runs means only that nothing has arrived yet; it
            // counts as the end once the process is no longer running.
            if (!output.ended())
                co_return output;
            // QProcess reads what is left in the pipes before it reports the exit.
            if (process->state() == QProcess::NotRunning)
                co_return output;
            co_await NextProcessEvent(process);
        }
    }

    QCoro::Task<ProcessExit> exited() override
    {
        const QPointer<QProcess> process = m_process;
        while (process && process->state() != QProcess::NotRunning)
            co_await NextProcessEvent(process);
        // A process object that is gone is reported as a crash with code 0.
        if (!process)
            co_return ProcessExit{0, true};
        // The code means something only when crashed is false.
        co_return ProcessExit{process->exitCode(), process->exitStatus() == QProcess::CrashExit};
    }

    void stop() override
    {
        QProcess *process = m_process;
        if (!process || process->state() == QProcess::NotRunning)
            return;
        askToEnd(*process);
        // Goes with the process object, so it never fires on a process that is gone.
        QTimer::singleShot(QtProcessRunner::stopGracePeriod, process, [process] {
            // Checked again after the 5000 ms, since the program may have ended by itself. The
            // timer belongs to the process, so it still fires if this handle has been destroyed
            // meanwhile.
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }

private:
    QPointer<QProcess> m_process;
};

} // namespace

QtProcessRunner::QtProcessRunner()
    : m_processes(std::make_unique<QObject>())
{
}

QtProcessRunner::~QtProcessRunner()
{
    for (QProcess *process : m_processes->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // Killed and awaited one after another, up to 1000 ms each, so three stubborn programs can
        // hold this up for 3 s. The process objects themselves go afterwards, with m_processes.
        process->kill();
        process->waitForFinished(1000);
    }
}

QCoro::Task<StartedProcess> QtProcessRunner::start(QString program, QStringList arguments, QString workingDirectory)
{
    // Guarded because the runner, and this child with it, may be destroyed while the coroutine is
    // suspended below.
    QPointer<QProcess> process = new QProcess(m_processes.get());
    // A program that reads its input gets the end of it at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    tieToThisProcess(*process);
    process->start(QIODevice::ReadOnly);
    while (process && process->state() == QProcess::Starting)
        co_await NextProcessEvent(process);
    if (!process)
        co_return StartedProcess{nullptr, QStringLiteral("the program was stopped while it started")};
    // Only a failed start counts here. A program that started and has already ended still gets a
    // handle, through which its last output and its exit are read.
    if (process->error() == QProcess::FailedToStart) {
        const QString failure = process->errorString();
        process->deleteLater();
        co_return StartedProcess{nullptr, failure};
    }
    co_return StartedProcess{std::make_unique<QtRunningProcess>(process), QString()};
}

QString QtProcessRunner::whyNotRunnable(const QString &program) const
{
    // A bare name is looked up in the current directory, not along PATH.
    const QFileInfo file(program);
    // exists() follows links, so a link whose target is missing fails it; isSymLink() then tells
    // the two cases apart.
    if (!file.exists())
        return file.isSymLink() ? QStringLiteral("it is a link that leads nowhere") : QStringLiteral("it is not there");
    if (!file.isFile())
        return QStringLiteral("it is not a file");
    if (!file.isExecutable())
        return QStringLiteral("it may not be run");
    return {};
}

const state::Provider<ProcessRunner> processRunnerProvider{
    "processRunnerProvider", [](state::Scope &) { return std::make_shared<QtProcessRunner>(); }};
