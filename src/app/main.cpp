#include "app/application.h"
#include "app/startup_probe.h"

#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(ZarvoPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Wayland's app id: desktops match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tavrin.ZarvoUpdater"));
    state::Scope scope; // the root scope: every holder of the run, with the real adapters
    Application application(scope);
    if (!application.start())
        return 1;
    measureStartupWhenAsked(scope, application.engine());
    const StopOnSignals stopOnSignals(scope);
    return QGuiApplication::exec();
}
