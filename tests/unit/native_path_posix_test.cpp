// Risk: a file name that is not UTF-8 (as Linux allows) changed on its way from the command line
// to the system: the file is not found, or another one is made.
#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NativePath, BytesComeBackAsTheyWere)
{
    const std::vector<std::string> names{
        "plain.dfu",
        "Zo\xc3\xab M\xc3\xbcller/firmware \xe2\x80\x94 2.dfu", // valid UTF-8 stays text
        "fw\xff.dfu",                                           // a byte that starts nothing
        "latin\xe9.jsonl",                                      // Latin-1, as an old system writes it
        "over\xc0\x80long",                                     // an overlong NUL
        "half\xed\xa0\x80surrogate",                            // a UTF-16 surrogate in UTF-8
        "cut\xe2\x80",                                          // a sequence cut short at the end
        "\xf4\x90\x80\x80past",                                 // past U+10FFFF
        "\xf0\x9f\x98\x80 four bytes",                          // a character outside the BMP
    };
    for (const std::string &name : names) {
        const QString text = textOfBytes(QByteArray::fromStdString(name));
        EXPECT_EQ(nativePath(text).native(), name) << name;
    }
}

TEST(NativePath, OnlyBytesThatAreNotUtf8BecomeEscapes)
{
    EXPECT_EQ(textOfBytes("Zo\xc3\xab"), QStringLiteral("Zoë"));
    EXPECT_EQ(textOfBytes("a\xff" "b"), QString::fromUtf16(u"a\xdcff" "b"));
    EXPECT_EQ(textOfBytes("\xc0\x80"), QString::fromUtf16(u"\xdcc0\xdc80"));
    // Shown in a message without losing a byte.
    EXPECT_EQ(displayName(NativePath(std::string("fw\xff.dfu"))), QString::fromLatin1("fw\xff.dfu"));
}

} // namespace
