#pragma once

#include "cli/command_io.h"
#include "platform/cancellation.h"
#include "platform/stop_signals.h"

#include <QObject>

namespace cli {

// Tells the commands that the user wants the program to stop (Ctrl-C): the same fire-once
// cancellation that the engine's steps take.
class Interruption : public Cancellation
{
    Q_OBJECT

public:
    // Also notices an interruption that has arrived but not been handled yet (one that broke off
    // a blocking read, say); true once it has happened.
    virtual bool check() { return isCancelled(); }
};

// The program's stop signals (Ctrl-C, SIGTERM, a closed terminal's SIGHUP) as an Interruption.
// One at a time in a process.
class SignalInterruption : public Interruption
{
    Q_OBJECT

public:
    SignalInterruption();

    bool check() override;

private:
    StopSignals m_signals;
};

// What a command says when the user interrupts it while nothing is under way to undo; the exit code.
int reportInterrupted(Io &io);

} // namespace cli
