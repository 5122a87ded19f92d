/*
 * Turns the end of an attempt into words for the user and an exit code for scripts. reportEnd
 * leads: it tells the printer first, then explains a failure or an interruption on io.err, and
 * takes the code from exitCodeOf. A failure's message goes through shownFor, which rewords its
 * instructions for a command line.
 */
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
    // Matches the exact wording of the instruction; a line that says it differently passes
    // unchanged.
    for (QString &line : instructions)
        line.replace(QStringLiteral("press \"Try again\""), QStringLiteral("run zarvo-cli update again"));
    return instructions;
}

} // namespace

ErrorMessage shownFor(const UpdateError &error)
{
    const ErrorMessage message = shownMessageFor(error);
    return ErrorMessage(message.title(), message.subtitle(), forTheCommandLine(message.instructions()), message.link());
}

void explainInterruption(const AttemptEnd &end, const QString &resume, Io &io)
{
    // Flashing is tested first and so wins when inBootloader is set as well; the line about the
    // waiting boot loader then still follows below.
    if (end.flashing)
        io.err << "Interrupted while flashing: dfu-util was stopped and the firmware file removed.\n";
    else if (end.inBootloader)
        io.err << "Interrupted before flashing: the update was stopped and no firmware file is left.\n";
    else
        io.err << "Interrupted before the Zarvo was touched: the update was stopped and no firmware file is left.\n";
    if (end.inBootloader)
        io.err << "The Zarvo waits in its boot loader; " << resume << " will finish the job.\n";
    io.err.flush();
}

int exitCodeOf(const AttemptEnd &end)
{
    switch (end.outcome) {
    case AttemptEnd::Outcome::updated:
        return ExitCode::done;
    case AttemptEnd::Outcome::interrupted:
        return ExitCode::interrupted;
    case AttemptEnd::Outcome::failed:
        break;
    }
    // Only a failed attempt gets here, and it must carry an error, which is dereferenced without a
    // test.
    switch (end.error->type()) {
    case ErrorType::noInternet:
        return ExitCode::noInternet;
    case ErrorType::anotherUpdate:
        return ExitCode::busy;
    // Every other kind shares one code, so a new ErrorType needs a case only when scripts must
    // tell it apart.
    default:
        return ExitCode::updateFailed;
    }
}

int reportEnd(const AttemptEnd &end, ProgressPrinter &printer, Io &io)
{
    switch (end.outcome) {
    case AttemptEnd::Outcome::updated:
        printer.done();
        break;
    case AttemptEnd::Outcome::interrupted: {
        printer.interrupted(end.flashing);
        // Its own boot loader, named: another one plugged in meanwhile would make plain `update` refuse.
        const QString resume = end.usbPath.isEmpty() ? QStringLiteral("zarvo-cli update")
                                                     : QStringLiteral("zarvo-cli update --dfu-path ") + printable(end.usbPath);
        explainInterruption(end, resume, io);
        break;
    }
    case AttemptEnd::Outcome::failed: {
        const ErrorMessage message = shownFor(*end.error);
        // The printer gets the error, its title and its cause; the subtitle, the instructions and
        // the link go to io.err only.
        printer.failed(*end.error, message.title(), end.error->cause());
        writeError(io.err, message, end.error->cause());
        break;
    }
    }
    return exitCodeOf(end);
}

} // namespace cli
