#include "cli/progress_printer.h"

#include <algorithm>

namespace cli {

namespace {

constexpr int widestBar = 30;
constexpr int narrowestBar = 10;
// What a terminal that does not tell its width most likely has.
constexpr int usualColumns = 80;

QString bar(double progress, int cells)
{
    const int filled = int(std::clamp(progress, 0.0, 1.0) * cells);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(cells - filled, QLatin1Char('.'))
        + QLatin1Char(']');
}

QString joined(QStringList parts)
{
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString terminalLine(const UpdateStatus &status, int columns)
{
    // A line that fills the last column leaves the cursor past it: some terminals wrap it there,
    // and the clearing after it takes that column's character.
    const int room = std::max(columns - 1, 0);
    const QString label = stageLabel(status.stage().value_or(QString()));
    if (status.stage() != stage::updateWorking)
        return label.left(room);
    const QString phase = status.phase() ? phaseLabel(*status.phase()) : QString();
    const QString percent = QStringLiteral("%1%").arg(percentOf(status.progress()), 3);
    const QString withoutBar = joined({label, phase, percent});
    // A space and the bar's two brackets besides its cells.
    const int cells = std::min(widestBar, room - int(withoutBar.size()) - 3);
    if (cells >= narrowestBar)
        return joined({label, phase, bar(status.progress(), cells), percent});
    for (const QString &line : {withoutBar, joined({label, percent}), percent, percent.trimmed()}) {
        if (line.size() <= room)
            return line;
    }
    return QString();
}

TerminalProgress::TerminalProgress(QTextStream &out, std::function<std::optional<int>()> columns)
    : m_out(out)
    , m_columns(std::move(columns))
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
    draw(terminalLine(status, m_columns().value_or(usualColumns)));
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
