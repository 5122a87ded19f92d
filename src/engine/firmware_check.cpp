#include "engine/firmware_check.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace firmware_check {

namespace {

constexpr qsizetype suffixSize = 16;
constexpr quint16 anyId = 0xFFFF;
constexpr quint16 dfuseVersion = 0x011a;
constexpr quint32 flashStart = 0x0800'0000;

// The Zarvo's two faces on USB, as dfu-util matches a suffix against the device it flashes.
struct UsbIds
{
    quint16 vendor;
    quint16 product;
};
constexpr std::array<UsbIds, 2> zarvoIds{{{0x0483, 0xDF11}, {0x16D0, 0x0CC4}}};

struct Range
{
    quint32 first;
    quint32 last;
    bool contains(quint32 value) const { return value >= first && value <= last; }
};
// The Cortex-M memory map's SRAM region (every STM32 family's SRAM lies in it: the H7's AXI SRAM at
// 0x2400_0000, the U5's SRAM3 up to 0x2028_0000), and core-coupled RAM or SRAM2 below it.
constexpr Range sram{0x2000'0000, 0x3FFF'FFFF};
constexpr Range coreCoupledRam{0x1000'0000, 0x1003'FFFF};

quint16 word16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 word32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

QString hex(quint32 value, int digits)
{
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

bool matches(quint16 id, quint16 wanted)
{
    return id == anyId || id == wanted;
}

// As a pair: a suffix for 0483:0cc4 names no device the Zarvo ever is.
bool isForTheZarvo(quint16 vendor, quint16 product)
{
    return std::any_of(zarvoIds.begin(), zarvoIds.end(), [&](const UsbIds &ids) {
        return matches(vendor, ids.vendor) && matches(product, ids.product);
    });
}

bool hasSuffix(QByteArrayView file)
{
    return file.size() >= suffixSize && file.sliced(file.size() - 8, 3) == QByteArrayView("UFD");
}

// The suffix's problem, if any; `imageSize` is set to what lies before it.
std::optional<QString> suffixProblem(QByteArrayView file, qsizetype &imageSize)
{
    const qsizetype end = file.size();
    const int length = quint8(file[end - 5]);
    if (length < suffixSize)
        return QStringLiteral("its DFU suffix is %1 bytes long, fewer than 16").arg(length);
    if (length > end)
        return QStringLiteral("its DFU suffix is longer than the file");
    const quint32 stored = word32(file, end - 4);
    const quint32 computed = suffixCrc(file.first(end - 4));
    if (stored != computed)
        return QStringLiteral("its DFU suffix's CRC %1 does not match its contents (%2)").arg(hex(stored, 8), hex(computed, 8));
    if (word16(file, end - 10) == dfuseVersion)
        return QStringLiteral("it is a DfuSe container, not a raw image");
    const quint16 vendor = word16(file, end - 12);
    const quint16 product = word16(file, end - 14);
    if (!isForTheZarvo(vendor, product))
        return QStringLiteral("its DFU suffix is for another device (%1:%2)").arg(hex(vendor, 4), hex(product, 4));
    imageSize = end - length;
    return std::nullopt;
}

} // namespace

quint32 suffixCrc(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB8'8320 : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    quint32 crc = 0xFFFF'FFFF;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::optional<QString> problemWithSize(qint64 fileSize)
{
    // The largest suffix is 255 bytes.
    if (fileSize > maxImageSize + 255)
        return QStringLiteral("its image is larger than 2 MiB");
    return std::nullopt;
}

std::optional<QString> problemWith(QByteArrayView file)
{
    if (auto tooLarge = problemWithSize(file.size()))
        return tooLarge;
    qsizetype imageSize = file.size();
    if (hasSuffix(file)) {
        if (auto problem = suffixProblem(file, imageSize))
            return problem;
    }
    if (imageSize == 0)
        return QStringLiteral("its image is empty");
    if (imageSize > maxImageSize)
        return QStringLiteral("its image is larger than 2 MiB");
    if (imageSize < 8)
        return QStringLiteral("its image is too short to begin with a vector table");

    // The core ignores the two low bits of the initial stack pointer.
    const quint32 stack = word32(file, 0) & ~quint32(3);
    if (!(sram.contains(stack) || coreCoupledRam.contains(stack)))
        return QStringLiteral("its initial stack pointer %1 is not in RAM").arg(hex(word32(file, 0), 8));
    const quint32 reset = word32(file, 4);
    if ((reset & 1) == 0)
        return QStringLiteral("its reset handler %1 is not Thumb code").arg(hex(reset, 8));
    const quint32 entry = reset & ~quint32(1);
    if (entry < flashStart || entry - flashStart >= quint32(imageSize))
        return QStringLiteral("its reset handler %1 does not lie in the image").arg(hex(reset, 8));
    return std::nullopt;
}

} // namespace firmware_check
