#include "engine/firmware_source.h"

#include "engine/firmware_check.h"
#include "platform/cancellation.h"
#include "platform/file_downloader.h"
#include "platform/source_file.h"
#include "platform/temp_directory.h"
#include "state/console.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <chrono>

const QString firmwareServerPath = QStringLiteral("/files/firmware/Zarvo.dfu");
const QString firmwareFileName = QStringLiteral("Zarvo.dfu");

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The largest file worth reading: a whole image and a suffix, and a byte more to tell a larger one.
constexpr qint64 readLimit = firmware_check::maxImageSize + 255 + 1;

FirmwareFile describe(const QString &path, const QByteArray &bytes, Digest digest)
{
    return FirmwareFile{path,
                        digest == Digest::sha256 ? QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()
                                                 : QByteArray(),
                        bytes.size()};
}

// What the user is told when a download did not bring the file.
QString downloadCause(const DownloadResult &result)
{
    if (!result.detail.isEmpty())
        return result.detail;
    switch (result.status) {
    case DownloadStatus::httpError:
        return QStringLiteral("The server did not send the firmware");
    case DownloadStatus::interrupted:
        return QStringLiteral("The download broke off");
    case DownloadStatus::timedOut:
        return QStringLiteral("The server stopped answering");
    case DownloadStatus::networkError:
        return QStringLiteral("The server could not be reached");
    default:
        return QStringLiteral("The download did not complete");
    }
}

FirmwareProblem fileProblem(state::Console &console, const QString &cause, const QString &directory = QString())
{
    console.line(cause);
    return FirmwareProblem{ErrorType::update, cause,
                           !directory.isEmpty() && noRoomIn(directory) ? LocalProblem::noRoom : LocalProblem::none};
}

} // namespace

QCoro::Task<FirmwareResult> downloadFirmware(FileDownloader &downloader, state::Console &console, QString directory,
                                             std::shared_ptr<const Cancellation> cancellation, Digest digest)
{
    // The bytes that pass the check are the ones described: the file is not read a second time.
    auto checked = std::make_shared<FirmwareFile>();
    auto check = [checked, digest](QIODevice &file) -> std::optional<QString> {
        if (auto problem = firmware_check::problemWithSize(file.size()))
            return problem; // a file too large is refused unread
        const QByteArray bytes = file.readAll();
        if (auto problem = firmware_check::problemWith(bytes))
            return problem;
        *checked = describe(QString(), bytes, digest);
        return std::nullopt;
    };
    const DownloadRequest request{firmwareServerPath, directory, firmwareFileName, std::move(cancellation), check};
    const DownloadResult result = co_await downloader.download(request);
    const QString path = downloader.filePath(request);
    switch (result.status) {
    case DownloadStatus::complete:
        console.line(QStringLiteral("Success!"));
        console.line(QStringLiteral("Saved to ") + quoted(path));
        checked->path = path;
        co_return *checked;
    case DownloadStatus::fileError:
        // Not the network's fault: telling the user to check the connection would not help.
        console.line(result.detail);
        co_return FirmwareProblem{ErrorType::update, result.detail, result.noRoom ? LocalProblem::noRoom : LocalProblem::none};
    case DownloadStatus::rejected: {
        // A captive portal's login page or a damaged file: what a person behind one needs to
        // hear is the connection's error.
        const QString cause = QStringLiteral("The downloaded file cannot be flashed: ") + result.detail;
        console.line(cause);
        console.line(QStringLiteral("Download not successful"));
        co_return FirmwareProblem{ErrorType::noInternet, cause};
    }
    default:
        console.line(QStringLiteral("Download not successful"));
        co_return FirmwareProblem{ErrorType::noInternet, downloadCause(result)};
    }
}

QCoro::Task<FirmwareResult> copyFirmware(state::Console &console, NativePath source, QString directory,
                                         std::shared_ptr<const Cancellation> stop)
{
    const auto throwIfStopped = [&stop] {
        if (stop && stop->isCancelled())
            throw Stopped();
    };
    const QString shown = displayName(source);
    console.line(QStringLiteral("Firmware file given: ") + quoted(shown));
    QString error;
    const std::unique_ptr<SourceFile> original = SourceFile::open(source, error);
    if (!original)
        co_return fileProblem(console, QStringLiteral("Could not read the firmware file %1: %2").arg(shown, error));

    // In pieces, with the event loop turning between them: a slow disk or network share must not
    // keep a stop request from being heard.
    constexpr qint64 piece = 256 * 1024;
    QByteArray bytes;
    for (;;) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throwIfStopped();
        const SourceFile::Read read = original->read(std::min(piece, readLimit - bytes.size()));
        if (read.interrupted)
            continue;
        if (!read.error.isEmpty())
            co_return fileProblem(console, QStringLiteral("Could not read the firmware file %1: %2").arg(shown, read.error));
        if (read.bytes.isEmpty())
            break;
        bytes += read.bytes;
        if (bytes.size() >= readLimit)
            break;
    }
    if (std::optional<QString> problem = firmware_check::problemWithSize(bytes.size()))
        co_return fileProblem(console, QStringLiteral("The firmware file cannot be flashed: ") + *problem);

    const QString path = QDir(directory).filePath(firmwareFileName);
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(bytes) != bytes.size() || !copy.flush()) {
        const QString cause = QStringLiteral("Could not copy the firmware file to %1: %2").arg(directory, copy.errorString());
        copy.close();
        QFile::remove(path);
        co_return fileProblem(console, cause, directory);
    }
    copy.close();

    // The copy is what is checked and flashed.
    if (!copy.open(QIODevice::ReadOnly))
        co_return fileProblem(console, QStringLiteral("Could not read the copied firmware: ") + copy.errorString());
    const QByteArray copied = copy.read(readLimit);
    if (std::optional<QString> problem = firmware_check::problemWith(copied))
        co_return fileProblem(console, QStringLiteral("The firmware file cannot be flashed: ") + *problem);
    console.line(QStringLiteral("Copied to ") + quoted(path));
    co_return describe(path, copied, Digest::sha256);
}
