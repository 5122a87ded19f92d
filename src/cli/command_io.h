#pragma once

#include <QString>
#include <QTextStream>

#include <functional>
#include <optional>

namespace cli {

// Where a command writes and how it talks to the user: results on `out`, errors and messages on
// `err`. The program gives it the real standard streams; tests give it strings.
struct Io
{
    QTextStream &out;
    QTextStream &err;
    bool outIsTerminal = false; // progress is redrawn in place
    bool inIsTerminal = false;  // someone can answer a question
    // One line typed by the user, without its line end; nothing at the end of input or when the
    // read was broken off by a signal.
    std::function<std::optional<QString>()> readAnswer;
};

} // namespace cli
