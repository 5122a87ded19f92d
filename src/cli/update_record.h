#pragma once

#include "cli/command_io.h"
#include "engine/attempt_end.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace cli {

// --report FILE: a JSON line per Zarvo (recordLine) appended as each one ends, and handed to the
// disk at once, so that a crash loses nothing that was done.
class UpdateRecord
{
public:
    // Opens the file for appending (never through a symbolic link); nothing, with `error` set,
    // when it cannot be.
    static std::unique_ptr<UpdateRecord> open(const QString &path, QString &error);

    // Appends the attempt's line; a failure is said on standard error and remembered.
    void append(const AttemptEnd &end, Io &io);
    // Whether every line reached the file.
    bool whole() const { return m_whole; }

private:
    explicit UpdateRecord(std::unique_ptr<QFile> file);

    std::unique_ptr<QFile> m_file;
    bool m_whole = true;
};

// Opens the record that the invocation asks for, if any; what to tell the user when it cannot be
// opened, nothing when it could.
std::optional<QString> openRecord(const std::optional<QString> &path, std::unique_ptr<UpdateRecord> &record);

// The kind that names a record that cannot be opened, in a JSON `error` event.
inline const QString recordKind = QStringLiteral("report");

// A run's exit code once its record has been written: a record that lost a line turns a success
// into 1, so that a script never takes a run whose record is incomplete for a whole one.
int withRecord(int exitCode, const UpdateRecord *record);

} // namespace cli
