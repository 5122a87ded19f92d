/*
 * Runs the two commands that update several Zarvos: one for those found at the start, one as a
 * station that takes them as they come. Each opens the record, obtains the firmware and hands both
 * to an UpdateRun, whose events come back through RecordingPrinter to the screen and, for results,
 * to the record. The first command also searches and asks for confirmation before it fetches any
 * firmware. The tally of the finished run then gives the summary and the exit code.
 */
#include "cli/commands.h"
#include "cli/search.h"
#include "cli/exit_codes.h"
#include "cli/firmware_file.h"
#include "cli/run_printer.h"
#include "cli/update_choice.h"
#include "cli/update_record.h"
#include "engine/held_firmware.h"
#include "engine/update_run.h"

namespace cli {

namespace {

// The printer, with each result also appended to the record.
class RecordingPrinter : public RunObserver
{
public:
    // The record may be null, and then results are only printed. All three arguments are borrowed
    // and must outlive this observer.
    RecordingPrinter(RunPrinter &printer, UpdateRecord *record, Io &io)
        : m_printer(printer)
        , m_record(record)
        , m_io(io)
    {
    }
    void starting(const FoundDevice &device) override { m_printer.starting(device); }
    void status(const FoundDevice &device, const UpdateStatus &status) override { m_printer.status(device, status); }
    void result(const AttemptEnd &end) override
    {
        // Shown first, so the user sees the result before the record is written.
        m_printer.result(end);
        if (m_record)
            m_record->append(end, m_io);
    }
    void skipped(const FoundDevice &device, const QString &reason) override { m_printer.skipped(device, reason); }
    void back(const FoundDevice &device, const QString &note) override { m_printer.back(device, note); }
    void waiting(const StationBook::Tally &tally) override { m_printer.waiting(tally); }
    void refreshFailed(const QString &cause, const QDateTime &heldSince) override { m_printer.refreshFailed(cause, heldSince); }
    void searchFailed(const QString &cause) override { m_printer.searchFailed(cause); }

private:
    RunPrinter &m_printer;
    UpdateRecord *m_record;
    Io &m_io;
};

// 0 when every Zarvo ended updated, 4 when any ended failed, 130 when interrupted.
int exitCodeOf(const RunEnd &end)
{
    // An interruption outranks failures: a run with two failed Zarvos that is then interrupted
    // gives 130, not 4.
    if (end.interrupted)
        return ExitCode::interrupted;
    return end.tally.failed > 0 ? ExitCode::updateFailed : ExitCode::done;
}

} // namespace

// The invocation is taken by value so that the coroutine has its own copy across its waits.
QCoro::Task<int> updateAllCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    const std::unique_ptr<RunPrinter> printer = RunPrinter::make(io, invocation.json);
    std::unique_ptr<UpdateRecord> record;
    // Opened before the search, so a problem with the report file ends the command before any
    // Zarvo is looked for.
    if (const std::optional<QString> problem = openRecord(invocation.reportFile, record))
        co_return endEarly(*printer, ExitCode::usage, recordKind, *problem);

    const SearchOutcome search = co_await searchDevices(scope, io, interruption);
    // An interrupted search closes with an empty summary; other searches without an answer go
    // through endEarly with a cause.
    if (!search.answer && search.exitCode == ExitCode::interrupted) {
        printer->summary({});
        co_return search.exitCode;
    }
    if (!search.answer)
        co_return endEarly(*printer, search.exitCode, QStringLiteral("search"), QStringLiteral("The devices could not be searched for."));
    // A copy of the list, so the run keeps to the Zarvos the user is asked about even if the
    // provider finds others later.
    const QList<FoundDevice> zarvos = scope.read(devicesProvider).found().all();
    if (zarvos.isEmpty())
        co_return endEarly(*printer, ExitCode::noDevice, errorKindName(ErrorType::noDevice),
                           QStringLiteral("No Zarvo found. Plug them in and bring each one to its main menu."));
    if (!invocation.yes) {
        // With --json, or when output goes to a file or pipe, the list moves to standard error and
        // leaves standard output to the results.
        QTextStream &list = invocation.json || !io.outIsTerminal ? io.err : io.out;
        list << "Zarvos found:\n";
        for (const FoundDevice &zarvo : zarvos)
            list << "  " << describe(zarvo) << '\n';
    }
    const QString what = zarvos.size() == 1 ? describe(zarvos.first()) : QStringLiteral("these %1 Zarvos").arg(zarvos.size());
    // Asked before the firmware is fetched, so a refusal costs no download.
    if (const std::optional<int> refused = confirmUpdate(what, invocation, io, *interruption)) {
        printer->summary({});
        co_return *refused;
    }

    HeldFirmware firmware(HeldFirmware::servicesOf(scope));
    if (const std::optional<int> code = co_await obtainFirmware(firmware, invocation, io, interruption)) {
        printer->summary({});
        co_return *code;
    }
    RecordingPrinter observer(*printer, record.get(), io);
    // The temporary UpdateRun lives until the awaited expression is finished, which covers the
    // whole run.
    const RunEnd end = co_await UpdateRun(scope, firmware, observer, interruption).updateEach(zarvos);
    printer->summary(end.tally);
    co_return withRecord(exitCodeOf(end), record.get());
}

QCoro::Task<int> stationCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    const std::unique_ptr<RunPrinter> printer = RunPrinter::make(io, invocation.json);
    std::unique_ptr<UpdateRecord> record;
    if (const std::optional<QString> problem = openRecord(invocation.reportFile, record))
        co_return endEarly(*printer, ExitCode::usage, recordKind, *problem);
    // The station neither searches nor asks first: it gets the firmware ready before it turns to
    // any Zarvo.
    HeldFirmware firmware(HeldFirmware::servicesOf(scope));
    if (const std::optional<int> code = co_await obtainFirmware(firmware, invocation, io, interruption)) {
        printer->summary({});
        co_return *code;
    }
    RecordingPrinter observer(*printer, record.get(), io);
    // Stays empty when no interval was given.
    std::optional<std::chrono::minutes> refreshEvery;
    if (invocation.refreshMinutes)
        refreshEvery = std::chrono::minutes(*invocation.refreshMinutes);
    const RunEnd end = co_await UpdateRun(scope, firmware, observer, interruption).station(refreshEvery);
    printer->summary(end.tally);
    co_return withRecord(exitCodeOf(end), record.get());
}

} // namespace cli
