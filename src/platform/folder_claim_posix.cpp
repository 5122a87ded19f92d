/*
 * Tells folders in use from left ones by a lock on a marker file inside each. claim() makes the
 * marker and keeps its descriptor open in the returned object; claimStateOf() opens the same
 * marker and tries the lock.
 */
#include "platform/folder_claim.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// flock(2) on this file in the folder: the lock goes with its process.
const char *const markName = ".owner";

QByteArray markOf(const QString &folder)
{
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(markName)));
}

class FlockClaim : public FolderClaim
{
public:
    explicit FlockClaim(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    // Frees the lock but leaves the marker, so the folder then counts as abandoned.
    ~FlockClaim() override { ::close(m_descriptor); }

private:
    int m_descriptor;
};

} // namespace

std::unique_ptr<FolderClaim> FolderClaim::claim(const QString &folder)
{
    // O_EXCL: a folder that already has a marker is refused, even an abandoned one.
    const int descriptor = ::open(markOf(folder).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<FlockClaim>(descriptor);
}

ClaimState claimStateOf(const QString &folder)
{
    const int descriptor = ::open(markOf(folder).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return ClaimState::unmarked;
    // A lock gained here is dropped by the close below.
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return held ? ClaimState::claimed : ClaimState::abandoned;
}
