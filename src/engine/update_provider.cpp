#include "engine/update_provider.h"

#include "device/restart_request.h"
#include "device/usb_devices.h"
#include "device/usb_library.h"
#include "engine/dfu_output.h"
#include "engine/firmware_source.h"
#include "engine/utility_output.h"
#include "platform/cancellation.h"
#include "platform/delays.h"
#include "platform/device_locks.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "platform/host_system.h"
#include "platform/process_runner.h"
#include "platform/temp_directory.h"
#include "state/console.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

// The code of every error that has no code of its own.
constexpr qint64 failureCode = 1;

// Ends an attempt with the error it names. Whoever throws it has written the console's lines.
struct AttemptFailure
{
    ErrorType kind = ErrorType::update;
    QString cause;
    double progress = 0.0;
    qint64 code = failureCode;
    LocalProblem problem = LocalProblem::none;
};

// The operating system's answer for an action this user may not take.
bool isPermissionError(int code)
{
    return code == EACCES || code == EPERM;
}

// What a serial port's error says of where the problem lies.
LocalProblem serialProblem(int code)
{
    switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return LocalProblem::portGone;
    case EBUSY:
        return LocalProblem::portBusy;
    default:
        return LocalProblem::none;
    }
}

// Removes a file, or a directory with everything in it, when it goes: on every end of the
// attempt that made it.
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
        if (m_path.isEmpty())
            return;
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

// The utility writes its errors after its own name, as err(3) does; the lines of a build that
// does not get the name too, so that the console tells them from its standard output.
QString standardErrorLine(const QString &program, const QString &text)
{
    const QString prefix = QFileInfo(program).fileName() + QStringLiteral(": ");
    if (text.startsWith(prefix) || text.startsWith(QLatin1String("dfu-util: ")))
        return text;
    return prefix + text;
}

QString accessDeniedCause()
{
    return QStringLiteral("libusb_open(0483:df11) failed: %1").arg(QString::fromLatin1(libusb_strerror(LIBUSB_ERROR_ACCESS)));
}

} // namespace

// One attempt's own things, kept in its coroutine's frame.
struct UpdateNotifier::Attempt
{
    UpdateTarget target;
    std::shared_ptr<Cancellation> cancellation;
    QString usbPath{};     // where the device sits on USB, or will as its boot loader
    QString directory{};   // its private download directory
    QString firmware{};    // the file flashed
    std::unique_ptr<DeviceLock> lock{}; // this updater's hold on the device
    bool working = false;  // "update-working" has been published: the flashing step runs
};

UpdateNotifier::Services UpdateNotifier::servicesOf(state::Scope &scope)
{
    return Services{scope.shared(state::consoleProvider), scope.shared(usbLibraryProvider),
                    scope.shared(fileDownloaderProvider), scope.shared(processRunnerProvider),
                    scope.shared(hostSystemProvider),     scope.shared(delaysProvider),
                    scope.shared(tempDirectoryProvider),  scope.shared(fileRemoverProvider),
                    scope.shared(deviceLocksProvider)};
}

UpdateNotifier::UpdateNotifier(Services services, std::chrono::milliseconds silenceLimit)
    : m_services(std::move(services))
    , m_state(clearedStatus(false))
    , m_silenceLimit(silenceLimit)
{
}

UpdateNotifier::~UpdateNotifier() = default;

void UpdateNotifier::publish(UpdateStatusPtr status)
{
    m_state.replace(std::move(status), [this] { emit stateChanged(); });
}

void UpdateNotifier::publishStage(const QString &stage)
{
    publish(std::make_shared<const UpdateStatus>(state()->errorRecord(), state()->progress(), stage, state()->phase()));
}

void UpdateNotifier::setUpdating(bool updating)
{
    if (m_updating == updating)
        return;
    m_updating = updating;
    emit updatingChanged();
}

void UpdateNotifier::setFlashing(bool flashing)
{
    if (m_flashing == flashing)
        return;
    m_flashing = flashing;
    emit flashingChanged();
}

