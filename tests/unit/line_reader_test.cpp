// Risk: the utility's output split into the wrong lines (CR-only progress bars, CR LF, an unended
// last line, reads that cut a number, a line written in pieces), undecodable bytes passed on, or
// progress read from the wrong digits.
#include "engine/dfu_output.h"
#include "support/case_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using case_table::PrintTo;

// One output of the utility, cut into reads, and the lines that must come out of it.
struct ReaderCase
{
    const char *name;
    // Each element stands for one read followed by a pause. Literals with no comma between them,
    // as in SeveralWritesInOneRead, join into a single read.
    QList<QByteArray> reads;
    QList<QByteArray> lines;
};

// Reads the chunks as the engine does: lines per read, the unended part at each pause, the rest
// at the end.
QList<QByteArray> linesOf(const QList<QByteArray> &reads)
{
    // The reader carries unended text from one read to the next, so each case needs a fresh one.
    LineReader reader;
    QList<QByteArray> lines;
    for (const QByteArray &read : reads) {
        lines += reader.feed(read);
        // Asked after feed, so that finished lines come before the part still open. The cases fix
        // when a part is handed on: "42% written" and text after a carriage return are, "Device"
        // waits for its line end, and a part ending in a digit waits because the number may go on.
        if (const auto unended = reader.takeUnended())
            lines.append(*unended);
    }
    // Delivers what never got a line end, such as "size = 4096", which was held back at the pause
    // because of its last digit.
    if (const auto last = reader.finish())
        lines.append(*last);
    return lines;
}

class LineReaderTable : public testing::TestWithParam<ReaderCase>
{
};

TEST_P(LineReaderTable, SplitsAsExpected)
{
    EXPECT_EQ(linesOf(GetParam().reads), GetParam().lines);
}

// In ANumberCutBetweenReadsStaysWhole, "4" and "5%    12" both end in a digit and are held, so "34
// bytes" completes 45% and 1234 in one line. A line end that arrives after its text was already
// handed on, as in the progress bar cases, adds no blank line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderTable,
    testing::Values(
        ReaderCase{"LfEndsALine", {"one\ntwo\n"}, {"one", "two"}},
        ReaderCase{"CrLfEndsOneLineAndBlankLinesGo", {"one\r\n\r\ntwo\r\n", "\n\nthree\r\n"}, {"one", "two", "three"}},
        ReaderCase{"ProgressBarsBeginWithCrAndAreHandedOnAtEachPause",
                   {"\rDownload\t[=====                    ]  20%         4096 bytes",
                    "\rDownload\t[=========================] 100%        20480 bytes", "\nDownload done.\n"},
                   {"Download\t[=====                    ]  20%         4096 bytes",
                    "Download\t[=========================] 100%        20480 bytes", "Download done."}},
        ReaderCase{"SeveralWritesInOneRead",
                   {"\rErase   \t[                         ]   0%            0 bytes"
                    "\rErase   \t[=========================] 100%         4096 bytes\nErase    done.\n"},
                   {"Erase   \t[                         ]   0%            0 bytes",
                    "Erase   \t[=========================] 100%         4096 bytes", "Erase    done."}},
        ReaderCase{"UnendedLastLineIsDelivered", {"one\nTransitioning to dfuMANIFEST state"},
                   {"one", "Transitioning to dfuMANIFEST state"}},
        ReaderCase{"UnendedLastLineEndingInADigitIsDeliveredAtTheEnd", {"one\nsize = 4096"}, {"one", "size = 4096"}},
        ReaderCase{"ANumberCutBetweenReadsStaysWhole", {"\rDownload [=]  4", "5%    12", "34 bytes\r"},
                   {"Download [=]  45%    1234 bytes"}},
        ReaderCase{"TextWrittenInPiecesWaitsForItsLineEnd", {"Device", " DFU version 011a\n"},
                   {"Device DFU version 011a"}},
        ReaderCase{"APercentageWithoutACarriageReturnIsHandedOnAtThePause", {"42% written", "\nnext\n"},
                   {"42% written", "next"}},
        ReaderCase{"APieceAfterACarriageReturnIsHandedOnAtThePause",
                   {"\rDownload\t[=====       ", "]  20%  4096 bytes\n"},
                   {"Download\t[=====       ", "]  20%  4096 bytes"}},
        ReaderCase{"AnUnendedPieceAtTheEndIsTheLastLine", {"one\n", "Submitting leave request..."},
                   {"one", "Submitting leave request..."}},
        ReaderCase{"NothingGivesNoLine", {"", "\r\n"}, {}}),
    case_table::ByName());

