#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/io.h"
#include "state/scope.h"

#include <QCoroTask>

namespace cli {

// Each command over a scope (the real adapters, or fakes in tests), completing with the exit
// code. The scope's console must write into a ConsoleLog (installConsoleLog).

// The Zarvos on serial ports and whether one waits in its boot loader.
QCoro::Task<int> listCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);
// One update attempt, as the application runs it, followed on standard output.
QCoro::Task<int> updateCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);
// Every Zarvo plugged in now, one after another, with one download (update --all).
QCoro::Task<int> updateAllCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);
// Waits for Zarvos and updates each one as it is plugged in, until interrupted.
QCoro::Task<int> stationCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);
// The firmware release notes.
QCoro::Task<int> notesCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);

// The command that the invocation names.
QCoro::Task<int> runCommand(state::Scope &scope, Invocation invocation, Io &io, Interruption &interruption);

} // namespace cli
