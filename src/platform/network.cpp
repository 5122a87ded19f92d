#include "platform/network.h"

#include "models/maker_server.h"

Network::Network(QUrl server, QSslConfiguration tls)
    : m_server(std::move(server))
    , m_tls(std::move(tls))
{
    m_manager.setAutoDeleteReplies(false);
}

QUrl Network::address(const QString &absolutePath) const
{
    QUrl url = m_server;
    url.setPath(absolutePath);
    return url;
}

QNetworkRequest Network::request(const QString &absolutePath) const
{
    QNetworkRequest request(address(absolutePath));
    request.setSslConfiguration(m_tls);
    // Only HTTPS, and no redirect that leaves it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

const state::Provider<Network> networkProvider{"networkProvider", [](state::Scope &) {
                                                   return std::make_shared<Network>(QUrl(QString::fromLatin1(maker_server::origin)),
                                                                                    QSslConfiguration::defaultConfiguration());
                                               }};
