// Risk: the release-notes fetch over real HTTPS mis-decodes a charset, keeps white space or a
// byte-order mark, replaces the text on a refused or unanswered request, never ends when the
// server goes away, stalls or sends without end, reads a huge body into memory, or keeps
// connections to the maker's server that the firmware download then cannot get.
#include "platform/file_downloader.h"
#include "platform/network.h"
#include "engine/release_notes_provider.h"
#include "support/https_server.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Mode = HttpsTestServer::Response::Mode;

// Rows that must change nothing compare with this text, so it has to equal the state a new
// notifier starts with.
const QString initialText = QStringLiteral("Unable to get newest firmware version...");
const QString notesPath = QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt");

// What one fetch left behind: whether its callback ran, what it answered, and the notifier's text
// afterwards.
struct Outcome
{
    bool ended = false;
    // True when the text was taken, even an empty one; false when the server answered with an
    // error status; empty when no usable answer came (broken off, timed out, not decodable).
    std::optional<bool> answer;
    QString text;
};

// Stands on a line of its own after the last whole line that fits under the cap.
const QString shortened = QStringLiteral("(release notes shortened)");

// One fetch in a fresh scope aimed at the server, run to its end.
Outcome fetch(std::shared_ptr<Network> network,
              std::chrono::milliseconds transferTimeout = ReleaseNotesNotifier::defaultTransferTimeout)
{
    TestScope scope;
    scope.overrideWithValue(networkProvider, std::move(network));
    scope.overrideWithValue(releaseNotesProvider, std::make_shared<ReleaseNotesNotifier>(scope, transferTimeout));
    ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
    Outcome outcome;
    notes.getReleaseNotes().then([&](std::optional<bool> answer) {
        outcome.ended = true;
        outcome.answer = answer;
    });
    // The wait runs the event loop that the network needs. EXPECT rather than ASSERT, because a
    // function that returns a value cannot use ASSERT; after a failed wait the caller gets an
    // empty answer and the text as it stands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended; }, 20000)) << "the fetch did not end";
    outcome.text = notes.state();
    return outcome;
}

struct Case
{
    const char *name;
    HttpsTestServer::Response response;
    std::optional<bool> answer;
    QString text;
};

// Lines of 100 bytes, numbered: the cap of 256 KiB falls inside line 2622.
QByteArray numberedLines(int count)
{
    // 5 bytes of "line ", 5 digits, a space, 88 x and the line end make 100. 262144 / 100 leaves
    // 2621 whole lines and 44 bytes of the next.
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += "line " + QByteArray::number(i).rightJustified(5, '0') + ' ' + QByteArray(88, 'x') + '\n';
    return lines;
}

