#pragma once

#include "models/update_error.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <variant>

class Cancellation;
class FileDownloader;
namespace state {
class Console;
}

// A firmware file that passed the firmware check, and what identifies it in a record.
struct FirmwareFile
{
    QString path;
    QByteArray sha256; // hexadecimal, lower case; empty when it was not asked for
    qint64 size = 0;
};

// Why no firmware file could be had: the error an attempt ends with.
struct FirmwareProblem
{
    ErrorType kind = ErrorType::update;
    QString cause;
    LocalProblem problem = LocalProblem::none;
};

using FirmwareResult = std::variant<FirmwareFile, FirmwareProblem>;

// Where the newest firmware is on the maker's server, and the name it is flashed under.
extern const QString firmwareServerPath;
extern const QString firmwareFileName;

// Whether a firmware file's SHA-256 is taken: only a record needs it, and it costs time for every
// megabyte.
enum class Digest { none, sha256 };

// Downloads the newest firmware into `directory` (a private one) and checks it; writes its lines
// on the console.
QCoro::Task<FirmwareResult> downloadFirmware(FileDownloader &downloader, state::Console &console, QString directory,
                                             std::shared_ptr<const Cancellation> cancellation, Digest digest);

// Copies a firmware file of this computer into `directory` (a private one) and checks the copy,
// so that what is flashed is what was checked, whatever happens to the original meanwhile. With
// its SHA-256. Anything but a regular file is refused before it is read; the read goes on in
// pieces and ends early when `stop` is cancelled (throws Stopped).
QCoro::Task<FirmwareResult> copyFirmware(state::Console &console, NativePath source, QString directory,
                                         std::shared_ptr<const Cancellation> stop);
