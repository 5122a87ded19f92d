#include "ui/release_notes_pieces.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace release_notes_pieces {

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Where a long line may be cut so that it reads as if wrapped there (no-break spaces excluded).
bool isBreakingSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

// The last place at or before `limit`, and after `from`, between two characters as the reader
// sees them (not inside a surrogate pair, nor between a letter and its accent); past `limit`
// when the character there began at `from`. Looked for in a short stretch around `limit`: no
// character is longer than that.
qsizetype characterBoundary(const QString &text, qsizetype from, qsizetype limit)
{
    constexpr qsizetype reach = 64;
    const qsizetype start = std::max(from, limit - reach);
    const qsizetype end = std::min(text.size(), limit + reach);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + start, end - start);
    characters.setPosition(limit - start);
    if (characters.isAtBoundary())
        return limit;
    const qsizetype before = characters.toPreviousBoundary();
    if (before >= 0 && start + before > from)
        return start + before;
    characters.setPosition(limit - start);
    return start + characters.toNextBoundary();
}

} // namespace

QStringList piecesOf(const QString &text, qsizetype length)
{
    QStringList pieces;
    qsizetype from = 0;
    while (text.size() - from > length) {
        const qsizetype limit = from + length;
        qsizetype lineEnd = limit; // a line end right after the piece ends it as well
        while (lineEnd > from && !isLineEnd(text[lineEnd]))
            --lineEnd;
        if (isLineEnd(text[lineEnd])) {
            // The CR of a CRLF belongs to the same line end.
            if (text[lineEnd] == QLatin1Char('\n') && lineEnd > from && text[lineEnd - 1] == QLatin1Char('\r'))
                --lineEnd;
            pieces.append(text.mid(from, lineEnd - from));
            from = lineEnd + (QStringView(text).mid(lineEnd, 2) == QLatin1String("\r\n") ? 2 : 1);
            continue;
        }
        qsizetype end = limit;
        while (end > from && !isBreakingSpace(text[end - 1]))
            --end;
        if (end == from)
            end = characterBoundary(text, from, limit);
        pieces.append(text.mid(from, end - from));
        from = end;
    }
    pieces.append(text.mid(from));
    return pieces;
}

} // namespace release_notes_pieces
