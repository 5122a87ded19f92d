#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// The requests to stop that reach the program from outside: Ctrl-C (SIGINT), SIGTERM, and the end
// of a terminal session or a logout (SIGHUP). The handler only writes a byte into a pipe; the event
// loop reads it and tells `received`, so nothing is done inside the handler. One at a time in a
// process: the former handlers come back when it goes.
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
    std::unique_ptr<QSocketNotifier> m_notifier;
};
