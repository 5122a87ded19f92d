#include "platform/command_line.h"

#include <QCoreApplication>

QStringList commandLineArguments(int, char *[])
{
    // Qt reads the wide command line: every letter as typed, whatever the ANSI code page.
    return QCoreApplication::arguments();
}
