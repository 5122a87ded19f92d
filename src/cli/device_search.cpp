/*
 * Runs one device search for a command and turns its three endings, an answer, a failure or an
 * interruption, into an outcome with an exit code; it also words a port's name and serial number
 * for output, with a placeholder where there is none.
 */
#include "cli/device_search.h"

#include "cli/exit_codes.h"
#include "cli/interruptible.h"
#include "cli/printable.h"

namespace cli {

QCoro::Task<SearchOutcome> searchDevices(state::Scope &scope, Io &io, Interruption &interruption)
{
    std::optional<SearchAnswer> answer;
    try {
        answer = co_await unlessInterrupted(scope.read(devicesProvider).findZarvoDevices(), interruption);
    } catch (...) {
        // The engine has written the cause on standard error already.
        co_return SearchOutcome{std::nullopt, ExitCode::noDevice};
    }
    // A failed search has thrown and returned above, so no answer here means an interruption.
    if (!answer)
        co_return SearchOutcome{std::nullopt, reportInterrupted(io)};
    co_return SearchOutcome{answer, ExitCode::done};
}

QString portName(const SerialPort &port)
{
    return printable(port.name().value_or(QStringLiteral("(unnamed port)")));
}

QString serialNumberText(const SerialPort &port)
{
    return printable(port.serialNumber().value_or(QStringLiteral("(none)")));
}

} // namespace cli
