// zarvo-test-server: the tests' HTTPS servers (HttpsTestServer) run here, each one opened and
// driven by a test program over a local connection, for test programs that cannot serve TLS
// themselves (Windows builds under wine). Prints the port it listens on, on a line, then serves
// until killed. One connection is one server, gone when the connection closes.
#include "support/https_server.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

#include <cstdio>
#include <memory>

namespace {

QVariantMap answer(std::unique_ptr<HttpsTestServer> &server, const QVariantMap &request)
{
    const QString call = request.value(QStringLiteral("call")).toString();
    if (call == QLatin1String("open") && !server) {
        server = std::make_unique<HttpsTestServer>(request.value(QStringLiteral("host")).toString(),
                                                   request.value(QStringLiteral("ownAuthority")).toBool()
                                                       ? HttpsTestServer::Authority::own
                                                       : HttpsTestServer::Authority::shared);
        return {{QStringLiteral("url"), server->url()}, {QStringLiteral("ca"), server->caCertificate().toPem()}};
    }
    if (!server)
        return {{QStringLiteral("error"), QStringLiteral("no server opened")}};
    if (call == QLatin1String("route")) {
        HttpsTestServer::Response response;
        response.status = request.value(QStringLiteral("status")).toInt();
        response.contentType = request.value(QStringLiteral("contentType")).toByteArray();
        response.body = request.value(QStringLiteral("body")).toByteArray();
        response.mode = HttpsTestServer::Response::Mode(request.value(QStringLiteral("mode")).toInt());
        response.bodyFile = request.value(QStringLiteral("bodyFile")).toString();
        // A body shorter than the length it was given: sent, then nothing, as its generator did.
        if (const qint64 size = request.value(QStringLiteral("bodySize")).toLongLong(); size >= 0) {
            response.bodySize = size;
            response.bodyGenerator = [body = response.body](qint64 offset, qint64 length) { return body.mid(offset, length); };
        }
        server->route(request.value(QStringLiteral("path")).toString(), response);
        return {{QStringLiteral("ok"), true}};
    }
    if (call == QLatin1String("requests"))
        return {{QStringLiteral("count"), server->requests(request.value(QStringLiteral("path")).toString())}};
    return {{QStringLiteral("error"), QStringLiteral("unknown call ") + call}};
}

void serve(QTcpSocket *connection)
{
    auto server = std::make_shared<std::unique_ptr<HttpsTestServer>>();
    QObject::connect(connection, &QTcpSocket::disconnected, connection, [connection, server] {
        server->reset();
        connection->deleteLater();
    });
    QObject::connect(connection, &QTcpSocket::readyRead, connection, [connection, server] {
        QDataStream in(connection);
        for (;;) {
            in.startTransaction();
            QVariantMap request;
            in >> request;
            if (!in.commitTransaction())
                return;
            QVariantMap reply;
            try {
                reply = answer(*server, request);
            } catch (const std::exception &error) {
                reply = {{QStringLiteral("error"), QString::fromLocal8Bit(error.what())}};
            }
            QDataStream out(connection);
            out << reply;
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qunsetenv("ZARVO_TEST_SERVER"); // the servers are this process's own
    QTcpServer control;
    if (!control.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "zarvo-test-server: cannot listen\n");
        return 1;
    }
    QObject::connect(&control, &QTcpServer::newConnection, &control, [&control] {
        while (QTcpSocket *connection = control.nextPendingConnection())
            serve(connection);
    });
    std::printf("%u\n", unsigned(control.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
