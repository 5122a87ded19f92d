#include "cli/console_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

std::shared_ptr<ConsoleLog> ConsoleLog::open(const QString &path, QString &error)
{
    // Never followed through a link: in a shared folder another user may have planted one that
    // leads to a file of ours.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int code = errno;
        error = code == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed")
                              : QString::fromLocal8Bit(std::strerror(code));
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(descriptor);
        return nullptr;
    }
    auto log = std::make_shared<ConsoleLog>();
    log->m_file = std::move(file);
    return log;
}

void ConsoleLog::write(const QString &line)
{
    if (!m_file)
        return;
    // Flushed line by line: the log is whole however the program ends.
    m_file->write(line.toUtf8() + '\n');
    m_file->flush();
}

const state::Provider<ConsoleLog> consoleLogProvider{"consoleLogProvider",
                                                     [](state::Scope &) { return std::make_shared<ConsoleLog>(); }};

void installConsoleLog(state::Scope &scope, std::shared_ptr<ConsoleLog> log)
{
    scope.overrideWithValue(consoleLogProvider, log);
    scope.overrideWithValue(state::consoleProvider,
                            std::make_shared<state::Console>([log](const QString &line) { log->write(line); }));
}

} // namespace cli
