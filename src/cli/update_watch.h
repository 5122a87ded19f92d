#pragma once

#include "cli/interruption.h"
#include "cli/progress_printer.h"
#include "engine/update_provider.h"

#include <QCoroTask>

#include <optional>

namespace cli {

// How an attempt that was watched ended.
struct AttemptEnd
{
    enum class Kind { done, failed, interrupted };
    Kind kind = Kind::done;
    std::optional<UpdateError> error; // when failed
    bool flashing = false;            // dfu-util had started: the device may be partly written
};

// Runs one attempt of the engine on `target`, feeding its statuses to `printer`, and stops it
// when the user interrupts. The printer hears no outcome: that is for the report.
QCoro::Task<AttemptEnd> watchAttempt(UpdateNotifier &update, UpdateTarget target, ProgressPrinter &printer,
                                     Interruption &interruption);

} // namespace cli
