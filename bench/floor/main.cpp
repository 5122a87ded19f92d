// The floor for the start-up benchmark: the least a Qt Quick program with the Material style
// costs. One window with one text; writes the same report as the application at its first frame
// and quits.
#include "app/startup_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        ApplicationWindow {
            width: 1280
            height: 960
            visible: true
            Material.theme: Material.Dark
            Label { anchors.centerIn: parent; text: "Zarvo" }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QString report = startup_report::path();
    bool reported = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (reported)
            return;
        reported = true;
        if (!report.isEmpty() && !startup_report::write(report, startup_report::monotonicNs()))
            std::fprintf(stderr, "Could not write the start-up report\n");
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    return QGuiApplication::exec();
}
