/*
 * Looks up the charset's code page, then lets the system convert the bytes to UTF-16. The result
 * tells an unknown charset from bytes that are invalid in a known one, and a text that was cut
 * short gets further tries with fewer bytes.
 */
#include "platform/code_pages.h"

#include <QHash>

#include <windows.h>

namespace {

// IANA names and their usual aliases (lower case) to Windows code pages.
UINT codePageOf(const QByteArray &charset)
{
    static const QHash<QByteArray, UINT> pages{
        {"shift_jis", 932},     {"shift-jis", 932},    {"sjis", 932},          {"x-sjis", 932},
        {"ms_kanji", 932},      {"windows-31j", 932},  {"csshiftjis", 932},    {"cp932", 932},
        {"euc-jp", 20932},      {"iso-2022-jp", 50220},
        {"gb2312", 936},        {"gbk", 936},          {"cp936", 936},         {"x-gbk", 936},
        {"gb18030", 54936},     {"big5", 950},         {"big5-hkscs", 950},    {"cp950", 950},
        {"euc-kr", 51949},      {"ks_c_5601-1987", 949}, {"cp949", 949},       {"windows-949", 949},
        {"koi8-r", 20866},      {"koi8-u", 21866},
        {"windows-874", 874},   {"tis-620", 874},
        {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
        {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
        {"windows-1258", 1258}, {"cp1250", 1250},      {"cp1251", 1251},       {"cp1252", 1252},
        {"iso-8859-2", 28592},  {"iso-8859-3", 28593}, {"iso-8859-4", 28594},  {"iso-8859-5", 28595},
        {"iso-8859-6", 28596},  {"iso-8859-7", 28597}, {"iso-8859-8", 28598},  {"iso-8859-9", 28599},
        {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"ibm437", 437},       {"cp437", 437},
        {"ibm850", 850},        {"cp850", 850},        {"ibm866", 866},        {"cp866", 866},
        {"macintosh", 10000},   {"x-mac-roman", 10000},
    };
    // The keys are lower case, so the name is trimmed and lowered first: " GBK " finds 936. Zero
    // stands for no match.
    return pages.value(charset.trimmed().toLower(), 0);
}

std::optional<QString> decode(UINT page, const QByteArray &bytes)
{
    // MultiByteToWideChar fails on a length of zero, which would make an empty text look invalid.
    if (bytes.isEmpty())
        return QString();
    // Code pages such as 50220 refuse the flag; their errors then show as replacement characters.
    const DWORD flags = page == 50220 || page == 54936 ? 0 : MB_ERR_INVALID_CHARS;
    // The first call only measures, in UTF-16 units; the second fills a buffer of that size. No
    // terminator is counted, as the byte length is given explicitly.
    const int length = MultiByteToWideChar(page, flags, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring text(size_t(length), L'\0');
    MultiByteToWideChar(page, flags, bytes.constData(), int(bytes.size()), text.data(), length);
    return QString::fromStdWString(text);
}

} // namespace

SystemDecoded decodeWithSystemCharset(const QByteArray &charset, const QByteArray &bytes, bool cut)
{
    const UINT page = codePageOf(charset);
    // A listed page may still be absent from this system; it then counts as unknown too.
    if (!page || !IsValidCodePage(page))
        return {};
    if (std::optional<QString> text = decode(page, bytes))
        return {true, text};
    // A body cut short may end inside a character of up to four bytes.
    for (qsizetype drop = 1; cut && drop < 4 && drop < bytes.size(); ++drop) {
        // With shift_jis and the bytes 41 81, the lone lead byte 81 makes the full decode fail;
        // dropping one byte leaves 41, which gives "A". At most three bytes go, and at least one
        // is kept.
        if (std::optional<QString> text = decode(page, bytes.chopped(drop)))
            return {true, text};
    }
    // Known, but not valid even after the permitted cuts.
    return {true, std::nullopt};
}
