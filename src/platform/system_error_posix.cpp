/*
 * Gives the C library's message for an errno value, decoded from the locale's encoding.
 */
#include "platform/system_error.h"

#include <cstring>

QString systemErrorText(long code)
{
    return QString::fromLocal8Bit(std::strerror(int(code)));
}
