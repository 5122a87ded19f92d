/*
 * Builds requests for paths on one server and hands out one access manager to send them with. The
 * TLS configuration and the manager are kept once made, so later calls share them.
 */
#include "platform/network.h"

#include "models/maker_server.h"

Network::Network(QUrl server)
    : m_server(std::move(server))
{
}

Network::Network(QUrl server, QSslConfiguration tls)
    : m_server(std::move(server))
    , m_tls(std::move(tls))
{
}

QUrl Network::address(const QString &absolutePath) const
{
    // Works on a copy; setPath replaces any path the server's address has rather than adding to
    // it.
    QUrl url = m_server;
    url.setPath(absolutePath);
    return url;
}

QNetworkRequest Network::request(const QString &absolutePath)
{
    if (!m_tls)
        m_tls = QSslConfiguration::defaultConfiguration();
    QNetworkRequest request(address(absolutePath));
    request.setSslConfiguration(*m_tls);
    // Only HTTPS, and no redirect that leaves it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QNetworkAccessManager &Network::manager()
{
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        // A finished reply stays until the code that asked for it deletes it, so its status and
        // headers can still be read.
        m_manager->setAutoDeleteReplies(false);
    }
    return *m_manager;
}

const state::Provider<Network> networkProvider{"networkProvider", [](state::Scope &) {
                                                   return std::make_shared<Network>(QUrl(QString::fromLatin1(maker_server::origin)));
                                               }};
