#pragma once

#include "state/scope.h"

#include <QUrl>

// Hands a web address to the system's default browser.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // True when the system took the address. Only https addresses are handed on.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The desktop's browser, through QDesktopServices.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

// Whether an address may leave the program for the browser: absolute https with a host.
bool isOpenableWebAddress(const QUrl &url);

extern const state::Provider<UrlOpener> urlOpenerProvider;
