// GoogleTest's entry point for the front end's tests: a Qt GUI application, so that tests can run
// the event loop, coroutines and the QML views offscreen (on Windows, on a screen of their own).
#include "app/application.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

int main(int argc, char **argv)
{
#ifndef _WIN32
    // The offscreen screen is a 1920 x 1080 desktop, where the window opens at its full size;
    // Qt's default offscreen screen is 800 x 600. (Windows' Qt has no offscreen platform: there
    // the real one draws, on a 1920 x 1080 screen of the test run's own.)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZARVO_FIXTURES "/offscreen-1920x1080.json");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // Drawn by Qt Quick's software renderer on every system: what the tests see does not depend on
    // a graphics driver (and Direct3D under wine cannot compile Qt's shaders).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // As the application prepares itself (the Material style, the locale, the fonts), also for the
    // tests that make an engine of their own: else the system's own style is looked for.
    prepareUserInterface();
    return RUN_ALL_TESTS();
}
