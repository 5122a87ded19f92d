// Risk: the window does not come up with its home page, theme, title and icon, opens larger than
// its screen's free area or off its centre, the navigation helpers leave a dialog open, run a
// button on an outside click, or pop the wrong entry, or the views complain (a binding loop, a
// script error) on the way.
#include "ui/theme.h"
#include "ui/window_placement.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QQmlComponent *inlineComponent(QQmlEngine &engine, const QByteArray &qml)
{
    auto *component = new QQmlComponent(&engine, &engine);
    component->setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
    EXPECT_TRUE(component->isReady()) << component->errorString().toStdString();
    return component;
}

const QByteArray testDialog = R"(
import QtQuick
import Zarvo
AppDialog {
    id: dlg
    title: "A dialog"
    property int pressed: 0
    Text { text: "Body" }
    actions: [ TextButton { objectName: "dialogButton"; text: "Close"; onClicked: { dlg.pressed++; Navigator.pop() } } ]
}
)";

const QByteArray testPage = R"(
import QtQuick
import QtQuick.Controls
Page { objectName: "pushedPage" }
)";

class AppFrame : public ::testing::Test
{
protected:
    TestScope scope;
    UiHarness ui{scope};

    QObject *showDialog()
    {
        QVariant dialog;
        QMetaObject::invokeMethod(ui.navigator(), "showDialog", Q_RETURN_ARG(QVariant, dialog),
                                  Q_ARG(QVariant, QVariant::fromValue(inlineComponent(ui.engine(), testDialog))),
                                  Q_ARG(QVariant, QVariant()));
        ui.waitForRest();
        return dialog.value<QObject *>();
    }

    void push()
    {
        QVariant page;
        QMetaObject::invokeMethod(ui.navigator(), "push", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue(inlineComponent(ui.engine(), testPage))),
                                  Q_ARG(QVariant, QVariant()));
        ui.waitForRest();
    }

    void pop()
    {
        QMetaObject::invokeMethod(ui.navigator(), "pop");
        ui.waitForRest();
    }
};

TEST_F(AppFrame, OpensOneBlackWindowWithTheDeviceScreenAtHome)
{
    ASSERT_NE(ui.window(), nullptr);
    EXPECT_EQ(ui.window()->title(), QStringLiteral("Zarvo Updater"));
    // Given once the first frame is up.
    EXPECT_TRUE(ui.waitUntil([&] { return !ui.window()->icon().isNull(); }));
    EXPECT_EQ(ui.window()->icon().availableSizes().size(), 6);
    EXPECT_EQ(ui.window()->color(), QColor(Qt::black));
    EXPECT_EQ(ui.stackDepth(), 1);
    EXPECT_NE(ui.find(QStringLiteral("homePage")), nullptr);
    EXPECT_NE(ui.find(QStringLiteral("deviceScreen")), nullptr);
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
}

TEST_F(AppFrame, TheWindowOpensWhereItsScreenHasRoomAndKeepsItsMinimum)
{
    QScreen *screen = ui.window()->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ui.window()->geometry(), window_placement::initialGeometry(screen->availableGeometry()));
    // The tests' screen is a 1920 x 1080 desktop: the full size, centred.
    EXPECT_EQ(ui.window()->geometry(), QRect(320, 60, 1280, 960));
    EXPECT_EQ(ui.window()->minimumSize(), window_placement::minimumSize);
}

TEST_F(AppFrame, TheThemeIsMadeOnceAndSharedWithQml)
{
    const int typeId = qmlTypeId("Zarvo", 1, 0, "Theme");
    auto *fromQml = ui.engine().singletonInstance<Theme *>(typeId);
    EXPECT_EQ(fromQml, &scope.read(themeProvider));
    EXPECT_EQ(fromQml->background(), QColor(Qt::black));
    EXPECT_EQ(fromQml->primaryColorDark(), QColor(Qt::black));
}

TEST_F(AppFrame, OutsideClickClosesTheDialogWithoutRunningItsButton)
{
    QObject *dialog = showDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(ui.find(QStringLiteral("dialogButton")), nullptr);
    EXPECT_EQ(ui.openDialogCount(), 1);
    QPointer<QObject> guard(dialog);
    ui.clickOutside();
    ui.waitUntil([&] { return ui.openDialogCount() == 0; });
    EXPECT_EQ(ui.openDialogCount(), 0);
    ui.waitGone(QStringLiteral("dialogButton"));
    if (guard)
        EXPECT_EQ(guard->property("pressed").toInt(), 0);
}

TEST_F(AppFrame, ADialogButtonRunsAndClosesItsDialog)
{
    QPointer<QObject> dialog = showDialog();
    ui.click(ui.waitFor(QStringLiteral("dialogButton")));
    ui.waitUntil([&] { return ui.openDialogCount() == 0; });
    EXPECT_EQ(ui.openDialogCount(), 0);
}

TEST_F(AppFrame, PopClosesTheTopDialogBeforeThePage)
{
    push();
    EXPECT_EQ(ui.stackDepth(), 2);
    showDialog();
    showDialog();
    EXPECT_EQ(ui.openDialogCount(), 2);

    pop();
    EXPECT_EQ(ui.openDialogCount(), 1);
    EXPECT_EQ(ui.stackDepth(), 2);
    pop();
    EXPECT_EQ(ui.openDialogCount(), 0);
    EXPECT_EQ(ui.stackDepth(), 2);
    pop();
    EXPECT_EQ(ui.stackDepth(), 1);
    EXPECT_NE(ui.find(QStringLiteral("deviceScreen")), nullptr);
    pop(); // the home page stays
    EXPECT_EQ(ui.stackDepth(), 1);
}

// The views' own warnings, collected while it lives.
class ViewWarnings
{
public:
    ViewWarnings() { m_previous = qInstallMessageHandler(&ViewWarnings::collect); }
    ~ViewWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList &seen()
    {
        static QStringList warnings;
        return warnings;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // The logo is looked up from the working directory, which the tests do not set.
        if (type >= QtWarningMsg && message.contains(QStringLiteral("qrc:/qt/qml/Zarvo")) &&
            !message.contains(QStringLiteral("Cannot open")))
            seen().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

TEST(AppFrameWarnings, NoneFromOpeningADialogToClosingTheWindowOverIt)
{
    ViewWarnings warnings;
    ViewWarnings::seen().clear();
    {
        TestScope scope;
        UiHarness ui(scope);
        ui.click(ui.waitFor(QStringLiteral("releaseNotesButton")));
        ASSERT_NE(ui.waitFor(QStringLiteral("releaseNotesOk")), nullptr);
        ui.settle();
        ASSERT_EQ(ui.openDialogCount(), 1);
    } // the window goes with the dialog still open
    EXPECT_EQ(ViewWarnings::seen().join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
