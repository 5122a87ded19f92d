/*
 * Serves prepared HTTPS answers to tests, with certificates made on the spot by the openssl
 * program. HttpsTestServer passes its work either to a server in this process or, when an
 * environment variable gives an address, to one driven by request and reply maps over TCP. In
 * process, a connection gathers its request up to the blank line, the path picks the route, and
 * the body then goes out in chunks as the socket drains. That all runs on Qt signals, so the
 * thread that built the server must keep processing events for clients to get an answer.
 */
#include "support/https_server.h"

#include "platform/network.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>
#include <QDataStream>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

// The most that a body source is asked for at once.
constexpr qint64 chunkSize = 256 * 1024;
constexpr qint64 bufferLimit = 1024 * 1024; // keeps a large body from piling up in memory

// Runs openssl inside `directory`, so that plain names such as ca.key in the arguments land there.
// Blocks until it ends, and throws with openssl's own error output when it cannot start, takes
// over a minute, crashes or returns non-zero.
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

// A status not listed here gets a placeholder phrase; the number in front of it is what clients
// act on.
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
    // Collected only until the end of the header; a request body is not waited for.
    QByteArray request;
    bool answered = false;
    // Body bytes handed to the socket so far, without the header. It is also the offset of the
    // next chunk.
    qint64 sent = 0;
    // What the source is expected to give, which for a cut-short answer is less than the header
    // announces.
    qint64 total = 0;
    bool closeWhenSent = false;
    // Empty until the header has been written and again once the body is through; pump does
    // nothing while it is empty.
    std::function<QByteArray(qint64 offset, qint64 length)> source;
    std::shared_ptr<QFile> file;
};

// The server itself, in this process.
struct LocalServer
{
    using Response = HttpsTestServer::Response;

    QTemporaryDir directory;
    QSslCertificate ca;
    std::map<QString, Response> routes;
    // Requests by path, without the query; a path gets its entry with its first request.
    std::map<QString, int> counts;
    QSslServer server; // last, so that its connections go before what they use

    // With `ownAuthority`, signed by a CA of its own; else by the one the process's servers share.
    void makeCertificates(const QString &commonName, const QString &subjectAltName, bool ownAuthority);
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const std::shared_ptr<Exchange> &exchange);
    static void pump(QSslSocket *socket, Exchange &exchange);
};

