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

enum class Charset { utf8, latin1, ascii };

std::optional<Charset> charsetNamed(const QByteArray &name)
{
    static const std::array<const char *, 4> utf8{"utf-8", "utf8", "unicode-1-1-utf-8", "unicode-2-0-utf-8"};
    static const std::array<const char *, 10> latin1{"iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859-1:1987",
                                                     "iso-ir-100", "latin1", "l1", "ibm819", "cp819", "csisolatin1"};
    static const std::array<const char *, 11> ascii{"us-ascii", "ascii", "us", "ansi_x3.4-1968", "ansi_x3.4-1986",
                                                    "iso-ir-6", "iso_646.irv:1991", "iso646-us", "ibm367", "cp367",
                                                    "csascii"};
    const QByteArray lower = name.toLower();
    const auto named = [&](const auto &aliases) {
        return std::any_of(aliases.begin(), aliases.end(), [&](const char *alias) { return lower == alias; });
    };
    if (named(utf8))
        return Charset::utf8;
    if (named(latin1))
        return Charset::latin1;
    if (named(ascii))
        return Charset::ascii;
    return std::nullopt;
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
    switch (charsetNamed(charsetParameter(contentType)).value_or(Charset::latin1)) {
    case Charset::latin1:
        return QString::fromLatin1(body);
    case Charset::ascii:
        if (std::any_of(body.begin(), body.end(), [](char byte) { return static_cast<unsigned char>(byte) > 0x7F; }))
            return std::nullopt;
        return QString::fromLatin1(body);
    case Charset::utf8: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(body);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    }
    Q_UNREACHABLE();
}

const state::Provider<HttpGet> httpGetProvider{"httpGetProvider", [](state::Scope &scope) {
                                                   return std::make_shared<NetworkHttpGet>(scope.shared(networkProvider));
                                               }};
