#pragma once

#include "state/scope.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace state {

// The program's diagnostic lines: plain lines on standard output, part of its behaviour.
class Console
{
public:
    using Sink = std::function<void(const QString &)>;

    Console();                      // writes to standard output
    explicit Console(Sink sink);    // tests capture the lines

    void line(const QString &text);

    // The last lines written, oldest first, at most `keptLines` of them: what a report for a
    // person asking for help shows.
    static constexpr qsizetype keptLines = 200;
    const QStringList &recentLines() const { return m_recent; }

private:
    Sink m_sink;
    QStringList m_recent;
};

extern const Provider<Console> consoleProvider;

} // namespace state
