#pragma once

#include "models/update_error.h"
#include "models/update_status.h"

#include <QString>

#include <optional>

struct ProcessExit;

// What the DFU utility has told so far, read from its decoded lines: its version, how far the
// flashing has come, whether the download completed, and the cause of a failure.
//
// The progress is one figure for the whole flashing that never falls back: a DfuSe boot loader
// shows an "Erase" bar from 0 to 100 % and then a "Download" bar from 0 to 100 %, so the erase
// fills the first half and the download the second; a download without an erase pass (a plain
// DFU device) fills all of it. A progress bar names its pass ("Erase   \t[===   ]  12% ..."); a
// percentage in a line that names none counts in the pass under way.
class UtilityOutput
{
public:
    // `programName`: the file name it was started by ("dfu-util-linux"), which it puts before its
    // messages on standard error.
    explicit UtilityOutput(QString programName = {});

    void standardOutput(const QString &line);
    void standardError(const QString &line);

    // Its first line of standard output, "dfu-util 0.11"; empty before it.
    const QString &version() const { return m_version; }
    // The whole flashing's share done, 0 to 1.
    double progress() const { return m_progress; }
    std::optional<FlashPhase> phase() const { return m_phase; }
    // "Download done.": every flash that the utility finishes says so.
    bool downloadDone() const { return m_downloadDone; }
    // "File downloaded successfully", then "Submitting leave request...": the firmware is in the
    // device, whatever the answer to the leave request.
    bool leaveRequested() const { return m_leaveRequested; }
    // The line in which it said that it may not open the device, if it did.
    const QString &accessDenied() const { return m_accessDenied; }
    // Its own words for a failure: the last "dfuERROR" status it reported, else its last line on
    // standard error without its program name; empty when it said neither.
    QString failureCause() const;

private:
    void readCommon(const QString &line);
    QString withoutProgramName(const QString &line) const;

    QString m_programName;
    QString m_version;
    double m_progress = 0.0;
    std::optional<FlashPhase> m_phase;
    bool m_erased = false;
    bool m_downloadDone = false;
    bool m_fileDownloaded = false;
    bool m_leaveRequested = false;
    QString m_accessDenied;
    QString m_lastDfuError;
    QString m_lastErrorLine;
};

// How a run of the utility ended for the update: flashed, or an error with its kind, code and
// cause. `flashed` is decided by what the utility said, not by its exit code alone.
struct UtilityVerdict
{
    bool flashed = false;
    ErrorType kind = ErrorType::update;
    qint64 code = 0;
    QString cause;
};

UtilityVerdict judgeUtilityRun(const UtilityOutput &output, const ProcessExit &exit);
