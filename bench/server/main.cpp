// The maker's server for the benchmarks, in a process of its own so that neither its work nor its
// memory counts against the client measured: serves a firmware file of the given size at the
// firmware's path over HTTPS on 127.0.0.1, streamed from a repeating block, never held whole. The
// file begins with a vector table the firmware check accepts, so that one of at most 2 MiB is
// flashed.
// Usage: zarvo-bench-server SIZE CA_FILE. Writes the test CA to CA_FILE, prints its address on
// one line, and serves until it is stopped.
#include "support/https_server.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool sizeOk = false;
    const qint64 size = arguments.value(1).toLongLong(&sizeOk);
    if (arguments.size() != 3 || !sizeOk || size < 0) {
        std::fprintf(stderr, "usage: zarvo-bench-server SIZE CA_FILE\n");
        return 2;
    }
    try {
        HttpsTestServer server;

        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 131 + i / 4099) & 0xff);
        const QByteArray vectorTable("\x00\x00\x02\x20\x01\x01\x00\x08", 8); // stack 0x20020000, reset 0x08000101
        HttpsTestServer::Response firmware;
        firmware.bodySize = size;
        firmware.bodyGenerator = [block, vectorTable](qint64 offset, qint64 length) {
            QByteArray bytes;
            bytes.reserve(length);
            while (bytes.size() < length) {
                const qint64 at = (offset + bytes.size()) % block.size();
                bytes.append(block.constData() + at, std::min<qint64>(length - bytes.size(), block.size() - at));
            }
            for (qint64 at = offset; at < std::min<qint64>(offset + length, vectorTable.size()); ++at)
                bytes[at - offset] = vectorTable[at];
            return bytes;
        };
        server.route(QStringLiteral("/files/firmware/Zarvo.dfu"), firmware);

        QFile ca(arguments.at(2));
        if (!ca.open(QIODevice::WriteOnly | QIODevice::Truncate) || ca.write(server.caCertificate().toPem()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(2)));
            return 1;
        }
        ca.close();
        std::printf("%s\n", qPrintable(server.url().toString()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
