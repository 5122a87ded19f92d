#pragma once

#include "state/scope.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>

// The way to the maker's web server: HTTPS only, certificates checked against the system's store.
// Tests give their scope a Network aimed at a local server whose test CA they trust.
// The manager and the system's store are made on first use: the store loads the TLS library
// (several MiB), which the window does not need until the first download or release notes.
class Network
{
public:
    // Checked against the system's store.
    explicit Network(QUrl server);
    Network(QUrl server, QSslConfiguration tls);

    // A GET request for a path below the server's root ("/files/...").
    QNetworkRequest request(const QString &absolutePath);
    QUrl address(const QString &absolutePath) const;
    QNetworkAccessManager &manager();

private:
    QUrl m_server;
    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

extern const state::Provider<Network> networkProvider;
