// Risk: the release notes cut into pieces for the dialog lose or repeat characters, show a line
// end as an empty line, cut a line where it would not wrap, cut inside a character, or leave a
// piece too long to lay out within a frame.
#include "support/case_table.h"
#include "ui/release_notes_pieces.h"

#include <gtest/gtest.h>

namespace {

using release_notes_pieces::piecesOf;

// Checks where piecesOf() cuts a text, first with a table at a length of 10 and then with a very
// long line at the default length. A line end at a cut is left out, because the border between two
// pieces already shows as one. A cut inside a line drops nothing, so such pieces join up to the
// text again.
TEST(ReleaseNotesPieces, CutsAtLineEndsThenAtWhiteSpaceThenBetweenCharacters)
{
    const QString smile = QStringLiteral("\U0001f600");
    // Lengths count UTF-16 units. In "a\nb\nc\nd\ne\nf\ng" the last line end among the first ten
    // units is at index 9, so the first piece is the nine units before it and the next starts at
    // f. The smile takes indexes 9 and 10, so a cut at 10 would split it and moves back to 9.
    const struct
    {
        const char *name;
        QString text;
        QStringList pieces;
    } cases[] = {
        {"empty", QString(), {QString()}},
        {"fits", QStringLiteral("v2\n- fix\n"), {QStringLiteral("v2\n- fix\n")}},
        {"exactly the length", QStringLiteral("0123456789"), {QStringLiteral("0123456789")}},
        {"at the last line end within the length", QStringLiteral("line one\nline two\nthree"),
         {QStringLiteral("line one"), QStringLiteral("line two"), QStringLiteral("three")}},
        {"several lines a piece", QStringLiteral("a\nb\nc\nd\ne\nf\ng"), {QStringLiteral("a\nb\nc\nd\ne"), QStringLiteral("f\ng")}},
        {"a line end just past the length", QStringLiteral("0123456789\nabc"), {QStringLiteral("0123456789"), QStringLiteral("abc")}},
        {"CRLF", QStringLiteral("line one\r\nline two\r\nthree"),
         {QStringLiteral("line one"), QStringLiteral("line two"), QStringLiteral("three")}},
        {"CRLF split by the length", QStringLiteral("012345678\r\nabc"), {QStringLiteral("012345678"), QStringLiteral("abc")}},
        {"CR", QStringLiteral("line one\rline two\rthree"),
         {QStringLiteral("line one"), QStringLiteral("line two"), QStringLiteral("three")}},
        {"empty lines stay", QStringLiteral("\n\n0123456789abc"), {QStringLiteral("\n"), QStringLiteral("0123456789"), QStringLiteral("abc")}},
        {"a long line after its last space", QStringLiteral("aaaa bbbb cccc dddd"),
         {QStringLiteral("aaaa bbbb "), QStringLiteral("cccc dddd")}},
        {"not after a no-break space", QStringLiteral("aaaa\u00a0bbbbbbbbb"), {QStringLiteral("aaaa\u00a0bbbbb"), QStringLiteral("bbbb")}},
        {"a long line without white space", QStringLiteral("abcdefghijklmnopqrstuvw"),
         {QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"), QStringLiteral("uvw")}},
        {"not inside a surrogate pair", QStringLiteral("abcdefghi") + smile + QStringLiteral("xyz"),
         {QStringLiteral("abcdefghi"), smile + QStringLiteral("xyz")}},
        {"not between a letter and its accent", QStringLiteral("abcdefghie\u0301xyz"),
         {QStringLiteral("abcdefghi"), QStringLiteral("e\u0301xyz")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(piecesOf(c.text, 10), c.pieces) << c.name;
}

TEST(ReleaseNotesPieces, ALongLineComesBackWholeInPiecesOfAtMostTheLength)
{
    QString line;
    // Every fifth word is followed by a space, as in "w0w1w2w3w4 ", so white space is always near
    // a cut. The copy without spaces below forces cuts between characters.
    for (int i = 0; line.size() < 300 * 1024; ++i)
        line += QStringLiteral("w%1").arg(i % 977) + (i % 5 == 4 ? QStringLiteral(" ") : QString());
    for (const QString &text : {line, QString(line).remove(QLatin1Char(' '))}) {
        const QStringList pieces = piecesOf(text);
        EXPECT_EQ(pieces.join(QString()), text);
        // The division rounds down: 25 units at a length of 10 give 2, while at least 3 pieces are
        // needed.
        EXPECT_GT(pieces.size(), text.size() / release_notes_pieces::pieceLength);
        for (const QString &piece : pieces)
            ASSERT_LE(piece.size(), release_notes_pieces::pieceLength);
    }
}

} // namespace
