#include "platform/child_process.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

void tieToThisProcess([[maybe_unused]] QProcess &process)
{
#if defined(__linux__)
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the parent ended before the request was made
            ::_exit(127);
    });
#endif
    // macOS has no such request; its children are ended by the runner as it goes.
}

void askToEnd(QProcess &process)
{
    process.terminate();
}
