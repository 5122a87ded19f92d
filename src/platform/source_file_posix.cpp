#include "platform/source_file.h"
#include "platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PosixSourceFile : public SourceFile
{
public:
    explicit PosixSourceFile(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~PosixSourceFile() override { ::close(m_descriptor); }

    Read read(qint64 length) override
    {
        QByteArray bytes(length, Qt::Uninitialized);
        const ssize_t count = ::read(m_descriptor, bytes.data(), size_t(length));
        if (count < 0) {
            const int code = errno;
            // A stop signal breaks a slow read off (the handlers do not restart it).
            if (code == EINTR)
                return Read{{}, true, {}};
            return Read{{}, false, systemErrorText(code)};
        }
        bytes.truncate(count);
        return Read{bytes, false, {}};
    }

private:
    int m_descriptor;
};

} // namespace

std::unique_ptr<SourceFile> SourceFile::open(const NativePath &path, QString &error)
{
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = systemErrorText(errno);
        return nullptr;
    }
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0) {
        error = systemErrorText(errno);
        ::close(descriptor);
        return nullptr;
    }
    if (!S_ISREG(opened.st_mode)) {
        error = S_ISDIR(opened.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
        ::close(descriptor);
        return nullptr;
    }
    // A regular file reads the same either way; blocking reads are simpler to handle.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixSourceFile>(descriptor);
}
