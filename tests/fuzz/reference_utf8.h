/*
 * Walks the bytes one sequence at a time, the lead byte fixing the length and the second byte's
 * range, to give the fuzz targets a verdict independent of Qt's decoder.
 */
#pragma once

#include <QByteArrayView>

namespace fuzz {

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isUtf8(QByteArrayView bytes)
{
    // The bound is tested before the byte is read, so a sequence cut short by the end fails.
    const auto in = [&](qsizetype at, quint8 low, quint8 high) {
        return at < bytes.size() && quint8(bytes[at]) >= low && quint8(bytes[at]) <= high;
    };
    for (qsizetype at = 0; at < bytes.size();) {
        const quint8 lead = quint8(bytes[at]);
        // Stays 0 for leads no branch takes: 0x80 to 0xC1 and 0xF5 to 0xFF.
        qsizetype length = 0;
        // 0xED must be tested before the range that contains it, or ED A0 80 (U+D800) would pass.
        if (lead <= 0x7F)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = in(at + 1, 0x80, 0xBF) ? 2 : 0;
        else if (lead == 0xE0)
            length = in(at + 1, 0xA0, 0xBF) && in(at + 2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xED)
            length = in(at + 1, 0x80, 0x9F) && in(at + 2, 0x80, 0xBF) ? 3 : 0;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = in(at + 1, 0x80, 0xBF) && in(at + 2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xF0)
            length = in(at + 1, 0x90, 0xBF) && in(at + 2, 0x80, 0xBF) && in(at + 3, 0x80, 0xBF) ? 4 : 0;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = in(at + 1, 0x80, 0xBF) && in(at + 2, 0x80, 0xBF) && in(at + 3, 0x80, 0xBF) ? 4 : 0;
        else if (lead == 0xF4)
            length = in(at + 1, 0x80, 0x8F) && in(at + 2, 0x80, 0xBF) && in(at + 3, 0x80, 0xBF) ? 4 : 0;
        if (length == 0)
            return false;
        at += length;
    }
    // Empty input gets here too and counts as valid.
    return true;
}

} // namespace fuzz
