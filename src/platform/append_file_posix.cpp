/*
 * Opens the file with POSIX calls for the flags that QFile does not offer, then hands the
 * descriptor to a QFile.
 */
#include "platform/append_file.h"
#include "platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<QFile> openAppendFile(const NativePath &path, QString &error)
{
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Copied at once, since later calls may overwrite errno.
        const int code = errno;
        error = code == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed")
                              : systemErrorText(code);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        // A failed open leaves the descriptor with this function, which must close it.
        error = file->errorString();
        ::close(descriptor);
        return nullptr;
    }
    return file;
}

bool syncToDisk(QFile &file)
{
#if defined(__APPLE__)
    // macOS has no fdatasync; F_FULLFSYNC reaches the disk's own cache too.
    return file.flush() && ::fcntl(file.handle(), F_FULLFSYNC) == 0;
#else
    return file.flush() && ::fdatasync(file.handle()) == 0;
#endif
}
