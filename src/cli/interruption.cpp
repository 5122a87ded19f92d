#include "cli/interruption.h"

#include "cli/exit_codes.h"

namespace cli {

void Interruption::trigger()
{
    if (m_happened)
        return;
    m_happened = true;
    emit interrupted();
}

SignalInterruption::SignalInterruption()
{
    connect(&m_signals, &StopSignals::received, this, &Interruption::trigger);
}

bool SignalInterruption::check()
{
    m_signals.poll();
    return happened();
}

int reportInterrupted(Io &io)
{
    io.err << "Interrupted.\n";
    io.err.flush();
    return ExitCode::interrupted;
}

} // namespace cli
