/*
 * Updates Zarvos one after another with one held firmware, either those plugged in at the start
 * or, as a station, whichever turn up until the user interrupts. ManyUpdates carries out the
 * attempts and keeps the tallies, from which finish makes the closing line and the exit code. Both
 * commands open the record and obtain the firmware before the first attempt. The station lists the
 * devices anew on each pass and remembers places, serial numbers and recent updates to tell a new
 * Zarvo from one still plugged in or restarting.
 */
#include "cli/many_updates.h"

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "cli/progress_printer.h"
#include "cli/update_choice.h"
#include "cli/update_report.h"
#include "device/usb_library.h"
#include "platform/delays.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <chrono>

using namespace std::chrono_literals;

namespace cli {

namespace {

// How often the station looks for a new Zarvo.
constexpr std::chrono::milliseconds stationPollInterval = 500ms;
// How long after an update a device that comes up at the same USB place is taken to be the Zarvo
// just updated (its boot loader still leaving, or its new firmware started), not a new one
// plugged in.
constexpr std::chrono::milliseconds comebackWindow = 10s;

// Lets a script see a missing value as null instead of an empty string.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The path is a separate argument because the one known after an attempt can differ from the one
// in the listing.
QJsonObject deviceFields(const PluggedZarvo &zarvo, const QString &path)
{
    return QJsonObject{{QStringLiteral("port"), orNull(zarvo.portName)},
                       {QStringLiteral("path"), orNull(path)},
                       {QStringLiteral("serial"), orNull(zarvo.serialNumber)}};
}

// Flushed at once so that a reader gets the event when it happens.
void emitJson(QTextStream &out, const QJsonObject &event)
{
    out << jsonLine(event) << '\n';
    out.flush();
}

// One decimal place: 12.34 becomes "12.3 s".
QString secondsText(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

// The Zarvos plugged in now; nothing, with a line on standard error the first time, when the
// serial ports cannot be listed.
QList<PluggedZarvo> pluggedZarvos(state::Scope &scope, Io &io, bool &complained)
{
    // A listing that works clears the flag, so a fault that lasts is reported once and one that
    // returns is reported again. The flag also tells the caller a failed listing from an empty
    // one.
    try {
        QList<PluggedZarvo> found = listPluggedZarvos(scope.shared(serialLibraryProvider), scope.read(usbLibraryProvider));
        complained = false;
        return found;
    } catch (const SerialPortError &error) {
        if (!complained) {
            io.err << "zarvo-cli: cannot list the serial ports: " << printable(error.message()) << '\n';
            io.err.flush();
        }
        complained = true;
        return {};
    }
}

} // namespace

// A port ttyACM0 at path 1-2 without a serial number reads "ttyACM0 (USB 1-2, serial (none))". An
// unknown path is left out.
QString describe(const PluggedZarvo &zarvo)
{
    // A boot loader is named by its USB path alone.
    if (zarvo.inBootloader())
        return QStringLiteral("the boot loader at USB %1").arg(printable(zarvo.path));
    QStringList where;
    if (!zarvo.path.isEmpty())
        where.append(QStringLiteral("USB ") + printable(zarvo.path));
    where.append(QStringLiteral("serial ") + (zarvo.serialNumber.isEmpty() ? QStringLiteral("(none)") : printable(zarvo.serialNumber)));
    return QStringLiteral("%1 (%2)").arg(printable(zarvo.portName), where.join(QStringLiteral(", ")));
}

ManyUpdates::ManyUpdates(state::Scope &scope, const Invocation &invocation, Io &io, Interruption &interruption,
                         HeldFirmware &firmware, UpdateRecord *record)
    : m_scope(scope)
    , m_invocation(invocation)
    , m_io(io)
    , m_interruption(interruption)
    , m_firmware(firmware)
    , m_record(record)
{
}

QString ManyUpdates::count() const
{
    return QStringLiteral("%1 updated, %2 failed").arg(m_updated).arg(m_failed);
}

// Runs one attempt from start to finish: points the target at the held firmware, waits for the
// end, counts it, prints it and records it. An interrupted attempt counts as neither updated nor
// failed. The caller gets only the kind of ending and decides whether to go on.
QCoro::Task<AttemptEnd::Kind> ManyUpdates::update(const PluggedZarvo &zarvo)
{
    UpdateNotifier &engine = m_scope.read(updateProvider);
    const bool json = m_invocation.json;
    if (!json) {
        m_io.out << "Updating " << describe(zarvo) << '\n';
        m_io.out.flush();
    }
    // An elapsed timer rather than the time of day, so a clock change during the update does not
    // distort the seconds.
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<ProgressPrinter> printer =
        makeProgressPrinter(m_io.out, m_io.outIsTerminal, json, deviceFields(zarvo, zarvo.path));
    UpdateTarget target = zarvo.target();
    target.firmware = m_firmware.file();
    const AttemptEnd end = co_await watchAttempt(engine, std::move(target), *printer, m_interruption);
    const double seconds = clock.elapsed() / 1000.0;
    // The engine's path is preferred when it has one, with the listing's path as the fallback.
    const QString path = engine.usbPath().isEmpty() ? zarvo.path : engine.usbPath();

    DeviceRecord record{QDateTime::currentDateTimeUtc(), zarvo.portName, path, zarvo.serialNumber,
                        m_firmware.file(), QString(), QString(), QString(), seconds};
    // Has to run before the lines below read the record's cause and outcome, which start out
    // empty.
    setOutcome(record, end);
    QString line = describe(zarvo) + QStringLiteral(": ");
    switch (end.kind) {
    case AttemptEnd::Kind::done:
        ++m_updated;
        printer->done();
        line += QStringLiteral("updated in ") + secondsText(seconds);
        break;
    // The one case that reads the attempt's error, so a failed ending must carry one.
    case AttemptEnd::Kind::failed: {
        ++m_failed;
        const QString title = shownFor(*end.error).title();
        printer->failed(*end.error, title, end.error->cause());
        line += QStringLiteral("failed after %1: %2: %3").arg(secondsText(seconds), title, printable(record.cause));
        break;
    }
    case AttemptEnd::Kind::interrupted:
        printer->interrupted(end.flashing);
        line += QStringLiteral("interrupted after ") + secondsText(seconds);
        break;
    }
    if (json) {
        QJsonObject event = deviceFields(zarvo, path);
        event.insert(QStringLiteral("event"), QStringLiteral("result"));
        event.insert(QStringLiteral("outcome"), record.outcome);
        // Rounded to one decimal: 12.34 becomes 123.4, then 123, then 12.3. Dividing by 10.0 keeps
        // the fraction.
        event.insert(QStringLiteral("seconds"), qRound(seconds * 10) / 10.0);
        emitJson(m_io.out, event);
    } else {
        m_io.out << line << '\n';
        m_io.out.flush();
    }
    // Comes after the result line, so the explanation follows what it explains.
    if (end.kind == AttemptEnd::Kind::interrupted)
        explainInterruption(end.flashing, m_io);
    // Reached by all three kinds of ending, so an interrupted attempt is recorded too.
    appendRecord(m_record, record, m_io);
    co_return end.kind;
}

// Interruption comes first: three updated and one failed give 4, but 130 if the run was
// interrupted.
int ManyUpdates::finish(bool interrupted)
{
    if (m_invocation.json)
        emitJson(m_io.out, QJsonObject{{QStringLiteral("event"), QStringLiteral("summary")},
                                       {QStringLiteral("updated"), m_updated},
                                       {QStringLiteral("failed"), m_failed}});
    else
        m_io.out << count() << '\n';
    m_io.out.flush();
    if (interrupted)
        return ExitCode::interrupted;
    return m_failed > 0 ? ExitCode::updateFailed : ExitCode::done;
}

QCoro::Task<int> updateAllCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption)
{
    std::unique_ptr<UpdateRecord> record;
    if (!openRecord(invocation.reportFile, record, io))
        co_return ExitCode::usage;

    bool complained = false;
    const QList<PluggedZarvo> zarvos = pluggedZarvos(scope, io, complained);
    // The list is empty here as well, but the failed listing has been reported already, so the
    // message about no Zarvo would mislead.
    if (complained)
        co_return ExitCode::noDevice;
    if (zarvos.isEmpty()) {
        io.err << "No Zarvo found. Plug them in and bring each one to its main menu.\n";
        io.err.flush();
        co_return ExitCode::noDevice;
    }
    if (!invocation.yes) {
        // Keeps standard output for the results when a script or a file receives it.
        QTextStream &list = invocation.json || !io.outIsTerminal ? io.err : io.out;
        list << "Zarvos found:\n";
        for (const PluggedZarvo &zarvo : zarvos)
            list << "  " << describe(zarvo) << '\n';
    }
    const QString what = zarvos.size() == 1 ? describe(zarvos.first()) : QStringLiteral("these %1 Zarvos").arg(zarvos.size());
    if (const std::optional<int> refused = confirmUpdate(what, invocation, io, interruption))
        co_return *refused;

    HeldFirmware firmware(scope);
    if (const std::optional<int> code = co_await firmware.obtain(invocation, io, interruption))
        co_return *code;

    ManyUpdates run(scope, invocation, io, interruption, firmware, record.get());
    bool interrupted = false;
    for (const PluggedZarvo &zarvo : zarvos) {
        // Looks for a Ctrl-C between two Zarvos, so the next attempt is not begun after one.
        if (interruption.check()) {
            interrupted = true;
            break;
        }
        const AttemptEnd::Kind end = co_await run.update(zarvo);
        // Only an interruption ends the loop; after a failure the remaining Zarvos still get their
        // turn.
        if (end == AttemptEnd::Kind::interrupted) {
            interrupted = true;
            break;
        }
    }
    co_return run.finish(interrupted);
}

QCoro::Task<int> stationCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption)
{
    std::unique_ptr<UpdateRecord> record;
    if (!openRecord(invocation.reportFile, record, io))
        co_return ExitCode::usage;
    HeldFirmware firmware(scope);
    if (const std::optional<int> code = co_await firmware.obtain(invocation, io, interruption))
        co_return *code;

    ManyUpdates run(scope, invocation, io, interruption, firmware, record.get());
    Delays &delays = scope.read(delaysProvider);
    // Captures by reference, so each call shows the current tallies. With --json it prints
    // nothing.
    const auto waiting = [&] {
        if (invocation.json)
            return;
        io.out << (run.updated() + run.failed() == 0 ? QStringLiteral("Waiting for a Zarvo… (Ctrl-C ends)")
                                                      : run.count() + QStringLiteral(", waiting for the next Zarvo…"))
               << '\n';
        io.out.flush();
    };
    waiting();

    QSet<QString> handled;        // the places of the Zarvos seen, until they are unplugged
    QSet<QString> updatedSerials; // never updated twice in a run
    struct JustUpdated
    {
        QString serialNumber; // empty for a Zarvo updated from its boot loader
        QDeadlineTimer until;
    };
    QHash<QString, JustUpdated> comingBack; // by the USB path where a Zarvo was just updated
    bool complained = false;
    // Set only by an attempt that was broken off. Ctrl-C while waiting is the announced way to end
    // the station and leaves the exit code to the tallies.
    bool interrupted = false;
    while (!interrupted && !interruption.check()) {
        // Done between attempts, so the held file is not replaced while one is using it. With 30
        // minutes, a refresh is due once the file was obtained 1800 seconds ago.
        if (invocation.refreshMinutes
            && firmware.obtainedAt().secsTo(QDateTime::currentDateTimeUtc()) >= qint64(*invocation.refreshMinutes) * 60)
            co_await firmware.refresh(io, interruption);

        const QList<PluggedZarvo> zarvos = pluggedZarvos(scope, io, complained);
        QSet<QString> present;
        for (const PluggedZarvo &zarvo : zarvos)
            present.insert(zarvo.key());
        // Forgets the places no longer present, so a Zarvo unplugged and plugged in again is
        // looked at afresh.
        handled.intersect(present);

        for (const PluggedZarvo &zarvo : zarvos) {
            // Leaves only the inner loop; the outer condition then sees the same interruption and
            // ends the station.
            if (interruption.check())
                break;
            // Not yet known on USB (an update would fail to find it): looked at again next time.
            if (zarvo.path.isEmpty())
                continue;
            // Say serial A was just updated at path 1-2. For ten seconds a boot loader there is
            // passed over, serial A there is taken as the same Zarvo come back, and serial B falls
            // through to be handled as a new one.
            if (const auto back = comingBack.constFind(zarvo.path); back != comingBack.cend() && !back->until.hasExpired()) {
                // Its boot loader has not left yet.
                if (zarvo.inBootloader())
                    continue;
                // Back with its new firmware; updated from its boot loader, its serial number is
                // known now. Another serial number is another Zarvo, plugged in at once.
                const QString serialNumber = back->serialNumber;
                // An empty stored number means the update began in the boot loader, so whichever
                // serial number comes up at that place is accepted and remembered as updated.
                if (serialNumber.isEmpty() || serialNumber == zarvo.serialNumber) {
                    comingBack.remove(zarvo.path);
                    updatedSerials.insert(zarvo.serialNumber);
                    handled.insert(zarvo.key());
                    continue;
                }
            }
            // Getting here means the path has no entry, its time has run out, or another Zarvo has
            // taken the place, so an entry would be of no more use.
            comingBack.remove(zarvo.path);
            if (handled.contains(zarvo.key()))
                continue;
            // Marked before the attempt, so a Zarvo whose update fails is not tried again and
            // again while it stays plugged in under the same key.
            handled.insert(zarvo.key());
            // The serial number is compared only outside the boot loader. This catches a Zarvo
            // that was updated earlier and then moved to another USB place.
            if (!zarvo.inBootloader() && updatedSerials.contains(zarvo.serialNumber)) {
                if (!invocation.json) {
                    io.out << describe(zarvo) << ": updated already in this run; skipped\n";
                    io.out.flush();
                }
                continue;
            }

            const AttemptEnd::Kind end = co_await run.update(zarvo);
            if (end == AttemptEnd::Kind::interrupted) {
                interrupted = true;
                break;
            }
            // Only a success opens the comeback window. The serial number is noted right away when
            // it is known; after an update from the boot loader it is learned when the Zarvo comes
            // back.
            if (end == AttemptEnd::Kind::done) {
                if (!zarvo.inBootloader())
                    updatedSerials.insert(zarvo.serialNumber);
                comingBack.insert(zarvo.path, JustUpdated{zarvo.serialNumber, QDeadlineTimer(comebackWindow)});
            }
            waiting();
        }
        // Spaces the listings out by the poll interval; after an interrupted attempt the station
        // goes straight to its closing line.
        if (!interrupted)
            co_await delays.wait(stationPollInterval, &interruption);
    }
    co_return run.finish(interrupted);
}

} // namespace cli
