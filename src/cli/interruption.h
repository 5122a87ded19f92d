#pragma once

#include "cli/io.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace cli {

// Tells the commands that the user wants the program to stop (Ctrl-C). Happens once.
class Interruption : public QObject
{
    Q_OBJECT

public:
    bool happened() const { return m_happened; }

    // Also notices an interruption that has arrived but not been handled yet (one that broke off
    // a blocking read, say); true once it has happened.
    virtual bool check() { return m_happened; }

    void trigger();

signals:
    void interrupted();

private:
    bool m_happened = false;
};

// SIGINT and SIGTERM as an Interruption. The handler only writes a byte into a pipe; the event
// loop reads it. One at a time in a process: the handlers are restored when it goes.
class SignalInterruption : public Interruption
{
    Q_OBJECT

public:
    SignalInterruption();
    ~SignalInterruption() override;

    bool check() override;

private:
    void drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

// What a command says when the user interrupts it while nothing is under way to undo; the exit code.
int reportInterrupted(Io &io);

} // namespace cli
