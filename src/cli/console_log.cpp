/*
 * Sends a scope's console lines to one log object, which drops them, appends them to a file or
 * prints them on standard error, depending on how it was made. Installing a log ties the same
 * object to the console and to the provider, so a command can ask it whether a line was lost.
 */
#include "cli/console_log.h"

#include "cli/printable.h"
#include "platform/append_file.h"

#include <cstdio>

namespace cli {

std::shared_ptr<ConsoleLog> ConsoleLog::open(const QString &path, QString &error)
{
    auto log = std::make_shared<ConsoleLog>();
    if (path == QLatin1String("-")) {
        log->m_file = std::make_unique<QFile>();
        log->m_standardError = true;
        // DontCloseHandle keeps standard error open for the rest of the program when the log is
        // destroyed.
        if (!log->m_file->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
            error = log->m_file->errorString();
            return nullptr;
        }
        return log;
    }
    log->m_file = openAppendFile(nativePath(path), error);
    return log->m_file ? log : nullptr;
}

void ConsoleLog::write(const QString &line)
{
    if (!m_file || !m_failure.isEmpty())
        return;
    // Written unbuffered, line by line: the log is whole however the program ends.
    const QByteArray bytes = (m_standardError ? printable(line) : line).toUtf8() + '\n';
    // A short write counts as a failure too.
    if (m_file->write(bytes) != bytes.size())
        m_failure = m_file->errorString();
}

const state::Provider<ConsoleLog> consoleLogProvider{"consoleLogProvider",
                                                     [](state::Scope &) { return std::make_shared<ConsoleLog>(); }};

void installConsoleLog(state::Scope &scope, std::shared_ptr<ConsoleLog> log)
{
    scope.overrideWithValue(consoleLogProvider, log);
    // The lambda shares ownership, so the log lives as long as the console does.
    scope.overrideWithValue(state::consoleProvider,
                            std::make_shared<state::Console>([log](const QString &line) { log->write(line); }));
}

} // namespace cli
