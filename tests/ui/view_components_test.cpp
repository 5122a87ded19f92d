// Risk: a view that is not built at start-up cannot be built when it is asked for (a file moved
// or renamed), is compiled twice, or is handed out half-loaded while its background compilation
// still runs.
#include "support/test_scope.h"
#include "support/ui_harness.h"
#include "ui/view_components.h"

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

// Checks that ViewComponents hands out one ready QQmlComponent per view, whether the view is asked
// for directly, after its background compilation or in the middle of it. The views come from the
// enum's meta-object, so a new enumerator joins the loops without a change here. Compilations are
// observed through the object tree: a QQmlComponent that is a direct child of ViewComponents
// counts as one, so pointer identity and the child count show whether a view was compiled again.
QList<ViewComponents::View> allViews()
{
    const QMetaEnum views = QMetaEnum::fromType<ViewComponents::View>();
    QList<ViewComponents::View> all;
    for (int i = 0; i < views.keyCount(); ++i)
        all.append(ViewComponents::View(views.value(i)));
    return all;
}

std::string nameOf(ViewComponents::View view)
{
    return QMetaEnum::fromType<ViewComponents::View>().valueToKey(view);
}

QList<QQmlComponent *> compilations(const ViewComponents &views)
{
    return views.findChildren<QQmlComponent *>(Qt::FindDirectChildrenOnly);
}

TEST(ViewComponents, EveryViewIsBuiltFromItsOwnFileOnce)
{
    TestScope scope;
    UiHarness ui(scope);
    ViewComponents *views = ViewComponents::of(ui.engine());
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(allViews().size(), ViewComponents::viewCount);
    for (ViewComponents::View view : allViews()) {
        QQmlComponent *component = views->component(view);
        ASSERT_NE(component, nullptr) << nameOf(view);
        EXPECT_TRUE(component->isReady()) << nameOf(view) << ": " << component->errorString().toStdString();
        EXPECT_EQ(component->url().fileName(), QString::fromStdString(nameOf(view) + ".qml"));
        EXPECT_EQ(views->component(view), component) << nameOf(view) << " compiled twice";
    }
    // One past the last view and one before the first: a value outside the enum must give null at
    // both ends of the range.
    EXPECT_EQ(views->component(ViewComponents::View(ViewComponents::viewCount)), nullptr);
    EXPECT_EQ(views->component(ViewComponents::View(-1)), nullptr);
}

TEST(ViewComponents, OnceTheWindowIsUpEveryViewCompilesInTheBackgroundAndIsHandedOutAsItIs)
{
    TestScope scope;
    UiHarness ui(scope);
    ViewComponents *views = ViewComponents::of(ui.engine());
    ASSERT_TRUE(ui.waitUntil([&] { return compilations(*views).size() == ViewComponents::viewCount; }))
        << "the first frame started no compilation";
    const QList<QQmlComponent *> started = compilations(*views);
    // Loading also ends when a compilation fails, so this wait only shows that nothing is pending;
    // readiness is checked for each view below.
    ASSERT_TRUE(ui.waitUntil([&] {
        return std::none_of(started.begin(), started.end(), [](QQmlComponent *c) { return c->isLoading(); });
    }));
    for (ViewComponents::View view : allViews()) {
        // The index is the enum value, so this also requires the background compilations to be
        // started in enum order.
        EXPECT_EQ(views->component(view), started.value(view)) << nameOf(view);
        EXPECT_TRUE(started.value(view)->isReady()) << nameOf(view);
    }
    EXPECT_EQ(compilations(*views).size(), ViewComponents::viewCount);
}

TEST(ViewComponents, AViewAskedForWhileItCompilesInTheBackgroundComesReady)
{
    // An engine of its own, whose type loader has compiled nothing yet.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto *views = new ViewComponents(engine);
    views->preload();
    const QList<QQmlComponent *> started = compilations(*views);
    ASSERT_EQ(started.size(), ViewComponents::viewCount);
    // Establishes that the compilation is still under way when the loop asks; had it already
    // finished, the readiness checks would say nothing about an early request.
    ASSERT_TRUE(started.value(ViewComponents::UpdateScreen)->isLoading());
    for (ViewComponents::View view : allViews()) {
        QQmlComponent *component = views->component(view);
        ASSERT_NE(component, nullptr) << nameOf(view);
        EXPECT_TRUE(component->isReady()) << nameOf(view) << ": " << component->errorString().toStdString();
    }
}

} // namespace
