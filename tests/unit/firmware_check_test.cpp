// Risk: a file that the boot loader cannot run (a captive portal's page, an empty or cut body, a
// DfuSe container, a suffix for another device, a damaged byte, an image too large) is handed to
// the utility, which would write it into the device; or a good image, with or without its DFU
// suffix, is refused.
#include "engine/firmware_check.h"
#include "support/case_table.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace firmware_check;

// A 10 KiB image as an STM32 runs it from 0x08000000: stack pointer, reset handler (Thumb), code.
QByteArray image(quint32 stack = 0x2002'0000, quint32 reset = 0x0800'0199, qsizetype size = 10 * 1024)
{
    // The bytes may start uninitialized because the loop below writes every one of them.
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed pattern keeps the image, and so its CRC, the same on every run. Only the low eight
    // bits are kept: 7, 38, 69 and so on, and as 31 is odd, 256 bytes in a row hold each value
    // once.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + 7);
    // The two words take eight bytes; in a smaller image they would be written past its end.
    if (size >= 8) {
        qToLittleEndian(stack, bytes.data());
        // The second word of the vector table. The default 0x08000199 has bit 0 set, which marks
        // Thumb code, and points to offset 0x198 (408), well inside the 10 KiB.
        qToLittleEndian(reset, bytes.data() + 4);
    }
    return bytes;
}

// A DFU suffix as dfu-suffix writes it, with fields to break one at a time.
struct Suffix
{
    // Designated initializers must follow the order of declaration, so the cases name product
    // before vendor; swapping these fields would stop them compiling.
    quint16 product = 0xDF11;
    quint16 vendor = 0x0483;
    quint16 bcdDfu = 0x0100;
    // Counts the whole suffix: the 12 bytes of fields and the 4 of the CRC. withSuffix writes
    // those 16 bytes whatever is set here, so another value makes the suffix lie about its length.
    quint8 length = 16;
    bool validCrc = true;
};

// Appends to its own copy of the file: 12 bytes of little-endian fields first, then the CRC over
// everything before it.
QByteArray withSuffix(QByteArray file, const Suffix &suffix = {})
{
    QByteArray tail(12, '\0');
    qToLittleEndian<quint16>(0xFFFF, tail.data());
    qToLittleEndian<quint16>(suffix.product, tail.data() + 2);
    qToLittleEndian<quint16>(suffix.vendor, tail.data() + 4);
    qToLittleEndian<quint16>(suffix.bcdDfu, tail.data() + 6);
    // The signature "DFU" is stored backwards, as a DFU suffix is laid out to be read from the end
    // of the file.
    tail[8] = 'U';
    tail[9] = 'F';
    tail[10] = 'D';
    tail[11] = char(suffix.length);
    file += tail;
    // Computed only after the fields are appended, because the CRC covers them as well as the
    // image. Flipping its lowest bit gives a value that is sure to be wrong.
    const quint32 crc = suffixCrc(file) ^ (suffix.validCrc ? 0 : 1);
    QByteArray crcBytes(4, '\0');
    qToLittleEndian(crc, crcBytes.data());
    return file + crcBytes;
}

