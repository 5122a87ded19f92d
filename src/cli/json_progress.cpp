/*
 * Writes the course of an update as JSON events, one to a line, for a program that reads them as
 * they come. Status reports are compared with the last stage, progress and phase written, and only
 * a change produces an event; the endings are written directly. Every event passes through
 * emitEvent, which adds the device's fields.
 */
#include "cli/progress_printer.h"

#include "cli/printable.h"

#include <QJsonObject>

namespace cli {

JsonProgress::JsonProgress(QTextStream &out, QJsonObject device)
    : m_out(out)
    , m_device(std::move(device))
{
}

void JsonProgress::emitEvent(QJsonObject event)
{
    // Inserted after the event's own fields, so a device field with the same key would replace one
    // of them.
    for (auto field = m_device.constBegin(); field != m_device.constEnd(); ++field)
        event.insert(field.key(), field.value());
    m_out << jsonLine(event) << '\n';
    m_out.flush(); // a reader follows the events as they come
}

void JsonProgress::status(const UpdateStatus &status)
{
    // An error is not written here; it goes out through failed, with its title and cause.
    if (status.isError() || !status.stage())
        return;
    const QString &stage = *status.stage();
    if (stage != m_stage) {
        m_stage = stage;
        emitEvent({{QStringLiteral("event"), QStringLiteral("stage")}, {QStringLiteral("stage"), stage}});
    }
    // A new phase is enough for an event, even when the progress value stays the same.
    if (stage == stage::updateWorking && (m_progress != status.progress() || m_phase != status.phase())) {
        m_progress = status.progress();
        m_phase = status.phase();
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("progress")}, {QStringLiteral("value"), *m_progress}};
        if (m_phase)
            event.insert(QStringLiteral("phase"), phaseName(*m_phase));
        emitEvent(event);
    }
}

void JsonProgress::done()
{
    emitEvent({{QStringLiteral("event"), QStringLiteral("done")}});
}

void JsonProgress::failed(const UpdateError &error, const QString &title, const QString &cause)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("error")},
                      {QStringLiteral("kind"), errorKindName(error.type())},
                      {QStringLiteral("code"), error.code()},
                      {QStringLiteral("title"), title}};
    if (!cause.isEmpty())
        event.insert(QStringLiteral("cause"), cause);
    emitEvent(event);
}

void JsonProgress::interrupted(bool flashing)
{
    emitEvent({{QStringLiteral("event"), QStringLiteral("interrupted")}, {QStringLiteral("flashing"), flashing}});
}

} // namespace cli
