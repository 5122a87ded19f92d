// Risk: release notes decoded with the wrong charset, white space or a byte-order mark left at
// an end, a body cut at the cap that shows half a line or garbage at the cut, a failed or refused
// fetch that changes the text, a fetch asked for without its cap or time-out, or an older fetch
// that goes on (and publishes) after a newer one started or after its holder went.
#include "platform/cancellation.h"
#include "platform/http_get.h"
#include "engine/release_notes_decoding.h"
#include "engine/release_notes_provider.h"
#include "support/test_scope.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>

using namespace std::chrono_literals;

namespace {

// The bytes of a string literal, NULs included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the NUL that the compiler adds to a literal, so N - 1 drops that one and keeps
    // those inside: "v\0" "1\0" has N = 5 and gives 4 bytes. A QByteArray made from the pointer
    // alone would end at the first NUL and lose most of a UTF-16 body.
    return QByteArray(literal, N - 1);
}

// These rows hold complete bodies, so a character left unfinished at the end counts as not valid:
// "caf\xc3" gives no text here, while decodeBodyStart() below turns the same bytes into "caf".
TEST(ReleaseNotesText, DecodesByTheCharsetTheContentTypeNames)
{
    const QByteArray latin1Bytes("caf\xe9");
    const QByteArray utf8Bytes("caf\xc3\xa9");
    const QString cafe = QStringLiteral("caf\u00e9");
    const struct
    {
        QByteArray contentType;
        // Literals in the rows are split where the next character would be drawn into an escape:
        // "\xbf" followed directly by "caf" would read c, a and f as more hex digits, and "\0"
        // followed by "1" would become the octal escape \01.
        QByteArray body;
        // No value means the body was refused as a whole; the characters decoded before the bad
        // byte are not handed out.
        std::optional<QString> text;
    } cases[] = {
        {"text/plain; charset=utf-8", utf8Bytes, cafe},
        {"text/plain;charset=UTF-8", utf8Bytes, cafe},
        {"text/plain; charset=\"utf-8\"", utf8Bytes, cafe},
        {"text/plain; format=flowed; charset=utf8", utf8Bytes, cafe},
        {"text/plain; charset=iso-8859-1", latin1Bytes, cafe},
        {"text/plain; charset=latin1", latin1Bytes, cafe},
        {"text/plain; charset=ISO_8859-1:1987", latin1Bytes, cafe},
        {"text/plain; charset=us-ascii", "plain", QStringLiteral("plain")},
        {"text/plain; charset=ascii", "plain", QStringLiteral("plain")},
        // any other that Qt's decoders know
        {"text/plain; charset=Shift_JIS", "\x83\x74\x83\x40\x81\x5b\x83\x80", QStringLiteral("\u30d5\u30a1\u30fc\u30e0")},
        {"text/plain; charset=windows-1252", "\x80 caf\xe9", QStringLiteral("\u20ac caf\u00e9")},
        {"text/plain; charset=koi8-r", latin1Bytes, QStringLiteral("caf\u0418")},
        {"text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "1\0" "\n\0" "\xac\x20"), QStringLiteral("v1\n\u20ac")},
        {"text/plain; charset=UTF-16", bytes("\xfe\xff" "\0v" "\0" "1" "\0\n" "\x20\xac"), QStringLiteral("v1\n\u20ac")},
        {"text/plain; charset=utf-16le", bytes("v\0" "1\0"), QStringLiteral("v1")},
        {"text/plain; charset=utf-16be", bytes("\0v" "\0" "1"), QStringLiteral("v1")},
        // a byte-order mark decides over the name, or the lack of one
        {"text/plain; charset=iso-8859-1", bytes("\xff\xfe" "v\0" "1\0"), QStringLiteral("v1")},
        {"text/plain", bytes("\xfe\xff" "\0v" "\0" "1"), QStringLiteral("v1")},
        {"text/plain; charset=Shift_JIS", "\xef\xbb\xbf" "caf\xc3\xa9", cafe},
        // none named, or one not known: Latin-1
        {"text/plain", utf8Bytes, QStringLiteral("caf\u00c3\u00a9")},
        {"", latin1Bytes, cafe},
        {"text/plain; charset=x-no-such-charset", latin1Bytes, cafe},
        {"text/plain; charset=", latin1Bytes, cafe},
        // bytes not valid in the named charset
        {"text/plain; charset=utf-8", latin1Bytes, std::nullopt},
        {"text/plain; charset=utf-8", "caf\xc3", std::nullopt},
        {"text/plain; charset=us-ascii", latin1Bytes, std::nullopt},
        {"text/plain; charset=Shift_JIS", "\x83\x74\xff\xff", std::nullopt},
        {"text/plain; charset=Shift_JIS", "\x83\x74\x83", std::nullopt},
        {"text/plain; charset=utf-16", bytes("\xff\xfe" "\x00\xd8" "A\0"), std::nullopt}, // half a pair
        {"text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "\x00\xde"), std::nullopt},
    };
    // The rows have no names, so a failure is reported with its content type; some content types
    // occur in several rows.
    for (const auto &c : cases)
        EXPECT_EQ(decodeBody(c.contentType, c.body), c.text) << c.contentType.constData();
}

// Only an unfinished character at the very end is forgiven here. Bytes that are wrong before the
// cut still refuse the whole text, as in the last row, where \xe9 is followed by a space instead
// of the rest of a UTF-8 character.
TEST(ReleaseNotesText, DecodesTheStartOfALongerBodyUpToItsLastWholeCharacter)
{
    const struct
    {
        const char *name;
        QByteArray contentType;
        // The field has the same name as the bytes() helper, but the rows stand outside the
        // struct's scope, so bytes(...) in them still calls the helper.
        QByteArray bytes;
        // In the surrogate rows the little-endian bytes 3d d8 are the unit D83D, the first half of
        // a pair. Alone it is dropped and "v" remains; with 00 de (DE00) after it, it makes
        // U+1F600.
        std::optional<QString> text;
    } cases[] = {
        {"utf-8 cut inside a character", "text/plain; charset=utf-8", "caf\xc3", QStringLiteral("caf")},
        {"utf-8 cut after a character", "text/plain; charset=utf-8", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"Shift_JIS cut inside a character", "text/plain; charset=Shift_JIS", "\x83\x74\x83", QStringLiteral("\u30d5")},
        {"utf-16 cut inside a code unit", "text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "1"), QStringLiteral("v")},
        {"utf-16 cut inside a surrogate pair", "text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "\x3d\xd8"),
         QStringLiteral("v")},
        {"utf-16 cut after a surrogate pair", "text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "\x3d\xd8\x00\xde"),
         QStringLiteral("v\U0001f600")},
        {"Latin-1", "text/plain", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"not valid before the cut", "text/plain; charset=utf-8", "caf\xe9 and more", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeBodyStart(c.contentType, c.bytes), c.text) << c.name;
}

// Decoding, trimming and cutting back to whole lines are checked together here, on the text a
// reader would see.
TEST(ReleaseNotesText, ABodyCutAtTheCapKeepsItsWholeLinesAndSaysSo)
{
    // The note gets a line of its own, joined with "\n" whatever line ends the body uses: "v2\r-
    // fix\r- ha" becomes "v2\r- fix", a "\n" and the note. When only white space was received, the
    // note stands alone with no line end before it.
    const QString shortened = QStringLiteral("(release notes shortened)");
    const struct
    {
        const char *name;
        // The last value in the braces says whether the body was cut. With false, a last line is
        // complete as it stands; with true, what follows the last line end may be half a line and
        // is dropped.
        HttpResponse response;
        std::optional<QString> text;
    } cases[] = {
        {"whole body", {200, "text/plain; charset=utf-8", " v2\n- fix\n", false}, QStringLiteral("v2\n- fix")},
        {"cut inside a line", {200, "text/plain; charset=utf-8", " v2\n- fix\n- half a li", true},
         QStringLiteral("v2\n- fix\n") + shortened},
        {"cut at a line end", {200, "text/plain; charset=utf-8", "v2\n- fix\n", true}, QStringLiteral("v2\n- fix\n") + shortened},
        {"CR line ends", {200, "text/plain", "v2\r- fix\r- ha", true}, QStringLiteral("v2\r- fix\n") + shortened},
        {"CRLF cut between CR and LF", {200, "text/plain", "v2\r\n- fix\r", true}, QStringLiteral("v2\r\n- fix\n") + shortened},
        {"cut inside a character of a line", {200, "text/plain; charset=utf-8", "v2\ncaf\xc3", true}, QStringLiteral("v2\n") + shortened},
        {"one line longer than the cap", {200, "text/plain; charset=utf-8", "abc caf\xc3\xa9 caf\xc3", true},
         QStringLiteral("abc caf\u00e9 caf\n") + shortened},
        {"utf-16 cut inside a line", {200, "text/plain; charset=utf-16", bytes("\xff\xfe" "v\0" "\n\0" "w\0" "\n"), true},
         QStringLiteral("v\n") + shortened},
        {"utf-16be cut inside a line", {200, "text/plain; charset=utf-16", bytes("\xfe\xff" "\0v" "\0\n" "\0w" "\0"), true},
         QStringLiteral("v\n") + shortened},
        {"white space only", {200, "text/plain", " \n \n  ", true}, shortened},
        {"not valid in its charset", {200, "text/plain; charset=utf-8", "v2\n\xff\xfe\nmore", true}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(releaseNotesText(c.response), c.text) << c.name;
}

TEST(ReleaseNotesText, TrimsUnicodeWhiteSpaceAndByteOrderMarksAtBothEnds)
{
    const struct
    {
        QString raw;
        // QString compares a null and an empty string as equal, so the row of nothing but white
        // space accepts either. White space and marks between other characters must survive, as
        // the no-break space in the third row does.
        QString trimmed;
    } cases[] = {
        {QStringLiteral("  v1.2\n- fixes\r\n"), QStringLiteral("v1.2\n- fixes")},
        {QStringLiteral("\ufeffv1.2\ufeff"), QStringLiteral("v1.2")},
        {QStringLiteral("\u00a0\u2003\u3000\u2028v1\u00a0 v2\u2029\u0085\t"), QStringLiteral("v1\u00a0 v2")},
        {QStringLiteral(" \n\t\ufeff "), QString()},
        {QStringLiteral("inner\ufeffmark"), QStringLiteral("inner\ufeffmark")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimmedReleaseNotes(c.raw), c.trimmed) << c.raw.toStdString();
}

// Answers each GET when the test says so, in any order.
class HeldHttpGet : public HttpGet
{
public:
    // Links a suspended get() to the answer() that will resume it. The coroutine and m_pending
    // share it, so it stays valid whichever of them lets go first.
    struct Pending
    {
        // Empty until get() has suspended; answer() may only be called after that.
        std::coroutine_handle<> waiting;
        std::optional<HttpResponse> response;
    };

    // The request is noted before the coroutine suspends, so a test can inspect it as soon as the
    // call that started the fetch returns.
    QCoro::Task<std::optional<HttpResponse>> get(HttpGetRequest request) override
    {
        paths.append(request.absolutePath);
        // A copy, whose cancellation cancelled() can still ask after the fetch was broken off.
        requests.push_back(request);
        auto pending = std::make_shared<Pending>();
        // Entries are added once per call and never removed, so an index means the same GET in
        // paths, requests and m_pending, counted from 0 in the order of the calls.
        m_pending.push_back(pending);
        struct Awaiter
        {
            std::shared_ptr<Pending> pending;
            // Never ready, so get() suspends even if nothing else would make it wait, and the test
            // decides when it goes on.
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { pending->waiting = handle; }
            // Hands nothing over: answer() has put the response into the shared Pending before
            // resuming, and get() reads it from there.
            void await_resume() const noexcept {}
        };
        // Named: GCC 12 destroys a braced temporary awaiter twice, and with it a reference.
        Awaiter awaiter{pending};
        co_await awaiter;
        co_return pending->response;
    }

    // Resumes the waiting get() inside this call, which is why the tests can check the notifier's
    // state on the next line. Answer an index once only: a second resume() would act on a
    // coroutine that has already run to its end.
    void answer(int index, std::optional<HttpResponse> response)
    {
        // A copy of the pointer, not a reference into m_pending: a get() started while the
        // coroutine runs on may move the vector's storage.
        auto pending = m_pending.at(index);
        // Must come before resume(), since get() reads the response as soon as it goes on.
        pending->response = std::move(response);
        pending->waiting.resume();
    }

    QStringList paths;
    std::vector<HttpGetRequest> requests;

    bool cancelled(int index) const
    {
        const auto &cancellation = requests.at(index).cancellation;
        // A request that carries no cancellation counts as not cancelled.
        return cancellation && cancellation->isCancelled();
    }

private:
    std::vector<std::shared_ptr<Pending>> m_pending;
};

HttpResponse ok(const QByteArray &body)
{
    return HttpResponse{200, "text/plain; charset=utf-8", body};
}

// Googletest makes a new fixture object for each test, so the scope, the held GETs and the
// notifier's text start afresh every time.
class ReleaseNotesFetch : public ::testing::Test
{
protected:
    TestScope scope;
    std::shared_ptr<HeldHttpGet> http = std::make_shared<HeldHttpGet>();
    // Not owned: it points to the holder inside scope and is valid only as long as scope is.
    ReleaseNotesNotifier *notes = nullptr;

    void SetUp() override
    {
        // The override has to be in place before the first read, which makes the notifier, so that
        // its fetches go to the held GETs and not to the network.
        scope.overrideWithValue<HttpGet>(httpGetProvider, http);
        notes = &scope.read(releaseNotesProvider);
    }
};

TEST_F(ReleaseNotesFetch, AsksForAtMostTheCapWithinTheTimeout)
{
    TestScope shortScope;
    auto held = std::make_shared<HeldHttpGet>();
    shortScope.overrideWithValue<HttpGet>(httpGetProvider, held);
    // The notifier is given shortScope itself, and so finds the HttpGet overridden there: its
    // request turns up in held, not in http.
    shortScope.overrideWithValue(releaseNotesProvider, std::make_shared<ReleaseNotesNotifier>(shortScope, 250ms));

    notes->startGetReleaseNotes();
    shortScope.read(releaseNotesProvider).startGetReleaseNotes();

    // ASSERT rather than EXPECT, because the next lines index the vector.
    ASSERT_EQ(http->requests.size(), 1u);
    EXPECT_EQ(http->requests[0].absolutePath, QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt"));
    EXPECT_EQ(http->requests[0].maxBodyBytes, 256 * 1024);
    EXPECT_EQ(http->requests[0].transferTimeout, 30s);
    ASSERT_EQ(held->requests.size(), 1u);
    EXPECT_EQ(held->requests[0].transferTimeout, 250ms);
    EXPECT_EQ(held->requests[0].maxBodyBytes, 256 * 1024);
    // Both end, as at their timeouts, so that nothing of them is left waiting.
    http->answer(0, std::nullopt);
    held->answer(0, std::nullopt);
}

TEST_F(ReleaseNotesFetch, ANewerFetchBreaksOffTheOlderOneWhichThenPublishesNothing)
{
    QSignalSpy changes(notes, &ReleaseNotesNotifier::stateChanged);
    // The outer optional tells whether the continuation has run at all; the inner one is the
    // fetch's own answer, which may be no value.
    std::vector<std::optional<std::optional<bool>>> answers(2);
    notes->getReleaseNotes().then([&](std::optional<bool> answer) { answers[0] = answer; });
    EXPECT_FALSE(http->cancelled(0));
    notes->getReleaseNotes().then([&](std::optional<bool> answer) { answers[1] = answer; });
    EXPECT_EQ(http->paths, QStringList(2, QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt")));
    // The second call alone has done this; neither GET has been answered yet.
    EXPECT_TRUE(http->cancelled(0));
    EXPECT_FALSE(http->cancelled(1));

    // The newer fetch is answered first, so that the older answer arrives last and would overwrite
    // the text if it were still published.
    http->answer(1, ok("second asked"));
    EXPECT_EQ(notes->state(), QStringLiteral("second asked"));
    // An answer that was on its way when the older fetch was broken off changes nothing.
    http->answer(0, ok("first asked"));
    EXPECT_EQ(notes->state(), QStringLiteral("second asked"));
    EXPECT_EQ(changes.size(), 1);
    // The older fetch does end, with no value. The inner optional is spelt out because a plain
    // std::nullopt would mean that the continuation never ran.
    EXPECT_EQ(answers[0], std::optional<std::optional<bool>>(std::optional<bool>()));
    EXPECT_EQ(answers[1], std::optional<std::optional<bool>>(true));
}

TEST_F(ReleaseNotesFetch, AFetchStillRunningWhenItsHolderGoesIsBrokenOff)
{
    // Made outside the block, so that the GET and its cancellation can still be looked at once the
    // scope and its notifier are gone.
    auto held = std::make_shared<HeldHttpGet>();
    {
        TestScope shortLived;
        shortLived.overrideWithValue<HttpGet>(httpGetProvider, held);
        shortLived.read(releaseNotesProvider).startGetReleaseNotes();
        ASSERT_EQ(held->requests.size(), 1u);
        // Checked just before the block ends, so that the cancellation seen after it can only come
        // from the scope's end.
        EXPECT_FALSE(held->cancelled(0));
    }
    EXPECT_TRUE(held->cancelled(0));
    held->answer(0, ok("too late")); // the broken-off fetch ends without touching its holder
}

// The border lies at 400: 399 publishes its body and answers true, 400 answers false and leaves
// the text alone.
TEST_F(ReleaseNotesFetch, AnswersByStatusAndLeavesTheTextWhenRefusedOrUnanswered)
{
    const QString initial = QStringLiteral("Unable to get newest firmware version...");
    const struct
    {
        std::optional<HttpResponse> response;
        // True when the text was published, false when the status refused it, no value when there
        // was no response or its body could not be decoded.
        std::optional<bool> answer;
        // An empty body with a good status is still published: 204 replaces the initial text with
        // an empty one.
        QString text;
    } cases[] = {
        {HttpResponse{404, "text/plain", "Not here"}, false, initial},
        {HttpResponse{400, "text/plain", "Bad"}, false, initial},
        {HttpResponse{500, "text/plain", "Broken"}, false, initial},
        {std::nullopt, std::nullopt, initial},
        {HttpResponse{200, "text/plain; charset=utf-8", "\xff\xfd"}, std::nullopt, initial},
        {HttpResponse{399, "text/plain", " odd but below 400 "}, true, QStringLiteral("odd but below 400")},
        {HttpResponse{204, "text/plain", ""}, true, QString()},
        {HttpResponse{200, "text/plain", "v1\nv2 cut", true}, true, QStringLiteral("v1\n(release notes shortened)")},
        {HttpResponse{404, "text/plain", "Not here, and long", true}, false, initial},
    };
    for (const auto &c : cases) {
        // A scope for each row, because a text published by one row would otherwise stand where
        // the next expects the initial one.
        TestScope caseScope;
        auto held = std::make_shared<HeldHttpGet>();
        caseScope.overrideWithValue<HttpGet>(httpGetProvider, held);
        ReleaseNotesNotifier &notifier = caseScope.read(releaseNotesProvider);

        std::optional<std::optional<bool>> answer;
        notifier.getReleaseNotes().then([&](std::optional<bool> result) { answer = result; });
        held->answer(0, c.response);
        // Only labels failures; -1 stands for no response.
        const int status = c.response ? c.response->status : -1;
        // Guards the dereference below, and shows that the continuation ran within answer().
        ASSERT_TRUE(answer.has_value()) << status;
        EXPECT_EQ(*answer, c.answer) << status;
        EXPECT_EQ(notifier.state(), c.text) << status;
    }
}

// Each fetch is answered before the next starts, so none is broken off: what is tested is a
// refusal (503) and a missing response, one after the other, on top of a published text.
TEST_F(ReleaseNotesFetch, ALaterFailureKeepsTheTextOfAnEarlierSuccess)
{
    notes->startGetReleaseNotes();
    http->answer(0, ok("v2.0"));
    notes->startGetReleaseNotes();
    http->answer(1, HttpResponse{503, "text/plain", "down"});
    notes->startGetReleaseNotes();
    http->answer(2, std::nullopt);
    EXPECT_EQ(notes->state(), QStringLiteral("v2.0"));
}

} // namespace
