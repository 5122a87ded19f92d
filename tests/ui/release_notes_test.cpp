// Risk: the release-notes dialog shows stale text, misses a fetch that ends while it is open,
// lets a refused fetch change the text, interprets server text as markup, lets a long line run
// out of the dialog, lays out the whole of a long text at once, or does not close; the footer
// loses its logo (also when started from a folder other than its own), button or notice, or
// breaks when the logo cannot be loaded.
#include "device_screen_fixture.h"
#include "platform/network.h"
#include "engine/release_notes_provider.h"
#include "support/https_server.h"

#include <QDir>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString initialText = QStringLiteral("Unable to get newest firmware version...");
const QString notesPath = QStringLiteral("/files/firmware/Zarvo_fw_releasenotes.txt");

class ReleaseNotesDialog : public DeviceScreenFixture
{
protected:
    HttpsTestServer server;
    std::shared_ptr<Network> network = networkFor(server);

    std::unique_ptr<QSignalSpy> answered;

    void SetUp() override
    {
        scope.overrideWithValue(networkProvider, network);
        answered = std::make_unique<QSignalSpy>(&network->manager(), &QNetworkAccessManager::finished);
    }

    void serve(int status, QByteArray body)
    {
        server.route(notesPath, {status, "text/plain; charset=utf-8", std::move(body)});
    }

    // The dialog's text, also while it fades in.
    QQuickItem *notes() const
    {
        QObject *dialog = topDialog();
        return dialog ? dialog->findChild<QQuickItem *>(QStringLiteral("releaseNotesText")) : nullptr;
    }
    QString shownText() const { return notes() ? notes()->property("text").toString() : QStringLiteral("<no dialog>"); }

    // The pieces of the text laid out so far, top to bottom.
    QList<QQuickItem *> pieces() const
    {
        QList<QQuickItem *> found = ui->findAll(QStringLiteral("releaseNotesPiece"));
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return found;
    }

    // Presses "Release Notes" and gives back the text the dialog showed as it opened.
    QString openDialog()
    {
        ui->click(ui->waitFor(QStringLiteral("releaseNotesButton")));
        EXPECT_EQ(openDialogNames(), QStringList{QStringLiteral("releaseNotesDialog")});
        return shownText();
    }

    // Waits until this many fetches have ended.
    void waitForFetches(int count)
    {
        ASSERT_TRUE(ui->waitUntil([&] { return answered->size() >= count; })) << "fetches still running";
        ui->settle();
    }
};

TEST_F(ReleaseNotesDialog, OpensWithTheCurrentTextAndFollowsAFetchThatSucceedsWhileOpen)
{
    serve(200, "  v2.1\n- Faster flashing\n");
    start({});
    EXPECT_EQ(openDialog(), initialText);
    ASSERT_TRUE(ui->waitUntil([&] { return shownText() == QStringLiteral("v2.1\n- Faster flashing"); })) << shownText().toStdString();
    EXPECT_EQ(dialogTexts(topDialog()),
              (QStringList{QStringLiteral("Release Notes"), QStringLiteral("v2.1\n- Faster flashing")}));

    press(QStringLiteral("releaseNotesOk"));
    ASSERT_TRUE(ui->waitUntil([&] { return ui->openDialogCount() == 0; }));

    // A later opening shows the fetched text at once, also when its own fetch is refused.
    serve(404, "Not Found");
    EXPECT_EQ(openDialog(), QStringLiteral("v2.1\n- Faster flashing"));
    waitForFetches(2);
    EXPECT_EQ(shownText(), QStringLiteral("v2.1\n- Faster flashing"));
    ui->clickOutside();
    ASSERT_TRUE(ui->waitUntil([&] { return ui->openDialogCount() == 0; }));
}

