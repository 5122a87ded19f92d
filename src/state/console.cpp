#include "state/console.h"

#include <QCoreApplication>

#include <cstdio>

namespace state {

namespace {

// Standard output is flushed once the event being handled is done rather than after every line:
// the lines still come out in order and at once, but a burst of them (the utility's progress)
// costs a few writes instead of one each.
void flushSoon()
{
    static bool pending = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        std::fflush(stdout);
        return;
    }
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        application,
        [] {
            pending = false;
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
}

} // namespace

Console::Console()
    : m_sink([](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        flushSoon();
    })
{
}

Console::Console(Sink sink)
    : m_sink(std::move(sink))
{
}

void Console::line(const QString &text)
{
    if (m_recent.size() == keptLines)
        m_recent.removeFirst();
    m_recent.append(text);
    m_sink(text);
}

const Provider<Console> consoleProvider{"consoleProvider", [](Scope &) {
                                            return std::make_shared<Console>();
                                        }};

} // namespace state
