#include "engine/update_provider.h"

#include "device/restart_request.h"
#include "device/usb_devices.h"
#include "device/usb_library.h"
#include "engine/attempt_failure.h"
#include "engine/update_attempt.h"
#include "engine/device_search.h"
#include "engine/dfu_output.h"
#include "engine/held_firmware.h"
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

#include <cerrno>

namespace {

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

void UpdateNotifier::fail(ErrorType kind, const QString &cause) const
{
    m_services.console->line(cause);
    throw AttemptFailure{kind, cause};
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
        std::make_shared<const UpdateError>(AttemptFailure::failureCode, ErrorType::noDevice, std::nullopt, cause), 0.0,
        std::nullopt));
}

QCoro::Task<> UpdateNotifier::updateZarvoDevice(SerialPortPtr port)
{
    return update(UpdateTarget{std::move(port), QString()});
}

QCoro::Task<> UpdateNotifier::update(UpdateTarget target, std::shared_ptr<const Cancellation> stop)
{
    if (m_updating) {
        m_services.console->line(QStringLiteral("An update is already running; not starting another"));
        co_return;
    }
    // Alive until the attempt has ended, whoever else lets go of it meanwhile.
    const std::shared_ptr<UpdateNotifier> self = shared_from_this();
    Attempt attempt{.target = std::move(target), .cancellation = std::make_shared<Cancellation>()};
    if (stop) {
        QObject::connect(stop.get(), &Cancellation::cancelled, attempt.cancellation.get(), &Cancellation::cancel);
        if (stop->isCancelled())
            attempt.cancellation->cancel();
    }
    m_cancellation = attempt.cancellation;
    m_usbPath.clear();
    m_firmware.reset();
    m_inBootloader = !attempt.target.port;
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
    try {
        begin();
        locate(attempt);
        findUtility(attempt);
        co_await getLatestFirmware(attempt);
        lockDevice(attempt, attempt.lockKey());
        requestRestart(attempt);
        m_services.console->line(QStringLiteral("Firmware location: ") + quoted(attempt.firmware));
        publishStage(stage::updateWorking);
        attempt.working = true;
        co_await installFirmware(attempt);
        throwIfStopped(attempt);
        publishStage(stage::updateComplete);
    } catch (const AttemptFailure &failure) {
        publishFailure(attempt, failure);
    } catch (const std::exception &error) {
        const QString cause = QStringLiteral("Update failed: ") + QString::fromLocal8Bit(error.what());
        m_services.console->line(cause);
        publishFailure(attempt, AttemptFailure{ErrorType::update, cause});
    } catch (...) {
        const QString cause = QStringLiteral("Update failed");
        m_services.console->line(cause);
        publishFailure(attempt, AttemptFailure{ErrorType::update, cause});
    }
}

void UpdateNotifier::publishFailure(const Attempt &attempt, const AttemptFailure &failure)
{
    publish(std::make_shared<const UpdateStatus>(
        std::make_shared<const UpdateError>(failure.code, failure.kind, std::nullopt, failure.cause, failure.problem),
        failure.progress, std::nullopt));
    // The flashing step's errors keep the stage that ends it; those before it have none.
    if (attempt.working)
        publishStage(stage::updateComplete);
}

// An earlier error would otherwise stay on the screen through the whole new attempt.
void UpdateNotifier::begin()
{
    if (state()->isError())
        publish(clearedStatus(true));
    else
        publishStage(stage::preparingUpdate);
}

// Where the device sits on USB: the path the search found, checked; for a boot loader named by
// no one, the one there is.
void UpdateNotifier::locate(Attempt &attempt)
{
    const UsbSession session(*m_services.usb);
    if (!session.started())
        fail(ErrorType::update, QStringLiteral("The USB library could not be started: %1")
                                    .arg(QString::fromLatin1(libusb_strerror(session.result()))));
    if (const SerialPortPtr &port = attempt.target.port) {
        // The path the search found, while the Zarvo is still there; else where its port says
        // it is. Where neither tells, its boot loader is told apart as the one that is new.
        attempt.usbPath = pathOfRunningZarvo(attempt.target.usbPath);
        if (attempt.usbPath.isEmpty())
            attempt.usbPath = usbPathOfPort(*port, listUsbDevices(*m_services.usb));
        if (attempt.usbPath.isEmpty())
            m_services.console->line(QStringLiteral("Where %1 sits on USB is not known: its boot loader will be the "
                                                    "one that comes up new")
                                         .arg(port->name().value_or(QStringLiteral("the serial port"))));
    } else {
        attempt.usbPath = attempt.target.usbPath.isEmpty() ? theOneBootloader() : attempt.target.usbPath;
        checkBootloaderAt(attempt.usbPath);
    }
    m_usbPath = attempt.usbPath;
}

// dfu-util is there and may be run: a Zarvo restarted into its boot loader for nothing would
// wait there with nothing to flash it.
void UpdateNotifier::findUtility(Attempt &attempt)
{
    const OperatingSystem system = m_services.host->operatingSystem();
    if (system == OperatingSystem::Other)
        return; // ends in the flashing step, as it always has
    attempt.utility = programDfuUtilPath(dfuUtilSuffix(system));
    if (const QString why = m_services.runner->whyNotRunnable(attempt.utility); !why.isEmpty()) {
        const QString cause = QStringLiteral("dfu-util cannot be run: %1 (looked for %2)").arg(why, attempt.utility);
        m_services.console->line(cause);
        throw AttemptFailure{ErrorType::update, cause, 0.0, AttemptFailure::failureCode, LocalProblem::utilityMissing};
    }
}

