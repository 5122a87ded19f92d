#pragma once

#include "cli/interruption.h"
#include "cli/command_io.h"
#include "engine/devices_provider.h"
#include "state/scope.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace cli {

// The engine's device search for a command: the answer (what it found is the holder's), or the
// exit code to end with, said on standard error.
struct SearchOutcome
{
    std::optional<SearchAnswer> answer;
    int exitCode = 0;
};

QCoro::Task<SearchOutcome> searchDevices(state::Scope &scope, Io &io, std::shared_ptr<Interruption> interruption);

// A port's name and its USB serial number as the plain-text lists show them: control
// characters escaped.
QString portName(const FoundDevice &device);
QString serialNumberText(const FoundDevice &device);

// A Zarvo as the lines name it: "/dev/ttyACM0 (USB 1-2, serial ZV0001)", "the boot loader at USB 1-2".
QString describe(const FoundDevice &device);

} // namespace cli