TEST_F(ReleaseNotesDialog, ARefusedFetchLeavesTheInitialText)
{
    serve(404, "Not Found");
    start({});
    EXPECT_EQ(openDialog(), initialText);
    waitForFetches(1);
    EXPECT_EQ(shownText(), initialText);
    EXPECT_EQ(scope.read(releaseNotesProvider).state(), initialText);
}

TEST_F(ReleaseNotesDialog, ShowsMarkupFromTheServerLiterally)
{
    const QString body = QStringLiteral("<h1>v3</h1> <b>b</b> &amp;");
    serve(200, body.toUtf8());
    start({});
    openDialog();
    ASSERT_TRUE(ui->waitUntil([&] { return shownText() == body; })) << shownText().toStdString();
    ASSERT_EQ(pieces().size(), 1);
    QQuickItem *text = pieces().constFirst();
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    // Drawn as its characters: as wide as the literal text in that font.
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    EXPECT_NEAR(text->property("contentWidth").toReal(), metrics.horizontalAdvance(body), 2.0);
}

// Control characters that a terminal would obey are text here, shown as they came.
TEST_F(ReleaseNotesDialog, ShowsControlCharactersLiterally)
{
    const QString body = QStringLiteral("v3 \x1b[2J\x1b]0;owned\x07 done");
    serve(200, body.toUtf8());
    start({});
    openDialog();
    ASSERT_TRUE(ui->waitUntil([&] { return shownText() == body; })) << shownText().toStdString();
    EXPECT_EQ(pieces().constFirst()->property("textFormat").toInt(), int(Qt::PlainText));
}

TEST_F(ReleaseNotesDialog, ALongTextShowsWrappedWithinTheDialogAndScrollsToItsShortenedEnd)
{
    // A line of 20 000 characters without white space, then short lines: 300 KiB in all.
    QByteArray longLine;
    for (int i = 0; longLine.size() < 20000; ++i)
        longLine += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
    QByteArray body = longLine + '\n';
    for (int i = 0; body.size() < 300 * 1024; ++i)
        body += "- Fixes item " + QByteArray::number(i) + ": the device keeps its settings when unplugged.\n";
    serve(200, body);
    start({});
    openDialog();
    const QString shortened = QStringLiteral("(release notes shortened)");
    ASSERT_TRUE(ui->waitUntil([&] { return shownText().endsWith(shortened); })) << shownText().right(80).toStdString();

    QQuickItem *view = notes();
    QQuickItem *ok = ui->find(QStringLiteral("releaseNotesOk"));
    ASSERT_TRUE(view && ok);
    EXPECT_GT(view->height(), 0);
    EXPECT_LE(view->height(), ui->window()->height() * 0.6 + 0.5);
    EXPECT_LE(ok->mapToItem(nullptr, QPointF(0, ok->height())).y(), ui->window()->height());
    // Only the pieces in sight (and a few around) are laid out.
    const int count = view->property("count").toInt();
    EXPECT_GT(count, 100);
    EXPECT_LT(pieces().size(), count / 4);

    const auto wrappedWithin = [&](QQuickItem *piece) {
        EXPECT_NEAR(piece->width(), view->width(), 0.5);
        EXPECT_LE(piece->property("contentWidth").toReal(), view->width() + 0.5);
    };
    const QList<QQuickItem *> first = pieces();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QString::fromLatin1(longLine).startsWith(first[0]->property("text").toString()));
    EXPECT_GT(first[0]->property("lineCount").toInt(), 10);
    for (QQuickItem *piece : first)
        wrappedWithin(piece);

    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    ASSERT_TRUE(ui->waitUntil([&] {
        const QList<QQuickItem *> shown = pieces();
        return !shown.isEmpty() && shown.constLast()->property("text").toString().endsWith(shortened);
    }));
    for (QQuickItem *piece : pieces())
        wrappedWithin(piece);
    QQuickItem *last = pieces().constLast();
    EXPECT_NEAR(last->mapToItem(view, QPointF(0, last->height())).y(), view->height(), 1.0);
}

