// The release notes' body through decodeBody, trimmedReleaseNotes and releaseNotesText. The
// input's first line is the Content-Type header, the rest the body. Invariants: decoded text is
// valid UTF-16; without a byte-order mark, UTF-8 is decoded exactly when the bytes are UTF-8 and
// gives them back, Latin-1 always and byte for byte, US-ASCII exactly when no byte is above 0x7F;
// with one, the mark decides whatever the header names; a body cut at the cap ends with the line
// that says so; trimming removes only white space and byte-order marks, from both ends and from
// nowhere else, and trimming again changes nothing.
#include "fuzz_check.h"
#include "reference_utf8.h"
#include "targets.h"

#include "engine/release_notes_decoding.h"
#include "engine/release_notes_provider.h"
#include "platform/http_get.h"

#include <QStringConverter>

#include <algorithm>
#include <cstring>

namespace {

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

bool allBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

void checkTrimmed(const QString &text)
{
    const QString trimmed = trimmedReleaseNotes(text);
    FUZZ_CHECK(trimmedReleaseNotes(trimmed) == trimmed);
    if (trimmed.isEmpty()) {
        FUZZ_CHECK(allBlank(text));
        return;
    }
    FUZZ_CHECK(!isBlank(trimmed.front()) && !isBlank(trimmed.back()));
    const qsizetype at = text.indexOf(trimmed);
    FUZZ_CHECK(at >= 0);
    FUZZ_CHECK(allBlank(QStringView(text).first(at)) && allBlank(QStringView(text).sliced(at + trimmed.size())));
}

void checkCharsets(const QByteArray &body)
{
    if (QStringConverter::encodingForData(body)) {
        FUZZ_CHECK(decodeBody("text/plain; charset=utf-8", body) == decodeBody("text/plain; charset=ISO-8859-1", body));
        return;
    }
    const std::optional<QString> utf8 = decodeBody("text/plain; charset=utf-8", body);
    FUZZ_CHECK(utf8.has_value() == fuzz::isUtf8(body));
    // The decoder drops a byte-order mark at the start.
    if (utf8)
        FUZZ_CHECK(utf8->toUtf8() == (body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body));

    const std::optional<QString> latin1 = decodeBody("text/plain; charset=ISO-8859-1", body);
    FUZZ_CHECK(latin1 && latin1->size() == body.size());
    for (qsizetype at = 0; at < body.size(); ++at)
        FUZZ_CHECK(latin1->at(at).unicode() == quint8(body[at]));

    const std::optional<QString> ascii = decodeBody("text/plain;charset=\"us-ascii\"", body);
    const bool isAscii = std::all_of(body.begin(), body.end(), [](char byte) { return quint8(byte) <= 0x7F; });
    FUZZ_CHECK(ascii.has_value() == isAscii);
    if (ascii)
        FUZZ_CHECK(*ascii == *latin1);
}

} // namespace

void fuzz::releaseNotes(QByteArrayView data)
{
    const qsizetype lineEnd = data.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : data.first(lineEnd).toByteArray();
    const QByteArray body = (lineEnd < 0 ? data : data.sliced(lineEnd + 1)).toByteArray();

    if (const std::optional<QString> text = decodeBody(contentType, body)) {
        FUZZ_CHECK(text->isValidUtf16()); // no surrogate without its other half
        checkTrimmed(*text);
    }
    checkCharsets(body);

    HttpResponse cut{200, contentType, body, true};
    if (const std::optional<QString> text = releaseNotesText(cut)) {
        FUZZ_CHECK(text->isValidUtf16()); // no surrogate without its other half
        FUZZ_CHECK(text->endsWith(QStringLiteral("(release notes shortened)")));
    }

    // Any UTF-16 text, unpaired surrogates and every kind of white space included.
    QString utf16(body.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), body.data(), utf16.size() * sizeof(QChar));
    checkTrimmed(utf16);
}