// Lines of 60 characters beyond Latin-1, 120 bytes in UTF-16: after a byte-order mark the cap
// falls inside line 2185.
QString wideLines(int count)
{
    // 5 characters with the space, 5 digits, a space, 48 dashes and the line end make 60. The cap
    // less the 2 bytes of the mark is 262142, which holds 2184 lines of 120 bytes and 62 bytes of
    // the next.
    QString lines;
    for (int i = 1; i <= count; ++i)
        lines += QStringLiteral("\u30ea\u30ea\u30fc\u30b9 %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(48, QChar(0x2014))
               + QLatin1Char('\n');
    return lines;
}

// Low byte first, as the mark FF FE announces: U+2014 becomes 14 20. ASCII characters give a zero
// byte each, so the bytes are appended singly; a plain literal would end at the first zero.
QByteArray utf16leWithBom(const QString &text)
{
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

TEST(ReleaseNotesOverHttps, FollowsTheRulesForEachAnswer)
{
    // 3072 lines of 100 bytes are exactly 300 KiB, 44 KiB over the cap.
    const QByteArray lines300k = numberedLines(3072);
    // Trimmed of its last line end, because the rows add one themselves before the closing remark.
    const QString firstWholeLines = QString::fromLatin1(numberedLines(2621)).trimmed();
    const QString firstWholeWideLines = wideLines(2184).trimmed();

    // A row that fails expects initialText, while white space alone is a good answer that empties
    // the text. The bytes are chosen so that a wrong decoder shows: C3 A9 without a charset must
    // become two characters, a lone E9 is an unfinished sequence in UTF-8, and 93, 94 and 80 are
    // printable in windows-1252 but control characters in Latin-1.
    const Case cases[] = {
        {"utf-8", {200, "text/plain; charset=utf-8", "Zarvo 2.0 \xe2\x80\x94 caf\xc3\xa9"}, true,
         QStringLiteral("Zarvo 2.0 \u2014 caf\u00e9")},
        {"iso-8859-1", {200, "text/plain; charset=ISO-8859-1", "caf\xe9 \xb0"}, true, QStringLiteral("caf\u00e9 \u00b0")},
        {"no charset is Latin-1", {200, "text/plain", "caf\xc3\xa9"}, true, QStringLiteral("caf\u00c3\u00a9")},
        {"white space and BOM", {200, "text/plain; charset=utf-8", "\xef\xbb\xbf  \n v1\n- fix \r\n\t"}, true,
         QStringLiteral("v1\n- fix")},
        {"white space only", {200, "text/plain; charset=utf-8", " \r\n\t "}, true, QString()},
        {"not valid in its charset", {200, "text/plain; charset=utf-8", "caf\xe9"}, std::nullopt, initialText},
        {"404", {404, "text/html", "<h1>Not Found</h1>"}, false, initialText},
        {"500", {500, "text/plain", "oops"}, false, initialText},
        {"closed without answer", {200, "text/plain", "", Mode::CloseWithoutAnswer}, std::nullopt, initialText},
        {"cut short", {200, "text/plain", "v1 and more", Mode::CutShort}, std::nullopt, initialText},
        {"Shift_JIS", {200, "text/plain; charset=Shift_JIS", "\x83\x74\x83\x40\x81\x5b\x83\x80 2.0\r\n"}, true,
         QStringLiteral("\u30d5\u30a1\u30fc\u30e0 2.0")},
        {"UTF-16 with its byte-order mark", {200, "text/plain; charset=utf-16", utf16leWithBom(QStringLiteral(" v2 \u2014 caf\u00e9\n"))},
         true, QStringLiteral("v2 \u2014 caf\u00e9")},
        {"windows-1252", {200, "text/plain; charset=windows-1252", "\x93v2\x94 \x80"}, true, QStringLiteral("\u201cv2\u201d \u20ac")},
        {"300 KiB", {200, "text/plain; charset=utf-8", lines300k}, true, firstWholeLines + QLatin1Char('\n') + shortened},
        {"300 KiB of UTF-16", {200, "text/plain; charset=utf-16", utf16leWithBom(wideLines(2560))}, true,
         firstWholeWideLines + QLatin1Char('\n') + shortened},
    };
    HttpsTestServer server;
    for (const Case &c : cases) {
        // Replaces the previous row's answer at the same path; the server itself serves all rows.
        server.route(notesPath, c.response);
        const Outcome outcome = fetch(networkFor(server));
        EXPECT_EQ(outcome.answer, c.answer) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
    }
}

TEST(ReleaseNotesOverHttps, AnEndlessBodyEndsAtTheCapWithoutReadingOn)
{
    if (HttpsTestServer::remote())
        GTEST_SKIP() << "counts the bytes that its body's generator makes, which a server in another process cannot";
    HttpsTestServer server;
    // The furthest byte the generator was asked for, which bounds how much the client can have
    // received.
    qint64 produced = 0;
    HttpsTestServer::Response endless{200, "text/plain; charset=utf-8"};
    // 1 TiB, so the body cannot run out before the test's own limits are reached.
    endless.bodySize = qint64(1) << 40;
    endless.bodyGenerator = [&produced](qint64 offset, qint64 length) {
        produced = std::max(produced, offset + length);
        QByteArray lines;
        // Each chunk starts a new line and may be cut inside one. A line end still follows "never
        // ends" wherever the chunks meet, which the check of the text's ending relies on.
        while (lines.size() < length)
            lines += "- one more fix in a list that never ends\n";
        return lines.left(length);
    };
    server.route(notesPath, endless);
    const auto network = networkFor(server);
    TestScope scope;
    scope.overrideWithValue(networkProvider, network);
    ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
    // The error is copied as the signal comes, so nothing here needs the reply afterwards.
    std::vector<QNetworkReply::NetworkError> ended;
    QObject::connect(&network->manager(), &QNetworkAccessManager::finished, &network->manager(),
                     [&ended](QNetworkReply *reply) { ended.push_back(reply->error()); });

    notes.startGetReleaseNotes();
    // Bytes, not time: an unbounded reader passes 64 MiB in well under the wait.
    const qint64 tooMuch = qint64(64) << 20;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty() || produced > tooMuch; }, 60000));
    // When the wait ended because too much was produced, no reply has finished yet and the test
    // stops here.
    ASSERT_EQ(ended.size(), 1u) << "still reading after " << produced << " bytes";
    EXPECT_EQ(ended[0], QNetworkReply::OperationCanceledError); // broken off by the reader
    // Time for a reader that had not really stopped to push the count up before it is checked.
    QTest::qWait(200);
    EXPECT_LT(produced, tooMuch);
    EXPECT_TRUE(notes.state().endsWith(QStringLiteral("never ends\n") + shortened)) << notes.state().right(80).toStdString();
    // The cap, the line end and the remark: 262144 + 1 + 25 bytes at most. The lower bound below
    // shows that the text read so far is kept, not dropped.
    EXPECT_LE(notes.state().toUtf8().size(), 256 * 1024 + shortened.size() + 1);
    EXPECT_GT(notes.state().size(), 250 * 1024);
}

