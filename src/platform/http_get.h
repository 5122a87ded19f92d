#pragma once

#include "platform/network.h"
#include "state/scope.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// What the server answered to one GET.
struct HttpResponse
{
    int status = 0;
    QByteArray contentType; // the raw Content-Type header, empty when none came
    QByteArray body;
};

// One GET of a path on the maker's web server, without extra headers or body.
class HttpGet
{
public:
    virtual ~HttpGet() = default;

    // The answer, or nothing when no answer arrived (no connection, TLS failure, cut off).
    virtual QCoro::Task<std::optional<HttpResponse>> get(QString absolutePath) = 0;
};

// GET through the scope's Network (QNetworkAccessManager, checked TLS).
class NetworkHttpGet : public HttpGet
{
public:
    explicit NetworkHttpGet(std::shared_ptr<Network> network);

    QCoro::Task<std::optional<HttpResponse>> get(QString absolutePath) override;

private:
    std::shared_ptr<Network> m_network;
};

// The body as text, decoded by the charset that the content type names (any that Qt's decoders
// know), as Latin-1 when it names none or an unknown one; a byte-order mark at the start of the
// body decides over the name. Nothing when the bytes are not valid in that charset.
std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body);

extern const state::Provider<HttpGet> httpGetProvider;
