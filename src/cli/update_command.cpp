#include "cli/commands.h"
#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "cli/progress_printer.h"
#include "engine/details_report.h"
#include "engine/update_provider.h"
#include "errors/errors.h"

#include <QCoroSignal>
#include <QPointer>

namespace cli {

namespace {

// Which Zarvo to update: a port, or a boot loader; or the exit code.
struct Target
{
    UpdateTarget device;
    QString text; // for the question
    std::optional<int> exitCode;
};

void listPorts(QTextStream &stream, const QList<SerialPortPtr> &ports)
{
    for (const SerialPortPtr &port : ports)
        stream << "  " << portName(*port) << "  serial " << serialNumberText(*port) << '\n';
}

Target chooseTarget(const AvailableDevicesNotifier &devices, SearchAnswer answer, const Invocation &invocation, Io &io)
{
    const QList<SerialPortPtr> &ports = devices.state();
    if (invocation.dfuPath)
        return Target{{nullptr, *invocation.dfuPath}, QStringLiteral("the device in its boot loader at USB path %1").arg(*invocation.dfuPath), std::nullopt};
    if (const std::optional<QString> &wanted = invocation.port) {
        for (const SerialPortPtr &port : ports) {
            if (port->name() == *wanted)
                return Target{{port, QString()}, portName(*port), std::nullopt};
        }
        io.err << "No Zarvo on " << printable(*wanted) << ".\n";
        if (!ports.isEmpty()) {
            io.err << "Zarvos found:\n";
            listPorts(io.err, ports);
        } else if (answer == SearchAnswer::bootloader) {
            io.err << "A Zarvo waits in its boot loader: run zarvo-cli update without --port.\n";
        }
        return Target{{}, QString(), ExitCode::noDevice};
    }
    if (ports.size() == 1)
        return Target{{ports.first(), QString()}, portName(*ports.first()), std::nullopt};
    if (ports.size() > 1) {
        io.err << "Several Zarvos are plugged in; choose one with --port NAME:\n";
        listPorts(io.err, ports);
        return Target{{}, QString(), ExitCode::usage};
    }
    if (answer == SearchAnswer::bootloader) {
        const QStringList &paths = devices.bootloaderPaths();
        if (paths.size() > 1) {
            // Which of them is the Zarvo nothing tells: the wrong one would receive its firmware.
            io.err << "Several devices wait in a boot loader, at USB paths " << paths.join(QStringLiteral(", "))
                   << ".\nUnplug every one of them except your Zarvo, or choose one with --dfu-path PATH.\n";
            return Target{{}, QString(), ExitCode::noDevice};
        }
        return Target{{nullptr, paths.value(0)}, QStringLiteral("the Zarvo in its boot loader"), std::nullopt};
    }
    io.err << "No Zarvo found. Plug it in and bring it to its main menu.\n";
    return Target{{}, QString(), ExitCode::noDevice};
}

bool isYes(const QString &answer)
{
    const QString word = answer.trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}

// The error's texts, or a message of our own for a kind without an entry.
ErrorMessage shownFor(const UpdateError &error)
{
    if (std::optional<ErrorMessage> message = messageFor(error))
        return *message;
    return ErrorMessage(QStringLiteral("Unable to update"),
                        QStringLiteral("The update could not be carried out on this system."), {});
}

void writeError(QTextStream &err, const ErrorMessage &message, const QString &detail)
{
    err << message.title() << '\n' << message.subtitle() << '\n';
    if (!detail.isEmpty())
        err << printable(detail) << '\n';
    for (const QString &line : message.instructions())
        err << "  " << line << '\n';
    if (message.link())
        err << "  " << *message.link() << '\n';
    err.flush();
}

// The attempt; `chosen` is the port it was given, once one was chosen.
QCoro::Task<int> attemptUpdate(state::Scope &scope, const Invocation &invocation, Io &io, Interruption &interruption,
                               SerialPortPtr &chosen)
{
    const SearchOutcome search = co_await searchDevices(scope, io, interruption);
    if (!search.answer)
        co_return search.exitCode;
    const Target target = chooseTarget(scope.read(devicesProvider), *search.answer, invocation, io);
    io.err.flush();
    if (target.exitCode)
        co_return *target.exitCode;

    if (!invocation.yes) {
        if (!io.inIsTerminal) {
            io.err << "Not updating " << target.text << " without a confirmation: add --yes.\n";
            io.err.flush();
            co_return ExitCode::usage;
        }
        // With --json, standard output holds only events; and a question must be seen.
        QTextStream &question = invocation.json || !io.outIsTerminal ? io.err : io.out;
        question << "Update " << target.text << "? [y/N] ";
        question.flush();
        const std::optional<QString> answer = io.readAnswer();
        if (interruption.check()) {
            io.err << '\n';
            co_return reportInterrupted(io);
        }
        if (!answer || !isYes(*answer)) {
            io.err << "Update not started.\n";
            io.err.flush();
            co_return ExitCode::usage;
        }
    }

    if (interruption.check())
        co_return reportInterrupted(io);

    chosen = target.device.port;
    UpdateNotifier &update = scope.read(updateProvider);
    const std::unique_ptr<ProgressPrinter> printer = makeProgressPrinter(io.out, io.outIsTerminal, invocation.json);
    bool flashing = false; // dfu-util has started: the Zarvo may be partly written
    std::optional<QCoro::Task<>> stopping;
    QObject watching; // the connections below live as long as the attempt is watched
    QObject::connect(&update, &UpdateNotifier::stateChanged, &watching, [&] {
        if (stopping) // what follows a stop is the stop's own error
            return;
        printer->status(*update.state());
    });
    QObject::connect(&update, &UpdateNotifier::flashingChanged, &watching, [&] { flashing = flashing || update.isFlashing(); });
    // Stops the download, the wait or dfu-util; the engine removes the firmware file as on every end.
    // A stop that ends the attempt at once (a cancelled download) ends this coroutine too, before
    // stop() returns here: then nothing of its frame may be touched.
    QObject::connect(&interruption, &Cancellation::cancelled, &watching, [&, watched = QPointer<QObject>(&watching)] {
        if (stopping || !update.isUpdating())
            return;
        QCoro::Task<> stop = update.stop();
        if (watched)
            stopping = std::move(stop);
    });

    // The command line has no driver prompt, so it starts from a cleared status, as "Try again"
    // does; else on Windows every first attempt of a run would stop with the driver error.
    update.resetErrors();
    co_await update.update(target.device);
    if (stopping)
        co_await *stopping;

    const UpdateStatus &status = *update.state();
    if (!status.isError()) {
        printer->done();
        co_return ExitCode::done;
    }
    // A Ctrl-C on a terminal reaches dfu-util too, which may end before the signal is read here.
    if (stopping || interruption.check()) {
        printer->interrupted(flashing);
        io.err << (flashing ? "Interrupted while flashing: dfu-util was stopped and the firmware file removed.\n"
                            : "Interrupted before flashing: the update was stopped and no firmware file is left.\n")
               << "The Zarvo stays in its boot loader; zarvo-cli update will finish the job.\n";
        io.err.flush();
        co_return ExitCode::interrupted;
    }
    const ErrorMessage message = shownFor(status.error());
    printer->failed(status.error(), message.title(), status.error().cause());
    writeError(io.err, message, status.error().cause());
    switch (status.error().type()) {
    case ErrorType::noInternet:
        co_return ExitCode::noInternet;
    case ErrorType::anotherUpdate:
        co_return ExitCode::busy;
    default:
        co_return ExitCode::updateFailed;
    }
}

} // namespace

QCoro::Task<int> updateCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption)
{
    SerialPortPtr chosen;
    const int exitCode = co_await attemptUpdate(scope, invocation, io, interruption, chosen);
    // A usage error or an unconfirmed update is no failure to report.
    if (invocation.details && exitCode != ExitCode::done && exitCode != ExitCode::usage) {
        io.err << "\nDetails (paste them when asking for help):\n"
               << printable(detailsReport(currentDetails(scope, chosen.get())));
        io.err.flush();
    }
    co_return exitCode;
}

} // namespace cli
