#include "cli/interruption.h"

#include "cli/exit_codes.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

int pipeEnds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void Interruption::trigger()
{
    if (m_happened)
        return;
    m_happened = true;
    emit interrupted();
}

SignalInterruption::SignalInterruption()
{
    Q_ASSERT_X(pipeEnds[0] < 0, "SignalInterruption", "only one at a time");
    // Non-blocking, so that neither a full pipe stalls the handler nor draining blocks; closed on
    // exec, so that dfu-util does not inherit it.
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        qFatal("zarvo-cli: cannot make a pipe for the signals");
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read of the user's answer ends at once, and check() sees why.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

SignalInterruption::~SignalInterruption()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void SignalInterruption::drain()
{
    char bytes[16];
    bool any = false;
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        trigger();
}

int reportInterrupted(Io &io)
{
    io.err << "Interrupted.\n";
    io.err.flush();
    return ExitCode::interrupted;
}

bool SignalInterruption::check()
{
    drain();
    return happened();
}

} // namespace cli
