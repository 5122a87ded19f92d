// Risk: a tap on an error message's link hands something other than an https web address to the
// system (a file, a local program's scheme, plain http), writes no console line, or the real
// opener passes on what it should refuse.
#include "ui/url_opener.h"
#include "ui/message_link.h"
#include "support/fake_url_opener.h"
#include "support/test_scope.h"

#include <QDesktopServices>
#include <QObject>

#include <gtest/gtest.h>

namespace {

TEST(MessageLink, WritesTheLineAndHandsOnlyHttpsAddressesToTheOpener)
{
    // An empty `opened` means that the opener must not be called at all, not that it is called and
    // refuses.
    const struct
    {
        QString link;
        std::optional<QUrl> opened;
    } cases[] = {
        {QStringLiteral("https://www.tavrin.com/files/drivers/ZarvoDriverPackage.zip"),
         QUrl(QStringLiteral("https://www.tavrin.com/files/drivers/ZarvoDriverPackage.zip"))},
        {QStringLiteral("HTTPS://www.tavrin.com/a"), QUrl(QStringLiteral("https://www.tavrin.com/a"))},
        {QStringLiteral("http://www.tavrin.com/a"), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("javascript:alert(1)"), std::nullopt},
        {QStringLiteral("www.tavrin.com/a"), std::nullopt},
        {QStringLiteral("https://"), std::nullopt},
        {QStringLiteral("https://exa mple.com/"), std::nullopt}, // does not parse
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        // A new scope and opener for each case keep the lines and addresses of one tap out of the
        // next case's checks.
        TestScope scope;
        auto opener = std::make_shared<FakeUrlOpener>();
        scope.overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
        scope.read(messageLinkProvider).tap(c.link);

        EXPECT_EQ(scope.consoleLines(), QStringList{QStringLiteral("Sending to ") + c.link}) << c.link.toStdString();
        if (c.opened)
            EXPECT_EQ(opener->opened(), QList<QUrl>{*c.opened}) << c.link.toStdString();
        else
            EXPECT_TRUE(opener->opened().isEmpty()) << c.link.toStdString();
    }
}

TEST(MessageLink, EveryTapIsItsOwnWhateverTheOpenerAnswers)
{
    TestScope scope;
    auto opener = std::make_shared<FakeUrlOpener>(false);
    scope.overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
    const QString link = QStringLiteral("https://www.tavrin.com/a");
    scope.read(messageLinkProvider).tap(link);
    scope.read(messageLinkProvider).tap(link);
    // Two equal entries are expected, so a repeated tap on the same link must be neither merged
    // nor dropped.
    EXPECT_EQ(scope.consoleLines(), QStringList(2, QStringLiteral("Sending to ") + link));
    EXPECT_EQ(opener->opened().size(), 2);
}

// Stands in for the desktop's browser: Qt hands it what QDesktopServices::openUrl opens.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> received;
public slots:
    // Qt calls this slot by the name given to setUrlHandler, so its name and its single QUrl
    // parameter must stay in step with the registration.
    void open(const QUrl &url) { received.append(url); }
};

TEST(DesktopUrlOpener, PassesHttpsToTheDesktopAndRefusesTheRest)
{
    Browser browser;
    // The schemes to be refused get the handler too, so an address that slips through is recorded
    // here instead of starting a real program.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");

    DesktopUrlOpener opener;
    EXPECT_TRUE(opener.openUrl(QUrl(QStringLiteral("https://www.tavrin.com/a"))));
    EXPECT_FALSE(opener.openUrl(QUrl(QStringLiteral("http://www.tavrin.com/a"))));
    EXPECT_FALSE(opener.openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(opener.openUrl(QUrl(QStringLiteral("mailto:someone@example.com"))));
    // The return values alone would not show whether a refused address was passed on; exactly one
    // received entry does.
    EXPECT_EQ(browser.received, QList<QUrl>{QUrl(QStringLiteral("https://www.tavrin.com/a"))});

    // Handlers are registered for the whole process and `browser` is a local, so they are
    // withdrawn before it is destroyed. The EXPECT checks above do not return early, so a failed
    // one still leads here.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace

#include "error_message_link_test.moc"
