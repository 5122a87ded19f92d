#include "platform/file_downloader.h"

#include "platform/cancellation.h"
#include "platform/network.h"
#include "platform/temp_directory.h"

#include "platform/http_read.h"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

DownloadStatus statusOf(const HttpReadEnd &end)
{
    // Only a 2xx answer carries the file; a redirect that was not followed does not either.
    if (end.status && (*end.status < 200 || *end.status >= 300))
        return DownloadStatus::httpError;
    switch (end.error) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // a transfer timeout, unless the request was cancelled
        return DownloadStatus::timedOut;
    default:
        return end.status ? DownloadStatus::interrupted : DownloadStatus::networkError;
    }
    if (!end.status)
        return DownloadStatus::networkError;
    // A body shorter than announced is not the file; a compressed body is counted after inflating.
    if (end.contentLength && !end.encoded && end.received != *end.contentLength)
        return DownloadStatus::interrupted;
    return DownloadStatus::complete;
}

// Writes the body into the partial file; stops the read at the first failed write.
class FileSink : public BodySink
{
public:
    explicit FileSink(QFile &file)
        : m_file(file)
    {
    }
    bool take(QByteArrayView chunk) override
    {
        if (m_file.write(chunk.data(), chunk.size()) == chunk.size())
            return true;
        m_error = QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    const QString &error() const { return m_error; }

private:
    QFile &m_file;
    QString m_error;
};

// Renames over whatever holds the target name (a planted link is replaced, not followed); fails
// when the name belongs to someone who does not let us replace it. The system's text when it
// fails.
QString moveIntoPlace(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (!error)
        return {};
    return QStringLiteral("Could not move the download to %1: %2").arg(to, QString::fromLocal8Bit(error.message()));
}

} // namespace

QtFileDownloader::QtFileDownloader(std::shared_ptr<Network> network, std::chrono::milliseconds transferTimeout)
    : m_network(std::move(network))
    , m_transferTimeout(transferTimeout)
{
}

QString QtFileDownloader::filePath(const DownloadRequest &request) const
{
    return QDir::toNativeSeparators(QDir(request.directory).filePath(request.fileName));
}

QCoro::Task<DownloadResult> QtFileDownloader::download(DownloadRequest request)
{
    // Copies: the frame must not depend on this object once it has suspended.
    const std::shared_ptr<Network> network = m_network;
    const QString target = filePath(request);
    const std::shared_ptr<const Cancellation> cancellation = request.cancellation;
    if (cancellation && cancellation->isCancelled())
        co_return DownloadResult{DownloadStatus::cancelled, {}};

    // Made new with owner-only access; never an existing name, never through a link.
    // Removed with its object, whatever ends the download before the file is moved into place.
    auto partial = std::make_unique<QTemporaryFile>(QDir(request.directory).filePath(request.fileName + QStringLiteral(".XXXXXX")));
    if (!partial->open())
        co_return DownloadResult{DownloadStatus::fileError,
                                 QStringLiteral("Could not create a file in %1: %2").arg(request.directory, partial->errorString()),
                                 noRoomIn(request.directory)};

    FileSink sink(*partial);
    const HttpReadEnd end = co_await readOverHttp(network, request.absolutePath, m_transferTimeout, cancellation, sink);
    if (!end.answered)
        co_return DownloadResult{DownloadStatus::networkError, {}};
    const DownloadStatus status = end.cancelled              ? DownloadStatus::cancelled
                                  : !sink.error().isEmpty() ? DownloadStatus::fileError
                                                            : statusOf(end);
    if (status != DownloadStatus::complete)
        co_return DownloadResult{status, sink.error(),
                                 status == DownloadStatus::fileError && noRoomIn(request.directory)};

    if (!partial->flush())
        co_return DownloadResult{DownloadStatus::fileError,
                                 QStringLiteral("Could not write %1: %2").arg(partial->fileName(), partial->errorString()),
                                 noRoomIn(request.directory)};
    if (request.check) {
        partial->seek(0);
        if (std::optional<QString> refusal = request.check(*partial))
            co_return DownloadResult{DownloadStatus::rejected, *refusal}; // the partial file goes with `partial`
    }
    // Let go of before it is moved: a temporary file stays open until its object goes (close()
    // only rewinds it), and Windows moves no file that is open.
    const QString written = partial->fileName();
    partial->setAutoRemove(false);
    partial.reset();
    if (const QString moveError = moveIntoPlace(written, target); !moveError.isEmpty()) {
        QFile::remove(written);
        co_return DownloadResult{DownloadStatus::fileError, moveError};
    }
    co_return DownloadResult{DownloadStatus::complete, {}};
}

const state::Provider<FileDownloader> fileDownloaderProvider{"fileDownloaderProvider", [](state::Scope &scope) {
                                                                return std::make_shared<QtFileDownloader>(
                                                                    scope.shared(networkProvider));
                                                            }};
