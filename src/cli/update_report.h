#pragma once

#include "cli/command_io.h"
#include "cli/progress_printer.h"
#include "engine/attempt_end.h"
#include "models/error_message.h"

namespace cli {

// The error's texts as a terminal's user can act on them (the fallback for a kind without an
// entry).
ErrorMessage shownFor(const UpdateError &error);

// What an interruption has left behind, on standard error, and, when the Zarvo waits in its boot
// loader, `resume`: the command that finishes the job.
void explainInterruption(const AttemptEnd &end, const QString &resume, Io &io);

// The exit code that tells a script how the attempt ended.
int exitCodeOf(const AttemptEnd &end);

// Tells how one attempt ended: through the printer on standard output, and for a failure or an
// interruption in words on standard error. The exit code.
int reportEnd(const AttemptEnd &end, ProgressPrinter &printer, Io &io);

} // namespace cli
