/*
 * Appends one JSON line per ended attempt to a file and remembers whether a write failed.
 * openRecord comes first and leaves the record untouched when no path was given; append then
 * writes and syncs, and withRecord at last lets a lost line change the exit code.
 */
#include "cli/update_record.h"

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "platform/append_file.h"

#include <QJsonDocument>

namespace cli {

UpdateRecord::UpdateRecord(std::unique_ptr<QFile> file)
    : m_file(std::move(file))
{
}

std::unique_ptr<UpdateRecord> UpdateRecord::open(const QString &path, QString &error)
{
    std::unique_ptr<QFile> file = openAppendFile(nativePath(path), error);
    if (!file)
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<UpdateRecord>(new UpdateRecord(std::move(file)));
}

void UpdateRecord::append(const AttemptEnd &end, Io &io)
{
    // One write for the whole line: with O_APPEND, runs that share a record never interleave.
    const QByteArray line = jsonLine(recordLine(end)) + '\n';
    // A short write counts as a failure too, and the sync is tried only after a full one.
    if (m_file->write(line) == line.size() && syncToDisk(*m_file))
        return;
    // Nothing sets this back, so one lost line marks the whole run.
    m_whole = false;
    io.err << "zarvo-cli: could not write to the report file: " << m_file->errorString() << '\n';
    io.err.flush();
}

std::optional<QString> openRecord(const std::optional<QString> &path, std::unique_ptr<UpdateRecord> &record)
{
    if (!path)
        return std::nullopt;
    QString reason;
    record = UpdateRecord::open(*path, reason);
    if (record)
        return std::nullopt;
    return QStringLiteral("cannot open the report file %1: %2").arg(*path, reason);
}

int withRecord(int exitCode, const UpdateRecord *record)
{
    // A failure's own code says more.
    if (record && !record->whole() && exitCode == ExitCode::done)
        return ExitCode::unexpected;
    return exitCode;
}

} // namespace cli
