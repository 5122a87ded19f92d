/*
 * Opens a file for reading through the Windows API, after refusing folders and whatever is not on
 * a disk. Until the checks in open have passed, each way out closes the handle itself; after that
 * the returned object owns it and closes it when destroyed.
 */
#include "platform/source_file.h"
#include "platform/system_error.h"

#include <windows.h>

namespace {

class WindowsSourceFile : public SourceFile
{
public:
    explicit WindowsSourceFile(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~WindowsSourceFile() override { CloseHandle(m_handle); }

    Read read(qint64 length) override
    {
        QByteArray bytes(length, Qt::Uninitialized);
        DWORD count = 0;
        // At the end of the file ReadFile succeeds with a count of 0, so the result is empty with
        // no error. No read here is reported as interrupted.
        if (!ReadFile(m_handle, bytes.data(), DWORD(length), &count, nullptr))
            return Read{{}, false, systemErrorText(GetLastError())};
        bytes.truncate(count);
        return Read{bytes, false, {}};
    }

private:
    HANDLE m_handle;
};

} // namespace

std::unique_ptr<SourceFile> SourceFile::open(const NativePath &path, QString &error)
{
    // With backup semantics a folder opens too, so that it can be told apart and refused.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // CreateFileW signals failure with this value, not with null.
    if (handle == INVALID_HANDLE_VALUE) {
        error = systemErrorText(GetLastError());
        return nullptr;
    }
    // Zeroed first; the attributes are looked at only if the query succeeds.
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool isFolder = GetFileInformationByHandle(handle, &information)
        && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // Pipes, consoles and devices are no disk files.
    if (isFolder || GetFileType(handle) != FILE_TYPE_DISK) {
        error = isFolder ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WindowsSourceFile>(handle);
}
