#include "cli/run.h"
#include "platform/command_line.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    state::Scope scope; // the root scope: every holder of the run, with the real adapters
    // File names exactly as the system gave them, also when they are not UTF-8.
    return cli::run(scope, commandLineArguments(argc, argv));
}
