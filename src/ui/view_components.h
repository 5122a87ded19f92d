#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;

// The views that are not on screen when the window opens: the update screen and the dialogs.
// The window's first frame waits for the device screen alone; these are compiled once it is up,
// in the background, and a view asked for before its compilation has ended finishes it there
// and then.
class ViewComponents : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Each named as the QML type that it builds, by which its file is found.
    enum View {
        UpdateScreen,
        UpdateConfirmation,
        DriverDownloadPrompt,
        DriverCheckPrompt,
        BootLoaderDialog,
        SeveralBootLoadersDialog,
        CloseDuringUpdateDialog,
        ReleaseNotes,
    };
    Q_ENUM(View)
    static constexpr int viewCount = ReleaseNotes + 1;

    explicit ViewComponents(QQmlEngine &engine);
    static ViewComponents *create(QQmlEngine *engine, QJSEngine *);
    // The instance that QML sees in `engine`.
    static ViewComponents *of(QQmlEngine &engine);

    // The component that builds `view`, compiled; on a compilation error, the component that
    // tells it.
    Q_INVOKABLE QQmlComponent *component(View view);
    // Starts compiling every view not compiled yet, without waiting for it.
    void preload();

private:
    QQmlEngine &m_engine;
    std::array<QPointer<QQmlComponent>, viewCount> m_components;
};
