// Risk: the release-notes fetch over real HTTPS mis-decodes a charset, keeps white space or a
// byte-order mark, replaces the text on a refused or unanswered request, or never ends when
// the server goes away.
#include "platform/network.h"
#include "engine/release_notes_provider.h"
#include "support/https_server.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Mode = HttpsTestServer::Response::Mode;

const QString initialText = QStringLiteral("Unable to get newest firmware version...");
const QString notesPath = QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt");

struct Outcome
{
    bool ended = false;
    std::optional<bool> answer;
    QString text;
};

// One fetch in a fresh scope aimed at the server, run to its end.
Outcome fetch(std::shared_ptr<Network> network)
{
    TestScope scope;
    scope.overrideWithValue(networkProvider, std::move(network));
    ReleaseNotesNotifier &notes = scope.read(releaseNotesProvider);
    Outcome outcome;
    notes.getReleaseNotes().then([&](std::optional<bool> answer) {
        outcome.ended = true;
        outcome.answer = answer;
    });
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
    };
    HttpsTestServer server;
    for (const Case &c : cases) {
        server.route(notesPath, c.response);
        const Outcome outcome = fetch(networkFor(server));
        EXPECT_EQ(outcome.answer, c.answer) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
    }
}

TEST(ReleaseNotesOverHttps, AServerThatIsGoneLeavesTheTextWithoutAnswer)
{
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
    HttpsTestServer server;
    server.route(notesPath, {200, "text/plain", "v1"});
    const Outcome outcome = fetch(std::make_shared<Network>(server.url(), QSslConfiguration::defaultConfiguration()));
    EXPECT_EQ(outcome.answer, std::nullopt);
    EXPECT_EQ(outcome.text, initialText);
}

} // namespace
