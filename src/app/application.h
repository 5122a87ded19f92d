#pragma once

#include "platform/stop_signals.h"
#include "state/scope.h"

#include <QQmlApplicationEngine>
#include <QUrl>

// Starts the user interface over a scope: the theme's style, the bundled fonts, the QML engine
// bound to the scope, and the application window. The tests start it the same way.
class Application
{
public:
    explicit Application(state::Scope &scope);

    // Loads the window; false when the QML could not be loaded.
    bool start();

    QQmlApplicationEngine &engine() { return m_engine; }
    static QUrl appUrl();

private:
    state::Scope &m_scope;
    QQmlApplicationEngine m_engine;
};

// Settings that must precede the first QML engine: the Material style, English (US), fonts.
void prepareUserInterface();

// A logout (SIGHUP), SIGTERM or Ctrl-C in the terminal that started the program: it stops as
// "Stop and close" does, the update first if one runs. One at a time in a process.
class StopOnSignals
{
public:
    explicit StopOnSignals(state::Scope &scope);

private:
    StopSignals m_signals;
};
