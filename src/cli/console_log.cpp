#include "cli/console_log.h"

#include "platform/append_file.h"

namespace cli {

std::shared_ptr<ConsoleLog> ConsoleLog::open(const QString &path, QString &error)
{
    std::unique_ptr<QFile> file = openAppendFile(nativePath(path), error);
    if (!file)
        return nullptr;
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
