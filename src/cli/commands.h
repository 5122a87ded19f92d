#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/command_io.h"
#include "state/scope.h"

#include <QCoroTask>

#include <memory>

namespace cli {

// Each command over a scope (the real adapters, or fakes in tests), completing with the exit
// code. The scope's console must write into a ConsoleLog (installConsoleLog). `interruption`
// stops whatever the engine is doing for the command.
using Interrupt = std::shared_ptr<Interruption>;

// The Zarvos on serial ports and the devices that wait in a boot loader.
QCoro::Task<int> listCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);
// One update attempt, as the application runs it, followed on standard output.
QCoro::Task<int> updateCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);
// Every Zarvo plugged in now, one after another, with one download (update --all).
QCoro::Task<int> updateAllCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);
// Waits for Zarvos and updates each one as it is plugged in, until interrupted.
QCoro::Task<int> stationCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);
// The firmware release notes.
QCoro::Task<int> notesCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);

// The command that the invocation names.
QCoro::Task<int> runCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption);

} // namespace cli
