/*
 * Turns the engine's attempt to get the firmware into a go-ahead (an empty optional) or an exit
 * code that the calling command can end with at once. An interruption arrives here as a thrown
 * Stopped, a failure as a returned FirmwareProblem.
 */
#include "cli/firmware_file.h"

#include "cli/exit_codes.h"
#include "cli/run_printer.h"
#include "engine/held_firmware.h"
#include "platform/cancellation.h"

namespace cli {

QCoro::Task<std::optional<int>> obtainFirmware(HeldFirmware &firmware, const Invocation &invocation, Io &io,
                                               std::shared_ptr<Interruption> interruption)
{
    // Declared outside the try block because the code after it still has to read it.
    std::optional<FirmwareProblem> problem;
    try {
        const std::optional<NativePath> source =
            invocation.firmwareFile ? std::optional<NativePath>(nativePath(*invocation.firmwareFile)) : std::nullopt;
        problem = co_await firmware.obtain(source, interruption, Digest::sha256);
    } catch (const Stopped &) {
        io.err << "Interrupted before any Zarvo was touched.\n";
        io.err.flush();
        co_return ExitCode::interrupted;
    }
    if (!problem)
        co_return std::nullopt;
    // Printed before the exit code is chosen, so each failure below is reported alike.
    printFailure(io, invocation.json, errorKindName(problem->kind), problem->cause);
    if (problem->kind == ErrorType::noInternet)
        co_return ExitCode::noInternet;
    // The file's own fault; a full disk is not.
    if (invocation.firmwareFile && problem->problem == LocalProblem::none)
        co_return ExitCode::badFirmware;
    co_return ExitCode::unexpected;
}

} // namespace cli
