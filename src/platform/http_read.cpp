#include "platform/http_read.h"

#include "platform/cancellation.h"
#include "platform/network.h"

#include <QCoroNetworkReply>
#include <QPointer>

namespace {

// How far the network thread reads ahead of this one.
constexpr qint64 readAhead = 1 << 20;

} // namespace

QCoro::Task<HttpReadEnd> readOverHttp(std::shared_ptr<Network> network, QString absolutePath,
                                      std::chrono::milliseconds transferTimeout,
                                      std::shared_ptr<const Cancellation> cancellation, BodySink &sink)
{
    HttpReadEnd end;
    if (cancellation && cancellation->isCancelled()) {
        end.cancelled = true;
        co_return end;
    }
    QNetworkRequest request = network->request(absolutePath);
    if (transferTimeout.count() > 0)
        request.setTransferTimeout(int(transferTimeout.count()));
    // The manager deletes its replies when it goes; the guard notices that.
    QPointer<QNetworkReply> reply = network->manager().get(request);
    // Queued: whoever cancels (a newer fetch, a holder on its way out) is not re-entered by the
    // end of this read.
    if (cancellation)
        QObject::connect(cancellation.get(), &Cancellation::cancelled, reply.data(), &QNetworkReply::abort,
                         Qt::QueuedConnection);
    reply->setReadBufferSize(readAhead);

    const auto drain = [&] {
        if (end.stoppedBySink || !reply->isReadable()) // closed by an abort
            return;
        const QByteArray chunk = reply->readAll();
        end.received += chunk.size();
        if (!sink.take(chunk)) {
            end.stoppedBySink = true;
            reply->abort(); // last: the end of the reply may resume this coroutine at once
        }
    };
    const QMetaObject::Connection draining = QObject::connect(reply.data(), &QIODevice::readyRead, reply.data(), drain);

    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return end;
    QObject::disconnect(draining);
    drain();
    end.answered = true;
    end.cancelled = cancellation && cancellation->isCancelled();
    end.error = reply->error();
    if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid())
        end.status = status.toInt();
    end.contentType = reply->rawHeader("Content-Type");
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid())
        end.contentLength = length.toLongLong();
    end.encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    reply->deleteLater();
    co_return end;
}
