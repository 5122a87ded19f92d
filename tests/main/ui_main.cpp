// GoogleTest's entry point for the front end's tests: a Qt GUI application, so that tests can run
// the event loop, coroutines and the QML views offscreen.
#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

int main(int argc, char **argv)
{
    // The offscreen screen is a 1920 x 1080 desktop, where the window opens at its full size;
    // Qt's default offscreen screen is 800 x 600.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZARVO_FIXTURES "/offscreen-1920x1080.json");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
