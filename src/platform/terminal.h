#pragma once

#include <QString>

#include <optional>

enum class StandardStream { input, output, error };

// Whether the stream is a terminal (on Windows, a console) that a person reads or types at.
bool isTerminal(StandardStream stream);

// How many columns the terminal on standard output has now; nothing when standard output is no
// terminal or the terminal does not say.
std::optional<int> terminalColumns();

// One line typed at standard input, without its line end; read byte by byte so that nothing
// beyond it is taken. Nothing at the end of input, or when a stop request broke the read off.
std::optional<QString> readLineFromStandardInput();

// Makes a console show the program's UTF-8 text as it is (Windows); nothing elsewhere.
void prepareConsole();
