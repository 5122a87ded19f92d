#include "ui/view_components.h"

#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

const QString moduleRoot = QStringLiteral(":/qt/qml/Zarvo/");

// The module's own table of its QML types and their files, as qt_add_qml_module wrote it: a view
// is found under its enum name, as QML finds the type, wherever its file lies.
QHash<QString, QString> typeFilesOfModule()
{
    QHash<QString, QString> files;
    QFile qmldir(moduleRoot + QStringLiteral("qmldir"));
    if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    while (!qmldir.atEnd()) {
        // "Name 1.0 path/Name.qml", or the same after "singleton".
        QStringList words = QString::fromUtf8(qmldir.readLine()).simplified().split(QLatin1Char(' '));
        if (words.constFirst() == QLatin1String("singleton"))
            words.removeFirst();
        if (words.size() == 3 && words.constLast().endsWith(QLatin1String(".qml")))
            files.insert(words.constFirst(), words.constLast());
    }
    return files;
}

QUrl viewUrl(ViewComponents::View view)
{
    static const QHash<QString, QString> files = typeFilesOfModule();
    const QString name = QString::fromLatin1(QMetaEnum::fromType<ViewComponents::View>().valueToKey(view));
    return QUrl(QLatin1String("qrc") + moduleRoot + files.value(name));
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
