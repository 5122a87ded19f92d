#include "engine/update_provider.h"

#include "device/restart_request.h"
#include "device/usb_devices.h"
#include "engine/dfu_output.h"
#include "engine/firmware_check.h"
#include "platform/cancellation.h"
#include "platform/delays.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "platform/host_system.h"
#include "platform/process_runner.h"
#include "platform/temp_directory.h"
#include "state/console.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>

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

// Unwinds an attempt that cannot go on; its text is the console's line for the cause.
class AttemptFailure : public std::runtime_error
{
public:
    explicit AttemptFailure(const QString &text, ErrorType kind = ErrorType::update)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_kind(kind)
    {
    }
    const QString &text() const { return m_text; }
    ErrorType kind() const { return m_kind; }

private:
    QString m_text;
    ErrorType m_kind;
};

// The operating system's answer for an action this user may not take.
bool isPermissionError(int code)
{
    return code == EACCES || code == EPERM;
}

// Removes a file, or a directory with everything in it, when it goes: on every end of the step
// that made it.
class RemovalGuard
{
public:
    enum Kind { file, directory };

    RemovalGuard(std::shared_ptr<FileRemover> remover, QString path, Kind kind)
        : m_remover(std::move(remover))
        , m_path(std::move(path))
        , m_kind(kind)
    {
    }
    ~RemovalGuard()
    {
        if (m_kind == file)
            m_remover->remove(m_path);
        else
            m_remover->removeDirectory(m_path);
    }
    RemovalGuard(const RemovalGuard &) = delete;
    RemovalGuard &operator=(const RemovalGuard &) = delete;

private:
    std::shared_ptr<FileRemover> m_remover;
    QString m_path;
    Kind m_kind;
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

// The firmware check over a downloaded file; a file too large is refused unread.
std::optional<QString> checkFirmwareFile(QIODevice &file)
{
    if (auto problem = firmware_check::problemWithSize(file.size()))
        return problem;
    return firmware_check::problemWith(file.readAll());
}

// The utility writes its errors after its own name, as err(3) does; the lines of a build that
// does not get the name too, so that the console tells them from its standard output.
QString standardErrorLine(const QString &program, const QString &text)
{
    const QString prefix = QFileInfo(program).fileName() + QStringLiteral(": ");
    if (text.startsWith(prefix) || text.startsWith(QLatin1String("dfu-util: ")))
        return text;
    return prefix + text;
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

UpdateNotifier::UpdateNotifier(state::Scope &scope, std::chrono::milliseconds silenceLimit)
    : m_scope(scope)
    , m_state(clearedStatus(false))
    , m_silenceLimit(silenceLimit)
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

void UpdateNotifier::checkBootloaderAccess()
{
    UsbLibrary &usb = m_scope.read(usbLibraryProvider);
    // Without libusb the utility cannot reach the device either; it reports that itself.
    if (usb.init() != 0)
        return;
    const std::optional<int> opened = openBootloader(usb);
    usb.exit();
    if (opened == LIBUSB_ERROR_ACCESS)
        throw AttemptFailure(QStringLiteral("libusb_open(0483:df11) failed: %1")
                                 .arg(QString::fromLatin1(libusb_strerror(LIBUSB_ERROR_ACCESS))),
                             ErrorType::noPermission);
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
    ErrorType kind = ErrorType::update;
    try {
        // An earlier error would otherwise stay on the screen through the whole new attempt.
        if (state()->isError())
            publish(clearedStatus(true));
        else
            publishStage(stage::preparingUpdate);

        if (port)
            prepareDevice(port);
        else
            checkBootloaderAccess();

        // A directory of this attempt's own: no other user can plant or hold a name in it.
        const auto temp = m_scope.shared(tempDirectoryProvider);
        const PrivateDirectory directory = temp->makePrivateDirectory(QStringLiteral("zarvo"));
        if (directory.path.isEmpty())
            throw AttemptFailure(QStringLiteral("Could not make a directory for the download in %1: %2")
                                     .arg(temp->path(), directory.error));
        const RemovalGuard downloadDirectory(m_scope.shared(fileRemoverProvider), directory.path, RemovalGuard::directory);
        m_downloadDirectory = directory.path;
        const auto forgetDirectory = qScopeGuard([self] {
            if (self)
                self->m_downloadDirectory.clear();
        });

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
    } catch (const AttemptFailure &failure) {
        cause = failure.text();
        kind = failure.kind();
    } catch (const SerialPortError &error) {
        if (isPermissionError(error.code()) && !error.call().isEmpty()) {
            cause = QStringLiteral("%1 failed: %2 (error %3)").arg(error.call(), error.message()).arg(error.code());
            kind = ErrorType::noPermission;
        } else {
            cause = QStringLiteral("Serial port error %1: %2").arg(error.code()).arg(error.message());
        }
    } catch (const std::exception &error) {
        cause = QStringLiteral("Update failed: ") + QString::fromLocal8Bit(error.what());
    } catch (...) {
        cause = QStringLiteral("Update failed");
    }
    console->line(cause);
    if (self)
        publishError(failureCode, kind, 0.0);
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
    const QString directory = m_downloadDirectory.isEmpty() ? m_scope.read(tempDirectoryProvider).path()
                                                            : m_downloadDirectory;
    const DownloadRequest request{firmwareServerPath, directory, firmwareFileName, m_cancellation, checkFirmwareFile};

    const DownloadResult result = co_await downloader->download(request);
    if (self)
        throwIfStopped();
    const QString path = downloader->filePath(request);
    switch (result.status) {
    case DownloadStatus::complete:
        console->line(QStringLiteral("Success!"));
        console->line(QStringLiteral("Saved to ") + quoted(path));
        co_return path;
    case DownloadStatus::fileError:
        // Not the network's fault: telling the user to check the connection would not help.
        throw AttemptFailure(result.detail);
    case DownloadStatus::rejected:
        // A captive portal's login page or a damaged file: what a person behind one needs to
        // hear is the connection's error.
        console->line(QStringLiteral("The downloaded file cannot be flashed: ") + result.detail);
        break;
    default:
        break;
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
    const RemovalGuard firmware(m_scope.shared(fileRemoverProvider), path, RemovalGuard::file);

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

    UtilityRun run;
    QString startFailure;
    try {
        run = co_await executeDfuUtil(suffix, path);
    } catch (const UtilityStartError &error) {
        startFailure = error.text();
    }
    if (!self)
        co_return false;
    if (!run.process) {
        console->line(startFailure);
        publishError(failureCode, ErrorType::update, 0.0);
        co_return false;
    }

    const ProcessExit exit = co_await run.process->exited();
    if (!self)
        co_return false;
    throwIfStopped();
    if (run.silenced) {
        publishError(failureCode, ErrorType::update, 0.0);
        co_return false;
    }
    if (exit.code == 0 && !exit.crashed) {
        console->line(QStringLiteral("Update util done!"));
        co_return true;
    }
    // STM32 boot loaders often restart before they answer the leave request's status: the
    // firmware is written by then, and the utility's failure is about the answer alone.
    if (!exit.crashed && run.leaveRequested) {
        console->line(QStringLiteral("Update util done! (the device restarted before answering the leave request)"));
        co_return true;
    }
    console->line(QStringLiteral("Failed to complete update util"));
    if (run.accessDenied) {
        publishError(failureCode, ErrorType::noPermission, 0.0);
        co_return false;
    }
    // A crash (a signal) has no exit code of its own, and the code must say "error".
    publishError(exit.crashed || exit.code == 0 ? failureCode : exit.code, ErrorType::update, 0.0);
    co_return false;
}

QCoro::Task<UtilityRun> UpdateNotifier::executeDfuUtil(QString suffix, QString path)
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
    UtilityRun run;
    run.process = std::move(started.process);
    RunningProcess *process = run.process.get();

    // Both live while the output is read: a stop asked for meanwhile ends the utility, and so
    // does a silence longer than the limit.
    QObject stopping;
    if (cancellation) {
        if (cancellation->isCancelled())
            process->stop();
        QObject::connect(cancellation.get(), &Cancellation::cancelled, &stopping, [process] { process->stop(); });
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(m_silenceLimit);
    QObject::connect(&watchdog, &QTimer::timeout, &stopping, [&run, &console, process, limit = m_silenceLimit] {
        run.silenced = true;
        console->line(QStringLiteral("dfu-util wrote nothing for %1 seconds; stopping it")
                          .arg(std::chrono::duration<double>(limit).count()));
        process->stop();
    });
    watchdog.start();

    bool downloaded = false; // "File downloaded successfully" seen
    bool firstLine = true;
    m_utilityVersion.clear();
    // dfu-util names libusb's error when it cannot open the device.
    const auto noteAccessDenied = [&run](const QString &text) {
        if (text.contains(QLatin1String("LIBUSB_ERROR_ACCESS")))
            run.accessDenied = true;
    };
    const auto handleLine = [&](const QByteArray &bytes) {
        const std::optional<QString> text = decodeLine(bytes);
        if (!text) {
            console->line(ignoringLine(bytes));
            return;
        }
        console->line(*text);
        noteAccessDenied(*text);
        if (firstLine) {
            firstLine = false;
            m_utilityVersion = *text; // its banner begins with its name and version
        }
        if (*text == QLatin1String("File downloaded successfully"))
            downloaded = true;
        else if (downloaded && *text == QLatin1String("Submitting leave request..."))
            run.leaveRequested = true;
        const UpdateStatusPtr current = state();
        const double progress = progressIn(*text).value_or(lastProgress);
        publish(std::make_shared<const UpdateStatus>(current->errorRecord(), progress, current->stage()));
        lastProgress = progress;
    };
    // Standard error tells the cause of a failure; it never moves the progress.
    const auto handleErrorLine = [&](const QByteArray &bytes) {
        const std::optional<QString> text = decodeLine(bytes);
        console->line(text ? standardErrorLine(program, *text) : ignoringLine(bytes));
        if (text)
            noteAccessDenied(*text);
    };

    LineReader output;
    LineReader errors;
    for (;;) {
        const ProcessOutput bytes = co_await process->read();
        if (!self || bytes.ended())
            break;
        if (!run.silenced)
            watchdog.start();
        for (const QByteArray &line : output.feed(bytes.standardOutput))
            handleLine(line);
        if (const auto unended = output.takeUnended())
            handleLine(*unended);
        for (const QByteArray &line : errors.feed(bytes.standardError))
            handleErrorLine(line);
    }
    if (self) {
        if (const auto last = output.finish())
            handleLine(*last);
        if (const auto last = errors.finish())
            handleErrorLine(*last);
    }
    co_return run;
}

const state::Provider<UpdateNotifier> updateProvider{
    "updateProvider", [](state::Scope &scope) { return std::make_shared<UpdateNotifier>(scope); }};
