#pragma once

#include "cli/io.h"
#include "cli/update_watch.h"
#include "engine/firmware_source.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace cli {

// What the record keeps of one Zarvo's update.
struct DeviceRecord
{
    QDateTime time; // when the update ended
    QString port;   // empty for a Zarvo that was found in its boot loader
    QString path;   // its USB path, once known
    QString serialNumber;
    std::optional<FirmwareFile> firmware; // once the attempt had one
    QString outcome;                      // "updated", "failed" or "interrupted"
    QString kind;                         // the error's kind when it failed ("update", "noInternet", ...)
    QString cause;
    double seconds = 0;
};

// Fills in the record's outcome, the error's kind and its cause (the catalogue's subtitle when
// nothing more precise is known).
void setOutcome(DeviceRecord &record, const AttemptEnd &end);

// One line of the record: a JSON object with the time in UTC (ISO 8601), the device, the
// firmware's SHA-256 and size, the outcome, the error's kind and cause, and the seconds it took.
// What is not known is null.
QJsonObject recordLine(const DeviceRecord &record);

// --report FILE: a JSON line per Zarvo appended as each one ends, and handed to the disk at once,
// so that a crash loses nothing that was done.
class UpdateRecord
{
public:
    // Opens the file for appending (never through a symbolic link); nothing, with `error` set,
    // when it cannot be.
    static std::unique_ptr<UpdateRecord> open(const QString &path, QString &error);

    // False when the line could not be written whole; the caller says so.
    bool append(const DeviceRecord &record);

private:
    explicit UpdateRecord(std::unique_ptr<QFile> file);

    std::unique_ptr<QFile> m_file;
};

// Opens the record that the invocation asks for, if any. False, with a line on standard error,
// when it cannot be opened.
bool openRecord(const std::optional<QString> &path, std::unique_ptr<UpdateRecord> &record, Io &io);

// Appends to the record when there is one; a line on standard error when it fails.
void appendRecord(UpdateRecord *record, const DeviceRecord &line, Io &io);

} // namespace cli
