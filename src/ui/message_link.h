#pragma once

#include "ui/url_opener.h"
#include "state/console.h"
#include "state/scope.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

// A tap on an error message's link: the console line, then the browser for an https address.
class MessageLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    MessageLink(std::shared_ptr<state::Console> console, std::shared_ptr<UrlOpener> opener);
    static MessageLink *create(QQmlEngine *, QJSEngine *engine);

    // Every tap is its own; what the browser answers changes nothing.
    Q_INVOKABLE void tap(const QString &link) const;

private:
    std::shared_ptr<state::Console> m_console;
    std::shared_ptr<UrlOpener> m_opener;
};

extern const state::Provider<MessageLink> messageLinkProvider;
