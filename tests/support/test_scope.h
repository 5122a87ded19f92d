#pragma once

#include "platform/device_locks.h"
#include "state/console.h"
#include "state/scope.h"

#include <QStringList>
#include <QTemporaryDir>

// A scope for tests: the console's lines are captured instead of written, and the locks between
// updaters are taken in a folder of the scope's own, so that tests that run at once on this
// machine do not hold each other's Zarvos.
class TestScope : public state::Scope
{
public:
    TestScope()
    {
        overrideWithValue(state::consoleProvider,
                          std::make_shared<state::Console>([this](const QString &line) { m_lines.append(line); }));
        overrideWithValue<DeviceLocks>(deviceLocksProvider, std::make_shared<SystemDeviceLocks>(m_locks.path()));
    }

    const QStringList &consoleLines() const { return m_lines; }
    void clearConsole() { m_lines.clear(); }

private:
    QTemporaryDir m_locks;
    QStringList m_lines;
};
