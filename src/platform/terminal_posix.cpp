/*
 * Answers questions about the terminal with POSIX calls on the standard descriptors. Input is read
 * straight from the descriptor with no buffer kept between calls, so whoever reads next finds what
 * follows the line.
 */
#include "platform/terminal.h"

#include <QByteArray>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int descriptorOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::input:
        return STDIN_FILENO;
    case StandardStream::output:
        return STDOUT_FILENO;
    case StandardStream::error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(StandardStream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

std::optional<int> terminalColumns()
{
    winsize size{};
    // A terminal that does not know its size can report 0 columns, which must not reach a caller
    // as a width.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return int(size.ws_col);
}

std::optional<QString> readLineFromStandardInput()
{
    QByteArray line;
    for (;;) {
        char byte = 0;
        // A stop signal breaks the read off: the handlers do not restart it.
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count == 1 && byte == '\n')
            break;
        if (count == 1) {
            line.append(byte);
            continue;
        }
        // Input that ends without a line end still counts: "abc" and then the end gives "abc". A
        // failed read (count -1) goes past this and drops what was gathered.
        if (count == 0 && !line.isEmpty())
            break;
        return std::nullopt;
    }
    return QString::fromLocal8Bit(line);
}

void prepareConsole() {}