// The caller's held file as it is; else the newest firmware, downloaded and checked into a folder
// of this attempt's own that goes when the attempt ends. The Zarvo is asked to restart only once
// the file is here and may be flashed: a failed download leaves it running as it was.
QCoro::Task<> UpdateNotifier::getLatestFirmware(Attempt &attempt)
{
    if (attempt.target.firmware) {
        m_firmware = attempt.target.firmware;
        attempt.firmware = m_firmware->path;
        co_return;
    }
    attempt.download = std::make_unique<HeldFirmware>(HeldFirmware::Services{
        m_services.console, m_services.downloader, m_services.temp, m_services.remover});
    std::optional<FirmwareProblem> problem;
    try {
        problem = co_await attempt.download->obtain(std::nullopt, attempt.cancellation,
                                                    attempt.target.digestFirmware ? Digest::sha256 : Digest::none);
    } catch (const Stopped &) {
    }
    throwIfStopped(attempt);
    if (problem) {
        // A failed download leaves the bar where the application shows the connection's error.
        const double progress = problem->kind == ErrorType::noInternet ? -1.0 : 0.0;
        throw AttemptFailure{problem->kind, problem->cause, progress, AttemptFailure::failureCode, problem->problem};
    }
    m_firmware = attempt.download->file();
    attempt.firmware = m_firmware->path;
}

// Holds the device for this attempt on this machine, or ends it when another updater holds it
// or the lock cannot be had: going on without it would let two updaters flash one boot loader.
void UpdateNotifier::lockDevice(Attempt &attempt, const QString &device)
{
    DeviceLockResult taken = m_services.locks->tryLock(device);
    if (taken.heldElsewhere) {
        const QString place = device.startsWith(QLatin1String("usb-")) ? QStringLiteral("USB path ") + device.mid(4)
                                                                       : QStringLiteral("port ") + device.mid(5);
        const QString cause = QStringLiteral("Another updater is updating the Zarvo at %1").arg(place);
        m_services.console->line(cause);
        throw AttemptFailure{ErrorType::anotherUpdate, cause};
    }
    if (!taken.lock) {
        const QString cause = QStringLiteral("Could not take the update lock: ") + taken.problem;
        m_services.console->line(cause);
        throw AttemptFailure{ErrorType::anotherUpdate, cause, 0.0, AttemptFailure::failureCode,
                             LocalProblem::lockUnavailable};
    }
    attempt.locks.push_back(std::move(taken.lock));
}

// Asks a Zarvo on its serial port to restart into its boot loader. Where it sits on USB is not
// known, the boot loaders there now are noted first, so that its own can be told from them.
void UpdateNotifier::requestRestart(Attempt &attempt)
{
    const SerialPortPtr &port = attempt.target.port;
    if (!port)
        return;
    if (attempt.usbPath.isEmpty())
        attempt.bootloadersBefore = bootloaderPaths();
    m_inBootloader = true;
    try {
        prepareDevice(port);
    } catch (const SerialPortError &error) {
        const bool permission = isPermissionError(error.code()) && !error.call().isEmpty();
        const QString cause = permission
            ? QStringLiteral("%1 failed: %2 (error %3)").arg(error.call(), error.message()).arg(error.code())
            : QStringLiteral("Serial port error %1: %2").arg(error.code()).arg(error.message());
        m_services.console->line(cause);
        throw AttemptFailure{permission ? ErrorType::noPermission : ErrorType::update, cause, 0.0,
                             AttemptFailure::failureCode, serialProblem(error.code())};
    }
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

// The path, when a running Zarvo is still there; else empty.
QString UpdateNotifier::pathOfRunningZarvo(const QString &path)
{
    if (path.isEmpty())
        return {};
    for (const UsbDevice &device : listUsbDevices(*m_services.usb)) {
        if (isRunningZarvo(device) && device.path == path)
            return path;
    }
    return {};
}

QStringList UpdateNotifier::bootloaderPaths()
{
    const UsbSession session(*m_services.usb);
    QStringList paths;
    if (!session.started())
        return paths;
    for (const UsbDevice &device : listUsbDevices(*m_services.usb)) {
        if (isBootloader(device))
            paths.append(device.path);
    }
    return paths;
}

QString UpdateNotifier::theOneBootloader()
{
    QStringList paths;
    for (const UsbDevice &device : listUsbDevices(*m_services.usb)) {
        if (isBootloader(device))
            paths.append(device.path);
    }
    if (paths.isEmpty())
        fail(ErrorType::noBootloader, QStringLiteral("No device waits in a boot loader"));
    if (paths.size() > 1)
        fail(ErrorType::severalBootloaders,
             QStringLiteral("Several devices wait in a boot loader, at USB paths %1").arg(paths.join(QStringLiteral(", "))));
    return paths.constFirst();
}

// A boot loader that is not there, or that this user may not open, ends the attempt before its
// download.
void UpdateNotifier::checkBootloaderAt(const QString &path)
{
    const std::optional<int> opened = openBootloaderAt(*m_services.usb, path);
    if (!opened)
        fail(ErrorType::noBootloader, QStringLiteral("No boot loader at USB path %1").arg(path));
    if (*opened == LIBUSB_ERROR_ACCESS)
        fail(ErrorType::noPermission, accessDeniedCause());
}

const state::Provider<UpdateNotifier> updateProvider{"updateProvider", [](state::Scope &scope) {
                                                         return std::make_shared<UpdateNotifier>(
                                                             UpdateNotifier::servicesOf(scope));
                                                     }};
