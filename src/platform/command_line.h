#pragma once

#include <QStringList>

// The program's arguments, its name first. On POSIX they are bytes: those that are not UTF-8 are
// kept as the lone surrogates U+DC80..U+DCFF, one for each byte, so that a file name given on the
// command line reaches the system unchanged through nativePath. On Windows they are the UTF-16 of
// the command line, as Qt reads them. After QCoreApplication is made.
QStringList commandLineArguments(int argc, char *argv[]);
