#include "engine/utility_output.h"

#include "engine/dfu_output.h"
#include "platform/process_runner.h"

#include <algorithm>
#include <cmath>

namespace {

// The code of every error that has no code of its own.
constexpr qint64 failureCode = 1;

// A progress bar's pass: it begins with its description and a tab ("Erase   \t[==   ]  8%").
std::optional<FlashPhase> phaseOfBar(const QString &line)
{
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return std::nullopt;
    const QStringView description = QStringView(line).first(tab).trimmed();
    if (description == QLatin1String("Erase"))
        return FlashPhase::erase;
    if (description == QLatin1String("Download"))
        return FlashPhase::download;
    return std::nullopt;
}

} // namespace

UtilityOutput::UtilityOutput(QString programName)
    : m_programName(std::move(programName))
{
}

QString UtilityOutput::withoutProgramName(const QString &line) const
{
    // glibc builds put the name they were started by before every message, as err(3) does.
    for (const QString &name : {QStringLiteral("dfu-util"), m_programName}) {
        if (!name.isEmpty() && line.startsWith(name + QStringLiteral(": ")))
            return line.mid(name.size() + 2);
    }
    return line;
}

void UtilityOutput::standardOutput(const QString &line)
{
    if (m_version.isEmpty())
        m_version = line; // the banner begins with its name and version
    readCommon(line);

    if (const std::optional<FlashPhase> bar = phaseOfBar(line)) {
        m_phase = bar;
        m_erased = m_erased || bar == FlashPhase::erase;
    }
    if (const std::optional<double> percent = progressIn(line)) {
        const double share = std::clamp(*percent, 0.0, 1.0);
        const double figure = m_phase == FlashPhase::erase ? share / 2 : m_erased ? 0.5 + share / 2 : share;
        // To a ten-thousandth, finer than any bar shows: 0.695 rather than 0.6950000000000001.
        m_progress = std::max(m_progress, std::round(figure * 10'000) / 10'000);
    }

    if (line == QLatin1String("Download done."))
        m_downloadDone = true;
    else if (line == QLatin1String("File downloaded successfully"))
        m_fileDownloaded = true;
    else if (m_fileDownloaded && line == QLatin1String("Submitting leave request..."))
        m_leaveRequested = true;
}

void UtilityOutput::standardError(const QString &line)
{
    readCommon(line);
    m_lastErrorLine = withoutProgramName(line);
}

void UtilityOutput::readCommon(const QString &line)
{
    // It names libusb's error when it cannot open the device.
    if (line.contains(QLatin1String("LIBUSB_ERROR_ACCESS")))
        m_accessDenied = withoutProgramName(line);
    if (line.contains(QLatin1String("dfuERROR")))
        m_lastDfuError = line;
}

QString UtilityOutput::failureCause() const
{
    return m_lastDfuError.isEmpty() ? m_lastErrorLine : m_lastDfuError;
}

UtilityVerdict judgeUtilityRun(const UtilityOutput &output, const ProcessExit &exit)
{
    if (!exit.crashed && exit.code == 0) {
        if (output.downloadDone())
            return UtilityVerdict{true, ErrorType::unknown, 0, {}};
        return UtilityVerdict{false, ErrorType::update, failureCode, QStringLiteral("dfu-util reported no download")};
    }
    // STM32 boot loaders often restart before they answer the leave request's status: the
    // firmware is written by then, and the utility's failure is about the answer alone.
    if (!exit.crashed && output.leaveRequested())
        return UtilityVerdict{true, ErrorType::unknown, 0, {}};
    if (!output.accessDenied().isEmpty())
        return UtilityVerdict{false, ErrorType::noPermission, failureCode, output.accessDenied()};
    QString cause = output.failureCause();
    if (cause.isEmpty())
        cause = exit.crashed ? QStringLiteral("dfu-util was ended by a signal")
                             : QStringLiteral("dfu-util ended with code %1").arg(exit.code);
    // A crash has no exit code of its own, and the code must say "error".
    return UtilityVerdict{false, ErrorType::update, exit.crashed ? failureCode : exit.code, cause};
}
