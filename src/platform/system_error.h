#pragma once

#include <QString>

// The system's own words for an error code: strerror(errno) on POSIX, FormatMessage(GetLastError())
// on Windows.
QString systemErrorText(long code);
