#include "cli/progress_printer.h"

#include <algorithm>

namespace cli {

namespace {

constexpr int barCells = 30;

QString bar(double progress)
{
    const int filled = int(std::clamp(progress, 0.0, 1.0) * barCells);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(barCells - filled, QLatin1Char('.'))
        + QLatin1Char(']');
}

} // namespace

TerminalProgress::TerminalProgress(QTextStream &out)
    : m_out(out)
{
}

void TerminalProgress::draw(const QString &line)
{
    if (line == m_drawn)
        return;
    // Back to the start of the line, the new text, and the rest of the old one cleared.
    m_out << '\r' << line << "\x1b[K";
    m_out.flush();
    m_drawn = line;
}

void TerminalProgress::endLine()
{
    if (m_drawn.isEmpty())
        return;
    m_out << '\n';
    m_out.flush();
    m_drawn.clear();
}

void TerminalProgress::status(const UpdateStatus &status)
{
    if (status.isError() || !status.stage() || *status.stage() == stage::updateComplete)
        return;
    const QString label = stageLabel(*status.stage());
    if (*status.stage() != stage::updateWorking) {
        draw(label);
        return;
    }
    // The pass named once the utility names it: "Updating device... Erasing [###...]  12%".
    const QString phase = status.phase() ? phaseLabel(*status.phase()) + QLatin1Char(' ') : QString();
    draw(QStringLiteral("%1 %2%3 %4%").arg(label, phase, bar(status.progress())).arg(percentOf(status.progress()), 3));
}

void TerminalProgress::done()
{
    endLine();
    m_out << stageLabel(stage::updateComplete) << '\n';
    m_out.flush();
}

void TerminalProgress::failed(const UpdateError &, const QString &, const QString &)
{
    endLine(); // the error itself goes to standard error
}

void TerminalProgress::interrupted(bool)
{
    endLine();
}

} // namespace cli
