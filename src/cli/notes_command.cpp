/*
 * Fetches and prints the release notes, and sends each parsed command to the coroutine that
 * carries it out. runCommand passes the command's own exit code back; help and version only write
 * a text, so they break out to the shared flush and end as done.
 */
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "engine/release_notes_provider.h"
#include "platform/cancellation.h"

namespace cli {

QCoro::Task<int> notesCommand(state::Scope &scope, Invocation, Io &io, Interrupt interruption)
{
    ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
    std::optional<bool> fetched;
    // Shown as it stands only when the call returns an empty value without throwing; false and an
    // exception each put their own text here.
    QString failure = QStringLiteral("No answer from the maker's server.");
    try {
        fetched = co_await notes.getReleaseNotes(interruption);
    } catch (const Stopped &) {
        // Caught apart from other failures, so that Ctrl-C is reported as an interruption and not
        // as a failed fetch.
        co_return reportInterrupted(io);
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!fetched || !*fetched) {
        if (fetched)
            failure = QStringLiteral("The maker's server did not give them.");
        io.err << "Could not fetch the release notes. " << failure << '\n';
        io.err.flush();
        co_return ExitCode::noInternet;
    }
    io.out << printable(notes.state()) << '\n';
    io.out.flush();
    co_return ExitCode::done;
}

QCoro::Task<int> runCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    switch (invocation.command) {
    case Command::list:
        co_return co_await listCommand(scope, invocation, io, interruption);
    case Command::update:
        if (invocation.all)
            co_return co_await updateAllCommand(scope, invocation, io, interruption);
        co_return co_await updateCommand(scope, invocation, io, interruption);
    case Command::station:
        co_return co_await stationCommand(scope, invocation, io, interruption);
    case Command::notes:
        co_return co_await notesCommand(scope, invocation, io, interruption);
    case Command::help:
        io.out << helpText();
        break;
    case Command::version:
        io.out << versionText();
        break;
    }
    io.out.flush();
    co_return ExitCode::done;
}

} // namespace cli
