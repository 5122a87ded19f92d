#include "cli/commands.h"
#include "cli/search.h"
#include "cli/exit_codes.h"
#include "cli/firmware_file.h"
#include "cli/printable.h"
#include "cli/progress_printer.h"
#include "cli/run_printer.h"
#include "cli/update_choice.h"
#include "cli/update_record.h"
#include "cli/update_report.h"
#include "engine/attempt_end.h"
#include "engine/details_report.h"
#include "engine/held_firmware.h"
#include "engine/update_provider.h"

namespace cli {

namespace {

// The attempt; `chosen` is the port it was given, once one was chosen.
QCoro::Task<int> attemptUpdate(state::Scope &scope, const Invocation &invocation, Io &io, Interrupt interruption,
                               SerialPortPtr &chosen, UpdateRecord *record)
{
    const SearchOutcome search = co_await searchDevices(scope, io, interruption);
    if (!search.answer)
        co_return search.exitCode;
    const Choice choice = chooseDevice(scope.read(devicesProvider).found(), invocation, io);
    io.err.flush();
    if (choice.exitCode)
        co_return *choice.exitCode;
    if (const std::optional<int> refused = confirmUpdate(choice.text, invocation, io, *interruption))
        co_return *refused;
    if (interruption->check())
        co_return reportInterrupted(io);

    // A file of this computer is copied and checked before the Zarvo is touched.
    HeldFirmware firmware(HeldFirmware::servicesOf(scope));
    if (invocation.firmwareFile) {
        if (const std::optional<int> code = co_await obtainFirmware(firmware, invocation, io, interruption))
            co_return *code;
    }

    chosen = choice.device.port;
    const std::unique_ptr<ProgressPrinter> printer = makeProgressPrinter(io.out, io.outIsTerminal, invocation.json);
    AttemptEnd end = co_await watchAttempt(scope.read(updateProvider), choice.device, firmware.file(), record != nullptr,
                                           interruption, [&](const UpdateStatus &status) { printer->status(status); });
    // A Ctrl-C on a terminal reaches dfu-util too, which may end before the request is read here.
    if (end.outcome == AttemptEnd::Outcome::failed && interruption->check())
        end.outcome = AttemptEnd::Outcome::interrupted;
    if (record)
        record->append(end, io);
    co_return withRecord(reportEnd(end, *printer, io), record);
}

} // namespace

QCoro::Task<int> updateCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    std::unique_ptr<UpdateRecord> record;
    if (const std::optional<QString> problem = openRecord(invocation.reportFile, record)) {
        printFailure(io, invocation.json, recordKind, *problem);
        co_return ExitCode::usage;
    }
    SerialPortPtr chosen;
    const int exitCode = co_await attemptUpdate(scope, invocation, io, interruption, chosen, record.get());
    // A usage error or an unconfirmed update is no failure to report.
    if (invocation.details && exitCode != ExitCode::done && exitCode != ExitCode::usage) {
        io.err << "\nDetails (paste them when asking for help):\n"
               << printable(detailsReport(currentDetails(scope, chosen.get())));
        io.err.flush();
    }
    co_return exitCode;
}

} // namespace cli
