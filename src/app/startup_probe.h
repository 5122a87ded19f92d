#pragma once

#include "state/scope.h"

class QQmlApplicationEngine;

// Only when the start-up benchmark asks for it (see startup_report.h): waits for the window's first
// frame and the end of the first device search, writes the report and quits the application.
// Otherwise does nothing.
void measureStartupWhenAsked(state::Scope &scope, QQmlApplicationEngine &engine);
