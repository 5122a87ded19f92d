#pragma once

#include "state/scope.h"

class QQmlApplicationEngine;

// Only when the start-up benchmark asks for it (see startup_report.h): waits for the window's first
// frame and the first device search's answer, writes the report and quits the application.
// Otherwise does nothing.
void measureStartupWhenAsked(state::Scope &scope, QQmlApplicationEngine &engine);
