#pragma once

#include "models/update_error.h"

#include <QString>

#include <memory>
#include <optional>

// The stage texts an attempt moves through, compared as whole texts.
namespace stage {
inline const QString preparingUpdate = QStringLiteral("preparing-update");
inline const QString updateWorking = QStringLiteral("update-working");
inline const QString updateComplete = QStringLiteral("update-complete");
} // namespace stage

// The pass of the flashing that the progress belongs to: a DfuSe boot loader erases the pages
// first, then writes them.
enum class FlashPhase {
    erase,
    download,
};

// The state of the update holder. Immutable: a change is a new record.
class UpdateStatus
{
public:
    UpdateStatus(std::shared_ptr<const UpdateError> error, double progress, std::optional<QString> stage,
                 std::optional<FlashPhase> phase = std::nullopt)
        : m_error(std::move(error))
        , m_progress(progress)
        , m_stage(std::move(stage))
        , m_phase(phase)
    {
    }

    // The error record is shared by the statuses that carry it along unchanged.
    const std::shared_ptr<const UpdateError> &errorRecord() const { return m_error; }
    const UpdateError &error() const { return *m_error; }
    double progress() const { return m_progress; }
    const std::optional<QString> &stage() const { return m_stage; }
    // The flashing's pass, once the utility has named one.
    std::optional<FlashPhase> phase() const { return m_phase; }

    // Whether this status describes an error: decided by the code alone.
    bool isError() const { return m_error->code() != 0; }

private:
    std::shared_ptr<const UpdateError> m_error;
    double m_progress;
    std::optional<QString> m_stage;
    std::optional<FlashPhase> m_phase;
};

using UpdateStatusPtr = std::shared_ptr<const UpdateStatus>;
