/*
 * Converts argv entry by entry through textOfBytes, keeping the order.
 */
#include "platform/command_line.h"

#include "platform/native_path.h"

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(textOfBytes(QByteArray(argv[i])));
    return arguments;
}
