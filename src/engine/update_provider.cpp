#include "engine/update_provider.h"

#include "device/restart_request.h"
#include "engine/dfu_output.h"
#include "platform/cancellation.h"
#include "platform/delays.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "platform/host_system.h"
#include "platform/process_runner.h"
#include "platform/temp_directory.h"
#include "state/console.h"

#include <QCoroSignal>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString firmwareServerPath = QStringLiteral("/files/firmware/Zarvo.dfu");
const QString firmwareFileName = QStringLiteral("Zarvo.dfu");
const QString failedDownload = QStringLiteral("null");
// The code of every error that has no code of its own.
constexpr qint64 failureCode = 1;

// Unwinds an attempt that was stopped from outside.
class AttemptStopped : public std::exception
{
public:
    const char *what() const noexcept override { return "the update was stopped"; }
};

// The firmware file of a flashing step: removed when the step ends, however it ends.
class FirmwareFileGuard
{
public:
    FirmwareFileGuard(std::shared_ptr<FileRemover> remover, QString path)
        : m_remover(std::move(remover))
        , m_path(std::move(path))
    {
    }
    ~FirmwareFileGuard() { m_remover->remove(m_path); }
    FirmwareFileGuard(const FirmwareFileGuard &) = delete;
    FirmwareFileGuard &operator=(const FirmwareFileGuard &) = delete;

private:
    std::shared_ptr<FileRemover> m_remover;
    QString m_path;
};

