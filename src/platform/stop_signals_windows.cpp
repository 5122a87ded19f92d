#include "platform/stop_signals.h"

#include <QWinEventNotifier>

#include <windows.h>

namespace {

// Set by the handler, which runs on a thread of its own that the system starts for each event.
HANDLE requested = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(requested);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        SetEvent(requested);
        // The system ends the process as soon as this returns (and after 5 s at the latest): the
        // handler waits, so that the event loop can stop dfu-util and remove the firmware folder
        // and end the program itself.
        Sleep(4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

StopSignals::StopSignals()
{
    Q_ASSERT_X(!requested, "StopSignals", "only one at a time");
    requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!requested)
        qFatal("cannot make an event for the console's stop requests");
    auto notifier = std::make_unique<QWinEventNotifier>(requested);
    connect(notifier.get(), &QWinEventNotifier::activated, this, [this] { poll(); });
    m_notifier = std::move(notifier);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    m_notifier.reset();
    CloseHandle(requested);
    requested = nullptr;
}

bool StopSignals::poll()
{
    if (WaitForSingleObject(requested, 0) != WAIT_OBJECT_0)
        return false;
    ResetEvent(requested);
    emit received();
    return true;
}
