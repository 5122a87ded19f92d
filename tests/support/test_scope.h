#pragma once

#include "state/console.h"
#include "state/scope.h"

#include <QStringList>

// A scope for tests: the console's lines are captured instead of written.
class TestScope : public state::Scope
{
public:
    TestScope()
    {
        overrideWithValue(state::consoleProvider,
                          std::make_shared<state::Console>([this](const QString &line) { m_lines.append(line); }));
    }

    const QStringList &consoleLines() const { return m_lines; }
    void clearConsole() { m_lines.clear(); }

private:
    QStringList m_lines;
};
