#include "platform/http_get.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <QCoroNetwork>

#include <algorithm>
#include <array>

namespace {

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

} // namespace

NetworkHttpGet::NetworkHttpGet(std::shared_ptr<Network> network)
    : m_network(std::move(network))
{
}

QCoro::Task<std::optional<HttpResponse>> NetworkHttpGet::get(QString absolutePath)
{
    // The manager deletes its replies when it goes; the guard notices that.
    QNetworkReply *sent = m_network->manager().get(m_network->request(absolutePath));
    QPointer<QNetworkReply> reply = sent;
    co_await sent;
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !answeredByServer(reply->error()))
        co_return std::nullopt;
    co_return HttpResponse{status.toInt(), reply->rawHeader("Content-Type"), reply->readAll()};
}

std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body)
{
    std::optional<QStringDecoder> decoder;
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(body)) {
        decoder.emplace(*marked, QStringDecoder::Flag::Stateless);
    } else {
        const QByteArray name = charsetParameter(contentType);
        if (namesAscii(name)) {
            if (std::any_of(body.begin(), body.end(), [](char byte) { return static_cast<unsigned char>(byte) > 0x7F; }))
                return std::nullopt;
            return QString::fromLatin1(body);
        }
        decoder.emplace(name.constData(), QStringDecoder::Flag::Stateless);
        if (!decoder->isValid())
            return QString::fromLatin1(body);
    }
    QString text = decoder->decode(body);
    if (decoder->hasError())
        return std::nullopt;
    return text;
}

const state::Provider<HttpGet> httpGetProvider{"httpGetProvider", [](state::Scope &scope) {
                                                   return std::make_shared<NetworkHttpGet>(scope.shared(networkProvider));
                                               }};
