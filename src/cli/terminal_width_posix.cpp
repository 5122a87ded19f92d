/*
 * Asks the terminal driver for the window size and counts zero columns as unknown.
 */
#include "cli/terminal_width.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

std::optional<int> terminalColumns()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return int(size.ws_col);
}

} // namespace cli
