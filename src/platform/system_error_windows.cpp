/*
 * Asks Windows for the message of an error code and falls back to the number, as in "error 5",
 * when it has none.
 */
#include "platform/system_error.h"

#include <windows.h>

QString systemErrorText(long code)
{
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("error %1").arg(code);
    // FormatMessageW allocated the text. If it failed, the pointer is still null, which LocalFree
    // accepts.
    LocalFree(text);
    return message;
}
