#include "cli/run.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    state::Scope scope; // the root scope: every holder of the run, with the real adapters
    return cli::run(scope, QCoreApplication::arguments());
}