void UpdateNotifier::throwIfStopped(const Attempt &attempt) const
{
    if (attempt.cancellation->isCancelled()) {
        m_services.console->line(QStringLiteral("Update stopped"));
        throw AttemptFailure{ErrorType::update, QStringLiteral("The update was stopped")};
    }
}

void UpdateNotifier::resetErrors()
{
    publish(clearedStatus(true));
}

void UpdateNotifier::reportNoDevice()
{
    const QString cause = QStringLiteral("No Zarvo on a serial port, and none in its boot loader");
    m_services.console->line(cause);
    publish(std::make_shared<const UpdateStatus>(
        std::make_shared<const UpdateError>(failureCode, ErrorType::noDevice, std::nullopt, cause), 0.0, std::nullopt));
}

QCoro::Task<> UpdateNotifier::updateZarvoDevice(SerialPortPtr port)
{
    return update(UpdateTarget{std::move(port), QString()});
}

QCoro::Task<> UpdateNotifier::update(UpdateTarget target)
{
    if (m_updating) {
        m_services.console->line(QStringLiteral("An update is already running; not starting another"));
        co_return;
    }
    // Alive until the attempt has ended, whoever else lets go of it meanwhile.
    const std::shared_ptr<UpdateNotifier> self = shared_from_this();
    Attempt attempt{.target = std::move(target), .cancellation = std::make_shared<Cancellation>()};
    m_cancellation = attempt.cancellation;
    m_usbPath.clear();
    m_firmware.reset();
    setUpdating(true);
    co_await runAttempt(attempt);
    m_cancellation.reset();
    setFlashing(false);
    setUpdating(false);
}

QCoro::Task<> UpdateNotifier::stop()
{
    if (!m_updating)
        co_return;
    const std::shared_ptr<UpdateNotifier> self = shared_from_this();
    m_cancellation->cancel();
    while (m_updating)
        co_await qCoro(this, &UpdateNotifier::updatingChanged);
}

QCoro::Task<> UpdateNotifier::runAttempt(Attempt &attempt)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    AttemptFailure failure;
    try {
        // An earlier error would otherwise stay on the screen through the whole new attempt.
        if (state()->isError())
            publish(clearedStatus(true));
        else
            publishStage(stage::preparingUpdate);

        attempt.usbPath = locate(attempt);
        m_usbPath = attempt.usbPath;

        // A directory of this attempt's own: no other user can plant or hold a name in it.
        const PrivateDirectory directory = m_services.temp->makePrivateDirectory(QStringLiteral("zarvo"));
        if (directory.path.isEmpty()) {
            const QString cause = QStringLiteral("Could not make a directory for the download in %1: %2")
                                      .arg(m_services.temp->path(), directory.error);
            console->line(cause);
            throw AttemptFailure{ErrorType::update, cause, 0.0, failureCode,
                                 directory.noRoom ? LocalProblem::noRoom : LocalProblem::none};
        }
        const RemovalGuard removeDirectory(m_services.remover, directory.path, RemovalGuard::directory);
        attempt.directory = directory.path;

        // The Zarvo is asked to restart only once the file is here and may be flashed: a failed
        // download leaves it running as it was.
        attempt.firmware = co_await getLatestFirmware(attempt);
        // A file that the caller holds is the caller's to remove.
        const RemovalGuard removeFirmware(m_services.remover, attempt.target.firmware ? QString() : attempt.firmware,
                                          RemovalGuard::file);
        lockDevice(attempt);
        if (attempt.target.port) {
            try {
                prepareDevice(attempt.target.port);
            } catch (const SerialPortError &error) {
                const bool permission = isPermissionError(error.code()) && !error.call().isEmpty();
                const QString cause =
                    permission ? QStringLiteral("%1 failed: %2 (error %3)").arg(error.call(), error.message()).arg(error.code())
                               : QStringLiteral("Serial port error %1: %2").arg(error.code()).arg(error.message());
                console->line(cause);
                throw AttemptFailure{permission ? ErrorType::noPermission : ErrorType::update, cause, 0.0, failureCode,
                                     serialProblem(error.code())};
            }
        }
        console->line(QStringLiteral("Firmware location: ") + quoted(attempt.firmware));
        publishStage(stage::updateWorking);
        attempt.working = true;

        co_await installFirmware(attempt);
        throwIfStopped(attempt);
        publishStage(stage::updateComplete);
        co_return;
    } catch (const AttemptFailure &thrown) {
        failure = thrown;
    } catch (const std::exception &error) {
        failure.cause = QStringLiteral("Update failed: ") + QString::fromLocal8Bit(error.what());
        console->line(failure.cause);
    } catch (...) {
        failure.cause = QStringLiteral("Update failed");
        console->line(failure.cause);
    }
    publish(std::make_shared<const UpdateStatus>(
        std::make_shared<const UpdateError>(failure.code, failure.kind, std::nullopt, failure.cause, failure.problem),
        failure.progress,
        std::nullopt));
    // The flashing step's errors keep the stage that ends it; those before it have none.
    if (attempt.working)
        publishStage(stage::updateComplete);
}

