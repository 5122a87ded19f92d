#include "cli/progress_printer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

void emitEvent(QTextStream &out, const QJsonObject &event)
{
    out << QJsonDocument(event).toJson(QJsonDocument::Compact) << '\n';
    out.flush(); // a reader follows the events as they come
}

} // namespace

JsonProgress::JsonProgress(QTextStream &out)
    : m_out(out)
{
}

void JsonProgress::status(const UpdateStatus &status)
{
    if (status.isError() || !status.stage())
        return;
    const QString &stage = *status.stage();
    if (stage != m_stage) {
        m_stage = stage;
        emitEvent(m_out, {{QStringLiteral("event"), QStringLiteral("stage")}, {QStringLiteral("stage"), stage}});
    }
    if (stage == stage::updateWorking && (m_progress != status.progress() || m_phase != status.phase())) {
        m_progress = status.progress();
        m_phase = status.phase();
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("progress")}, {QStringLiteral("value"), *m_progress}};
        if (m_phase)
            event.insert(QStringLiteral("phase"), phaseName(*m_phase));
        emitEvent(m_out, event);
    }
}

void JsonProgress::done()
{
    emitEvent(m_out, {{QStringLiteral("event"), QStringLiteral("done")}});
}

void JsonProgress::failed(const UpdateError &error, const QString &title, const QString &cause)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("error")},
                      {QStringLiteral("kind"), errorTypeText(error.type()).section(QLatin1Char('.'), 1)},
                      {QStringLiteral("code"), error.code()},
                      {QStringLiteral("title"), title}};
    if (!cause.isEmpty())
        event.insert(QStringLiteral("cause"), cause);
    emitEvent(m_out, event);
}

void JsonProgress::interrupted(bool flashing)
{
    emitEvent(m_out, {{QStringLiteral("event"), QStringLiteral("interrupted")}, {QStringLiteral("flashing"), flashing}});
}

} // namespace cli
