#include "platform/device_locks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes its file as it goes, so that nothing is left behind: an updater that opened the file
// before then finds, once it holds the lock, that the name leads to another file now, and tries
// again (see tryLock).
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
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileDeviceLocks::FileDeviceLocks(QString directory)
    : m_directory(std::move(directory))
{
}

QString FileDeviceLocks::directory() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QDir::tempPath();
}

DeviceLockResult FileDeviceLocks::tryLock(const QString &device)
{
    // The device's name as a file name: nothing but letters, digits, '.', '-' and '_'.
    QString name = device;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    const QString path = QDir(directory()).filePath(QStringLiteral("zarvo-updater-%1.lock").arg(name));
    const QByteArray file = QFile::encodeName(path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // This user's own file, never followed through a link another user planted.
        const int descriptor = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return {nullptr, false, QStringLiteral("%1: %2").arg(path, systemError(errno))};
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(descriptor);
            if (code == EWOULDBLOCK)
                return {nullptr, true, QString()};
            return {nullptr, false, QStringLiteral("%1: %2").arg(path, systemError(code))};
        }
        if (sameFile(descriptor, file))
            return {std::make_unique<FileLock>(descriptor, file), false, QString()};
        ::close(descriptor); // its holder removed it meanwhile: the name is free for a new one
    }
    return {nullptr, false, QStringLiteral("%1: it keeps changing").arg(path)};
}

const state::Provider<DeviceLocks> deviceLocksProvider{
    "deviceLocksProvider", [](state::Scope &) { return std::make_shared<FileDeviceLocks>(); }};
