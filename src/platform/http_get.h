#pragma once

#include "platform/network.h"
#include "state/scope.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class Cancellation;

// One GET of a path on the maker's web server, without extra headers or body, and the limits it
// keeps to.
struct HttpGetRequest
{
    QString absolutePath; // "/files/..."
    // Reads at most this many bytes of the body, then stops reading and ends the request; -1 reads
    // all of it.
    qint64 maxBodyBytes = -1;
    // Gives up when nothing arrives for this long (no answer, or an answer that stalls); zero
    // waits for ever.
    std::chrono::milliseconds transferTimeout{0};
    // When given, breaks the request off: it ends without an answer.
    std::shared_ptr<const Cancellation> cancellation;
};

// What the server answered to one GET.
struct HttpResponse
{
    int status = 0;
    QByteArray contentType; // the raw Content-Type header, empty when none came
    QByteArray body;
    // The body went on past the request's maxBodyBytes: `body` holds only its first bytes.
    bool truncated = false;
};

class HttpGet
{
public:
    virtual ~HttpGet() = default;

    // The answer, or nothing when no answer arrived (no connection, TLS failure, cut off, timed
    // out, cancelled).
    virtual QCoro::Task<std::optional<HttpResponse>> get(HttpGetRequest request) = 0;
};

// GET through the scope's Network (QNetworkAccessManager, checked TLS), the body read as it
// arrives.
class NetworkHttpGet : public HttpGet
{
public:
    explicit NetworkHttpGet(std::shared_ptr<Network> network);

    QCoro::Task<std::optional<HttpResponse>> get(HttpGetRequest request) override;

private:
    std::shared_ptr<Network> m_network;
};

extern const state::Provider<HttpGet> httpGetProvider;
