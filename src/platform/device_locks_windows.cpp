#include "platform/device_locks.h"
#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QSet>

#include <windows.h>

namespace {

// The names this process holds: a mutex lets its owning thread take it again, where a second
// updater in the same process must be refused too.
QSet<QString> &heldHere()
{
    static QSet<QString> names;
    return names;
}

// A mutex exists only while some process holds a handle to it, and the system releases the
// handles of a process that ends: a crash never leaves a device taken.
class MutexLock : public DeviceLock
{
public:
    MutexLock(HANDLE mutex, QString name)
        : m_mutex(mutex)
        , m_name(std::move(name))
    {
        heldHere().insert(m_name);
    }
    ~MutexLock() override
    {
        heldHere().remove(m_name);
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }

private:
    HANDLE m_mutex;
    QString m_name;
};


} // namespace

SystemDeviceLocks::SystemDeviceLocks(QString directory)
    : m_directory(std::move(directory))
{
}

QString SystemDeviceLocks::directory() const
{
    return m_directory;
}

QString SystemDeviceLocks::placeOf(const QString &device) const
{
    // Global\: one name for every session, so that a second user's updater or an administrator's
    // sees the same lock.
    const QString set = m_directory.isEmpty()
        ? QString()
        : QString::fromLatin1(QCryptographicHash::hash(m_directory.toUtf8(), QCryptographicHash::Sha1).toHex().left(12)) + QLatin1Char('-');
    return QStringLiteral("Global\\zarvo-updater-%1%2").arg(set, lockName(device));
}

DeviceLockResult SystemDeviceLocks::tryLock(const QString &device)
{
    const QString name = placeOf(device);
    if (heldHere().contains(name))
        return {nullptr, true, QString()};
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (!mutex) {
        const DWORD code = GetLastError();
        // Made by another user, whose mutex this user may not open: it exists only while its
        // updater runs.
        if (code == ERROR_ACCESS_DENIED)
            return {nullptr, true, QString()};
        return {nullptr, false, QStringLiteral("%1: %2").arg(name, systemErrorText(code))};
    }
    switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // its holder ended without letting go
        return {std::make_unique<MutexLock>(mutex, name), false, QString()};
    case WAIT_TIMEOUT:
        CloseHandle(mutex);
        return {nullptr, true, QString()};
    default: {
        const DWORD code = GetLastError();
        CloseHandle(mutex);
        return {nullptr, false, QStringLiteral("%1: %2").arg(name, systemErrorText(code))};
    }
    }
}
