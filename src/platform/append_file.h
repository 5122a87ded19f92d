#pragma once

#include "platform/native_path.h"

#include <QFile>
#include <QString>

#include <memory>

// Opens `path` for appending, creating it with the user's permissions; nothing, with `error` set,
// when it cannot be opened. Never followed through a symbolic link (nor, on Windows, another
// reparse point): in a shared folder another user may have planted one that leads to a file of
// ours.
std::unique_ptr<QFile> openAppendFile(const NativePath &path, QString &error);

// Hands what was written to the disk itself, so that a crash or a pulled plug loses none of it.
bool syncToDisk(QFile &file);
