#pragma once

#include <QString>

#include <filesystem>

// A file name as the system gives it: bytes on POSIX, UTF-16 on Windows. A name that is not valid
// UTF-8 on Linux stays the name of its file, where a QString would have replaced its bytes.
using NativePath = std::filesystem::path;

// A name typed as text (from a Windows command line, or a test), for the system.
NativePath nativePath(const QString &text);

// A name as a message shows it: bytes that are not UTF-8 as Latin-1, so that none is lost.
QString displayName(const NativePath &path);
