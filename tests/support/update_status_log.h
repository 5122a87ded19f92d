#pragma once

#include "engine/update_provider.h"

#include <QObject>
#include <QStringList>

// One status as a line: "code kind retried progress stage", "-" for what is absent, and the
// flashing's pass once there is one, e.g. "0 unknown true 0.45 update-working download" or
// "74 update - 0 update-complete".
inline QString statusText(const UpdateStatus &status)
{
    const UpdateError &error = status.error();
    const QString retried = error.retried() ? (*error.retried() ? QStringLiteral("true") : QStringLiteral("false"))
                                            : QStringLiteral("-");
    QString text = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(error.code())
                       .arg(errorTypeText(error.type()).section(QLatin1Char('.'), 1))
                       .arg(retried)
                       .arg(status.progress())
                       .arg(status.stage().value_or(QStringLiteral("-")));
    if (status.phase())
        text += *status.phase() == FlashPhase::erase ? QStringLiteral(" erase") : QStringLiteral(" download");
    return text;
}

// Every status the notifier publishes from now on, as statusText lines.
class UpdateStatusLog
{
public:
    explicit UpdateStatusLog(UpdateNotifier &notifier)
    {
        m_connection = QObject::connect(&notifier, &UpdateNotifier::stateChanged, &notifier,
                                        [this, &notifier] { m_lines.append(statusText(*notifier.state())); });
    }
    ~UpdateStatusLog() { QObject::disconnect(m_connection); }
    UpdateStatusLog(const UpdateStatusLog &) = delete;
    UpdateStatusLog &operator=(const UpdateStatusLog &) = delete;

    const QStringList &lines() const { return m_lines; }

private:
    QMetaObject::Connection m_connection;
    QStringList m_lines;
};
