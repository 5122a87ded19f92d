#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/command_io.h"
#include "engine/device_search.h"

#include <optional>

namespace cli {

// Which Zarvo to update, as the search found it; or the exit code to end with.
struct Choice
{
    FoundDevice device;
    QString text; // names it in the question
    std::optional<int> exitCode;
};

// The device that the options name among what the search found (--port, --dfu-path), else the
// one there is; says on standard error why there is none.
Choice chooseDevice(const FoundDevices &found, const Invocation &invocation, Io &io);

// Asks "Update <what>? [y/N]" unless --yes was given: nothing when the user agreed, else the
// exit code to end with.
std::optional<int> confirmUpdate(const QString &what, const Invocation &invocation, Io &io, Interruption &interruption);

} // namespace cli
