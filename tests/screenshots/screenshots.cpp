// Renders the application's screens into PNG files for a human look, under Xvfb with real
// OpenGL. Each scene drives the real views over a test scope into one state.
#include "support/test_scope.h"
#include "support/ui_harness.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

namespace {

struct Scene
{
    const char *name;
    std::function<void(TestScope &)> prepare; // before the window loads
    std::function<void(UiHarness &, TestScope &)> drive;
};

const std::vector<Scene> &scenes()
{
    static const std::vector<Scene> all{
        {"home", [](TestScope &) {}, [](UiHarness &ui, TestScope &) { ui.processEvents(300); }},
    };
    return all;
}

bool render(const Scene &scene, const QString &folder)
{
    TestScope scope;
    scene.prepare(scope);
    UiHarness ui(scope);
    if (!ui.window())
        return false;
    scene.drive(ui, scope);
    ui.processEvents(400); // let transitions settle
    const QImage image = ui.window()->grabWindow();
    const QString path = QDir(folder).filePath(QString::fromLatin1(scene.name) + QStringLiteral(".png"));
    const bool saved = image.save(path);
    std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << std::endl;
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv); // the harness reports through GoogleTest's macros
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    bool ok = true;
    for (const Scene &scene : scenes())
        ok = render(scene, folder) && ok;
    return ok ? 0 : 1;
}
