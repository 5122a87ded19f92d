#pragma once

#include "state/scope.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

// The way to the maker's web server: HTTPS only, certificates checked against the system's store.
// Tests give their scope a Network aimed at a local server whose test CA they trust.
class Network
{
public:
    Network(QUrl server, QSslConfiguration tls);

    // A GET request for a path below the server's root ("/files/...").
    QNetworkRequest request(const QString &absolutePath) const;
    QUrl address(const QString &absolutePath) const;
    QNetworkAccessManager &manager() { return m_manager; }

private:
    QUrl m_server;
    QSslConfiguration m_tls;
    QNetworkAccessManager m_manager;
};

extern const state::Provider<Network> networkProvider;
