// A downloaded firmware file through firmware_check. Invariants: an accepted file is at most the
// largest image plus a suffix, and its image (without a valid suffix) is 8 bytes to 2 MiB and begins
// with a vector table whose stack lies in RAM and whose Thumb reset handler lies in the image;
// suffixCrc is the bitwise CRC; a suffix written as dfu-suffix writes it changes no verdict, one
// with a wrong CRC, another device's ids (or two devices' ids mixed) or DfuSe's version is refused.
#include "fuzz_check.h"
#include "targets.h"

#include "engine/firmware_check.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace firmware_check;

quint32 little(QByteArrayView bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// Bit by bit, as dfu-util defines it: reflected, polynomial 0xEDB88320, from all ones, not inverted.
quint32 referenceCrc(QByteArrayView bytes)
{
    quint32 crc = 0xFFFF'FFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB8'8320 : 0);
    }
    return crc;
}

bool hasSignature(QByteArrayView file)
{
    return file.size() >= 16 && file.sliced(file.size() - 8, 3) == QByteArrayView("UFD");
}

// An initial stack pointer, its two low bits ignored as the core ignores them, in the SRAM region or
// in core-coupled RAM.
bool stackInRam(quint32 word)
{
    const quint32 stack = word & ~quint32(3);
    return (stack >= 0x2000'0000 && stack <= 0x3FFF'FFFF) || (stack >= 0x1000'0000 && stack <= 0x1003'FFFF);
}

// What every accepted file has.
void checkAccepted(QByteArrayView file)
{
    FUZZ_CHECK(file.size() <= maxImageSize + 255);
    qsizetype imageSize = file.size();
    if (hasSignature(file)) {
        const qsizetype length = quint8(file[file.size() - 5]);
        FUZZ_CHECK(length >= 16 && length <= file.size());
        FUZZ_CHECK(little(file, file.size() - 4, 4) == suffixCrc(file.first(file.size() - 4)));
        FUZZ_CHECK(little(file, file.size() - 10, 2) != 0x011a);
        imageSize = file.size() - length;
    }
    FUZZ_CHECK(imageSize >= 8 && imageSize <= maxImageSize);
    FUZZ_CHECK(stackInRam(little(file, 0, 4)));
    const quint32 reset = little(file, 4, 4);
    FUZZ_CHECK(reset & 1);
    FUZZ_CHECK(reset - 1 >= 0x0800'0000 && qint64(reset - 1) - 0x0800'0000 < imageSize);
}

std::optional<QString> checked(QByteArrayView file)
{
    const std::optional<QString> problem = problemWith(file);
    if (problem)
        FUZZ_CHECK(!problem->isEmpty());
    else
        checkAccepted(file);
    return problem;
}

// The file with a 16-byte suffix after it; `crcError` is XORed into the CRC.
QByteArray withSuffix(QByteArrayView image, quint16 vendor, quint16 product, quint16 bcdDfu, quint32 crcError = 0)
{
    QByteArray file = image.toByteArray();
    const auto append = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            file.append(char(value >> (8 * i)));
    };
    append(0xFFFF, 2); // bcdDevice
    append(product, 2);
    append(vendor, 2);
    append(bcdDfu, 2);
    file.append("UFD", 3);
    append(16, 1);
    append(suffixCrc(file) ^ crcError, 4);
    return file;
}

// An 8-byte input as the vector table of an image of the largest size, and of one byte more.
void checkSizeLimit(QByteArrayView vectorTable)
{
    static std::vector<char> buffer(maxImageSize + 1, 0);
    std::copy(vectorTable.begin(), vectorTable.end(), buffer.begin());
    const QByteArrayView largest(buffer.data(), maxImageSize);
    const QByteArrayView tooLarge(buffer.data(), maxImageSize + 1);
    const std::optional<QString> problem = checked(largest);
    FUZZ_CHECK(checked(withSuffix(largest, 0x0483, 0xDF11, 0x0100)) == problem);
    FUZZ_CHECK(checked(tooLarge).has_value());
    FUZZ_CHECK(checked(withSuffix(tooLarge, 0x0483, 0xDF11, 0x0100)).has_value());
}

} // namespace

void fuzz::firmwareCheck(QByteArrayView data)
{
    FUZZ_CHECK(suffixCrc(data) == referenceCrc(data));
    const std::optional<QString> problem = checked(data);

    if (data.size() >= 8) {
        const qint64 size = qint64(quint64(little(data, 0, 4)) << 32 | little(data, 4, 4));
        FUZZ_CHECK(problemWithSize(size).has_value() == (size > maxImageSize + 255));
    }
    // 2 MiB per try, so only for a table whose verdict the size can change: a stack in RAM and a
    // Thumb reset handler. With any other the image is refused at every size.
    if (data.size() == 8 && stackInRam(little(data, 0, 4)) && (little(data, 4, 4) & 1))
        checkSizeLimit(data);

    if (hasSignature(data) || data.size() > maxImageSize)
        return;
    FUZZ_CHECK(checked(withSuffix(data, 0x0483, 0xDF11, 0x0100)) == problem);
    FUZZ_CHECK(checked(withSuffix(data, 0x16D0, 0x0CC4, 0x0100)) == problem);
    FUZZ_CHECK(checked(withSuffix(data, 0xFFFF, 0xFFFF, 0x0100)) == problem);
    FUZZ_CHECK(checked(withSuffix(data, 0x0483, 0xDF11, 0x0100, 1u << (data.size() % 32))).has_value());
    FUZZ_CHECK(checked(withSuffix(data, 0x0483, 0xDF11, 0x011a)).has_value());
    FUZZ_CHECK(checked(withSuffix(data, 0x0483, 0x5678, 0x0100)).has_value());
    FUZZ_CHECK(checked(withSuffix(data, 0x1234, 0xDF11, 0x0100)).has_value());
    // The ids are one pair: either side of it may be 0xFFFF, but two devices' halves never mix.
    FUZZ_CHECK(checked(withSuffix(data, 0xFFFF, 0xDF11, 0x0100)) == problem);
    FUZZ_CHECK(checked(withSuffix(data, 0x16D0, 0xFFFF, 0x0100)) == problem);
    FUZZ_CHECK(checked(withSuffix(data, 0x0483, 0x0CC4, 0x0100)).has_value());
    FUZZ_CHECK(checked(withSuffix(data, 0x16D0, 0xDF11, 0x0100)).has_value());
}
