/*
 * Opens the file through the Windows API, refuses reparse points, then passes ownership on in
 * steps: from the handle to a C runtime descriptor, and from that to the QFile. Each failure
 * closes what is owned at that step.
 */
#include "platform/append_file.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

std::unique_ptr<QFile> openAppendFile(const NativePath &path, QString &error)
{
    // The link itself is opened, not what it leads to; it is then refused.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read before any other system call can replace the last error.
        error = systemErrorText(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (GetFileInformationByHandle(handle, &information)
        && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        error = QStringLiteral("it is a symbolic link, which is not followed");
        return nullptr;
    }
    // On success the descriptor owns the handle, so from here on _close ends both and CloseHandle
    // must not be called.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        error = QStringLiteral("cannot use the file's handle");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        _close(descriptor);
        return nullptr;
    }
    return file;
}

bool syncToDisk(QFile &file)
{
    // QFile's own data has to reach the system first; only then can the system write it to the
    // disk.
    return file.flush() && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
}
