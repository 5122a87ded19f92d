#include "platform/device_locks.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes its file as it goes when it may (the folder is sticky: only the file's owner or root
// may), so that nothing is left behind. An updater that opened the file before then finds, once
// it holds the lock, that the name leads to another file now, and tries again (see tryLock).
class FileLock : public DeviceLock
{
public:
    FileLock(int descriptor, QByteArray path)
        : m_descriptor(descriptor)
        , m_path(std::move(path))
    {
    }
    ~FileLock() override
    {
        ::unlink(m_path.constData());
        ::close(m_descriptor); // and the lock with it
    }

private:
    int m_descriptor;
    QByteArray m_path;
};

bool sameFile(int descriptor, const QByteArray &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

QString systemError(int code)
{
    if (code == ELOOP)
        return QStringLiteral("it is a symbolic link, which is not followed");
    return systemErrorText(code);
}

// The lock file, whoever made it; made new when there is none. Read-only is enough for flock, and
// lets every user open a file that another made (mode 0644). An existing file is opened without
// O_CREAT: with it, a file of another user in a sticky folder is refused (protected_regular).
int openLockFile(const QByteArray &file)
{
    for (;;) {
        const int existing = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (existing >= 0 || errno != ENOENT)
            return existing;
        const int made = ::open(file.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (made >= 0) {
            ::fchmod(made, 0644); // whatever the umask took away
            return made;
        }
        if (errno != EEXIST)
            return -1;
        // Another updater made it just now: open theirs.
    }
}

} // namespace

SystemDeviceLocks::SystemDeviceLocks(QString directory)
    : m_directory(std::move(directory))
{
}

QString SystemDeviceLocks::directory() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    // Not the temporary directory or $XDG_RUNTIME_DIR: those differ from user to user (and under
    // sudo), so two updaters would lock in two places.
    return sharedLockFolder(QStringLiteral("/run/lock"), QStringLiteral("/tmp"));
}

QString sharedLockFolder(const QString &candidate, const QString &fallback)
{
    struct stat folder = {};
    const bool shared = ::stat(QFile::encodeName(candidate).constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
        && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared ? candidate : fallback;
}

QString SystemDeviceLocks::placeOf(const QString &device) const
{
    return QDir(directory()).filePath(QStringLiteral("zarvo-updater-%1.lock").arg(lockName(device)));
}

// Removes the lock files in `folder` that nobody holds: those of updaters killed before they could.
// A file is removed only while its lock is held here, as a holder removes its own, so an updater
// that opened it meanwhile finds the name free and tries again. Only this user's files can go
// (the folder is sticky), which root's run takes care of for everyone.
static void removeLeftLocks(const QString &folder, const QString &keep)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("zarvo-updater-*.lock")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QByteArray file = QFile::encodeName(QDir(folder).filePath(name));
        if (name == keep)
            continue;
        const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && sameFile(descriptor, file))
            ::unlink(file.constData());
        ::close(descriptor);
    }
}

DeviceLockResult SystemDeviceLocks::tryLock(const QString &device)
{
    const QString path = placeOf(device);
    removeLeftLocks(directory(), QFileInfo(path).fileName());
    const QByteArray file = QFile::encodeName(path);
    const auto failed = [&](int code) { return DeviceLockResult{nullptr, false, QStringLiteral("%1: %2").arg(path, systemError(code))}; };
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int descriptor = openLockFile(file);
        if (descriptor < 0)
            return failed(errno);
        struct stat opened = {};
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(descriptor);
            return {nullptr, false, QStringLiteral("%1: it is not a regular file").arg(path)};
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(descriptor);
            if (code == EWOULDBLOCK)
                return {nullptr, true, QString()};
            return failed(code);
        }
        if (sameFile(descriptor, file))
            return {std::make_unique<FileLock>(descriptor, file), false, QString()};
        ::close(descriptor); // its holder removed it meanwhile: the name is free for a new one
    }
    return {nullptr, false, QStringLiteral("%1: it keeps changing").arg(path)};
}
