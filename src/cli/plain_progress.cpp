/*
 * Reports an attempt as whole lines, none of them redrawn, for output that is no terminal. m_stage
 * and m_tenth hold where the last printed line stood, so statuses that bring nothing new are
 * dropped without a write.
 */
#include "cli/progress_printer.h"

#include <cmath>

namespace cli {

namespace {

int tenthsOf(double progress)
{
    return int(std::floor(progress * 10));
}

} // namespace

PlainProgress::PlainProgress(QTextStream &out)
    : m_out(out)
{
}

void PlainProgress::status(const UpdateStatus &status)
{
    if (status.isError() || !status.stage() || *status.stage() == stage::updateComplete)
        return;
    const QString &stage = *status.stage();
    const int tenth = tenthsOf(status.progress());
    if (stage != m_stage) {
        m_stage = stage;
        // The stage's own line counts for the tenth it starts in: when flashing starts at 0.04,
        // the next line comes at 0.1 or above.
        m_tenth = tenth;
        m_out << stageLabel(stage) << '\n';
    } else if (stage == stage::updateWorking && tenth != m_tenth) {
        m_tenth = tenth;
        m_out << stageLabel(stage) << ' ' << percentOf(status.progress()) << "%\n";
    } else {
        return;
    }
    m_out.flush();
}

void PlainProgress::done()
{
    m_out << stageLabel(stage::updateComplete) << '\n';
    m_out.flush();
}

void PlainProgress::failed(const UpdateError &, const QString &, const QString &)
{
}

void PlainProgress::interrupted(bool)
{
}

} // namespace cli
