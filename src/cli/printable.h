#pragma once

#include <QString>

namespace cli {

// Text from outside (release notes, USB strings, dfu-util's words) as plain-text output shows it:
// control characters other than a line end and a tab written as visible escapes ("\x1b",
// "\u009b"), so that they cannot clear, move or retitle the user's terminal.
QString printable(const QString &text);

} // namespace cli