TEST_F(ReleaseNotesDialog, TheUpdateScreenFooterOpensTheSameText)
{
    serve(200, "v4");
    start({});
    openDialog();
    ASSERT_TRUE(ui->waitUntil([&] { return shownText() == QStringLiteral("v4"); }));
    press(QStringLiteral("releaseNotesOk"));
    ASSERT_TRUE(ui->waitUntil([&] { return ui->openDialogCount() == 0; }));

    server.route(notesPath, {200, "text/plain", "v5", HttpsTestServer::Response::Mode::Stall});
    ui->pushUpdateScreen();
    ASSERT_TRUE(ui->waitUntil([&] { return ui->find(QStringLiteral("homePage")) == nullptr; }));
    EXPECT_EQ(openDialog(), QStringLiteral("v4"));
    ui->settle();
    EXPECT_EQ(shownText(), QStringLiteral("v4")); // the stalled fetch changes nothing
    press(QStringLiteral("releaseNotesOk"));
    EXPECT_TRUE(ui->waitUntil([&] { return ui->openDialogCount() == 0; }));
}

// Started from an empty working directory: nothing the footer shows may be looked up there.
class Footer : public DeviceScreenFixture
{
protected:
    QTemporaryDir elsewhere;
    QString previousDirectory = QDir::currentPath();

    void SetUp() override
    {
        ASSERT_TRUE(elsewhere.isValid());
        QDir::setCurrent(elsewhere.path());
        start({});
    }
    void TearDown() override { QDir::setCurrent(previousDirectory); }
};

TEST_F(Footer, LaysOutTheLogoTheButtonAndTheNoticeAcrossTheWidth)
{
    QQuickItem *footer = ui->waitFor(QStringLiteral("footer"));
    QQuickItem *logo = ui->find(QStringLiteral("footerLogo"));
    QQuickItem *button = ui->find(QStringLiteral("releaseNotesButton"));
    QQuickItem *notice = ui->find(QStringLiteral("makerNotice"));
    ASSERT_TRUE(footer && logo && button && notice);
    ASSERT_TRUE(ui->waitUntil([&] { return logo->property("status").toInt() == 1; })) << "logo not loaded"; // Image.Ready

    const auto left = [&](QQuickItem *item) { return item->mapToItem(footer, QPointF()).x(); };
    EXPECT_EQ(logo->width(), 200);
    EXPECT_EQ(logo->height(), 50); // 800 x 200 image
    EXPECT_EQ(left(logo), 0);
    EXPECT_NEAR(left(notice) + notice->width(), footer->width(), 0.5);
    EXPECT_GT(left(button), left(logo) + logo->width());
    EXPECT_LT(left(button) + button->width(), left(notice));
    EXPECT_TRUE(visibleTexts(notice).value(0).contains(QStringLiteral("Tavrin Ltd")));
    EXPECT_EQ(visibleTexts(button), QStringList{QStringLiteral("Release Notes")});
}

TEST_F(Footer, ALogoThatCannotBeLoadedKeepsTheRestInPlace)
{
    QQuickItem *footer = ui->waitFor(QStringLiteral("footer"));
    QQuickItem *logo = ui->find(QStringLiteral("footerLogo"));
    QQuickItem *notice = ui->find(QStringLiteral("makerNotice"));
    ASSERT_TRUE(footer && logo && notice);
    // The logo ships inside the program; an image that fails to load stands in for a lost one.
    logo->setProperty("source", QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(ui->waitUntil([&] { return logo->property("status").toInt() == 3; })); // Image.Error
    ui->settle();
    EXPECT_EQ(logo->width(), 200);
    EXPECT_GT(footer->height(), 0);
    EXPECT_NE(ui->find(QStringLiteral("releaseNotesButton")), nullptr);
    EXPECT_NEAR(notice->mapToItem(footer, QPointF()).x() + notice->width(), footer->width(), 0.5);
}

} // namespace