QString UpdateNotifier::locate(const Attempt &attempt)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    const auto fail = [&](ErrorType kind, const QString &cause) {
        console->line(cause);
        return AttemptFailure{kind, cause};
    };
    UsbLibrary &usb = *m_services.usb;
    const UsbSession session(usb);
    if (!session.started())
        throw fail(ErrorType::update, QStringLiteral("The USB library could not be started: %1")
                                          .arg(QString::fromLatin1(libusb_strerror(session.result()))));

    if (const SerialPortPtr &port = attempt.target.port) {
        const QString name = port->name().value_or(QStringLiteral("the serial port"));
        const std::optional<UsbAddress> address = port->usbAddress();
        if (!address)
            throw fail(ErrorType::update, QStringLiteral("Could not tell where %1 is on USB").arg(name));
        const QString path = usbPathAt(usb, address->bus, address->address);
        if (path.isEmpty())
            throw fail(ErrorType::update, QStringLiteral("No USB device at bus %1, address %2 (%3)")
                                              .arg(address->bus)
                                              .arg(address->address)
                                              .arg(name));
        return path;
    }

    QString path = attempt.target.bootloaderPath;
    if (path.isEmpty()) {
        QStringList paths;
        for (const UsbDevice &device : listUsbDevices(usb)) {
            if (isBootloader(device))
                paths.append(device.path);
        }
        if (paths.isEmpty())
            throw fail(ErrorType::noBootloader, QStringLiteral("No device waits in a boot loader"));
        if (paths.size() > 1)
            throw fail(ErrorType::severalBootloaders,
                       QStringLiteral("Several devices wait in a boot loader, at USB paths %1").arg(paths.join(QStringLiteral(", "))));
        path = paths.constFirst();
    }
    // A boot loader that this user may not open ends the attempt before its download.
    const std::optional<int> opened = openBootloaderAt(usb, path);
    if (!opened)
        throw fail(ErrorType::noBootloader, QStringLiteral("No boot loader at USB path %1").arg(path));
    if (*opened == LIBUSB_ERROR_ACCESS)
        throw fail(ErrorType::noPermission, accessDeniedCause());
    return path;
}

void UpdateNotifier::lockDevice(Attempt &attempt)
{
    DeviceLockResult taken = m_services.locks->tryLock(QStringLiteral("usb-") + attempt.usbPath);
    if (taken.heldElsewhere) {
        const QString cause = QStringLiteral("Another updater is updating the Zarvo at USB path %1").arg(attempt.usbPath);
        m_services.console->line(cause);
        throw AttemptFailure{ErrorType::anotherUpdate, cause};
    }
    // A lock that cannot be had at all (a folder this user may not write) keeps no one from updating.
    if (!taken.lock)
        m_services.console->line(QStringLiteral("Going on without the update lock: ") + taken.problem);
    attempt.lock = std::move(taken.lock);
}

