#include "platform/http_get.h"

#include "platform/cancellation.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <QCoroNetworkReply>

#include <algorithm>
#include <array>

namespace {

// How far the network thread reads ahead of this one.
constexpr qint64 readAhead = 1 << 20;

// Errors that still come with the server's full answer (an HTTP status and its body).
bool answeredByServer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// US-ASCII is checked by hand: it is known whether or not Qt has ICU's decoders.
bool namesAscii(const QByteArray &name)
{
    static const std::array<const char *, 11> ascii{"us-ascii", "ascii", "us", "ansi_x3.4-1968", "ansi_x3.4-1986",
                                                    "iso-ir-6", "iso_646.irv:1991", "iso646-us", "ibm367", "cp367",
                                                    "csascii"};
    const QByteArray lower = name.toLower();
    return std::any_of(ascii.begin(), ascii.end(), [&](const char *alias) { return lower == alias; });
}

// The charset parameter of a Content-Type value such as `text/plain; charset="UTF-8"`.
QByteArray charsetParameter(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

enum class BodyEnd { whole, cut };

std::optional<QString> decodeWith(QStringDecoder &decoder, const QByteArray &bytes, BodyEnd end)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A decoder that is not stateless holds back a character split by the cut, except the first
    // half of a UTF-16 surrogate pair, which it passes on as it is.
    if (end == BodyEnd::cut && !text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    // Qt's UTF-16 and UTF-32 decoders pass half a surrogate pair on without an error.
    if (!text.isValidUtf16())
        return std::nullopt;
    return text;
}

std::optional<QString> decode(const QByteArray &contentType, const QByteArray &bytes, BodyEnd end)
{
    const QStringDecoder::Flags flags = end == BodyEnd::whole ? QStringDecoder::Flag::Stateless
                                                              : QStringDecoder::Flag::Default;
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked, flags);
        return decodeWith(decoder, bytes, end);
    }
    const QByteArray name = charsetParameter(contentType);
    if (namesAscii(name)) {
        if (std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) > 0x7F; }))
            return std::nullopt;
        return QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(name.constData(), flags);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decodeWith(decoder, bytes, end);
}

} // namespace

NetworkHttpGet::NetworkHttpGet(std::shared_ptr<Network> network)
    : m_network(std::move(network))
{
}

QCoro::Task<std::optional<HttpResponse>> NetworkHttpGet::get(HttpGetRequest request)
{
    const std::shared_ptr<const Cancellation> cancellation = request.cancellation;
    if (cancellation && cancellation->isCancelled())
        co_return std::nullopt;
    QNetworkRequest httpRequest = m_network->request(request.absolutePath);
    if (request.transferTimeout.count() > 0)
        httpRequest.setTransferTimeout(int(request.transferTimeout.count()));
    // The manager deletes its replies when it goes; the guard notices that.
    QPointer<QNetworkReply> reply = m_network->manager().get(httpRequest);
    // Queued: whoever cancels (a newer fetch, a holder on its way out) is not re-entered by the
    // end of this one.
    if (cancellation)
        QObject::connect(cancellation.get(), &Cancellation::cancelled, reply.data(), &QNetworkReply::abort,
                         Qt::QueuedConnection);
    reply->setReadBufferSize(readAhead);

    // The body is taken as it arrives, so a long one never piles up beyond the cap.
    const qint64 cap = request.maxBodyBytes;
    QByteArray body;
    bool truncated = false;
    const auto drain = [&] {
        if (truncated || !reply->isReadable())
            return;
        body += reply->read(cap < 0 ? reply->bytesAvailable() : cap + 1 - body.size());
        if (cap >= 0 && body.size() > cap) {
            truncated = true;
            body.truncate(cap);
            reply->abort(); // last: the end of the reply may resume this coroutine at once
        }
    };
    const QMetaObject::Connection draining = QObject::connect(reply.data(), &QIODevice::readyRead, reply.data(), drain);

    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return std::nullopt;
    QObject::disconnect(draining);
    drain();
    reply->deleteLater();
    if (cancellation && cancellation->isCancelled())
        co_return std::nullopt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (!truncated && !answeredByServer(reply->error())))
        co_return std::nullopt;
    co_return HttpResponse{status.toInt(), reply->rawHeader("Content-Type"), std::move(body), truncated};
}

std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body)
{
    return decode(contentType, body, BodyEnd::whole);
}

std::optional<QString> decodeBodyStart(const QByteArray &contentType, const QByteArray &bytes)
{
    return decode(contentType, bytes, BodyEnd::cut);
}

const state::Provider<HttpGet> httpGetProvider{"httpGetProvider", [](state::Scope &scope) {
                                                   return std::make_shared<NetworkHttpGet>(scope.shared(networkProvider));
                                               }};
