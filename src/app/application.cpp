#include "app/application.h"

#include "ui/theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQuickStyle>

void prepareUserInterface()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadBundledFonts();
    QIcon icon(QStringLiteral(":/icons/com.tavrin.ZarvoUpdater.png")); // 256 by 256
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/com.tavrin.ZarvoUpdater-%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}

Application::Application(state::Scope &scope)
    : m_scope(scope)
{
    prepareUserInterface();
    // Qt 6.4 does not look in the resource root for modules by itself.
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_scope.attach(&m_engine);
}

QUrl Application::appUrl()
{
    // Qt 6.4 has no loadFromModule: load the module's resource URL.
    return QUrl(QStringLiteral("qrc:/qt/qml/Zarvo/App.qml"));
}

bool Application::start()
{
    m_engine.load(appUrl());
    return !m_engine.rootObjects().isEmpty();
}
