#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/io.h"
#include "engine/devices_provider.h"
#include "engine/update_provider.h"

#include <optional>

namespace cli {

// Which Zarvo to update: a port, or a boot loader; or the exit code to end with.
struct Target
{
    UpdateTarget device;
    QString text; // names it in the question
    std::optional<int> exitCode;
};

// The device that the options and the search name; says on standard error why there is none.
Target chooseTarget(const AvailableDevicesNotifier &devices, SearchAnswer answer, const Invocation &invocation, Io &io);

// Asks "Update <what>? [y/N]" unless --yes was given: nothing when the user agreed, else the
// exit code to end with.
std::optional<int> confirmUpdate(const QString &what, const Invocation &invocation, Io &io, Interruption &interruption);

} // namespace cli
