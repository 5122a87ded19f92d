/*
 * Lookups walk the window's item tree afresh from its content item, so they see what is visible at
 * that moment, and the waits repeat a lookup or condition while the event loop runs. Problems are
 * recorded as failures of the running test instead of thrown, so a harness whose window did not
 * load still exists with a null window. Lookups then find nothing, while clicking and asking the
 * navigator need a loaded window.
 */
#include "support/ui_harness.h"

#include <QSignalSpy>

#include <algorithm>

#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// isVisible() already accounts for hidden ancestors, but opacity() is the item's own; a
// transparent ancestor counts only because the tree walks stop at it.
bool effectivelyVisible(QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

// Appends matches parent first, then children in childItems() order; an invisible item cuts off
// its whole subtree.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!effectivelyVisible(item))
        return;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

void collectTexts(QQuickItem *item, QStringList &texts)
{
    if (!effectivelyVisible(item))
        return;
    // An icon is a glyph of the icon font, read as the one character it draws.
    const char *textProperty = item->inherits("QQuickText") ? "text" : item->inherits("IconGlyph") ? "glyph" : nullptr;
    if (textProperty) {
        const QString text = item->property(textProperty).toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

} // namespace

UiHarness::UiHarness(state::Scope &scope)
    : m_application(scope)
{
    if (!m_application.start()) {
        ADD_FAILURE() << "the application window did not load";
        return;
    }
    m_window = qobject_cast<QQuickWindow *>(m_application.engine().rootObjects().constFirst());
    if (!m_window) {
        ADD_FAILURE() << "the root object is not a window";
        return;
    }
    m_window->show();
    // Mouse events and the frames that settle() waits for need a window that is on screen.
    if (!QTest::qWaitForWindowExposed(m_window))
        ADD_FAILURE() << "the window was not exposed";
}

QList<QQuickItem *> UiHarness::findAll(const QString &objectName) const
{
    QList<QQuickItem *> found;
    if (m_window)
        collect(m_window->contentItem(), objectName, found);
    return found;
}

QQuickItem *UiHarness::find(const QString &objectName) const
{
    const auto found = findAll(objectName);
    // When several visible items share the name, the last in tree order wins: of matches A, B, C
    // it is C.
    return found.isEmpty() ? nullptr : found.constLast();
}

bool UiHarness::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

QQuickItem *UiHarness::waitFor(const QString &objectName, int timeoutMs)
{
    // The condition stores what it finds, so the item that ended the wait is returned without a
    // second lookup.
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(objectName)) != nullptr; }, timeoutMs);
    if (!item)
        ADD_FAILURE() << "no visible item named " << objectName.toStdString();
    return item;
}

void UiHarness::waitGone(const QString &objectName, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return find(objectName) == nullptr; }, timeoutMs))
        ADD_FAILURE() << "item still visible: " << objectName.toStdString();
}

void UiHarness::click(QQuickItem *item)
{
    // A null item ends only this function; the calling test goes on with the failure recorded.
    ASSERT_NE(item, nullptr);
    // The centre in window coordinates: an unscaled 100 by 40 item at (10, 20) is clicked at (60,
    // 40).
    clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void UiHarness::clickAt(QPointF windowPosition)
{
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, windowPosition.toPoint());
    QCoreApplication::processEvents();
}

void UiHarness::clickOutside()
{
    clickAt(QPointF(4, 4));
}

void UiHarness::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A hidden window draws no frame, so waiting for one would run into the timeout.
    if (m_window && m_window->isVisible()) {
        // The spy must listen before the update is requested, or the frame could be missed.
        QSignalSpy frame(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        if (!frame.wait(5000))
            ADD_FAILURE() << "the window drew no frame";
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool UiHarness::waitForRest(int timeoutMs)
{
    return waitUntil(
        [&] {
            QQuickItem *stack = find(QStringLiteral("navigationStack"));
            // A stack that is not found counts as resting, as does an empty list of dialogs below.
            if (stack && stack->property("busy").toBool())
                return false;
            const QVariantList dialogs = navigator()->property("openDialogs").toList();
            return std::all_of(dialogs.begin(), dialogs.end(),
                               [](const QVariant &dialog) { return dialog.value<QObject *>()->property("opened").toBool(); });
        },
        timeoutMs);
}

QObject *UiHarness::navigator() const
{
    // The window hands it out: Qt 6.4 has no lookup of a QML-written singleton by name.
    return m_window ? m_window->property("navigator").value<QObject *>() : nullptr;
}

void UiHarness::pushUpdateScreen()
{
    QVariant page;
    QMetaObject::invokeMethod(navigator(), "pushUpdateScreen", Q_RETURN_ARG(QVariant, page));
}

int UiHarness::stackDepth() const
{
    auto *stack = find(QStringLiteral("navigationStack"));
    // -1 means no visible stack, distinct from an empty one at 0.
    return stack ? stack->property("depth").toInt() : -1;
}

int UiHarness::openDialogCount() const
{
    return navigator()->property("openDialogs").toList().size();
}

QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    if (root)
        collectTexts(root, texts);
    return texts;
}
