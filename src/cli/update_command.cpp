#include "cli/commands.h"
#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/held_firmware.h"
#include "cli/printable.h"
#include "cli/progress_printer.h"
#include "cli/update_choice.h"
#include "cli/update_record.h"
#include "cli/update_report.h"
#include "cli/update_watch.h"
#include "engine/details_report.h"

#include <QElapsedTimer>

namespace cli {

namespace {

DeviceRecord recordOf(const AttemptEnd &end, const SerialPortPtr &port, const UpdateNotifier &engine, double seconds)
{
    DeviceRecord record{QDateTime::currentDateTimeUtc(), QString(), engine.usbPath(), QString(), engine.firmware(),
                        QString(), QString(), QString(), seconds};
    if (port) {
        record.port = port->name().value_or(QString());
        record.serialNumber = port->serialNumber().value_or(QString());
    }
    setOutcome(record, end);
    return record;
}

// The attempt; `chosen` is the port it was given, once one was chosen.
QCoro::Task<int> attemptUpdate(state::Scope &scope, const Invocation &invocation, Io &io, Interruption &interruption,
                               SerialPortPtr &chosen, UpdateRecord *record)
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

    // A file of this computer is copied and checked before the Zarvo is touched.
    HeldFirmware firmware(scope);
    UpdateTarget device = target.device;
    device.digestFirmware = record != nullptr;
    if (invocation.firmwareFile) {
        if (const std::optional<int> code = co_await firmware.obtain(invocation, io, interruption))
            co_return *code;
        device.firmware = firmware.file();
    }

    chosen = target.device.port;
    UpdateNotifier &engine = scope.read(updateProvider);
    const std::unique_ptr<ProgressPrinter> printer = makeProgressPrinter(io.out, io.outIsTerminal, invocation.json);
    QElapsedTimer clock;
    clock.start();
    const AttemptEnd end = co_await watchAttempt(engine, device, *printer, interruption);
    appendRecord(record, recordOf(end, chosen, engine, clock.elapsed() / 1000.0), io);
    co_return reportEnd(end, *printer, io);
}

} // namespace

QCoro::Task<int> updateCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption)
{
    std::unique_ptr<UpdateRecord> record;
    if (!openRecord(invocation.reportFile, record, io))
        co_return ExitCode::usage;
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
