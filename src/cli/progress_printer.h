#pragma once

#include "platform/terminal.h"
#include "models/update_error.h"
#include "models/update_status.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace cli {

// Follows one update attempt on standard output. Fed every status the engine publishes while the
// attempt runs; error statuses are left out, since the outcome comes at the end through one of
// the three last calls.
class ProgressPrinter
{
public:
    virtual ~ProgressPrinter() = default;

    virtual void status(const UpdateStatus &status) = 0;
    virtual void done() = 0;
    // `cause` says more than the kind: what went wrong, in the words of whoever said it.
    virtual void failed(const UpdateError &error, const QString &title, const QString &cause) = 0;
    virtual void interrupted(bool flashing) = 0;
};

// On a terminal, one line redrawn in place; without one, a line per stage and per 10 %; with
// --json, one JSON object a line, each with the fields of `device` (which Zarvo, in a run over many).
std::unique_ptr<ProgressPrinter> makeProgressPrinter(QTextStream &out, bool outIsTerminal, bool json,
                                                     const QJsonObject &device = {});

// The stage's heading, as the update screen shows it (stageHeading); the text itself when unknown.
QString stageLabel(const QString &stage);

// The progress as a whole percentage, as the application shows it.
int percentOf(double progress);

// The flashing's pass as the terminal line names it ("Erasing", "Writing"), and as JSON does
// ("erase", "download").
QString phaseLabel(FlashPhase phase);
QString phaseName(FlashPhase phase);

// The line redrawn in place for a status that is no error: the stage's heading, and while the
// Zarvo is flashed the pass, a bar and the percentage ("Updating device... Erasing [###...]  12%").
// Narrower than `columns`, so that the terminal never wraps it: the bar narrows, then goes, then
// the pass, then the heading; a heading alone is cut.
QString terminalLine(const UpdateStatus &status, int columns);

class TerminalProgress : public ProgressPrinter
{
public:
    // `columns` tells the terminal's width at each redraw, so that the line follows a resize.
    explicit TerminalProgress(QTextStream &out, std::function<std::optional<int>()> columns = terminalColumns);

    void status(const UpdateStatus &status) override;
    void done() override;
    void failed(const UpdateError &error, const QString &title, const QString &cause) override;
    void interrupted(bool flashing) override;

private:
    void draw(const QString &line);
    void endLine();

    QTextStream &m_out;
    std::function<std::optional<int>()> m_columns;
    QString m_drawn; // the line on screen, empty when none is open
};

class PlainProgress : public ProgressPrinter
{
public:
    explicit PlainProgress(QTextStream &out);

    void status(const UpdateStatus &status) override;
    void done() override;
    void failed(const UpdateError &error, const QString &title, const QString &cause) override;
    void interrupted(bool flashing) override;

private:
    QTextStream &m_out;
    QString m_stage;
    int m_tenth = 0; // of the last progress line, in tenths
};

class JsonProgress : public ProgressPrinter
{
public:
    explicit JsonProgress(QTextStream &out, QJsonObject device = {});

    void status(const UpdateStatus &status) override;
    void done() override;
    void failed(const UpdateError &error, const QString &title, const QString &cause) override;
    void interrupted(bool flashing) override;

private:
    void emitEvent(QJsonObject event);

    QTextStream &m_out;
    QJsonObject m_device;
    QString m_stage;
    std::optional<double> m_progress;
    std::optional<FlashPhase> m_phase;
};

} // namespace cli
