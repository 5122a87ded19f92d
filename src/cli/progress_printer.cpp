/*
 * Chooses the printer that follows an update and holds the wording that printers share: stage
 * headings, percentages and the names of the flashing passes.
 */
#include "cli/progress_printer.h"

#include "models/stage_heading.h"

#include <cmath>

namespace cli {

std::unique_ptr<ProgressPrinter> makeProgressPrinter(QTextStream &out, bool outIsTerminal, bool json,
                                                     const QJsonObject &device)
{
    // Asked first, so --json gives JSON lines on a terminal too.
    if (json)
        return std::make_unique<JsonProgress>(out, device);
    if (outIsTerminal)
        return std::make_unique<TerminalProgress>(out);
    return std::make_unique<PlainProgress>(out);
}

QString stageLabel(const QString &stage)
{
    return stageHeading(stage).value_or(stage);
}

int percentOf(double progress)
{
    // Rounds to the nearest whole number, so 0.996 already shows as 100.
    return int(std::lround(progress * 100));
}

QString phaseLabel(FlashPhase phase)
{
    switch (phase) {
    case FlashPhase::erase:
        return QStringLiteral("Erasing");
    case FlashPhase::download:
        return QStringLiteral("Writing");
    }
    // Reaching this is undefined behaviour, so a new FlashPhase needs its case here and in
    // phaseName.
    Q_UNREACHABLE();
}

QString phaseName(FlashPhase phase)
{
    switch (phase) {
    case FlashPhase::erase:
        return QStringLiteral("erase");
    case FlashPhase::download:
        return QStringLiteral("download");
    }
    Q_UNREACHABLE();
}

} // namespace cli
