/*
 * Turns one streamed read into a whole response. get() hands readOverHttp() a CappedBuffer, which
 * collects the chunks and ends the read once the cap is passed; how the read ended then decides
 * between a response and nothing.
 */
#include "platform/http_get.h"

#include "platform/http_read.h"

#include <QNetworkReply>

namespace {

// Errors that still come with the server's full answer (an HTTP status and its body).
bool answeredByServer(QNetworkReply::NetworkError error)
{
    // Relies on the order of Qt's enum: the ranges take in errors such as 404 and 500, but not a
    // refused connection or a timeout.
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Keeps the first `cap` bytes of the body (all of it for -1) and stops the read past them.
class CappedBuffer : public BodySink
{
public:
    explicit CappedBuffer(qint64 cap)
        : m_cap(cap)
    {
    }
    bool take(QByteArrayView chunk) override
    {
        m_body += chunk;
        // A body of exactly the cap is whole: with a cap of 10, chunks of 6 and 4 bytes pass, and
        // one more byte cuts it back to 10.
        if (m_cap < 0 || m_body.size() <= m_cap)
            return true;
        m_body.truncate(m_cap);
        m_truncated = true;
        return false;
    }
    QByteArray &body() { return m_body; }
    bool truncated() const { return m_truncated; }

private:
    qint64 m_cap;
    QByteArray m_body;
    bool m_truncated = false;
};

} // namespace

NetworkHttpGet::NetworkHttpGet(std::shared_ptr<Network> network)
    : m_network(std::move(network))
{
}

QCoro::Task<std::optional<HttpResponse>> NetworkHttpGet::get(HttpGetRequest request)
{
    CappedBuffer buffer(request.maxBodyBytes);
    const HttpReadEnd end =
        co_await readOverHttp(m_network, request.absolutePath, request.transferTimeout, request.cancellation, buffer);
    if (!end.answered || end.cancelled || !end.status)
        co_return std::nullopt;
    // Stopping at the cap aborts the reply, which leaves an error of its own, so a truncated body
    // is kept whatever the error.
    if (!buffer.truncated() && !answeredByServer(end.error))
        co_return std::nullopt;
    co_return HttpResponse{*end.status, end.contentType, std::move(buffer.body()), buffer.truncated()};
}

const state::Provider<HttpGet> httpGetProvider{"httpGetProvider", [](state::Scope &scope) {
                                                   return std::make_shared<NetworkHttpGet>(scope.shared(networkProvider));
                                               }};
