#pragma once

#include "platform/cancellation.h"
#include "platform/delays.h"
#include "platform/device_locks.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "platform/host_system.h"
#include "platform/process_runner.h"
#include "platform/temp_directory.h"
#include "state/scope.h"
#include "support/fake_usb_library.h"

#include <QBuffer>
#include <QSet>
#include <QDir>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Stand-ins for the outside services of an update attempt. They write what they are asked to do
// into one shared log, so a test sees the order across services.
namespace fake {

using Events = std::shared_ptr<QStringList>;

// Holds coroutines until released; open unless closed.
class Gate
{
public:
    void close() { m_open = false; }
    void release()
    {
        m_open = true;
        letThrough();
    }
    // Resumes those waiting now and stays as it is: a closed gate holds the next arrival again.
    void letThrough()
    {
        for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }
    auto wait()
    {
        struct Awaiter
        {
            Gate &gate;
            bool await_ready() const noexcept { return gate.m_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate.m_waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool m_open = true;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// A small image the boot loader could run: a stack pointer in SRAM, a reset handler in the image.
inline QByteArray firmwareImage(qsizetype size = 1024)
{
    QByteArray image(size, '\0');
    for (qsizetype i = 8; i < size; ++i)
        image[i] = char(i * 7);
    qToLittleEndian<quint32>(0x2000'4000, image.data());
    qToLittleEndian<quint32>(0x0800'0101, image.data() + 4);
    return image;
}

class Downloader : public FileDownloader
{
public:
    explicit Downloader(Events events)
        : m_events(std::move(events))
    {
    }

    DownloadStatus status = DownloadStatus::complete;
    QString detail;                    // for a file error
    bool noRoom = false;               // the file error's disk is full
    QByteArray body = firmwareImage(); // what the request's check reads
    std::optional<QString> throwText;  // makes download() throw
    Gate gate;

    QCoro::Task<DownloadResult> download(DownloadRequest request) override
    {
        m_events->append(QStringLiteral("download %1 into %2 as %3")
                             .arg(request.absolutePath, request.directory, request.fileName));
        const std::shared_ptr<const Cancellation> cancellation = request.cancellation;
        if (cancellation) // a held download is let through when it is broken off
            QObject::connect(cancellation.get(), &Cancellation::cancelled, [this] { gate.letThrough(); });
        co_await gate.wait();
        if (cancellation && cancellation->isCancelled()) {
            m_events->append(QStringLiteral("download cancelled"));
            co_return DownloadResult{DownloadStatus::cancelled, {}};
        }
        if (throwText)
            throw std::runtime_error(throwText->toStdString());
        if (status == DownloadStatus::complete && request.check) {
            QBuffer file(&body);
            file.open(QIODevice::ReadOnly);
            if (std::optional<QString> refusal = request.check(file))
                co_return DownloadResult{DownloadStatus::rejected, *refusal};
        }
        co_return DownloadResult{status, detail, noRoom};
    }
    QString filePath(const DownloadRequest &request) const override
    {
        return QDir(request.directory).filePath(request.fileName);
    }

private:
    Events m_events;
};

// What a started program does: its output in reads, then its exit. By default, the least that a
// finished flash says.
struct Script
{
    QList<QByteArray> reads{"Download done.\n"}; // standard output, one read each
    int exitCode = 0;
    bool crashed = false;
    std::optional<QString> startFailure;
    bool readFails = false; // the read after the last one throws
    std::shared_ptr<Gate> readGate; // when set, every read waits for it
    QList<QByteArray> errorReads;   // standard error, read with the standard output of the same read
};

class Process : public RunningProcess
{
public:
    Process(Script script, Events events)
        : m_script(std::move(script))
        , m_events(std::move(events))
    {
        for (qsizetype i = 0; i < std::max(m_script.reads.size(), m_script.errorReads.size()); ++i)
            m_reads.push_back(ProcessOutput{m_script.reads.value(i), m_script.errorReads.value(i)});
    }

    QCoro::Task<ProcessOutput> read() override
    {
        if (m_script.readGate && !m_stopped)
            co_await m_script.readGate->wait();
        if (m_reads.empty() || m_stopped) {
            if (m_script.readFails)
                throw std::runtime_error("pipe broke");
            m_events->append(QStringLiteral("output ended"));
            co_return ProcessOutput{};
        }
        ProcessOutput bytes = m_reads.front();
        m_reads.pop_front();
        co_return bytes;
    }
    QCoro::Task<ProcessExit> exited() override
    {
        if (m_stopped) {
            m_events->append(QStringLiteral("exited by a signal"));
            co_return ProcessExit{15, true};
        }
        m_events->append(QStringLiteral("exited %1").arg(m_script.exitCode));
        co_return ProcessExit{m_script.exitCode, m_script.crashed};
    }
    // Ends the output at once, as a terminated program's would.
    void stop() override
    {
        m_events->append(QStringLiteral("stop"));
        m_stopped = true;
        if (m_script.readGate)
            m_script.readGate->letThrough();
    }

private:
    bool m_stopped = false;
    std::deque<ProcessOutput> m_reads;
    Script m_script;
    Events m_events;
};

class Runner : public ProcessRunner
{
public:
    explicit Runner(Events events)
        : m_events(std::move(events))
    {
    }

    Script script; // for every program started

    QCoro::Task<StartedProcess> start(QString program, QStringList arguments, QString workingDirectory) override
    {
        m_events->append(QStringLiteral("start %1 %2").arg(program, arguments.join(QLatin1Char(' ')))
                         + (workingDirectory.isEmpty() ? QString() : QStringLiteral(" in ") + workingDirectory));
        if (script.startFailure)
            co_return StartedProcess{nullptr, *script.startFailure};
        co_return StartedProcess{std::make_unique<Process>(script, m_events), QString()};
    }
    // Every program may be run unless this says why not.
    QString notRunnable;
    QString whyNotRunnable(const QString &) const override { return notRunnable; }

private:
    Events m_events;
};

class Host : public HostSystem
{
public:
    OperatingSystem system = OperatingSystem::Linux;
    OperatingSystem operatingSystem() const override { return system; }
};

class NoDelays : public Delays
{
public:
    explicit NoDelays(Events events)
        : m_events(std::move(events))
    {
    }
    // Called after each wait is logged: a test's device can come up meanwhile.
    std::function<void()> onWait;

    QCoro::Task<> wait(std::chrono::milliseconds duration, const Cancellation *) override
    {
        m_events->append(QStringLiteral("wait %1 ms").arg(duration.count()));
        m_now += duration;
        if (onWait)
            onWait();
        co_return;
    }
    // Moves by each wait only.
    Clock::time_point now() const override { return m_now; }

private:
    Events m_events;
    Clock::time_point m_now = Clock::now();
};

class TempDir : public TempDirectory
{
public:
    QString directory = QStringLiteral("/fake-tmp");
    std::optional<QString> failure; // makes every private directory fail with this text
    bool noRoom = false;            // ... on a full disk
    int made = 0;

    QString path() const override { return directory; }
    // "/fake-tmp/zarvo-1", "/fake-tmp/zarvo-2", ...
    PrivateDirectory makePrivateDirectory(const QString &prefix) override
    {
        if (failure)
            return {QString(), *failure, noRoom};
        return {QStringLiteral("%1/%2-%3").arg(directory, prefix).arg(++made), QString()};
    }
};

class Remover : public FileRemover
{
public:
    explicit Remover(Events events)
        : m_events(std::move(events))
    {
    }
    void remove(const QString &path) override { m_events->append(QStringLiteral("remove %1").arg(path)); }
    void removeDirectory(const QString &path) override
    {
        m_events->append(QStringLiteral("remove directory %1").arg(path));
    }

private:
    Events m_events;
};

// Device locks within one test: a device held by one lock is refused to the next until it goes.
class Locks : public DeviceLocks
{
public:
    // Every lock fails with this reason, as when the lock file cannot be opened.
    QString failure;

    DeviceLockResult tryLock(const QString &device) override
    {
        if (!failure.isEmpty())
            return {nullptr, false, failure};
        if (m_held->contains(device))
            return {nullptr, true, QString()};
        m_held->insert(device);
        return {std::make_unique<Held>(m_held, device), false, QString()};
    }
    bool held(const QString &device) const { return m_held->contains(device); }

private:
    using Set = std::shared_ptr<QSet<QString>>;
    class Held : public DeviceLock
    {
    public:
        Held(Set held, QString device)
            : m_held(std::move(held))
            , m_device(std::move(device))
        {
        }
        ~Held() override { m_held->remove(m_device); }

    private:
        Set m_held;
        QString m_device;
    };
    Set m_held = std::make_shared<QSet<QString>>();
};

// Every service of an attempt, faked and installed in a scope. USB holds one boot loader, at 1-1.
struct Platform
{
    Events events = std::make_shared<QStringList>();
    std::shared_ptr<FakeUsbLibrary> usb =
        std::make_shared<FakeUsbLibrary>(std::vector<FakeUsbLibrary::Device>{FakeUsbLibrary::bootloader()});
    std::shared_ptr<Downloader> downloader = std::make_shared<Downloader>(events);
    std::shared_ptr<Runner> runner = std::make_shared<Runner>(events);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<NoDelays> delays = std::make_shared<NoDelays>(events);
    std::shared_ptr<TempDir> temp = std::make_shared<TempDir>();
    std::shared_ptr<Remover> remover = std::make_shared<Remover>(events);
    std::shared_ptr<Locks> locks = std::make_shared<Locks>();

    void installIn(state::Scope &scope) const
    {
        scope.overrideWithValue<FileDownloader>(fileDownloaderProvider, downloader);
        scope.overrideWithValue<ProcessRunner>(processRunnerProvider, runner);
        scope.overrideWithValue<HostSystem>(hostSystemProvider, host);
        scope.overrideWithValue<Delays>(delaysProvider, delays);
        scope.overrideWithValue<TempDirectory>(tempDirectoryProvider, temp);
        scope.overrideWithValue<FileRemover>(fileRemoverProvider, remover);
        scope.overrideWithValue<UsbLibrary>(usbLibraryProvider, usb);
        scope.overrideWithValue<DeviceLocks>(deviceLocksProvider, locks);
    }
};

} // namespace fake
