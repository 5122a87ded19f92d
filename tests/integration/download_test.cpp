// Risk: a firmware download that counts as complete without the whole file (error status, body
// cut short, silent server, certificate not trusted), writes through a name planted in the shared
// temporary directory, or leaves a partial file behind.
#include "platform/file_downloader.h"
#include "platform/network.h"
#include "support/case_table.h"
#include "support/https_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Mode = HttpsTestServer::Response::Mode;

void PrintTo(DownloadStatus status, std::ostream *out)
{
    static const char *const names[] = {"complete",     "httpError", "interrupted", "timedOut",
                                        "networkError", "fileError", "cancelled",   "rejected"};
    *out << names[int(status)];
}

namespace {

using case_table::PrintTo;

const QString firmwarePath = QStringLiteral("/files/firmware/Zarvo.dfu");

// Bytes that differ along the body, so a chunk in the wrong place shows.
QByteArray pattern(qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char(((offset + i) * 7 + (offset + i) / 251) & 0xff);
    return bytes;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

struct Case
{
    const char *name;
    HttpsTestServer::Response response;
    DownloadStatus expected;
    int requests = 1;
};

class DownloadTable : public testing::TestWithParam<Case>
{
};

TEST_P(DownloadTable, EndsWithItsStatusAndLeavesOnlyAWholeFile)
{
    HttpsTestServer server;
    server.route(firmwarePath, GetParam().response);
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // Short enough for the silent server, the default for the rest (slow machines, valgrind).
    const bool silent = GetParam().response.mode == Mode::Stall;
    QtFileDownloader downloader(networkFor(server), silent ? 500ms : QtFileDownloader::defaultTransferTimeout);
    const DownloadRequest request{firmwarePath, directory.path(), QStringLiteral("Zarvo.dfu")};

    const DownloadResult result = QCoro::waitFor(downloader.download(request));

    EXPECT_EQ(result.status, GetParam().expected) << result.detail.toStdString();
#ifdef _WIN32
    // Schannel (seen under wine) meets the close during its handshake or after its request, as it
    // comes, and tries up to three times more: not endlessly is what holds there.
    if (GetParam().response.mode == Mode::CloseWithoutAnswer)
        EXPECT_LE(server.requests(firmwarePath), 4);
    else
#endif
        EXPECT_EQ(server.requests(firmwarePath), GetParam().requests);
    if (GetParam().expected == DownloadStatus::complete) {
        EXPECT_EQ(entries(directory.path()), QStringList{QStringLiteral("Zarvo.dfu")});
        const HttpsTestServer::Response &sent = GetParam().response;
        const QByteArray expected = !sent.bodyFile.isEmpty() ? contents(sent.bodyFile)
                                    : sent.bodyGenerator     ? sent.bodyGenerator(0, sent.bodySize)
                                                             : sent.body;
        EXPECT_TRUE(contents(downloader.filePath(request)) == expected);
#ifndef _WIN32
        // (On Windows the user's temporary folder keeps it theirs, by its access list.)
        EXPECT_EQ(QFile::permissions(downloader.filePath(request)) & (QFile::ReadOther | QFile::WriteOther), 0);
#endif
    } else {
        EXPECT_EQ(entries(directory.path()), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadTable,
    testing::Values(
        Case{"Complete", {200, "application/octet-stream", "DfuSe\x01 firmware"}, DownloadStatus::complete},
        Case{"CompleteLargeStreamed", {.bodySize = 6 * 1024 * 1024 + 13, .bodyGenerator = pattern},
             DownloadStatus::complete},
        Case{"CompleteFromFile", {.bodyFile = QStringLiteral(ZARVO_FIXTURES "/dfu-util-replay.sh")},
             DownloadStatus::complete},
        Case{"NotFound", {404, "text/html", "<h1>Not Found</h1>"}, DownloadStatus::httpError},
        Case{"ServerError", {500, "text/plain", "oops"}, DownloadStatus::httpError},
        Case{"RedirectNotFollowed", {304, "text/plain", ""}, DownloadStatus::httpError},
        Case{"CutShort", {.body = QByteArray(64 * 1024, 'x'), .mode = Mode::CutShort}, DownloadStatus::interrupted},
        Case{"Stalled", {.body = "never sent", .mode = Mode::Stall}, DownloadStatus::timedOut},
        // Qt sends a request once more when the connection closes before any answer.
        Case{"ClosedWithoutAnswer", {.mode = Mode::CloseWithoutAnswer}, DownloadStatus::networkError, 2}),
    case_table::ByName());

TEST(Download, ACertificateThatDoesNotVerifyIsNoDownload)
{
    HttpsTestServer server(QString(), HttpsTestServer::Authority::own);
    server.route(firmwarePath, {200, "application/octet-stream", "firmware"});
    QTemporaryDir directory;
    // The system's trust store only: the test CA is unknown.
    QtFileDownloader downloader(std::make_shared<Network>(server.url(), QSslConfiguration::defaultConfiguration()));
    const DownloadRequest request{firmwarePath, directory.path(), QStringLiteral("Zarvo.dfu")};

    EXPECT_EQ(QCoro::waitFor(downloader.download(request)).status, DownloadStatus::networkError);
    EXPECT_EQ(entries(directory.path()), QStringList());
}

TEST(Download, APlantedLinkIsReplacedNotWrittenThrough)
{
    HttpsTestServer server;
    server.route(firmwarePath, {200, "application/octet-stream", "new firmware"});
    QTemporaryDir shared;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own data");
    }
    const QString target = shared.filePath(QStringLiteral("Zarvo.dfu"));
    ASSERT_TRUE(QFile::link(victim, target));
    QtFileDownloader downloader(networkFor(server));

    const DownloadStatus status =
        QCoro::waitFor(downloader.download({firmwarePath, shared.path(), QStringLiteral("Zarvo.dfu")})).status;

    EXPECT_EQ(status, DownloadStatus::complete);
    EXPECT_EQ(contents(victim), QByteArray("the user's own data"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("new firmware"));
}

TEST(Download, ANameThatCannotBeReplacedIsNoDownload)
{
    HttpsTestServer server;
    server.route(firmwarePath, {200, "application/octet-stream", "new firmware"});
    QTemporaryDir shared;
    ASSERT_TRUE(QDir(shared.path()).mkpath(QStringLiteral("Zarvo.dfu/inside")));
    QtFileDownloader downloader(networkFor(server));

    const DownloadResult result =
        QCoro::waitFor(downloader.download({firmwarePath, shared.path(), QStringLiteral("Zarvo.dfu")}));

    EXPECT_EQ(result.status, DownloadStatus::fileError);
    // The system's own words, for the console.
    EXPECT_TRUE(result.detail.contains(QDir::toNativeSeparators(shared.filePath(QStringLiteral("Zarvo.dfu")))))
        << result.detail.toStdString();
    EXPECT_TRUE(result.detail.contains(QLatin1String("directory"), Qt::CaseInsensitive)) << result.detail.toStdString();
    EXPECT_EQ(entries(shared.path()), QStringList{QStringLiteral("Zarvo.dfu")});
    EXPECT_TRUE(QFileInfo(shared.filePath(QStringLiteral("Zarvo.dfu"))).isDir());
}

// The request's check reads the whole file before the file takes its name; a refused file leaves
// nothing behind.
TEST(Download, AFileThatFailsTheCheckNeverTakesItsName)
{
    HttpsTestServer server;
    server.route(firmwarePath, {200, "text/html", "<html>Please log in</html>"});
    QTemporaryDir directory;
    QtFileDownloader downloader(networkFor(server));
    QByteArray seen;
    DownloadRequest request{firmwarePath, directory.path(), QStringLiteral("Zarvo.dfu")};
    request.check = [&](QIODevice &file) -> std::optional<QString> {
        seen = file.readAll();
        return seen.startsWith("<html>") ? std::optional<QString>(QStringLiteral("a web page")) : std::nullopt;
    };

    const DownloadResult refused = QCoro::waitFor(downloader.download(request));
    EXPECT_EQ(refused.status, DownloadStatus::rejected);
    EXPECT_EQ(refused.detail, QStringLiteral("a web page"));
    EXPECT_EQ(seen, QByteArray("<html>Please log in</html>"));
    EXPECT_EQ(entries(directory.path()), QStringList());

    server.route(firmwarePath, {200, "application/octet-stream", "firmware"});
    EXPECT_EQ(QCoro::waitFor(downloader.download(request)).status, DownloadStatus::complete);
    EXPECT_EQ(seen, QByteArray("firmware"));
    EXPECT_EQ(contents(downloader.filePath(request)), QByteArray("firmware"));
}

TEST(Download, TheFilePathIsTheDirectoryJoinedWithTheName)
{
    QtFileDownloader downloader(std::make_shared<Network>(QUrl(QStringLiteral("https://127.0.0.1:1")),
                                                          QSslConfiguration::defaultConfiguration()));
    // In the system's own form (backslashes on Windows), as it is shown and handed to dfu-util.
    const QString joined = QDir::toNativeSeparators(QStringLiteral("/tmp/Zarvo.dfu"));
    EXPECT_EQ(downloader.filePath({firmwarePath, QStringLiteral("/tmp"), QStringLiteral("Zarvo.dfu")}), joined);
    EXPECT_EQ(downloader.filePath({firmwarePath, QStringLiteral("/tmp/"), QStringLiteral("Zarvo.dfu")}), joined);
}

} // namespace