struct DecodeCase
{
    const char *name;
    QByteArray bytes;
    // nullopt means that the bytes are refused, which is not the same as a line decoded to empty
    // text.
    std::optional<QString> text;
};

class DecodeTable : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeTable, DecodesOrRefuses)
{
    EXPECT_EQ(decodeLine(GetParam().bytes), GetParam().text);
}

// The literals are split after "\x9f" and "\xfe" because a hex escape takes every hex digit that
// follows, and "e" and "A" are such digits. "ab\xc3" ends in a lead byte whose second byte is
// missing, so the whole line is refused, not just its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTable,
    testing::Values(DecodeCase{"Ascii", "Download done.", QStringLiteral("Download done.")},
                    DecodeCase{"Utf8", "Gr\xc3\xbc\xc3\x9f" "e", QStringLiteral("Grüße")},
                    DecodeCase{"InvalidBytes", "\xff\xfe" "A", std::nullopt},
                    DecodeCase{"CutMultibyteSequence", "ab\xc3", std::nullopt}),
    case_table::ByName());

TEST(IgnoringLine, ListsTheByteValues)
{
    // The values must be printed as unsigned: where char is signed, 0xff would otherwise come out
    // as -1 instead of 255.
    EXPECT_EQ(ignoringLine("\xff\xfe" "A"), QStringLiteral("ignoring: [255, 254, 65]"));
}

struct ProgressCase
{
    const char *name;
    QString line;
    // A fraction, not a percentage: 45% is 0.45. nullopt means that the line tells no progress,
    // unlike 0.0.
    std::optional<double> progress;
};

class ProgressTable : public testing::TestWithParam<ProgressCase>
{
};

TEST_P(ProgressTable, ReadsTheDigitsBeforeTheFirstPercentSign)
{
    // The doubles are compared exactly. Dividing the whole number by 100 gives the same double as
    // the literal; other arithmetic may differ in the last bit.
    EXPECT_EQ(progressIn(GetParam().line), GetParam().progress);
}

// "12.5%" gives 0.05 because the run of digits before the sign ends at the point. In "a% 5 12%"
// the first sign has no digit before it, so the search goes on and finds 12. The Arabic-Indic
// digits guard against a digit test that accepts all of Unicode.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTable,
    testing::Values(
        ProgressCase{"Bar45", QStringLiteral("Download\t[===========              ]  45%        11264 bytes"), 0.45},
        ProgressCase{"Bar100", QStringLiteral("Download\t[=========================] 100%        24576 bytes"), 1.0},
        ProgressCase{"ZeroPercent", QStringLiteral("Erase   \t[                         ]   0%            0 bytes"), 0.0},
        ProgressCase{"NoPercentSign", QStringLiteral("Download done."), std::nullopt},
        ProgressCase{"FirstMatchCounts", QStringLiteral("10% then 20%"), 0.10},
        ProgressCase{"OnlyDigitsRightBeforeTheSign", QStringLiteral("12.5%"), 0.05},
        ProgressCase{"NotLimited", QStringLiteral("150%"), 1.5},
        ProgressCase{"SpaceBeforeTheSign", QStringLiteral("45 %"), std::nullopt},
        ProgressCase{"SignWithoutDigits", QStringLiteral("[%] 7"), std::nullopt},
        ProgressCase{"ASignWithoutDigitsDoesNotStopTheSearch", QStringLiteral("a% 5 12%"), 0.12},
        ProgressCase{"TheWholeRunOfDigits", QStringLiteral("x1234%"), 12.34},
        ProgressCase{"OnlyAsciiDigits", QStringLiteral("\u0664\u0665%"), std::nullopt}),
    case_table::ByName());

} // namespace
