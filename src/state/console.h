#pragma once

#include "state/scope.h"

#include <QString>

#include <functional>

namespace state {

// The program's diagnostic lines: plain lines on standard output, part of its behaviour.
class Console
{
public:
    using Sink = std::function<void(const QString &)>;

    Console();                      // writes to standard output
    explicit Console(Sink sink);    // tests capture the lines

    void line(const QString &text) const;

private:
    Sink m_sink;
};

extern const Provider<Console> consoleProvider;

} // namespace state