bool UpdateNotifier::prepareDevice(const SerialPortPtr &port)
{
    // A 1200-baud touch resets other boards and modems too, and the first port of the system may
    // be anything.
    if (!isZarvo(*port)) {
        m_services.console->line(QStringLiteral("Not a Zarvo: no restart request sent"));
        return true;
    }
    requestBootloaderRestart(*port);
    return true;
}

QCoro::Task<QString> UpdateNotifier::getLatestFirmware(Attempt &attempt)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    if (attempt.target.firmware) {
        m_firmware = attempt.target.firmware;
        co_return m_firmware->path;
    }
    const FirmwareResult result =
        co_await downloadFirmware(*m_services.downloader, *console, attempt.directory, attempt.cancellation,
                                  attempt.target.digestFirmware ? Digest::sha256 : Digest::none);
    throwIfStopped(attempt);
    if (const auto *problem = std::get_if<FirmwareProblem>(&result)) {
        // A failed download leaves the bar where the application shows the connection's error.
        const double progress = problem->kind == ErrorType::noInternet ? -1.0 : 0.0;
        throw AttemptFailure{problem->kind, problem->cause, progress, failureCode, problem->problem};
    }
    m_firmware = std::get<FirmwareFile>(result);
    co_return m_firmware->path;
}

QCoro::Task<> UpdateNotifier::installFirmware(Attempt &attempt)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    const OperatingSystem system = m_services.host->operatingSystem();
    if (system == OperatingSystem::Other) {
        console->line(QStringLiteral("Incompatable platform"));
        // Only started: neither its output nor whether it could start matters.
        const QStringList words{QStringLiteral("Incompatable"), QStringLiteral("platform")};
        co_await m_services.runner->start(QStringLiteral("echo"), words);
        throw AttemptFailure{ErrorType::incompatablePlatform,
                             QStringLiteral("The updater runs on Linux, macOS and Windows only")};
    }

    co_await awaitBootloader(attempt);
    // Only the status the holder starts with says false; an absent flag belongs to an earlier
    // attempt's error, after which the driver instructions have been shown.
    if (system == OperatingSystem::Windows && !state()->error().retried().value_or(true))
        throw AttemptFailure{ErrorType::noDriver, QString(), -1.0};
    throwIfStopped(attempt);

    const QString suffix = dfuUtilSuffix(system);
    UtilityOutput output(QFileInfo(programDfuUtilPath(suffix)).fileName());
    const UtilityRun run = co_await executeDfuUtil(attempt, suffix, output);
    throwIfStopped(attempt);
    if (run.silenced)
        throw AttemptFailure{ErrorType::update, run.silenceCause};
    const UtilityVerdict verdict = judgeUtilityRun(output, run.exit);
    if (verdict.flashed) {
        console->line(run.exit.code == 0 ? QStringLiteral("Update util done!")
                                         : QStringLiteral("Update util done! (the device restarted before answering the "
                                                          "leave request)"));
        co_return;
    }
    console->line(QStringLiteral("Failed to complete update util"));
    throw AttemptFailure{verdict.kind, verdict.cause, 0.0, verdict.code};
}

QCoro::Task<> UpdateNotifier::awaitBootloader(Attempt &attempt)
{
    // A Zarvo restarts within a second or two; a slow hub or a busy machine takes longer. The
    // device's access rule may be applied a moment after it appears: until then it is refused.
    const QDeadlineTimer deadline(bootloaderWaitLimit);
    const qsizetype maxPolls = bootloaderWaitLimit / bootloaderPollInterval;
    std::optional<int> opened;
    for (qsizetype poll = 1;; ++poll) {
        throwIfStopped(attempt);
        if (const UsbSession session(*m_services.usb); session.started())
            opened = openBootloaderAt(*m_services.usb, attempt.usbPath);
        if (opened && *opened != LIBUSB_ERROR_ACCESS)
            co_return;
        if (poll >= maxPolls || deadline.hasExpired())
            break;
        co_await m_services.delays->wait(bootloaderPollInterval, attempt.cancellation.get());
    }
    throwIfStopped(attempt);
    if (opened) {
        const QString cause = accessDeniedCause();
        m_services.console->line(cause);
        throw AttemptFailure{ErrorType::noPermission, cause};
    }
    const QString cause = QStringLiteral("No boot loader appeared at USB path %1 within %2 seconds")
                              .arg(attempt.usbPath)
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(bootloaderWaitLimit).count());
    m_services.console->line(cause);
    throw AttemptFailure{ErrorType::noBootloader, cause};
}

