#include "app/application.h"

#include "ui/bundled_images.h"
#include "ui/theme.h"
#include "ui/view_components.h"
#include "ui/window_actions.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QQuickStyle>
#include <QQuickWindow>

void prepareUserInterface()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadBundledFonts();
}

namespace {

// The window system asks for each size of the icon as the window opens: given once the window is
// on screen, the icon does not hold up the first frame.
void setWindowIcon()
{
    QIcon icon;
    const auto add = [&icon](const QString &path) {
        const QImage image = bundled_images::readPng(path);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    };
    add(QStringLiteral(":/icons/com.tavrin.ZarvoUpdater.png")); // 256 by 256
    for (int size : {16, 32, 48, 64, 128})
        add(QStringLiteral(":/icons/com.tavrin.ZarvoUpdater-%1.png").arg(size));
    QGuiApplication::setWindowIcon(icon);
}

} // namespace

StopOnSignals::StopOnSignals(state::Scope &scope)
{
    QObject::connect(&m_signals, &StopSignals::received, &m_signals,
                     [&scope] { scope.read(windowActionsProvider).stopSignalReceived(); });
}

Application::Application(state::Scope &scope)
    : m_scope(scope)
{
    prepareUserInterface();
    // Qt 6.4 does not look in the resource root for modules by itself.
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_scope.attach(&m_engine);
    m_engine.addImageProvider(QLatin1String(BundledImageProvider::id), new BundledImageProvider);
}

QUrl Application::appUrl()
{
    // Qt 6.4 has no loadFromModule: load the module's resource URL.
    return QUrl(QStringLiteral("qrc:/qt/qml/Zarvo/App.qml"));
}

bool Application::start()
{
    m_engine.load(appUrl());
    if (m_engine.rootObjects().isEmpty())
        return false;
    // What the first view does not show waits until it is on screen.
    if (auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst())) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                setWindowIcon();
                ViewComponents::of(m_engine)->preload();
            },
            // Queued: the frame's own handlers run first.
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return true;
}
