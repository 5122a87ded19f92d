#include "cli/commands.h"
#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "cli/progress_printer.h"
#include "cli/update_choice.h"
#include "cli/update_report.h"
#include "cli/update_watch.h"
#include "engine/details_report.h"

namespace cli {

namespace {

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
    if (const std::optional<int> refused = confirmUpdate(target.text, invocation, io, interruption))
        co_return *refused;
    if (interruption.check())
        co_return reportInterrupted(io);

    chosen = target.device.port;
    const std::unique_ptr<ProgressPrinter> printer = makeProgressPrinter(io.out, io.outIsTerminal, invocation.json);
    const AttemptEnd end = co_await watchAttempt(scope.read(updateProvider), target.device, *printer, interruption);
    co_return reportEnd(end, *printer, io);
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