QCoro::Task<UpdateNotifier::UtilityRun> UpdateNotifier::executeDfuUtil(Attempt &attempt, QString suffix,
                                                                         UtilityOutput &output)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    const QString program = programDfuUtilPath(suffix);
    // Pinned to the place where the Zarvo's boot loader is: no other device in DFU mode is touched.
    const QStringList arguments{QStringLiteral("-d"), QStringLiteral("0x16D0:0x0CC4,0x0483:0xdf11"),
                                QStringLiteral("-p"), attempt.usbPath,
                                QStringLiteral("-a"), QStringLiteral("0"),
                                QStringLiteral("-s"), QStringLiteral("0x08000000:leave"),
                                QStringLiteral("-D"), attempt.firmware};
    StartedProcess started = co_await m_services.runner->start(program, arguments);
    if (!started.process) {
        const QString cause = QStringLiteral("Could not start %1: %2").arg(program, started.failure);
        console->line(cause);
        throw AttemptFailure{ErrorType::update, cause};
    }
    const std::unique_ptr<RunningProcess> process = std::move(started.process);
    setFlashing(true);
    m_utilityVersion.clear();
    UtilityRun run;

    // Both live while the output is read: a stop asked for meanwhile ends the utility, and so
    // does a silence longer than the limit.
    QObject stopping;
    RunningProcess *running = process.get();
    if (attempt.cancellation->isCancelled())
        running->stop();
    QObject::connect(attempt.cancellation.get(), &Cancellation::cancelled, &stopping, [running] { running->stop(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(m_silenceLimit);
    QObject::connect(&watchdog, &QTimer::timeout, &stopping, [&run, &console, running, limit = m_silenceLimit] {
        run.silenced = true;
        run.silenceCause = QStringLiteral("dfu-util wrote nothing for %1 seconds")
                               .arg(std::chrono::duration<double>(limit).count());
        console->line(run.silenceCause + QStringLiteral("; stopping it"));
        running->stop();
    });
    watchdog.start();

    const auto handleLine = [&](const QByteArray &bytes) {
        const std::optional<QString> text = decodeLine(bytes);
        if (!text) {
            console->line(ignoringLine(bytes));
            return;
        }
        console->line(*text);
        output.standardOutput(*text);
        m_utilityVersion = output.version();
        const UpdateStatusPtr current = state();
        publish(std::make_shared<const UpdateStatus>(current->errorRecord(), output.progress(), current->stage(),
                                                     output.phase()));
    };
    // Standard error tells the cause of a failure; it never moves the progress.
    const auto handleErrorLine = [&](const QByteArray &bytes) {
        const std::optional<QString> text = decodeLine(bytes);
        console->line(text ? standardErrorLine(program, *text) : ignoringLine(bytes));
        if (text)
            output.standardError(*text);
    };

    LineReader lines;
    LineReader errorLines;
    for (;;) {
        const ProcessOutput bytes = co_await running->read();
        if (bytes.ended())
            break;
        if (!run.silenced)
            watchdog.start();
        for (const QByteArray &line : lines.feed(bytes.standardOutput))
            handleLine(line);
        if (const auto unended = lines.takeUnended())
            handleLine(*unended);
        for (const QByteArray &line : errorLines.feed(bytes.standardError))
            handleErrorLine(line);
    }
    if (const auto last = lines.finish())
        handleLine(*last);
    if (const auto last = errorLines.finish())
        handleErrorLine(*last);
    watchdog.stop();
    run.exit = co_await running->exited();
    co_return run;
}

const state::Provider<UpdateNotifier> updateProvider{"updateProvider", [](state::Scope &scope) {
                                                         return std::make_shared<UpdateNotifier>(
                                                             UpdateNotifier::servicesOf(scope));
                                                     }};
