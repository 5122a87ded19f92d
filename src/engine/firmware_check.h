#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Whether a downloaded file may be handed to the DFU utility. With "-s 0x08000000:leave" the
// utility writes whatever it is given as a raw image, a login page or a damaged file included,
// and only warns about a missing or damaged DFU suffix; this refuses what the boot loader could
// not run.
namespace firmware_check {

// The largest image the Zarvo's flash takes.
inline constexpr qsizetype maxImageSize = 2 * 1024 * 1024;

// The first rule the file breaks, as a short text for the console; nothing when it may be flashed.
// - A DFU suffix (the signature "UFD" 8 bytes before the end) must be at least 16 bytes long, carry
//   the CRC-32 of everything before its last 4 bytes, not be a DfuSe container's (bcdDFU 0x011a),
//   and name the Zarvo as its vendor and product: 0483:df11 or 16d0:0cc4, 0xFFFF matching either
//   side of a pair.
// - The image (the file without its suffix) must not be empty nor larger than maxImageSize, and
//   must begin with a Cortex-M vector table for 0x08000000: an initial stack pointer (its two low
//   bits cleared) in the SRAM region or in core-coupled RAM, and a reset handler in the image with
//   the Thumb bit set.
std::optional<QString> problemWith(QByteArrayView file);

// The rule for a file too large to be read at all.
std::optional<QString> problemWithSize(qint64 fileSize);

// dfu-util's suffix CRC: CRC-32 (reflected, polynomial 0xEDB88320) from 0xFFFFFFFF, not inverted.
quint32 suffixCrc(QByteArrayView bytes);

} // namespace firmware_check
