/*
 * Handles a tapped link in two steps: a console line first, then the opener if the address passes
 * the check.
 */
#include "ui/message_link.h"

#include "ui/qml_singleton.h"

MessageLink::MessageLink(std::shared_ptr<state::Console> console, std::shared_ptr<UrlOpener> opener)
    : m_console(std::move(console))
    , m_opener(std::move(opener))
{
}

MessageLink *MessageLink::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(messageLinkProvider, engine);
}

void MessageLink::tap(const QString &link) const
{
    // Written before the check, so a link that is turned down leaves its line too.
    m_console->line(QStringLiteral("Sending to ") + link);
    // Strict parsing makes malformed text, such as a lone % sign, an invalid URL instead of
    // repairing it.
    const QUrl url(link, QUrl::StrictMode);
    if (!isOpenableWebAddress(url))
        return;
    m_opener->openUrl(url);
}

const state::Provider<MessageLink> messageLinkProvider{"messageLinkProvider", [](state::Scope &scope) {
                                                           return std::make_shared<MessageLink>(
                                                               scope.shared(state::consoleProvider),
                                                               scope.shared(urlOpenerProvider));
                                                       }};