// Runs one of dfu-util's own tools over a file of `contents`; answers the resulting file.
QByteArray madeBy(const QString &program, const QStringList &arguments, const QByteArray &contents)
{
    QTemporaryDir directory;
    const QString input = directory.filePath(QStringLiteral("fw.bin"));
    const QString output = directory.filePath(QStringLiteral("fw.dfu"));
    QFile file(input);
    // Every failure in this function answers an empty array, which the Files test reports as "the
    // file was not made".
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    // Closing writes out what QFile still buffers; otherwise the tool could read a cut file.
    file.close();
    QStringList args = arguments;
    // Replaces inside the arguments as well, so "0x08000000:IN" becomes the address followed by
    // the input's path.
    args.replaceInStrings(QStringLiteral("IN"), input).replaceInStrings(QStringLiteral("OUT"), output);
    // dfu-suffix changes the file it is given, so it gets a copy under the output's name;
    // dfuse-pack writes its output itself.
    if (program == QLatin1String("dfu-suffix"))
        QFile::copy(input, output);
    QProcess tool;
    tool.start(program, args);
    // waitForFinished also answers false when the program could not be started, so a tool that is
    // not installed ends here too.
    if (!tool.waitForFinished(30'000) || tool.exitCode() != 0)
        return {};
    QFile result(output);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

TEST(FirmwareCheck, TheCrcIsDfuUtilsAnInvertedCrc32)
{
    EXPECT_EQ(suffixCrc("123456789"), 0x340BC6D9u); // CRC-32's check value 0xCBF43926, not inverted
    // With no input the CRC register keeps its starting value, all ones.
    EXPECT_EQ(suffixCrc(""), 0xFFFFFFFFu);
}

struct Case
{
    const char *name;
    // A function, not the bytes, so that the tools run and the large images are built only when
    // their own test runs, not while the table is initialized.
    std::function<QByteArray()> file;
    const char *problem; // a part of the rule's text; nullptr when the file may be flashed
};

class Files : public testing::TestWithParam<Case>
{
};

TEST_P(Files, PassOrNameTheRuleTheyBreak)
{
#ifdef _WIN32
    if (GetParam().name == std::string("DfuSeContainer"))
        GTEST_SKIP() << "dfuse-pack is a Python script of Debian's dfu-util package: no Windows build has it";
#endif
    const QByteArray file = GetParam().file();
    // Without this, a tool that failed would look like an empty download and be judged by the
    // "image is empty" rule. EmptyBody is the one case meant to be empty.
    ASSERT_FALSE(file.isEmpty() && GetParam().name != std::string("EmptyBody")) << "the file was not made";
    const std::optional<QString> problem = problemWith(file);
    if (!GetParam().problem) {
        EXPECT_EQ(problem, std::nullopt) << problem.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(problem.has_value());
    // Only a part of the text is compared, so the words around it may change while the rule stays
    // recognizable.
    EXPECT_TRUE(problem->contains(QLatin1String(GetParam().problem))) << problem->toStdString();
}

// Neighbouring values mark the limits: a stack at 0x1003FFFC passes and 0x10040000 does not; a
// reset handler at 0x080027FF, the last byte of 10 KiB, passes and 0x08002801 does not. The pages
// fail by their own letters: "<!DO" read as a little-endian word is 0x4f44213c, no RAM address,
// while "abc " gives 0x20636261, which passes for a stack pointer, so the reset handler has to
// give TextPage away.
const Case cases[] = {
    // Accepted
    {"MadeByDfuSuffix", [] { return madeBy("dfu-suffix", {"-v", "0x0483", "-p", "0xdf11", "-a", "OUT"}, image()); }, nullptr},
    {"MadeByDfuSuffixForAnyDevice",
     [] { return madeBy("dfu-suffix", {"-v", "0xffff", "-p", "0xffff", "-a", "OUT"}, image()); }, nullptr},
    {"SuffixWithTheRuntimeIds", [] { return withSuffix(image(), {.product = 0x0CC4, .vendor = 0x16D0}); }, nullptr},
    {"NoSuffix", [] { return image(); }, nullptr},
    {"StackInCoreCoupledRam", [] { return image(0x1001'0000); }, nullptr},
    {"StackAtTheTopOfSram2", [] { return image(0x1003'FFFC); }, nullptr},
    {"StackAtTheTopOfSram", [] { return image(0x2010'0000); }, nullptr},
    // What GCC gives with the usual linker scripts of other families
    {"StackInTheH743sAxiSram", [] { return image(0x2408'0000); }, nullptr},
    {"StackInTheH7A3sSram", [] { return image(0x2410'0000); }, nullptr},
    {"StackInTheU59xsSram", [] { return image(0x2028'0000); }, nullptr},
    {"StackWithItsLowBitsSet", [] { return image(0x2001'FFFF); }, nullptr},
    {"SuffixForAnyProductOfTheBootLoadersVendor", [] { return withSuffix(image(), {.product = 0xFFFF}); }, nullptr},
    {"SuffixForAnyVendorOfTheRuntimesProduct",
     [] { return withSuffix(image(), {.product = 0x0CC4, .vendor = 0xFFFF}); }, nullptr},
    {"ResetHandlerAtTheImagesLastByte", [] { return image(0x2000'1000, 0x0800'0000 + 10 * 1024 - 1); }, nullptr},
    {"LargestImage", [] { return withSuffix(image(0x2000'1000, 0x0800'0101, maxImageSize)); }, nullptr},
    // What a user behind a portal or a broken proxy gets
    {"HtmlPage", [] { return QByteArray("<!DOCTYPE html><html><body>Please log in</body></html>\n"); },
     "stack pointer 0x4f44213c"},
    {"TextPage", [] { return QByteArray("abc 12345678 is no firmware at all\n"); }, "reset handler"},
    {"EmptyBody", [] { return QByteArray(); }, "image is empty"},
    {"DfuSeContainer", [] { return madeBy("dfuse-pack", {"-b", "0x08000000:IN", "-D", "0x0483:0xdf11", "OUT"}, image()); },
     "DfuSe container"},
    {"AnotherDevicesSuffix",
     [] { return madeBy("dfu-suffix", {"-v", "0x1234", "-p", "0x5678", "-a", "OUT"}, image()); },
     "another device (0x1234:0x5678)"},
    {"OneFlippedByte",
     [] {
         QByteArray file = madeBy("dfu-suffix", {"-v", "0x0483", "-p", "0xdf11", "-a", "OUT"}, image());
         // An empty array has no byte 5000 to change; it goes back as it is and fails the check
         // that the file was made.
         if (!file.isEmpty())
             file[5000] = char(file[5000] ^ 0x10);
         return file;
     },
     "CRC"},
    {"ThreeMebibytes", [] { return image(0x2000'1000, 0x0800'0101, 3 * 1024 * 1024); }, "larger than 2 MiB"},
    // Each rule once
    {"SuffixShorterThan16", [] { return withSuffix(image(), {.length = 15}); }, "fewer than 16"},
    {"SuffixLongerThanTheFile", [] { return withSuffix(QByteArray(), {.length = 200}); }, "longer than the file"},
    {"BadCrc", [] { return withSuffix(image(), {.validCrc = false}); }, "CRC"},
    {"DfuSeVersion", [] { return withSuffix(image(), {.bcdDfu = 0x011a}); }, "DfuSe container"},
    {"AnotherVendor", [] { return withSuffix(image(), {.vendor = 0x1d50}); }, "another device (0x1d50:0xdf11)"},
    {"AnotherProduct", [] { return withSuffix(image(), {.product = 0x6017}); }, "another device (0x0483:0x6017)"},
    {"IdsOfTwoDevicesMixed", [] { return withSuffix(image(), {.product = 0x0CC4, .vendor = 0x0483}); },
     "another device (0x0483:0x0cc4)"},
    {"IdsOfTwoDevicesMixedTheOtherWay", [] { return withSuffix(image(), {.product = 0xDF11, .vendor = 0x16D0}); },
     "another device (0x16d0:0xdf11)"},
    {"OnlyASuffix", [] { return withSuffix(QByteArray()); }, "image is empty"},
    {"ImageTooLargeBehindASuffix", [] { return withSuffix(image(0x2000'1000, 0x0800'0101, maxImageSize + 4)); },
     "larger than 2 MiB"},
    {"TooShortForAVectorTable", [] { return QByteArray("\x00\x10\x00\x20", 4); }, "too short"},
    {"StackBelowRam", [] { return image(0x1FFF'FFF0); }, "stack pointer 0x1ffffff0"},
    {"StackAboveSram", [] { return image(0x4000'0000); }, "stack pointer 0x40000000"},
    {"StackInFlash", [] { return image(0x0800'4000); }, "stack pointer 0x08004000"},
    {"StackBetweenTheRams", [] { return image(0x1004'0000); }, "stack pointer 0x10040000"},
    {"ResetHandlerNotThumb", [] { return image(0x2000'1000, 0x0800'0198); }, "not Thumb"},
    {"ResetHandlerBelowFlash", [] { return image(0x2000'1000, 0x07FF'FF01); }, "does not lie in the image"},
    {"ResetHandlerPastTheImage", [] { return image(0x2000'1000, 0x0800'0000 + 10 * 1024 + 1); },
     "does not lie in the image"},
};

// The names become parts of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, Files, testing::ValuesIn(cases), case_table::ByName());

TEST(FirmwareCheck, AFileTooLargeToReadIsRefusedByItsSize)
{
    // A suffix gives its length in one byte, so up to 255 bytes may follow the largest image; one
    // more cannot belong to a valid file.
    EXPECT_EQ(problemWithSize(maxImageSize + 255), std::nullopt);
    ASSERT_TRUE(problemWithSize(maxImageSize + 256).has_value());
    EXPECT_TRUE(problemWithSize(512LL * 1024 * 1024)->contains(QLatin1String("larger than 2 MiB")));
}

} // namespace