TEST(ReleaseNotesOverHttps, AnAnswerThatStallsOrNeverComesEndsAtTheTimeoutAndChangesNothing)
{
    HttpsTestServer::Response partThenNothing{200, "text/plain; charset=utf-8"};
    partThenNothing.bodySize = 10000;
    // Of the 10000 bytes declared, only the first 38 at most are made; every later offset gives
    // nothing. The lines that did arrive must not show up as the text.
    partThenNothing.bodyGenerator = [](qint64 offset, qint64 length) {
        return offset == 0 ? QByteArray("v3\n- the first lines of a longer text\n").left(length) : QByteArray();
    };
    const Case cases[] = {
        {"headers, then nothing", {200, "text/plain", "v3", Mode::Stall}, std::nullopt, initialText},
        {"part of the body, then nothing", partThenNothing, std::nullopt, initialText},
        {"no answer at all", {200, "text/plain", "v3", Mode::Silent}, std::nullopt, initialText},
    };
    HttpsTestServer server;
    for (const Case &c : cases) {
        server.route(notesPath, c.response);
        // Far below the 20 seconds that fetch() waits, so the notifier's own time-out has to end
        // it.
        const Outcome outcome = fetch(networkFor(server), 300ms);
        EXPECT_EQ(outcome.answer, c.answer) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
    }
}

TEST(ReleaseNotesOverHttps, EightStalledFetchesLeaveTheFirmwareDownloadItsConnection)
{
    const QString firmwarePath = QStringLiteral("/files/firmware/Zarvo.dfu");
    const QByteArray firmware(64 * 1024, '\x5a');
    HttpsTestServer server;
    server.route(notesPath, {200, "text/plain", "v3", Mode::Stall});
    server.route(firmwarePath, {200, "application/octet-stream", firmware});
    // One Network for both, as in the application, which opens at most six connections to a host.
    const auto network = networkFor(server);
    QSignalSpy ended(&network->manager(), &QNetworkAccessManager::finished);
    // The outer optional tells whether the callback ran, the inner one is its answer. It lives
    // outside the block because the last callback comes only after the scope is gone.
    std::vector<std::optional<std::optional<bool>>> answers(8);
    {
        // The default time-out: whatever ends here was broken off, not timed out.
        TestScope scope;
        scope.overrideWithValue(networkProvider, network);
        ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
        for (int pressed = 0; pressed < 8; ++pressed) {
            notes.getReleaseNotes().then([&answers, pressed](std::optional<bool> answer) { answers[pressed] = answer; });
            // Each request must arrive before the next press, or the count would not match. If
            // older fetches kept their connections, six would fill the limit and the seventh would
            // never get here.
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests(notesPath) == pressed + 1; }, 20000))
                << "fetch " << pressed + 1 << " never reached the server";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 7; }, 20000)) << "older fetches still running";
        // Spelled out in full, since a bare nullopt would mean that the callback never ran.
        for (int older = 0; older < 7; ++older)
            EXPECT_EQ(answers[older], std::optional<std::optional<bool>>(std::optional<bool>())) << older;

        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        std::optional<DownloadResult> result;
        scope.read(fileDownloaderProvider)
            .download(DownloadRequest{firmwarePath, directory.path(), QStringLiteral("Zarvo.dfu")})
            .then([&](DownloadResult r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000)) << "the download never ended";
        EXPECT_EQ(int(result->status), int(DownloadStatus::complete));
        EXPECT_EQ(server.requests(firmwarePath), 1);
        QFile file(directory.filePath(QStringLiteral("Zarvo.dfu")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), firmware);

        EXPECT_FALSE(answers[7].has_value()); // the newest still waits for its answer
        EXPECT_EQ(notes.state(), initialText);
    }
    // Nobody waits for the newest any more: it ends too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers[7].has_value(); }, 20000)) << "the newest fetch outlives its holder";
    EXPECT_EQ(*answers[7], std::nullopt);
    // Seven older fetches, the download and the newest fetch, each finished once.
    EXPECT_EQ(ended.size(), 9);
}

TEST(ReleaseNotesOverHttps, AServerThatIsGoneLeavesTheTextWithoutAnswer)
{
    // Outlives the server: the address is taken while it runs, and the fetch starts when nobody
    // serves there any more.
    std::shared_ptr<Network> network;
    {
        HttpsTestServer server;
        server.route(notesPath, {200, "text/plain", "v1"});
        network = networkFor(server);
    }
    const Outcome outcome = fetch(network);
    EXPECT_EQ(outcome.answer, std::nullopt);
    EXPECT_EQ(outcome.text, initialText);
}

TEST(ReleaseNotesOverHttps, AServerWhoseCertificateIsNotTrustedGivesNoAnswer)
{
    HttpsTestServer server(QString(), HttpsTestServer::Authority::own);
    server.route(notesPath, {200, "text/plain", "v1"});
    // Default TLS settings instead of networkFor(), whose connections the other tests rely on
    // being accepted. The route would answer "v1", so a connection made in spite of the
    // certificate would show in both checks.
    const Outcome outcome = fetch(std::make_shared<Network>(server.url(), QSslConfiguration::defaultConfiguration()));
    EXPECT_EQ(outcome.answer, std::nullopt);
    EXPECT_EQ(outcome.text, initialText);
}

} // namespace
