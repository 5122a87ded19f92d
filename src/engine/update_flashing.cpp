// The flashing step of an update attempt: the boot loader awaited, dfu-util run and read, its run
// judged.
#include "engine/update_provider.h"

#include "device/usb_devices.h"
#include "device/usb_library.h"
#include "engine/attempt_failure.h"
#include "engine/update_attempt.h"
#include "engine/dfu_output.h"
#include "engine/held_firmware.h"
#include "engine/utility_output.h"
#include "platform/cancellation.h"
#include "platform/delays.h"
#include "platform/device_locks.h"
#include "platform/host_system.h"
#include "platform/process_runner.h"
#include "state/console.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

// The utility writes its errors after its own name, as err(3) does; the lines of a build that
// does not get the name too, so that the console tells them from its standard output.
QString standardErrorLine(const QString &program, const QString &text)
{
    const QString prefix = QFileInfo(program).fileName() + QStringLiteral(": ");
    if (text.startsWith(prefix) || text.startsWith(QLatin1String("dfu-util: ")))
        return text;
    return prefix + text;
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

} // namespace

QCoro::Task<> UpdateNotifier::installFirmware(Attempt &attempt)
{
    const OperatingSystem system = m_services.host->operatingSystem();
    if (system == OperatingSystem::Other) {
        m_services.console->line(QStringLiteral("Incompatable platform"));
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

    UtilityOutput output(QFileInfo(attempt.utility).fileName());
    const UtilityRun run = co_await executeDfuUtil(attempt, output);
    throwIfStopped(attempt);
    judge(output, run);
}

// A Zarvo restarts within a second or two; a slow hub or a busy machine takes longer. The
// device's access rule may be applied a moment after it appears: until then it is refused.
QCoro::Task<> UpdateNotifier::awaitBootloader(Attempt &attempt)
{
    const QDeadlineTimer deadline(bootloaderWaitLimit);
    const qsizetype maxPolls = bootloaderWaitLimit / bootloaderPollInterval;
    const bool placeKnown = !attempt.usbPath.isEmpty();
    std::optional<int> opened;
    for (qsizetype poll = 1;; ++poll) {
        throwIfStopped(attempt);
        if (const UsbSession session(*m_services.usb); session.started()) {
            if (!placeKnown) {
                // The boot loader of a Zarvo whose place the system could not tell: the one that
                // was not there before the restart request.
                QStringList appeared;
                for (const UsbDevice &device : listUsbDevices(*m_services.usb)) {
                    if (isBootloader(device) && !attempt.bootloadersBefore.contains(device.path))
                        appeared.append(device.path);
                }
                if (appeared.size() > 1)
                    fail(ErrorType::severalBootloaders,
                         QStringLiteral("Several devices came up in a boot loader, at USB paths %1")
                             .arg(appeared.join(QStringLiteral(", "))));
                attempt.usbPath = appeared.value(0);
            }
            opened = attempt.usbPath.isEmpty() ? std::nullopt : openBootloaderAt(*m_services.usb, attempt.usbPath);
        }
        if (opened && *opened != LIBUSB_ERROR_ACCESS)
            break;
        if (poll >= maxPolls || deadline.hasExpired()) {
            throwIfStopped(attempt);
            if (opened)
                fail(ErrorType::noPermission, accessDeniedCause());
            fail(ErrorType::noBootloader,
                 placeKnown ? QStringLiteral("No boot loader appeared at USB path %1 within %2 seconds")
                                  .arg(attempt.usbPath, seconds(bootloaderWaitLimit))
                            : QStringLiteral("No new boot loader appeared within %1 seconds").arg(seconds(bootloaderWaitLimit)));
        }
        co_await m_services.delays->wait(bootloaderPollInterval, attempt.cancellation.get());
    }
    m_usbPath = attempt.usbPath;
    // Found by its coming: held against other updaters at its place too.
    if (!placeKnown)
        lockDevice(attempt, QStringLiteral("usb-") + attempt.usbPath);
}

QCoro::Task<UpdateNotifier::UtilityRun> UpdateNotifier::executeDfuUtil(Attempt &attempt, UtilityOutput &output)
{
    const std::shared_ptr<state::Console> console = m_services.console;
    const QString program = attempt.utility;
    // On Windows, dfu-util reads its arguments in the system's ANSI code page, which cannot hold
    // every letter of a folder's name ("C:\Users\Zoë Müller\..." under another code page): it
    // runs in the firmware's folder and is given the file's plain name.
    // (Named locals, no conditional expression in the co_await: g++ 12 destroys such temporaries
    // twice.)
    QString file = attempt.firmware;
    QString folder;
    if (m_services.host->operatingSystem() == OperatingSystem::Windows) {
        const QFileInfo firmware(attempt.firmware);
        file = firmware.fileName();
        folder = firmware.path(); // absolute already: made in the temporary directory
    }
    // Pinned to the place where the Zarvo's boot loader is: no other device in DFU mode is touched.
    const QStringList arguments{QStringLiteral("-d"), QStringLiteral("0x16D0:0x0CC4,0x0483:0xdf11"),
                                QStringLiteral("-p"), attempt.usbPath,
                                QStringLiteral("-a"), QStringLiteral("0"),
                                QStringLiteral("-s"), QStringLiteral("0x08000000:leave"),
                                QStringLiteral("-D"), file};
    StartedProcess started = co_await m_services.runner->start(program, arguments, folder);
    if (!started.process)
        fail(ErrorType::update, QStringLiteral("Could not start %1: %2").arg(program, started.failure));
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

void UpdateNotifier::judge(const UtilityOutput &output, const UtilityRun &run)
{
    if (run.silenced)
        throw AttemptFailure{ErrorType::update, run.silenceCause};
    const UtilityVerdict verdict = judgeUtilityRun(output, run.exit);
    if (verdict.flashed) {
        m_services.console->line(run.exit.code == 0 ? QStringLiteral("Update util done!")
                                                    : QStringLiteral("Update util done! (the device restarted before "
                                                                     "answering the leave request)"));
        return;
    }
    m_services.console->line(QStringLiteral("Failed to complete update util"));
    throw AttemptFailure{verdict.kind, verdict.cause, 0.0, verdict.code};
}
