#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The release notes' body as text, decoded by the charset that the content type names (any that
// Qt's decoders know), as Latin-1 when it names none or an unknown one; a byte-order mark at the
// start of the body decides over the name. Nothing when the bytes are not valid in that charset.
std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body);

// The same for the first bytes of a longer body: a character that the cut splits is left out
// rather than counted as invalid.
std::optional<QString> decodeBodyStart(const QByteArray &contentType, const QByteArray &bytes);
