#pragma once

#include "app/application.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

// Loads the real application window offscreen over a test scope, and finds, clicks and waits
// for its items by objectName.
class UiHarness
{
public:
    explicit UiHarness(state::Scope &scope);

    QQuickWindow *window() const { return m_window; }
    QQmlEngine &engine() { return m_application.engine(); }

    // The visible item with this objectName, or null.
    QQuickItem *find(const QString &objectName) const;
    QList<QQuickItem *> findAll(const QString &objectName) const;
    // Runs the event loop until the item appears; fails the test when it does not.
    QQuickItem *waitFor(const QString &objectName, int timeoutMs = 5000);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
    void waitGone(const QString &objectName, int timeoutMs = 5000);

    void click(QQuickItem *item);
    void clickAt(QPointF windowPosition);
    // A press on the dimmed area outside any dialog.
    void clickOutside();
    // Runs what is waiting, no matter how long anything takes: the posted events, then one frame
    // of the window (so bindings, layouts and polish have settled), then what that frame posted.
    // No fixed time: for "nothing more happens" after a step whose fakes answer at once.
    void settle();
    // Until every open dialog has finished opening and the navigation stack is not moving.
    bool waitForRest(int timeoutMs = 5000);

    // Pushes the update screen as the navigation does.
    void pushUpdateScreen();
    int stackDepth() const;
    int openDialogCount() const;
    QObject *navigator() const;

private:
    Application m_application;
    QQuickWindow *m_window = nullptr;
};

// The texts of every visible Text item (and the glyph of every icon) under `root`, in tree order.
QStringList visibleTexts(QQuickItem *root);
