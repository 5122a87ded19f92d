// The maker's server for the benchmarks, in a process of its own so that neither its work nor its
// memory counts against the client measured: serves a firmware file of the given size at the
// firmware's path over HTTPS on 127.0.0.1, streamed from a repeating block, never held whole. The
// file begins with a vector table the firmware check accepts, so that one of at most 2 MiB is
// flashed. With NOTES_SIZE and a shape it also serves release notes of that size, streamed the
// same way: `lines` (short lines of words) or `one-line` (one line of letters and digits, no
// white space).
// Usage: zarvo-bench-server SIZE CA_FILE [NOTES_SIZE lines|one-line]. Writes the test CA to
// CA_FILE, prints its address on one line, and serves until it is stopped.
#include "support/https_server.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

// A body of any size made by repeating a block, never held whole.
std::function<QByteArray(qint64, qint64)> repeating(const QByteArray &block)
{
    return [block](qint64 offset, qint64 length) {
        QByteArray bytes;
        bytes.reserve(length);
        while (bytes.size() < length) {
            const qint64 at = (offset + bytes.size()) % block.size();
            bytes.append(block.constData() + at, std::min<qint64>(length - bytes.size(), block.size() - at));
        }
        return bytes;
    };
}

QByteArray notesBlock(const QString &shape)
{
    QByteArray block;
    if (shape == QStringLiteral("lines")) {
        for (int line = 0; block.size() < (1 << 20); ++line)
            block += "- Fixes item " + QByteArray::number(line) + " of the release: the device now keeps its settings.\n";
    } else if (shape == QStringLiteral("one-line")) {
        const QByteArray alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        for (int i = 0; i < (1 << 20); ++i)
            block += alphabet[(i * 7 + i / 61) % alphabet.size()];
    }
    return block;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool sizeOk = false;
    const qint64 size = arguments.value(1).toLongLong(&sizeOk);
    bool notesSizeOk = arguments.size() == 3;
    const qint64 notesSize = arguments.size() == 5 ? arguments.at(3).toLongLong(&notesSizeOk) : 0;
    const QByteArray notes = arguments.size() == 5 ? notesBlock(arguments.at(4)) : QByteArray();
    if ((arguments.size() != 3 && arguments.size() != 5) || !sizeOk || size < 0 || !notesSizeOk || notesSize < 0
        || (arguments.size() == 5 && notes.isEmpty())) {
        std::fprintf(stderr, "usage: zarvo-bench-server SIZE CA_FILE [NOTES_SIZE lines|one-line]\n");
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
        if (!notes.isEmpty()) {
            HttpsTestServer::Response releaseNotes;
            releaseNotes.contentType = "text/plain; charset=utf-8";
            releaseNotes.bodySize = notesSize;
            releaseNotes.bodyGenerator = repeating(notes);
            server.route(QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt"), releaseNotes);
        }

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
