#pragma once

#include "state/scope.h"

#include <QStringList>

namespace cli {

// The whole program over a scope: reads the arguments (the program's name first), runs the
// command on the event loop with the real standard streams and Ctrl-C handling, and gives the
// exit code. The scope's console goes to --log-file, else nowhere; nothing of it may be read yet.
int run(state::Scope &scope, const QStringList &arguments);

} // namespace cli
