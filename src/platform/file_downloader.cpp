#include "platform/file_downloader.h"

#include "platform/cancellation.h"
#include "platform/network.h"
#include "platform/temp_directory.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

constexpr qint64 readAhead = 1 << 20;

DownloadStatus statusOf(const QNetworkReply &reply, qint64 received)
{
    // Only a 2xx answer carries the file; a redirect that was not followed does not either.
    const QVariant httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (httpStatus.isValid() && (httpStatus.toInt() < 200 || httpStatus.toInt() >= 300))
        return DownloadStatus::httpError;
    switch (reply.error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // a transfer timeout, unless the request was cancelled
        return DownloadStatus::timedOut;
    default:
        return httpStatus.isValid() ? DownloadStatus::interrupted : DownloadStatus::networkError;
    }
    if (!httpStatus.isValid())
        return DownloadStatus::networkError;
    // A body shorter than announced is not the file; a compressed body is counted after inflating.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && reply.rawHeader("Content-Encoding").isEmpty() && received != length.toLongLong())
        return DownloadStatus::interrupted;
    return DownloadStatus::complete;
}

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
    QTemporaryFile partial(QDir(request.directory).filePath(request.fileName + QStringLiteral(".XXXXXX")));
    if (!partial.open())
        co_return DownloadResult{DownloadStatus::fileError,
                                 QStringLiteral("Could not create a file in %1: %2").arg(request.directory, partial.errorString()),
                                 noRoomIn(request.directory)};

    QNetworkRequest httpRequest = network->request(request.absolutePath);
    httpRequest.setTransferTimeout(int(m_transferTimeout.count()));
    QPointer<QNetworkReply> reply = network->manager().get(httpRequest);
    if (cancellation)
        QObject::connect(cancellation.get(), &Cancellation::cancelled, reply.data(), &QNetworkReply::abort);
    // The network thread reads ahead only this far: whenever this thread falls behind (a frame,
    // a burst of events), the rest waits in the socket instead of piling up in memory.
    reply->setReadBufferSize(readAhead);

    qint64 received = 0;
    QString writeError;
    const auto drain = [&] {
        if (!reply->isReadable()) // closed by an abort
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (writeError.isEmpty() && partial.write(chunk) != chunk.size()) {
            writeError = QStringLiteral("Could not write %1: %2").arg(partial.fileName(), partial.errorString());
            reply->abort();
        }
    };
    QObject::connect(reply.data(), &QIODevice::readyRead, reply.data(), drain);

    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return DownloadResult{DownloadStatus::networkError, {}};
    drain();
    const DownloadStatus status = cancellation && cancellation->isCancelled() ? DownloadStatus::cancelled
                                  : !writeError.isEmpty()                       ? DownloadStatus::fileError
                                                                                : statusOf(*reply, received);
    reply->deleteLater();
    if (status != DownloadStatus::complete)
        co_return DownloadResult{status, writeError,
                                 status == DownloadStatus::fileError && noRoomIn(request.directory)};

    if (!partial.flush())
        co_return DownloadResult{DownloadStatus::fileError,
                                 QStringLiteral("Could not write %1: %2").arg(partial.fileName(), partial.errorString()),
                                 noRoomIn(request.directory)};
    if (request.check) {
        partial.seek(0);
        if (std::optional<QString> refusal = request.check(partial))
            co_return DownloadResult{DownloadStatus::rejected, *refusal}; // the partial file goes with `partial`
    }
    partial.close();
    if (const QString moveError = moveIntoPlace(partial.fileName(), target); !moveError.isEmpty())
        co_return DownloadResult{DownloadStatus::fileError, moveError}; // the partial file goes with `partial`
    partial.setAutoRemove(false);
    co_return DownloadResult{DownloadStatus::complete, {}};
}

const state::Provider<FileDownloader> fileDownloaderProvider{"fileDownloaderProvider", [](state::Scope &scope) {
                                                                return std::make_shared<QtFileDownloader>(
                                                                    scope.shared(networkProvider));
                                                            }};
