/*
 * Converts file names between the system's form and QString. Bytes that are not UTF-8 travel as
 * lone low surrogates, so textOfBytes followed by nativePath gives the same bytes back on POSIX.
 * displayName goes another way, through Latin-1, and its result is for reading only.
 */
#include "platform/native_path.h"

#include <QStringDecoder>
#include <QStringView>

namespace {

constexpr char16_t firstEscape = 0xDC80;
constexpr char16_t lastEscape = 0xDCFF;

// The bytes of text with surrogate escapes: each escape its byte, the rest UTF-8.
QByteArray bytesOfText(const QString &text)
{
    QByteArray bytes;
    // For "A", U+DCFF, "B": at i = 1 the run "A" is written, then the byte 0xFF, and the run
    // restarts at 2; at i = 3, one past the end, "B" is written.
    qsizetype run = 0; // where the text since the last escape begins
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // A low surrogate that follows a high one is half of a real character and must stay with
        // it: U+1F480 is D83D DC80, whose second half lies in the escape range.
        const bool escape = i < text.size() && text.at(i).unicode() >= firstEscape && text.at(i).unicode() <= lastEscape
            && !(i > 0 && text.at(i - 1).isHighSurrogate());
        if (i < text.size() && !escape)
            continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        if (escape)
            bytes += char(text.at(i).unicode() - firstEscape + 0x80);
        run = i + 1;
    }
    return bytes;
}

// One for each system's kind of name.
[[maybe_unused]] QString textOf(const std::wstring &name)
{
    return QString::fromStdWString(name);
}

[[maybe_unused]] QString textOf(const std::string &name)
{
    const QByteArray bytes = QByteArray::fromStdString(name);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // One bad byte turns the whole name to Latin-1, so a valid two-byte letter elsewhere in it
    // then shows as two characters.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

QString textOfBytes(const QByteArray &bytes)
{
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short by the end
    // fails the check below without reading outside the array.
    const auto byteAt = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes.at(i)) : 0; };
    const auto continuation = [](uchar byte) { return byte >= 0x80 && byte <= 0xBF; };
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = byteAt(i);
        if (lead < 0x80) {
            text += QChar(lead);
            ++i;
            continue;
        }
        // A well-formed sequence (no overlong form, no surrogate, nothing past U+10FFFF), else an
        // escape for the lead byte alone.
        const uchar next = byteAt(i + 1);
        // Stays 0 for a byte that cannot lead a sequence, such as a stray continuation byte or
        // 0xFF.
        qsizetype length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF && !(lead == 0xE0 && next < 0xA0) && !(lead == 0xED && next > 0x9F))
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4 && !(lead == 0xF0 && next < 0x90) && !(lead == 0xF4 && next > 0x8F))
            length = 4;
        bool wellFormed = length > 0;
        for (qsizetype k = 1; wellFormed && k < length; ++k)
            wellFormed = continuation(byteAt(i + k));
        if (wellFormed) {
            text += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        } else {
            // 0xFF becomes 0xDC80 + 0x7F = 0xDCFF. Only one byte is consumed, so the bytes after
            // it are tried afresh as leads.
            text += QChar(char16_t(firstEscape + (lead - 0x80)));
            ++i;
        }
    }
    return text;
}

NativePath nativePath(const QString &text)
{
    if constexpr (std::is_same_v<NativePath::value_type, wchar_t>)
        return NativePath(text.toStdWString());
    else
        return NativePath(bytesOfText(text).toStdString());
}

QString displayName(const NativePath &path)
{
    return textOf(path.native());
}
