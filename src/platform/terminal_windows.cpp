#include "platform/terminal.h"

#include <QByteArray>

#include <io.h>
#include <windows.h>

namespace {

HANDLE handleOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::error:
        break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

} // namespace

bool isTerminal(StandardStream stream)
{
    // _isatty is true for any character device, NUL included; only a console has a mode.
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

std::optional<int> terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO console = {};
    if (!GetConsoleScreenBufferInfo(handleOf(StandardStream::output), &console))
        return std::nullopt;
    const int columns = console.srWindow.Right - console.srWindow.Left + 1;
    return columns > 0 ? std::optional<int>(columns) : std::nullopt;
}

std::optional<QString> readLineFromStandardInput()
{
    const HANDLE input = handleOf(StandardStream::input);
    if (isTerminal(StandardStream::input)) {
        // A console's own characters, whatever its code page. Ctrl-C ends the read with nothing.
        QString line;
        for (;;) {
            wchar_t character = 0;
            DWORD count = 0;
            if (!ReadConsoleW(input, &character, 1, &count, nullptr) || count == 0)
                return std::nullopt;
            if (character == L'\n')
                break;
            if (character != L'\r')
                line.append(QChar(character));
        }
        return line;
    }
    QByteArray line;
    for (;;) {
        char byte = 0;
        DWORD count = 0;
        const bool read = ReadFile(input, &byte, 1, &count, nullptr);
        if (read && count == 1 && byte == '\n')
            break;
        if (read && count == 1) {
            line.append(byte);
            continue;
        }
        if (!line.isEmpty())
            break;
        return std::nullopt;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

void prepareConsole()
{
    // The program writes UTF-8; a console shows its own code page's characters otherwise.
    SetConsoleOutputCP(CP_UTF8);
}
