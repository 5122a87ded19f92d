#include "engine/release_notes_decoding.h"

#include "platform/code_pages.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

// US-ASCII is checked by hand: it is known whether or not Qt has ICU's decoders.
bool namesAscii(const QByteArray &name)
{
    static const std::array<const char *, 11> ascii{"us-ascii", "ascii", "us", "ansi_x3.4-1968", "ansi_x3.4-1986",
                                                    "iso-ir-6", "iso_646.irv:1991", "iso646-us", "ibm367", "cp367",
                                                    "csascii"};
    const QByteArray lower = name.toLower();
    return std::any_of(ascii.begin(), ascii.end(), [&](const char *alias) { return lower == alias; });
}

// The charset parameter of a Content-Type value such as `text/plain; charset="UTF-8"`.
QByteArray charsetParameter(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

enum class BodyEnd { whole, cut };

std::optional<QString> decodeWith(QStringDecoder &decoder, const QByteArray &bytes, BodyEnd end)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A decoder that is not stateless holds back a character split by the cut, except the first
    // half of a UTF-16 surrogate pair, which it passes on as it is.
    if (end == BodyEnd::cut && !text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    // Qt's UTF-16 and UTF-32 decoders pass half a surrogate pair on without an error.
    if (!text.isValidUtf16())
        return std::nullopt;
    return text;
}

std::optional<QString> decode(const QByteArray &contentType, const QByteArray &bytes, BodyEnd end)
{
    const QStringDecoder::Flags flags = end == BodyEnd::whole ? QStringDecoder::Flag::Stateless
                                                              : QStringDecoder::Flag::Default;
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked, flags);
        return decodeWith(decoder, bytes, end);
    }
    const QByteArray name = charsetParameter(contentType);
    if (namesAscii(name)) {
        if (std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) > 0x7F; }))
            return std::nullopt;
        return QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(name.constData(), flags);
    if (!decoder.isValid()) {
        // Qt without ICU (on Windows) knows few charsets; the system knows the common ones.
        if (const SystemDecoded system = decodeWithSystemCharset(name, bytes, end == BodyEnd::cut); system.known)
            return system.text;
        return QString::fromLatin1(bytes);
    }
    return decodeWith(decoder, bytes, end);
}

} // namespace

std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body)
{
    return decode(contentType, body, BodyEnd::whole);
}

std::optional<QString> decodeBodyStart(const QByteArray &contentType, const QByteArray &bytes)
{
    return decode(contentType, bytes, BodyEnd::cut);
}

