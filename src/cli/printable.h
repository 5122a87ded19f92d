#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace cli {

// Text from outside (release notes, USB strings, dfu-util's words) as plain-text output shows it:
// control characters other than a line end and a tab (C0, DEL and C1) and the bidirectional
// controls written as visible escapes ("\x1b", "\u009b", "\u202e"), so that they cannot clear,
// move or retitle the user's terminal, nor reorder what it shows after them.
QString printable(const QString &text);

// The object as one line of compact JSON, without a line end, with the same characters escaped
// ("\u009b", "\u202e"): a JSON reader gets them back, a terminal that shows the line does not
// act on them.
QByteArray jsonLine(const QJsonObject &object);

} // namespace cli
