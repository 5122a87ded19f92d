#pragma once

#include "cli/interruption.h"
#include "cli/io.h"
#include "engine/devices_provider.h"
#include "state/scope.h"

#include <QCoroTask>

#include <optional>

namespace cli {

// The engine's device search for a command: the answer, or the exit code to end with.
struct SearchOutcome
{
    std::optional<SearchAnswer> answer;
    int exitCode = 0;
};

QCoro::Task<SearchOutcome> searchDevices(state::Scope &scope, Io &io, Interruption &interruption);

// A port's name and its USB serial number as the plain-text lists show them: control
// characters escaped.
QString portName(const SerialPort &port);
QString serialNumberText(const SerialPort &port);

} // namespace cli
