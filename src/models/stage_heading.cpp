/*
 * Compares the stage with each known text in turn; the match is exact, so different case or extra
 * spaces give nothing.
 */
#include "models/stage_heading.h"

#include "models/update_status.h"

std::optional<QString> stageHeading(const QString &stage)
{
    if (stage == stage::preparingUpdate)
        return QStringLiteral("Preparing update...");
    if (stage == stage::updateWorking)
        return QStringLiteral("Updating device...");
    if (stage == stage::updateComplete)
        return QStringLiteral("Update complete!");
    return std::nullopt;
}