// Makes a CA (ca.crt, ca.key) in `directory`, under a name of its own: where the CAs of several
// servers meet in one store (Windows'), a chain is found by its issuer's name.
void makeAuthority(const QString &directory)
{
    // The key is left unencrypted (-nodes) so that signing needs no passphrase, and the two
    // extensions are what entitles this certificate to sign others.
    runOpenssl(directory, QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                      QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                      QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"),
                                      QStringLiteral("/CN=Zarvo test CA ") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// The CA that the servers of this process share: trusted once, it is trusted for each of them
// (Windows' TLS reads the system's store of roots once per process, so a CA added later is not
// seen).
const QTemporaryDir &sharedAuthority()
{
    static const QTemporaryDir folder;
    // A local static runs its initialiser once, even with several threads asking. If making the CA
    // throws, the static stays uninitialised and the next call tries again.
    static const bool made = [] {
        if (!folder.isValid())
            throw std::runtime_error("no temporary directory for the test CA");
        makeAuthority(folder.path());
        return true;
    }();
    Q_UNUSED(made);
    return folder;
}

// Makes the server's key and certificate, loads them and sets up the server's TLS; it has to run
// before the server listens. `subjectAltName` becomes a line of openssl's extension file as it is,
// so it must carry its own "subjectAltName=" prefix.
void LocalServer::makeCertificates(const QString &commonName, const QString &subjectAltName, bool ownAuthority)
{
    if (!directory.isValid())
        throw std::runtime_error("no temporary directory for the test certificates");
    const QString dir = directory.path();
    if (ownAuthority)
        makeAuthority(dir);
    // The CA's certificate and key must come from the same folder, or the signature would not
    // match the CA that tests are given to trust.
    const QString authority = ownAuthority ? dir : sharedAuthority().path();
    const QString caFile = QDir(authority).filePath(QStringLiteral("ca.crt"));
    runOpenssl(dir, {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                     QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
    // openssl x509 does not take extensions over from the request by default, so they come from a
    // file. The alternative name among them is what clients compare the host with.
    QFile extensions(directory.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    extensions.write(subjectAltName.toUtf8() + "\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl, another process, reads it.
    extensions.close();
    // A serial number of its own: certificates of one issuer must not share one.
    runOpenssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), caFile, QStringLiteral("-CAkey"), QDir(authority).filePath(QStringLiteral("ca.key")),
                     QStringLiteral("-set_serial"), QString::number(QRandomGenerator::global()->bounded(1, 1 << 30)),
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext"),
                     QStringLiteral("-out"), QStringLiteral("server.crt")});

    ca = QSslCertificate(readFile(caFile), QSsl::Pem);
    const QSslCertificate certificate(readFile(directory.filePath(QStringLiteral("server.crt"))), QSsl::Pem);
    const QSslKey key(readFile(directory.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    // Qt's constructors report unreadable PEM only by a null object, so without this check a bad
    // file would show up much later as a failed handshake.
    if (ca.isNull() || certificate.isNull() || key.isNull())
        throw std::runtime_error("the test certificates do not load");

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate. This is the server's side only; the client still
    // checks the server as it sees fit.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
}

// The connections below share the exchange and have the socket as their context, so it lives until
// the socket is deleted, which its disconnecting brings about.
void LocalServer::serve(QSslSocket *socket)
{
    auto exchange = std::make_shared<Exchange>();
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, exchange] {
        // Read even when already answered, so that further bytes are drained and dropped: one
        // connection gets one answer.
        const QByteArray bytes = socket->readAll();
        if (exchange->answered)
            return;
        exchange->request += bytes;
        // The header may arrive in several pieces; each is appended and the whole searched again
        // for the blank line.
        if (!exchange->request.contains("\r\n\r\n"))
            return;
        exchange->answered = true;
        answer(socket, exchange);
    });
    // pump measures both the plain and the encrypted buffer, and either can be the one that
    // shrinks, so both signals restart it.
    const auto more = [socket, exchange] { pump(socket, *exchange); };
    QObject::connect(socket, &QIODevice::bytesWritten, socket, more);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
}

void LocalServer::answer(QSslSocket *socket, const std::shared_ptr<Exchange> &exchange)
{
    const QByteArray requestLine = exchange->request.left(exchange->request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // "GET /a/b?x=1 HTTP/1.1" gives the path "/a/b". value() yields an empty text where a
    // malformed line has no such part, so that is looked up as an empty path instead of reading
    // out of range.
    const QString path = QString::fromUtf8(parts.value(1).split('?').value(0));
    // Counted before the route is looked at, so unknown paths and requests left without an answer
    // count too.
    ++counts[path];

    const auto route = routes.find(path);
    // A copy of the route, so the replacement by a 500 below holds for this request only.
    Response response = route != routes.end() ? route->second
                                              : Response{404, "text/plain", "not found", Response::Mode::Complete};
    if (!response.bodyFile.isEmpty()) {
        exchange->file = std::make_shared<QFile>(response.bodyFile);
        if (!exchange->file->open(QIODevice::ReadOnly))
            response = Response{500, "text/plain", "the test's body file cannot be read", Response::Mode::Complete};
    }
    // Both modes that send nothing leave here, before any header is written.
    if (response.mode == Response::Mode::CloseWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    if (response.mode == Response::Mode::Silent)
        return; // kept open until the server goes

    std::function<QByteArray(qint64, qint64)> source;
    // A file takes precedence over a generator, and a generator over the fixed body. A file that
    // failed to open is still set here, so isOpen() is what sends the 500 answer on to its own
    // text.
    if (exchange->file && exchange->file->isOpen()) {
        exchange->total = exchange->file->size();
        // The offset can be ignored because pump asks in order and without gaps, so the file's own
        // position always matches it.
        source = [file = exchange->file](qint64, qint64 length) { return file->read(length); };
    } else if (response.bodyGenerator) {
        exchange->total = std::max<qint64>(response.bodySize, 0);
        source = response.bodyGenerator;
    } else {
        exchange->total = response.body.size();
        source = [body = response.body](qint64 offset, qint64 length) { return body.mid(offset, length); };
    }
    // A cut-short answer promises 4096 bytes more than it has: a body of 100 bytes is announced as
    // 4196, and the close after the 100 tells the client that the transfer is incomplete.
    const qint64 announced = response.mode == Response::Mode::CutShort ? exchange->total + 4096 : exchange->total;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (response.mode == Response::Mode::Stall)
        return; // kept open, silent, until the server goes
    // Set only after the header was written: should that write already signal progress, pump finds
    // no source and the body cannot get ahead of the header. A stalled answer never gets this far,
    // so its body stays unsent.
    exchange->source = std::move(source);
    exchange->closeWhenSent = response.mode == Response::Mode::CutShort;
    // Sends the first chunks; the socket's written signals carry on from there.
    pump(socket, *exchange);
}

// Tops up the socket's buffers and returns without waiting. It is called repeatedly, and `sent`
// carries the position from one call to the next.
void LocalServer::pump(QSslSocket *socket, Exchange &exchange)
{
    if (!exchange.source || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A body of 600 KiB goes out as 256, 256 and 88 KiB. The limit is tested before each write, so
    // the buffers can pass it by up to one chunk.
    while (exchange.sent < exchange.total && socket->bytesToWrite() + socket->encryptedBytesToWrite() < bufferLimit) {
        const QByteArray chunk = exchange.source(exchange.sent, std::min(chunkSize, exchange.total - exchange.sent));
        // An empty chunk would never move `sent` on, and the loop would spin.
        if (chunk.isEmpty())
            break;
        socket->write(chunk);
        exchange.sent += chunk.size();
    }
    // An empty body gets here on the first call, as the loop has nothing to do.
    if (exchange.sent >= exchange.total) {
        // With the source gone, later written signals return at the top, so the close below is
        // asked for only once.
        exchange.source = nullptr;
        // A whole answer leaves the close to the client, which its header asks for: Schannel
        // under wine now and then drops the last record when the server's close comes with it.
        if (exchange.closeWhenSent)
            socket->disconnectFromHost(); // after what is still buffered has gone out
    }
}

} // namespace

// The server in a process of its own on this machine, run by `zarvo-test-server` and driven over a
// local connection: for a program that cannot serve TLS itself (Schannel under wine cannot). One
// connection is one server; it goes when the connection closes.
struct RemoteServer
{
    QTcpSocket control;
    QUrl url;
    QSslCertificate ca;

    // Sends one request and blocks until its whole reply is in, so calls cannot overlap and
    // replies need no numbering. Throws when the connection fails or the other side reports an
    // error.
    QVariantMap call(const QVariantMap &request)
    {
        // Neither stream here sets a version, so the two processes have to agree on Qt's default
        // one.
        QDataStream out(&control);
        out << request;
        control.flush();
        QDataStream in(&control);
        QVariantMap reply;
        for (;;) {
            // A reply may arrive in parts. An incomplete read makes the commit fail and puts the
            // bytes back, and the next round reads them again from the start together with what
            // has come since.
            in.startTransaction();
            in >> reply;
            if (in.commitTransaction())
                break;
            // The minute applies to each wait for more bytes, not to the reply as a whole.
            if (!control.waitForReadyRead(60'000))
                throw std::runtime_error("the test server does not answer: " + control.errorString().toStdString());
        }
        if (reply.contains(QStringLiteral("error")))
            throw std::runtime_error("the test server: " + reply.value(QStringLiteral("error")).toString().toStdString());
        return reply;
    }
};

struct HttpsTestServer::Private
{
    // The constructor sets exactly one of the two. The other methods test `remote` and, when it is
    // null, use `local` unchecked.
    std::unique_ptr<LocalServer> local;
    std::unique_ptr<RemoteServer> remote;
};

namespace {

QString remoteAddress()
{
    return qEnvironmentVariable("ZARVO_TEST_SERVER");
}

} // namespace

// Reads the environment afresh each time, but a server keeps the kind it was built as.
bool HttpsTestServer::remote()
{
    return !remoteAddress().isEmpty();
}

// An empty host stands for a certificate that fits the address the server is reached at.
HttpsTestServer::HttpsTestServer()
    : HttpsTestServer(QString())
{
}

HttpsTestServer::HttpsTestServer(const QString &certifiedHost, Authority authority)
    : d(std::make_unique<Private>())
{
    if (remote()) {
        d->remote = std::make_unique<RemoteServer>();
        // The address has the form host:port. A port that is missing or not a number becomes 0,
        // and the connection then fails below.
        const QStringList address = remoteAddress().split(QLatin1Char(':'));
        d->remote->control.connectToHost(address.value(0), quint16(address.value(1).toUInt()));
        if (!d->remote->control.waitForConnected(60'000))
            throw std::runtime_error("no test server at " + remoteAddress().toStdString());
        const QVariantMap opened = d->remote->call({{QStringLiteral("call"), QStringLiteral("open")},
                                                    {QStringLiteral("host"), certifiedHost},
                                                    {QStringLiteral("ownAuthority"), authority == Authority::own}});
        // Address and CA are kept from the opening reply, so asking for them later needs no
        // further call.
        d->remote->url = opened.value(QStringLiteral("url")).toUrl();
        d->remote->ca = QSslCertificate(opened.value(QStringLiteral("ca")).toByteArray(), QSsl::Pem);
        return;
    }
    d->local = std::make_unique<LocalServer>();
    LocalServer &local = *d->local;
    const bool own = authority == Authority::own;
    if (certifiedHost.isEmpty())
        local.makeCertificates(QStringLiteral("127.0.0.1"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), own);
    else
        local.makeCertificates(certifiedHost, QStringLiteral("subjectAltName=DNS:") + certifiedHost, own);
    // QSslServer gives this signal once the encryption is established, so serve gets sockets ready
    // for HTTP. The loop empties the queue in case several connections are waiting. Capturing
    // `local` by reference holds because it sits on the heap behind `d`.
    QObject::connect(&local.server, &QTcpServer::pendingConnectionAvailable, &local.server, [&local] {
        while (local.server.hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(local.server.nextPendingConnection());
            if (socket)
                local.serve(socket);
        }
    });
    // Port 0 lets the system pick a free one, so several servers can run side by side; url()
    // reports which it was.
    if (!local.server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen: " + local.server.errorString().toStdString());
}

// Defined here because destroying the unique_ptr needs the complete Private.
HttpsTestServer::~HttpsTestServer() = default;

void HttpsTestServer::route(const QString &path, Response response)
{
    if (!d->remote) {
        // Replaces an earlier route for the same path. Answers already under way keep their own
        // copy.
        d->local->routes[path] = std::move(response);
        return;
    }
    // What a generator makes is made here and sent whole; a body the size of which says "stream
    // it" cannot be.
    if (response.bodyGenerator) {
        // The limit is 32 MiB, 33,554,432 bytes; a body of exactly that size still passes.
        if (response.bodySize > (qint64(32) << 20))
            throw std::runtime_error("a body this large cannot be sent to the test server");
        // One call for everything from offset 0, unlike the chunk by chunk use in process, so the
        // generator must be able to give its whole size at once.
        response.body = response.bodyGenerator(0, response.bodySize);
    }
    // A bodySize of -1 says that there was no generator. The mode travels as its number, so both
    // processes need the same enum, and a body file travels as its path, so that path must be
    // readable where the server runs.
    d->remote->call({{QStringLiteral("call"), QStringLiteral("route")},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("status"), response.status},
                     {QStringLiteral("contentType"), response.contentType},
                     {QStringLiteral("body"), response.body},
                     {QStringLiteral("mode"), int(response.mode)},
                     {QStringLiteral("bodySize"), response.bodyGenerator ? response.bodySize : qint64(-1)},
                     {QStringLiteral("bodyFile"), response.bodyFile}});
}

QUrl HttpsTestServer::url() const
{
    if (d->remote)
        return d->remote->url;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(d->local->server.serverPort());
    return url;
}

QSslCertificate HttpsTestServer::caCertificate() const
{
    return d->remote ? d->remote->ca : d->local->ca;
}

QSslConfiguration HttpsTestServer::trustingConfiguration() const
{
    // Where TLS trusts only the system's store (Schannel), the CA goes there once a test asks for
    // it to be trusted, and not before: a test of an unknown CA asks for nothing.
    trustInSystemStore(caCertificate());
    // A copy, so the process's default stays as it is; the CA joins the authorities already in it
    // and replaces none.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(caCertificate());
    return tls;
}

// Give the path without a query, as that is how requests are counted; one never asked for gives 0.
// With a remote server each call is a blocking round trip.
int HttpsTestServer::requests(const QString &path) const
{
    if (d->remote)
        return d->remote->call({{QStringLiteral("call"), QStringLiteral("requests")}, {QStringLiteral("path"), path}})
            .value(QStringLiteral("count"))
            .toInt();
    const auto found = d->local->counts.find(path);
    return found == d->local->counts.end() ? 0 : found->second;
}

std::shared_ptr<Network> networkFor(const HttpsTestServer &server)
{
    // Asking for the trusting configuration also puts the CA up for system-wide trust, so a test
    // of an unknown CA has to build its Network another way.
    return std::make_shared<Network>(server.url(), server.trustingConfiguration());
}
