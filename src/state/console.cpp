#include "state/console.h"

#include "state/qml_singleton.h"

#include <cstdio>

namespace state {

Console::Console()
    : m_sink([](const QString &text) {
        const QByteArray bytes = text.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    })
{
}

Console::Console(Sink sink)
    : m_sink(std::move(sink))
{
}

void Console::line(const QString &text) const
{
    m_sink(text);
}

const Provider<Console> consoleProvider{"consoleProvider", [](Scope &) {
                                            return std::make_shared<Console>();
                                        }};

ConsoleLines::ConsoleLines(std::shared_ptr<Console> console)
    : m_console(std::move(console))
{
}

ConsoleLines *ConsoleLines::create(QQmlEngine *, QJSEngine *engine)
{
    return singletonFor(consoleLinesProvider, engine);
}

void ConsoleLines::line(const QString &text) const
{
    m_console->line(text);
}

const Provider<ConsoleLines> consoleLinesProvider{"consoleLinesProvider", [](Scope &scope) {
                                                      return std::make_shared<ConsoleLines>(scope.shared(consoleProvider));
                                                  }};

} // namespace state
