#include "cli/printable.h"

#include <QJsonDocument>

namespace cli {

namespace {

// C0, DEL and C1 controls; the embeddings, overrides and isolates that reorder the text after them.
bool isControl(QChar c)
{
    const char16_t code = c.unicode();
    return c.category() == QChar::Other_Control || (code >= 0x202a && code <= 0x202e)
        || (code >= 0x2066 && code <= 0x2069);
}

QString unicodeEscape(QChar c)
{
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

} // namespace

QString printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\t' || !isControl(c))
            shown.append(c);
        else if (c.unicode() < 0x80)
            shown.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        else
            shown.append(unicodeEscape(c));
    }
    return shown;
}

QByteArray jsonLine(const QJsonObject &object)
{
    // QJsonDocument escapes C0 controls only. Whatever else it leaves raw can only stand inside a
    // string, where an escape means the same character.
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString escaped;
    escaped.reserve(json.size());
    for (const QChar c : json)
        escaped.append(isControl(c) ? unicodeEscape(c) : QString(c));
    return escaped.toUtf8();
}

} // namespace cli
