#include "ui/url_opener.h"

#include <QDesktopServices>

bool isOpenableWebAddress(const QUrl &url)
{
    // Anything else (file:, custom schemes, plain http) could start local programs or leave TLS.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    if (!isOpenableWebAddress(url))
        return false;
    return QDesktopServices::openUrl(url);
}

const state::Provider<UrlOpener> urlOpenerProvider{"urlOpenerProvider",
                                                   [](state::Scope &) { return std::make_shared<DesktopUrlOpener>(); }};
