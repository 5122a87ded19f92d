// Risk: the error message view drops, reorders or decorates the message's lines, shows a link
// card for a message without link (or none for an empty one), lets a tap on the link go without
// its console line or open only once for two taps, or cannot scroll a message taller than its
// parent to its end.
#include "errors/errors.h"
#include "ui/error_message_ref.h"
#include "support/fake_url_opener.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray host = R"(
import QtQuick
import Zarvo
Item {
    id: host
    required property var message
    ErrorMessageWidget {
        anchors.fill: parent
        message: host.message
    }
}
)";

const QString info = QStringLiteral("\ue88e");

// The visible item of that name under `root` (the home page behind has an error view of its own).
QQuickItem *findIn(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

class ErrorMessageView : public ::testing::Test
{
protected:
    TestScope scope;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeSerialLibrary> serial = FakeSerialLibrary::installIn(scope);
    std::shared_ptr<FakeUsbLibrary> usb = FakeUsbLibrary::installIn(scope);
    std::unique_ptr<UiHarness> ui;
    std::unique_ptr<QQuickItem> shown;

    void SetUp() override
    {
        scope.overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
        ui = std::make_unique<UiHarness>(scope);
    }

    void TearDown() override
    {
        shown.reset();
        ui.reset();
    }

    // The view for `message`, laid over the window in a box of the given size.
    QQuickItem *in(const QString &name) const { return findIn(shown.get(), name); }

    QQuickItem *show(const ErrorMessage &message, QSizeF size = QSizeF(900, 900))
    {
        QQmlComponent component(&ui->engine());
        component.setData(host, QUrl(QStringLiteral("qrc:/test/ErrorMessageHost.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject *made = component.createWithInitialProperties(
            {{QStringLiteral("message"), QVariant::fromValue(ErrorMessageRef(message))}});
        shown.reset(qobject_cast<QQuickItem *>(made));
        if (!shown)
            return nullptr;
        shown->setSize(size);
        shown->setZ(100);
        shown->setParentItem(ui->window()->contentItem());
        ui->settle();
        return shown.get();
    }
};

TEST_F(ErrorMessageView, ShowsTheDriverEntryInOrderThenItsLinkCard)
{
    const ErrorMessage &driver = *errorContentFor(ErrorType::noDriver);
    QQuickItem *view = show(driver);
    ASSERT_NE(view, nullptr);

    QStringList expected{driver.title(), driver.subtitle(), info};
    expected += driver.instructions();
    expected.append(*driver.link());
    EXPECT_EQ(visibleTexts(view), expected);

    // The card sits in its 400 x 120 box below the last line, inside the panel.
    QQuickItem *box = in(QStringLiteral("linkBox"));
    QQuickItem *card = in(QStringLiteral("linkCard"));
    QQuickItem *last = in(QStringLiteral("instruction4"));
    ASSERT_TRUE(box && card && last);
    EXPECT_EQ(box->size(), QSizeF(400, 120));
    EXPECT_EQ(card->size(), QSizeF(300, 80));
    EXPECT_GE(box->mapToScene(QPointF()).y(), last->mapToScene(QPointF(0, last->height())).y());
}

TEST_F(ErrorMessageView, TheLinkCardFollowsOnlyThePresenceOfALink)
{
    const struct
    {
        ErrorMessage message;
        bool card;
        QStringList texts;
    } cases[] = {
        {ErrorMessage("T", "S", {"one", "two"}), false, {"T", "S", info, "one", "two"}},
        {ErrorMessage("T", "S", {"one"}, QString()), true, {"T", "S", info, "one"}},
        {ErrorMessage("T", "S", {}, "https://www.tavrin.com/x"), true, {"T", "S", info, "https://www.tavrin.com/x"}},
        {ErrorMessage("T", "S", {}), false, {"T", "S", info}},
    };
    for (const auto &c : cases) {
        QQuickItem *view = show(c.message);
        ASSERT_NE(view, nullptr);
        const std::string what = c.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(visibleTexts(view), c.texts) << what;
        EXPECT_EQ(in(QStringLiteral("linkCard")) != nullptr, c.card) << what;
        // The panel ends with its last item, 20 below it.
        QQuickItem *panel = in(QStringLiteral("instructionPanel"));
        ASSERT_NE(panel, nullptr);
        QQuickItem *lastItem = c.card ? in(QStringLiteral("linkBox"))
                                      : (c.message.instructions().isEmpty()
                                             ? in(QStringLiteral("errorIcon"))
                                             : in(QStringLiteral("instruction%1").arg(c.message.instructions().size() - 1)));
        ASSERT_NE(lastItem, nullptr) << what;
        const qreal lastBottom = lastItem->mapToItem(panel, QPointF(0, lastItem->height())).y();
        EXPECT_NEAR(panel->height() - lastBottom, 20, 0.5) << what;
    }
}

TEST_F(ErrorMessageView, EveryTapOnTheLinkWritesItsLineAndOpensTheAddress)
{
    const ErrorMessage &driver = *errorContentFor(ErrorType::noDriver);
    show(driver);
    QQuickItem *link = in(QStringLiteral("errorLink"));
    ui->click(link);
    ui->click(link);

    const QString line = QStringLiteral("Sending to ") + *driver.link();
    EXPECT_EQ(scope.consoleLines().count(line), 2);
    EXPECT_EQ(opener->opened(), QList<QUrl>(2, QUrl(*driver.link())));
}

TEST_F(ErrorMessageView, AMessageTallerThanItsParentScrollsToItsEnd)
{
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines.append(QStringLiteral("Line %1").arg(i));
    show(ErrorMessage("Title", "Subtitle", lines, "https://www.tavrin.com/x"), QSizeF(900, 300));
    QQuickItem *scroll = in(QStringLiteral("errorMessageScroll"));
    QQuickItem *link = in(QStringLiteral("errorLink"));
    ASSERT_TRUE(scroll && link);
    EXPECT_EQ(scroll->height(), 300);
    EXPECT_LE(scroll->width(), 600);

    const auto linkBottomInView = [&] { return link->mapToItem(scroll, QPointF(0, link->height())).y(); };
    EXPECT_GT(linkBottomInView(), scroll->height()); // out of sight at first

    const QPointF centre = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2));
    // Turns of a mouse wheel, ten notches at a time, until the view stops at its end.
    for (int i = 0; i < 100 && !scroll->property("atYEnd").toBool(); ++i) {
        QWheelEvent wheel(centre, ui->window()->mapToGlobal(centre), QPoint(), QPoint(0, -1200), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ui->window(), &wheel);
        ui->settle();

    }
    ui->waitUntil([&] { return scroll->property("atYEnd").toBool() && !scroll->property("moving").toBool(); });
    EXPECT_TRUE(scroll->property("atYEnd").toBool());
    EXPECT_LE(linkBottomInView(), scroll->height());
    EXPECT_GT(linkBottomInView(), 0);
}

} // namespace
