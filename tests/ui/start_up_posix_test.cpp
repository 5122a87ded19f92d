// Risk: the window's start makes what only a later tap needs, such as the TLS library and the
// system's certificate store (several MiB, read before the first frame), or the first download
// then goes out without the system's certificate checks.
#include "engine/devices_provider.h"
#include "platform/network.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/test_scope.h"
#include "support/ui_harness.h"
#include "ui/view_components.h"

#include <QFile>
#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Whether one of Qt's TLS back ends, and with it the TLS library, is loaded into this process.
bool tlsBackendLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true; // unknown: said as a failure
    return maps.readAll().contains("/plugins/tls/");
}

// The window with the real services (only the devices faked) until its first search has answered
// and every other view has compiled; what went wrong, or nothing.
std::string startThenRequest()
{
    if (tlsBackendLoaded())
        return "the TLS library was loaded before the window, or /proc/self/maps cannot be read";
    TestScope scope;
    FakeSerialLibrary::installIn(scope);
    FakeUsbLibrary::installIn(scope);
    QSignalSpy searched(&scope.read(devicesProvider), &AvailableDevicesNotifier::searchFinished);
    UiHarness ui(scope);
    ViewComponents *views = ViewComponents::of(ui.engine());
    const bool settled = ui.waitUntil([&] {
        const QList<QQmlComponent *> compiled = views->findChildren<QQmlComponent *>(Qt::FindDirectChildrenOnly);
        return searched.count() > 0 && compiled.size() == ViewComponents::viewCount &&
               std::none_of(compiled.begin(), compiled.end(), [](QQmlComponent *c) { return c->isLoading(); });
    });
    if (!settled)
        return "the first search or the views' compilation did not end";
    if (tlsBackendLoaded())
        return "the window's start loaded the TLS library";

    const QNetworkRequest request = scope.read(networkProvider).request(QStringLiteral("/files/firmware/Zarvo.dfu"));
    if (request.sslConfiguration() != QSslConfiguration::defaultConfiguration())
        return "the first request is not checked against the system's store";
    if (!tlsBackendLoaded())
        return "the TLS library is not where this test looks for it";
    return {};
}

TEST(StartUp, TheWindowLeavesTheTlsLibraryToTheFirstRequest)
{
    // In a process of its own: another test of this executable may have loaded the library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failure = startThenRequest();
            std::fputs(failure.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
