#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Network;

// An HTTPS server on 127.0.0.1 for tests, with a CA and a server certificate (127.0.0.1 and
// localhost) made by the `openssl` command when it is constructed. Only clients given
// trustingConfiguration() accept it. It serves on the thread that made it, from the event loop.
//
// With ZARVO_TEST_SERVER set ("127.0.0.1:PORT"), the server runs in `zarvo-test-server` instead,
// driven from here: for test programs that run under wine, whose TLS (Schannel) cannot serve and
// trusts only CAs in the system's store, where trustingConfiguration() puts its CA.
class HttpsTestServer
{
public:
    struct Response
    {
        enum class Mode {
            Complete,           // the whole body; the client closes, as the answer asks
            CutShort,           // a Content-Length larger than the body, the body, then close
            Stall,              // the headers, then nothing while the connection stays open
            CloseWithoutAnswer, // close as soon as the request is read
            Silent,             // read the request, then nothing while the connection stays open
        };

        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        Mode mode = Mode::Complete;
        // Large bodies are streamed instead of held: `bodySize` bytes from the generator (asked
        // for the bytes at an offset, at most a length), or the contents of `bodyFile`.
        qint64 bodySize = -1;
        std::function<QByteArray(qint64 offset, qint64 length)> bodyGenerator;
        QString bodyFile;
    };

    // Whether the servers of this process run in zarvo-test-server.
    static bool remote();

    // What signs a server's certificate: the CA that the servers of a process share (once trusted,
    // trusted for each of them), or a CA of its own that nothing trusts.
    enum class Authority { shared, own };

    HttpsTestServer(); // throws std::runtime_error when the certificates cannot be made
    // A server whose certificate names only `certifiedHost` (when given), not the address it is
    // reached at.
    explicit HttpsTestServer(const QString &certifiedHost, Authority authority = Authority::shared);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    // Answers GET `path` (below the root, "/files/...") with `response`; other paths get 404.
    void route(const QString &path, Response response);

    QUrl url() const; // https://127.0.0.1:port
    QSslCertificate caCertificate() const;
    // The default configuration with the test CA trusted as well.
    QSslConfiguration trustingConfiguration() const;
    // How many requests for `path` have arrived.
    int requests(const QString &path) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Adds the test CA to the system's store of trusted roots where that is how TLS is told to trust
// it (Windows); nothing elsewhere.
void trustInSystemStore(const QSslCertificate &ca);

// A Network aimed at the server and trusting its CA, for overriding networkProvider.
std::shared_ptr<Network> networkFor(const HttpsTestServer &server);
