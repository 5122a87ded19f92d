#include "ui/view_components.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace {

// Where the module keeps each view's file, under its resource prefix.
QUrl viewUrl(ViewComponents::View view)
{
    static constexpr std::array<const char *, ViewComponents::viewCount> files{
        "screens/UpdateScreen.qml",
        "widgets/update/UpdateConfirmation.qml",
        "widgets/device/DriverDownloadPrompt.qml",
        "widgets/device/DriverCheckPrompt.qml",
        "widgets/device/BootLoaderDialog.qml",
        "widgets/device/SeveralBootLoadersDialog.qml",
        "widgets/CloseDuringUpdateDialog.qml",
        "widgets/ReleaseNotes.qml",
    };
    return QUrl(QStringLiteral("qrc:/qt/qml/Zarvo/") + QLatin1String(files[view]));
}

} // namespace

ViewComponents::ViewComponents(QQmlEngine &engine)
    : QObject(&engine)
    , m_engine(engine)
{
}

ViewComponents *ViewComponents::create(QQmlEngine *engine, QJSEngine *)
{
    auto *components = new ViewComponents(*engine);
    QJSEngine::setObjectOwnership(components, QJSEngine::CppOwnership);
    return components;
}

ViewComponents *ViewComponents::of(QQmlEngine &engine)
{
    return engine.singletonInstance<ViewComponents *>(qmlTypeId("Zarvo", 1, 0, "ViewComponents"));
}

QQmlComponent *ViewComponents::component(View view)
{
    if (view < 0 || view >= viewCount)
        return nullptr;
    QPointer<QQmlComponent> &component = m_components[view];
    if (!component || component->isLoading()) {
        // A load started in the background is finished here: the engine's type loader waits for
        // the document it is already reading.
        delete component;
        component = new QQmlComponent(&m_engine, viewUrl(view), QQmlComponent::PreferSynchronous, this);
        QJSEngine::setObjectOwnership(component, QJSEngine::CppOwnership);
    }
    return component;
}

void ViewComponents::preload()
{
    for (int view = 0; view < viewCount; ++view) {
        QPointer<QQmlComponent> &component = m_components[view];
        if (component)
            continue;
        component = new QQmlComponent(&m_engine, viewUrl(View(view)), QQmlComponent::Asynchronous, this);
        QJSEngine::setObjectOwnership(component, QJSEngine::CppOwnership);
    }
}
