#include "support/https_server.h"

#include "platform/network.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

constexpr qint64 chunkSize = 256 * 1024;
constexpr qint64 bufferLimit = 1024 * 1024; // keeps a large body from piling up in memory

void runOpenssl(const QString &directory, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(directory);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60'000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + " failed: "
                                 + openssl.errorString().toStdString() + " "
                                 + openssl.readAllStandardError().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// What one connection has got so far and what it still has to send.
struct Exchange
{
    QByteArray request;
    bool answered = false;
    qint64 sent = 0;
    qint64 total = 0;
    std::function<QByteArray(qint64 offset, qint64 length)> source;
    std::shared_ptr<QFile> file;
};

} // namespace

struct HttpsTestServer::Private
{
    QTemporaryDir directory;
    QSslCertificate ca;
    std::map<QString, Response> routes;
    std::map<QString, int> counts;
    QSslServer server; // last, so that its connections go before what they use

    void makeCertificates(const QString &commonName, const QString &subjectAltName);
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const std::shared_ptr<Exchange> &exchange);
    static void pump(QSslSocket *socket, Exchange &exchange);
};

void HttpsTestServer::Private::makeCertificates(const QString &commonName, const QString &subjectAltName)
{
    if (!directory.isValid())
        throw std::runtime_error("no temporary directory for the test certificates");
    const QString dir = directory.path();
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Zarvo test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
    QFile extensions(directory.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    extensions.write(subjectAltName.toUtf8() + "\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();
    runOpenssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-set_serial"), QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                     QStringLiteral("server.crt")});

    ca = QSslCertificate(readFile(directory.filePath(QStringLiteral("ca.crt"))), QSsl::Pem);
    const QSslCertificate certificate(readFile(directory.filePath(QStringLiteral("server.crt"))), QSsl::Pem);
    const QSslKey key(readFile(directory.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    if (ca.isNull() || certificate.isNull() || key.isNull())
        throw std::runtime_error("the test certificates do not load");

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
}

void HttpsTestServer::Private::serve(QSslSocket *socket)
{
    auto exchange = std::make_shared<Exchange>();
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, exchange] {
        const QByteArray bytes = socket->readAll();
        if (exchange->answered)
            return;
        exchange->request += bytes;
        if (!exchange->request.contains("\r\n\r\n"))
            return;
        exchange->answered = true;
        answer(socket, exchange);
    });
    const auto more = [socket, exchange] { pump(socket, *exchange); };
    QObject::connect(socket, &QIODevice::bytesWritten, socket, more);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
}

void HttpsTestServer::Private::answer(QSslSocket *socket, const std::shared_ptr<Exchange> &exchange)
{
    const QByteArray requestLine = exchange->request.left(exchange->request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QString path = QString::fromUtf8(parts.value(1).split('?').value(0));
    ++counts[path];

    const auto route = routes.find(path);
    Response response = route != routes.end() ? route->second
                                              : Response{404, "text/plain", "not found", Response::Mode::Complete};
    if (!response.bodyFile.isEmpty()) {
        exchange->file = std::make_shared<QFile>(response.bodyFile);
        if (!exchange->file->open(QIODevice::ReadOnly))
            response = Response{500, "text/plain", "the test's body file cannot be read", Response::Mode::Complete};
    }
    if (response.mode == Response::Mode::CloseWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    if (response.mode == Response::Mode::Silent)
        return; // kept open until the server goes

    std::function<QByteArray(qint64, qint64)> source;
    if (exchange->file && exchange->file->isOpen()) {
        exchange->total = exchange->file->size();
        source = [file = exchange->file](qint64, qint64 length) { return file->read(length); };
    } else if (response.bodyGenerator) {
        exchange->total = std::max<qint64>(response.bodySize, 0);
        source = response.bodyGenerator;
    } else {
        exchange->total = response.body.size();
        source = [body = response.body](qint64 offset, qint64 length) { return body.mid(offset, length); };
    }
    const qint64 announced = response.mode == Response::Mode::CutShort ? exchange->total + 4096 : exchange->total;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (response.mode == Response::Mode::Stall)
        return; // kept open, silent, until the server goes
    exchange->source = std::move(source);
    pump(socket, *exchange);
}

void HttpsTestServer::Private::pump(QSslSocket *socket, Exchange &exchange)
{
    if (!exchange.source || socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (exchange.sent < exchange.total && socket->bytesToWrite() + socket->encryptedBytesToWrite() < bufferLimit) {
        const QByteArray chunk = exchange.source(exchange.sent, std::min(chunkSize, exchange.total - exchange.sent));
        if (chunk.isEmpty())
            break;
        socket->write(chunk);
        exchange.sent += chunk.size();
    }
    if (exchange.sent >= exchange.total) {
        exchange.source = nullptr;
        socket->disconnectFromHost(); // after what is still buffered has gone out
    }
}

HttpsTestServer::HttpsTestServer()
    : HttpsTestServer(QString())
{
}

HttpsTestServer::HttpsTestServer(const QString &certifiedHost)
    : d(std::make_unique<Private>())
{
    if (certifiedHost.isEmpty())
        d->makeCertificates(QStringLiteral("127.0.0.1"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"));
    else
        d->makeCertificates(certifiedHost, QStringLiteral("subjectAltName=DNS:") + certifiedHost);
    QObject::connect(&d->server, &QTcpServer::pendingConnectionAvailable, &d->server, [this] {
        while (d->server.hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(d->server.nextPendingConnection());
            if (socket)
                d->serve(socket);
        }
    });
    if (!d->server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen: " + d->server.errorString().toStdString());
}

HttpsTestServer::~HttpsTestServer() = default;

void HttpsTestServer::route(const QString &path, Response response)
{
    d->routes[path] = std::move(response);
}

QUrl HttpsTestServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(d->server.serverPort());
    return url;
}

QSslCertificate HttpsTestServer::caCertificate() const
{
    return d->ca;
}

QSslConfiguration HttpsTestServer::trustingConfiguration() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(d->ca);
    return tls;
}

int HttpsTestServer::requests(const QString &path) const
{
    const auto found = d->counts.find(path);
    return found == d->counts.end() ? 0 : found->second;
}

std::shared_ptr<Network> networkFor(const HttpsTestServer &server)
{
    return std::make_shared<Network>(server.url(), server.trustingConfiguration());
}
