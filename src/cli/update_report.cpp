#include "cli/update_report.h"

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "errors/errors.h"

namespace cli {

namespace {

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

// A terminal has no "Try again" button: there, the same step is running the command again.
QStringList forTheCommandLine(QStringList instructions)
{
    for (QString &line : instructions)
        line.replace(QStringLiteral("press \"Try again\""), QStringLiteral("run zarvo-cli update again"));
    return instructions;
}

} // namespace

ErrorMessage shownFor(const UpdateError &error)
{
    if (std::optional<ErrorMessage> message = messageFor(error))
        return ErrorMessage(message->title(), message->subtitle(), forTheCommandLine(message->instructions()),
                            message->link());
    return ErrorMessage(QStringLiteral("Unable to update"),
                        QStringLiteral("The update could not be carried out on this system."), {});
}

void explainInterruption(bool flashing, Io &io)
{
    io.err << (flashing ? "Interrupted while flashing: dfu-util was stopped and the firmware file removed.\n"
                        : "Interrupted before flashing: the update was stopped and no firmware file is left.\n")
           << "The Zarvo stays in its boot loader; zarvo-cli update will finish the job.\n";
    io.err.flush();
}

int exitCodeOf(const AttemptEnd &end)
{
    switch (end.kind) {
    case AttemptEnd::Kind::done:
        return ExitCode::done;
    case AttemptEnd::Kind::interrupted:
        return ExitCode::interrupted;
    case AttemptEnd::Kind::failed:
        break;
    }
    switch (end.error->type()) {
    case ErrorType::noInternet:
        return ExitCode::noInternet;
    case ErrorType::anotherUpdate:
        return ExitCode::busy;
    default:
        return ExitCode::updateFailed;
    }
}

int reportEnd(const AttemptEnd &end, ProgressPrinter &printer, Io &io)
{
    switch (end.kind) {
    case AttemptEnd::Kind::done:
        printer.done();
        break;
    case AttemptEnd::Kind::interrupted:
        printer.interrupted(end.flashing);
        explainInterruption(end.flashing, io);
        break;
    case AttemptEnd::Kind::failed: {
        const ErrorMessage message = shownFor(*end.error);
        printer.failed(*end.error, message.title(), end.error->cause());
        writeError(io.err, message, end.error->cause());
        break;
    }
    }
    return exitCodeOf(end);
}

} // namespace cli