UpdateStatusPtr clearedStatus(bool retried)
{
    return std::make_shared<const UpdateStatus>(std::make_shared<const UpdateError>(0, ErrorType::unknown, retried), 0.0,
                                                stage::preparingUpdate);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

UtilityStartError::UtilityStartError(const QString &program, const QString &reason)
    : UtilityStartError(QStringLiteral("Could not start %1: %2").arg(program, reason))
{
}

UtilityStartError::UtilityStartError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

UpdateNotifier::UpdateNotifier(state::Scope &scope)
    : m_scope(scope)
    , m_state(clearedStatus(false))
{
}

void UpdateNotifier::publish(UpdateStatusPtr status)
{
    m_state.replace(std::move(status), [this] { emit stateChanged(); });
}

void UpdateNotifier::publishStage(const QString &stage)
{
    publish(std::make_shared<const UpdateStatus>(state()->errorRecord(), state()->progress(), stage));
}

void UpdateNotifier::publishError(qint64 code, ErrorType type, double progress)
{
    publish(std::make_shared<const UpdateStatus>(std::make_shared<const UpdateError>(code, type), progress, std::nullopt));
}

void UpdateNotifier::setUpdating(bool updating)
{
    if (m_updating == updating)
        return;
    m_updating = updating;
    emit updatingChanged();
}

void UpdateNotifier::throwIfStopped() const
{
    if (m_cancellation && m_cancellation->isCancelled())
        throw AttemptStopped();
}

void UpdateNotifier::resetErrors()
{
    publish(clearedStatus(true));
}

QCoro::Task<> UpdateNotifier::updateZarvoDevice(SerialPortPtr port)
{
    if (m_updating) {
        m_scope.read(state::consoleProvider).line(QStringLiteral("An update is already running; not starting another"));
        co_return;
    }
    QPointer<UpdateNotifier> self(this);
    m_cancellation = std::make_shared<Cancellation>();
    setUpdating(true);
    co_await runAttempt(std::move(port));
    if (!self)
        co_return;
    m_cancellation.reset();
    setUpdating(false);
}

QCoro::Task<> UpdateNotifier::stop()
{
    if (!m_updating)
        co_return;
    QPointer<UpdateNotifier> self(this);
    m_cancellation->cancel();
    while (self && self->m_updating)
        co_await qCoro(this, &UpdateNotifier::updatingChanged);
}

QCoro::Task<> UpdateNotifier::runAttempt(SerialPortPtr port)
{
    QPointer<UpdateNotifier> self(this);
    const auto console = m_scope.shared(state::consoleProvider);
    QString cause;
    try {
        // An earlier error would otherwise stay on the screen through the whole new attempt.
        if (state()->isError())
            publish(clearedStatus(true));
        else
            publishStage(stage::preparingUpdate);

        if (port)
            prepareDevice(port);

        const QString path = co_await getLatestFirmware();
        if (!self)
            co_return;
        if (path == failedDownload) {
            publishError(failureCode, ErrorType::noInternet, -1.0);
            co_return;
        }
        console->line(QStringLiteral("Firmware location: ") + quoted(path));
        publishStage(stage::updateWorking);

        co_await installFirmware(path); // its outcome is already in the status it has published
        if (!self)
            co_return;
        throwIfStopped();
        publishStage(stage::updateComplete);
        co_return;
    } catch (const AttemptStopped &) {
        cause = QStringLiteral("Update stopped");
    } catch (const SerialPortError &error) {
        cause = QStringLiteral("Serial port error %1: %2").arg(error.code()).arg(error.message());
    } catch (const std::exception &error) {
        cause = QStringLiteral("Update failed: ") + QString::fromLocal8Bit(error.what());
    } catch (...) {
        cause = QStringLiteral("Update failed");
    }
    console->line(cause);
    if (self)
        publishError(failureCode, ErrorType::update, 0.0);
}

bool UpdateNotifier::prepareDevice(const SerialPortPtr &port)
{
    // A 1200-baud touch resets other boards and modems too, and the first port of the system may
    // be anything.
    if (!isZarvo(*port)) {
        m_scope.read(state::consoleProvider).line(QStringLiteral("Not a Zarvo: no restart request sent"));
        return true;
    }
    requestBootloaderRestart(*port);
    return true;
}

QCoro::Task<QString> UpdateNotifier::getLatestFirmware()
{
    QPointer<UpdateNotifier> self(this);
    const auto console = m_scope.shared(state::consoleProvider);
    const auto downloader = m_scope.shared(fileDownloaderProvider);
    const DownloadRequest request{firmwareServerPath, m_scope.read(tempDirectoryProvider).path(), firmwareFileName,
                                  m_cancellation};

    const DownloadStatus status = co_await downloader->download(request);
    if (self)
        throwIfStopped();
    const QString path = downloader->filePath(request);
    if (status == DownloadStatus::complete) {
        console->line(QStringLiteral("Success!"));
        console->line(QStringLiteral("Saved to ") + quoted(path));
        co_return path;
    }
    console->line(QStringLiteral("Download not successful"));
    co_return failedDownload;
}

QCoro::Task<bool> UpdateNotifier::installFirmware(QString path)
{
    QPointer<UpdateNotifier> self(this);
    const auto console = m_scope.shared(state::consoleProvider);
    const auto delays = m_scope.shared(delaysProvider);
    const std::shared_ptr<const Cancellation> cancellation = m_cancellation;
    const FirmwareFileGuard firmware(m_scope.shared(fileRemoverProvider), path);

    const OperatingSystem system = m_scope.read(hostSystemProvider).operatingSystem();
    const QString suffix = dfuUtilSuffix(system);
    switch (system) {
    case OperatingSystem::Linux:
        co_await delays->wait(2s, cancellation.get());
        break;
    case OperatingSystem::MacOS:
        co_await delays->wait(5s, cancellation.get());
        break;
    case OperatingSystem::Windows:
        co_await delays->wait(5s, cancellation.get());
        if (!self)
            co_return false;
        throwIfStopped();
        // Only the status the holder starts with says false; an absent flag belongs to an
        // earlier attempt's error, after which the driver instructions have been shown.
        if (!state()->error().retried().value_or(true)) {
            publishError(failureCode, ErrorType::noDriver, -1.0);
            co_return false;
        }
        break;
    case OperatingSystem::Other: {
        console->line(QStringLiteral("Incompatable platform"));
        const auto runner = m_scope.shared(processRunnerProvider);
        // Only started: neither its output nor whether it could start matters.
        const QStringList words{QStringLiteral("Incompatable"), QStringLiteral("platform")};
        co_await runner->start(QStringLiteral("echo"), words);
        if (!self)
            co_return false;
        publishError(failureCode, ErrorType::incompatablePlatform, 0.0);
        co_return false;
    }
    }
    if (!self)
        co_return false;
    throwIfStopped();

    std::unique_ptr<RunningProcess> utility;
    QString startFailure;
    try {
        utility = co_await executeDfuUtil(suffix, path);
    } catch (const UtilityStartError &error) {
        startFailure = error.text();
    }
    if (!self)
        co_return false;
    if (!utility) {
        console->line(startFailure);
        publishError(failureCode, ErrorType::update, 0.0);
        co_return false;
    }

    const ProcessExit exit = co_await utility->exited();
    if (!self)
        co_return false;
    throwIfStopped();
    if (exit.code == 0 && !exit.crashed) {
        console->line(QStringLiteral("Update util done!"));
        co_return true;
    }
    console->line(QStringLiteral("Failed to complete update util"));
    // A crash has no exit code of its own, and the code must say "error".
    publishError(exit.code != 0 ? exit.code : failureCode, ErrorType::update, 0.0);
    co_return false;
}

QCoro::Task<std::unique_ptr<RunningProcess>> UpdateNotifier::executeDfuUtil(QString suffix, QString path)
{
    QPointer<UpdateNotifier> self(this);
    const auto console = m_scope.shared(state::consoleProvider);
    const auto runner = m_scope.shared(processRunnerProvider);
    const std::shared_ptr<const Cancellation> cancellation = m_cancellation;
    double lastProgress = state()->progress();

    const QString program = programDfuUtilPath(suffix);
    const QStringList arguments{QStringLiteral("-d"), QStringLiteral("0x16D0:0x0CC4,0x0483:0xdf11"),
                                QStringLiteral("-a"), QStringLiteral("0"),
                                QStringLiteral("-s"), QStringLiteral("0x08000000:leave"),
                                QStringLiteral("-D"), path};
    StartedProcess started = co_await runner->start(program, arguments);
    if (!started.process)
        throw UtilityStartError(program, started.failure);

    // Lives while the output is read; a stop asked for meanwhile ends the utility.
    QObject stopping;
    if (cancellation) {
        RunningProcess *process = started.process.get();
        if (cancellation->isCancelled())
            process->stop();
        QObject::connect(cancellation.get(), &Cancellation::cancelled, &stopping, [process] { process->stop(); });
    }

    const auto handleLine = [&](const QByteArray &bytes) {
        const std::optional<QString> text = decodeLine(bytes);
        if (!text) {
            console->line(ignoringLine(bytes));
            return;
        }
        console->line(*text);
        const UpdateStatusPtr current = state();
        const double progress = progressIn(*text).value_or(lastProgress);
        publish(std::make_shared<const UpdateStatus>(current->errorRecord(), progress, current->stage()));
        lastProgress = progress;
    };

    LineReader reader;
    for (;;) {
        const QByteArray bytes = co_await started.process->read();
        if (!self || bytes.isEmpty())
            break;
        for (const QByteArray &line : reader.feed(bytes))
            handleLine(line);
        if (const auto unended = reader.takeUnended())
            handleLine(*unended);
    }
    if (self) {
        if (const auto last = reader.finish())
            handleLine(*last);
    }
    co_return std::move(started.process);
}

const state::Provider<UpdateNotifier> updateProvider{
    "updateProvider", [](state::Scope &scope) { return std::make_shared<UpdateNotifier>(scope); }};
