#pragma once

#include <QObject>

#include <exception>

// Lets one party stop the long waits of another: a download, a timed wait, a running program
// each end early once this has been cancelled. Cancelled once and for good.
class Cancellation : public QObject
{
    Q_OBJECT

public:
    bool isCancelled() const { return m_cancelled; }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// How an operation that was handed a cancellation ends once it is cancelled: it stops at its next
// step and throws this, leaving nothing behind.
class Stopped : public std::exception
{
public:
    const char *what() const noexcept override { return "stopped"; }
};
