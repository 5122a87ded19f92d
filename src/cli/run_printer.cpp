/*
 * Writes what happens in a run over many Zarvos, either as text for people or as one JSON event a
 * line. RunPrinter::make picks the form, and the run then drives it through the observer calls.
 * For each Zarvo, starting creates a new progress printer, status feeds it, and result closes the
 * attempt, so starting has to come first. Failures that come before the work go through
 * printFailure, which can also be called without a printer.
 */
#include "cli/run_printer.h"

#include "cli/search.h"
#include "cli/printable.h"
#include "cli/update_report.h"
#include "errors/errors.h"

#include <QJsonDocument>

namespace cli {

namespace {

// One decimal whatever the length: 75.26 becomes "75.3 s", with no minutes.
QString secondsText(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

void emitJson(QTextStream &out, const QJsonObject &event)
{
    out << jsonLine(event) << '\n';
    out.flush(); // a reader follows the events as they come
}

// What takes up the Zarvos a run left: the one in its boot loader and those not reached yet.
const QString resumeCommand = QStringLiteral("zarvo-cli update --all");

// The form for people. Results and skipped Zarvos go to standard output, failed searches and
// downloads to standard error; reasons, notes and causes pass through printable first.
class TextRunPrinter : public RunPrinter
{
public:
    explicit TextRunPrinter(Io &io)
        : m_io(io)
    {
    }

    void starting(const FoundDevice &device) override
    {
        m_io.out << "Updating " << describe(device) << '\n';
        m_io.out.flush();
        // A new printer for each Zarvo, since it remembers the last stage and progress; a kept one
        // could swallow the next Zarvo's first line.
        m_progress = makeProgressPrinter(m_io.out, m_io.outIsTerminal, false);
    }
    void status(const FoundDevice &, const UpdateStatus &status) override { m_progress->status(status); }
    void result(const AttemptEnd &end) override
    {
        QString line = describe(end.device) + QStringLiteral(": ");
        switch (end.outcome) {
        case AttemptEnd::Outcome::updated:
            // Called before the result line is written: on a terminal the redrawn progress line
            // may still be open and has to be ended first. The same holds for failed and
            // interrupted below.
            m_progress->done();
            line += QStringLiteral("updated in ") + secondsText(end.seconds);
            break;
        case AttemptEnd::Outcome::failed: {
            const QString title = shownFor(*end.error).title();
            m_progress->failed(*end.error, title, end.error->cause());
            // One arg call fills all three places at once, so a "%2" inside the title or cause
            // stays as it is.
            line += QStringLiteral("failed after %1: %2: %3").arg(secondsText(end.seconds), title, printable(causeOf(end)));
            break;
        }
        case AttemptEnd::Outcome::interrupted:
            m_progress->interrupted(end.flashing);
            line += QStringLiteral("interrupted after ") + secondsText(end.seconds);
            break;
        }
        m_io.out << line << '\n';
        m_io.out.flush();
        if (end.outcome == AttemptEnd::Outcome::interrupted)
            explainInterruption(end, resumeCommand, m_io);
    }
    void skipped(const FoundDevice &device, const QString &reason) override
    {
        m_io.out << describe(device) << ": " << printable(reason) << '\n';
        m_io.out.flush();
    }
    void back(const FoundDevice &device, const QString &note) override
    {
        m_io.out << describe(device) << ": " << printable(note) << '\n';
        m_io.out.flush();
    }
    void waiting(const StationBook::Tally &tally) override
    {
        // With nothing ended yet there is no count to show. After 3 updated and 1 failed the line
        // reads "3 updated, 1 failed, waiting for the next Zarvo…".
        m_io.out << (tally.updated + tally.failed == 0 ? QStringLiteral("Waiting for a Zarvo… (Ctrl-C ends)")
                                                       : count(tally) + QStringLiteral(", waiting for the next Zarvo…"))
                 << '\n';
        m_io.out.flush();
    }
    void refreshFailed(const QString &cause, const QDateTime &heldSince) override
    {
        m_io.err << "Could not download the firmware again (" << printable(cause) << "); going on with the one downloaded at "
                 << heldSince.toLocalTime().toString(QStringLiteral("HH:mm")) << ".\n";
        m_io.err.flush();
    }
    void searchFailed(const QString &cause) override
    {
        m_io.err << "zarvo-cli: cannot list the serial ports: " << printable(cause) << '\n';
        m_io.err.flush();
    }
    // The kind is dropped, as only the JSON event carries it.
    void failure(const QString &, const QString &cause) override { printFailure(m_io, false, QString(), cause); }
    void summary(const StationBook::Tally &tally) override
    {
        m_io.out << count(tally) << '\n';
        m_io.out.flush();
    }

private:
    static QString count(const StationBook::Tally &tally)
    {
        return QStringLiteral("%1 updated, %2 failed").arg(tally.updated).arg(tally.failed);
    }

    Io &m_io;
    // Null until the first starting call; status and result use it without a check.
    std::unique_ptr<ProgressPrinter> m_progress;
};

// The form for scripts. Reasons, notes and causes go in as they are, because jsonLine escapes
// control characters when the event is written.
class JsonRunPrinter : public RunPrinter
{
public:
    explicit JsonRunPrinter(Io &io)
        : m_io(io)
    {
    }

    void starting(const FoundDevice &device) override
    {
        // The device's fields go to the progress printer, which puts them in each of its events,
        // so lines from different Zarvos can be told apart.
        m_progress = std::make_unique<JsonProgress>(m_io.out, deviceFields(device, QString()));
    }
    void status(const FoundDevice &, const UpdateStatus &status) override { m_progress->status(status); }
    // The end of each Zarvo is one event, whatever it was.
    void result(const AttemptEnd &end) override
    {
        // The progress printer's done, failed and interrupted are not called here: this event
        // alone closes the attempt. An insert replaces a value already under that key.
        QJsonObject event = recordLine(end);
        event.insert(QStringLiteral("event"), QStringLiteral("result"));
        if (end.error) {
            event.insert(QStringLiteral("code"), end.error->code());
            event.insert(QStringLiteral("title"), shownFor(*end.error).title());
        }
        if (end.outcome == AttemptEnd::Outcome::interrupted)
            event.insert(QStringLiteral("flashing"), end.flashing);
        emitJson(m_io.out, event);
        if (end.outcome == AttemptEnd::Outcome::interrupted)
            explainInterruption(end, resumeCommand, m_io);
    }
    void skipped(const FoundDevice &device, const QString &reason) override
    {
        QJsonObject event = deviceFields(device, QString());
        event.insert(QStringLiteral("event"), QStringLiteral("skipped"));
        event.insert(QStringLiteral("reason"), reason);
        emitJson(m_io.out, event);
    }
    void back(const FoundDevice &device, const QString &note) override
    {
        QJsonObject event = deviceFields(device, QString());
        event.insert(QStringLiteral("event"), QStringLiteral("back"));
        event.insert(QStringLiteral("note"), note);
        emitJson(m_io.out, event);
    }
    void waiting(const StationBook::Tally &) override {}
    void refreshFailed(const QString &cause, const QDateTime &heldSince) override
    {
        // The time is in UTC here, while the text form shows local hours and minutes.
        emitJson(m_io.out, {{QStringLiteral("event"), QStringLiteral("refresh-failed")},
                            {QStringLiteral("cause"), cause},
                            {QStringLiteral("held-since"), heldSince.toUTC().toString(Qt::ISODate)}});
    }
    void searchFailed(const QString &cause) override
    {
        emitJson(m_io.out, {{QStringLiteral("event"), QStringLiteral("search-failed")}, {QStringLiteral("cause"), cause}});
    }
    void failure(const QString &kind, const QString &cause) override { printFailure(m_io, true, kind, cause); }
    void summary(const StationBook::Tally &tally) override
    {
        emitJson(m_io.out, {{QStringLiteral("event"), QStringLiteral("summary")},
                            {QStringLiteral("updated"), tally.updated},
                            {QStringLiteral("failed"), tally.failed}});
    }

private:
    Io &m_io;
    std::unique_ptr<JsonProgress> m_progress;
};

} // namespace

std::unique_ptr<RunPrinter> RunPrinter::make(Io &io, bool json)
{
    if (json)
        return std::make_unique<JsonRunPrinter>(io);
    return std::make_unique<TextRunPrinter>(io);
}

int endEarly(RunPrinter &printer, int code, const QString &kind, const QString &cause)
{
    printer.failure(kind, cause);
    printer.summary({});
    return code;
}

void printFailure(Io &io, bool json, const QString &kind, const QString &cause)
{
    // Said in words with --json too, since the event goes to the other stream.
    io.err << "zarvo-cli: " << printable(cause) << '\n';
    io.err.flush();
    if (!json)
        return;
    // The kind key is present even without a kind, as null, so a reader need not test for the key.
    emitJson(io.out, {{QStringLiteral("event"), QStringLiteral("error")},
                      {QStringLiteral("kind"), kind.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(kind)},
                      {QStringLiteral("cause"), cause}});
}

} // namespace cli
