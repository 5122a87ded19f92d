/*
 * Takes the program from its arguments to its exit code. run parses the arguments, opens the log,
 * checks the temporary folder for updates, and then runs the command as a coroutine, entering the
 * Qt event loop only if the command is still waiting. runGuarded turns what the command throws
 * into an exit code, and withWriteFailures has the last word once the output is flushed. Problems
 * found before the command starts return early and skip both.
 */
#include "cli/run.h"

#include "cli/commands.h"
#include "cli/console_log.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/printable.h"
#include "cli/run_printer.h"

#include "platform/temp_directory.h"
#include "platform/terminal.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace cli {

namespace {

// Lets no exception of the command out, so the continuation in run gets a code and can end the
// event loop.
QCoro::Task<int> runGuarded(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    try {
        co_return co_await runCommand(scope, invocation, io, interruption);
    } catch (const std::exception &error) {
        io.err << "zarvo-cli: " << QString::fromLocal8Bit(error.what()) << '\n';
    } catch (...) {
        io.err << "zarvo-cli: unexpected failure\n";
    }
    io.err.flush();
    co_return ExitCode::unexpected;
}

// A result or a log that did not reach its reader is no success: said on standard error.
int withWriteFailures(int code, QTextStream &out, const ConsoleLog &log, const Invocation &invocation, QTextStream &err)
{
    bool failed = false;
    // A stream keeps its first error, so one look after the last flush covers everything written
    // before.
    if (out.status() != QTextStream::Ok) {
        err << "zarvo-cli: cannot write to standard output: " << out.device()->errorString() << '\n';
        failed = true;
    }
    if (!log.failure().isEmpty()) {
        err << "zarvo-cli: cannot write to the log file " << printable(invocation.logFile.value_or(QString())) << ": "
            << log.failure() << '\n';
        failed = true;
    }
    err.flush();
    // A failure's own code says more.
    return failed && code == ExitCode::done ? ExitCode::unexpected : code;
}

} // namespace

int run(state::Scope &scope, const QStringList &arguments)
{
    prepareConsole();
    QTextStream out(stdout);
    QTextStream err(stderr);

    const std::variant<Invocation, UsageError> parsed = parseArguments(arguments.mid(1));
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        err << "zarvo-cli: " << error->text << "\nTry 'zarvo-cli --help'.\n";
        return ExitCode::usage;
    }
    const Invocation invocation = std::get<Invocation>(parsed);

    // Without --log-file this default log stays in use, so the pointer can be read at the end in
    // either case.
    std::shared_ptr<ConsoleLog> log = std::make_shared<ConsoleLog>();
    if (invocation.logFile) {
        QString reason;
        log = ConsoleLog::open(*invocation.logFile, reason);
        if (!log) {
            err << "zarvo-cli: cannot open the log file " << printable(*invocation.logFile) << ": " << reason << '\n';
            return ExitCode::usage;
        }
    }
    installConsoleLog(scope, log);

    Io io{out, err, isTerminal(StandardStream::output), isTerminal(StandardStream::input), readLineFromStandardInput};
    // A TMPDIR that names no folder is said so, before anything is downloaded.
    const bool updates = invocation.command == Command::update || invocation.command == Command::station;
    if (const QString problem = temporaryDirectoryProblem(); updates && !problem.isEmpty()) {
        const QString kind = errorKindName(ErrorType::update);
        const QString cause = QStringLiteral("cannot download the firmware: ") + problem;
        // Runs over many Zarvos close their output with a count even here; a single update reports
        // the failure alone.
        if (invocation.all || invocation.command == Command::station)
            return endEarly(*RunPrinter::make(io, invocation.json), ExitCode::unexpected, kind, cause);
        printFailure(io, invocation.json, kind, cause);
        return ExitCode::unexpected;
    }

    const auto interruption = std::make_shared<SignalInterruption>();

    std::optional<int> code;
    // Tasks start at once: a command that needs no waiting is done before the loop would start.
    QCoro::Task<> finished = runGuarded(scope, invocation, io, interruption).then([&code](int result) {
        code = result;
        QCoreApplication::exit(result);
    });
    // When the command ended at once, its exit call came before the loop and had no effect; exec
    // would then wait with nothing left to end it.
    if (!code)
        QCoreApplication::exec();
    // Buffered text has to be written out first, or a failed write would not yet show in the
    // stream's status.
    out.flush();
    return withWriteFailures(code.value_or(ExitCode::unexpected), out, *log, invocation, err);
}

} // namespace cli
