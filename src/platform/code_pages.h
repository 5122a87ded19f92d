#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text in a charset that Qt's own decoders do not know, decoded by the system. Windows: its code
// pages (MultiByteToWideChar), for the charsets that a Qt built without ICU lacks there
// (Shift_JIS, windows-1252, GBK, ...). Other systems: none, as their Qt has ICU.
struct SystemDecoded
{
    bool known = false;          // the system knows the charset
    std::optional<QString> text; // nothing when the bytes are not valid in it
};

// `cut`: the bytes may end inside a character, which is then left out.
SystemDecoded decodeWithSystemCharset(const QByteArray &charset, const QByteArray &bytes, bool cut);
