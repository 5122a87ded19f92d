#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

// A file name as the system gives it: bytes on POSIX, UTF-16 on Windows. A name that is not valid
// UTF-8 on Linux stays the name of its file, where a plain QString would have replaced its bytes.
using NativePath = std::filesystem::path;

// Bytes as text that keeps them all: UTF-8 where they are UTF-8, each other byte as the lone
// surrogate U+DC80 + (byte - 0x80) ("surrogate escapes").
QString textOfBytes(const QByteArray &bytes);

// A name as text (from the command line, or typed), for the system: surrogate escapes become their
// bytes again (POSIX); the UTF-16 as it is (Windows).
NativePath nativePath(const QString &text);

// A name as a message shows it: bytes that are not UTF-8 as Latin-1, so that none is lost.
QString displayName(const NativePath &path);
