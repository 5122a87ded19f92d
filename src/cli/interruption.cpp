/*
 * Turns stop signals into the cancellation that commands watch.
 */
#include "cli/interruption.h"

#include "cli/exit_codes.h"

namespace cli {

SignalInterruption::SignalInterruption()
{
    connect(&m_signals, &StopSignals::received, this, &Cancellation::cancel);
}

bool SignalInterruption::check()
{
    // Polled first so that a signal still pending counts in the answer.
    m_signals.poll();
    return isCancelled();
}

int reportInterrupted(Io &io)
{
    io.err << "Interrupted.\n";
    io.err.flush();
    return ExitCode::interrupted;
}

} // namespace cli
