#pragma once

#include "state/scope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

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

// Lets views write their console lines through the same function.
class ConsoleLines : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Console)
    QML_SINGLETON

public:
    explicit ConsoleLines(std::shared_ptr<Console> console);
    static ConsoleLines *create(QQmlEngine *, QJSEngine *engine);

    Q_INVOKABLE void line(const QString &text) const;

private:
    std::shared_ptr<Console> m_console;
};

extern const Provider<ConsoleLines> consoleLinesProvider;

} // namespace state
