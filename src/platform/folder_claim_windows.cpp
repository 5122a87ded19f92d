#include "platform/folder_claim.h"

#include <QDir>

#include <windows.h>

namespace {

// This file in the folder, kept open with no sharing: nobody else can open it while its process
// runs, and the system closes it when the process ends.
const wchar_t *const markName = L".owner";

std::wstring markOf(const QString &folder)
{
    return QDir::toNativeSeparators(folder).toStdWString() + L"\\" + markName;
}

class HandleClaim : public FolderClaim
{
public:
    explicit HandleClaim(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~HandleClaim() override { CloseHandle(m_handle); }

private:
    HANDLE m_handle;
};

} // namespace

std::unique_ptr<FolderClaim> FolderClaim::claim(const QString &folder)
{
    const HANDLE handle = CreateFileW(markOf(folder).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<HandleClaim>(handle);
}

ClaimState claimStateOf(const QString &folder)
{
    const HANDLE handle = CreateFileW(markOf(folder).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return ClaimState::abandoned;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ClaimState::claimed : ClaimState::unmarked;
}
