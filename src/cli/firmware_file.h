#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/command_io.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class HeldFirmware;

namespace cli {

// Has `firmware` copy the invocation's --firmware file, or download the newest firmware. Nothing
// when it holds a file, else the exit code to end with, said on standard error (and with --json
// as an `error` event).
QCoro::Task<std::optional<int>> obtainFirmware(HeldFirmware &firmware, const Invocation &invocation, Io &io,
                                               std::shared_ptr<Interruption> interruption);

} // namespace cli
