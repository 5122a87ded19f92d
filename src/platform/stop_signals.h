#pragma once

#include <QObject>

#include <memory>

// The requests to stop that reach the program from outside. POSIX: Ctrl-C (SIGINT), SIGTERM, and
// the end of a terminal session or a logout (SIGHUP). Windows: Ctrl-C, Ctrl-Break, and a console
// window that is closed, a logoff or a shutdown. The handler only tells the event loop, which
// reads the request and tells `received`, so nothing is done inside the handler. One at a time in
// a process: the former handling comes back when it goes.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    StopSignals();
    ~StopSignals() override;

    // Reads a request that has arrived but not been read yet (one that broke off a blocking read,
    // say) and tells of it; true when there was one.
    bool poll();

signals:
    void received();

private:
    // The system's way to wake the event loop (a self-pipe's notifier, an event's notifier).
    std::unique_ptr<QObject> m_notifier;
};
