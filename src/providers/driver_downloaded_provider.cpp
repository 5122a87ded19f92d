/*
 * Holds a flag that the provider starts at false and setDriverDownloaded turns to true; nothing
 * here saves it, so a newly made holder starts at false again.
 */
#include "providers/driver_downloaded_provider.h"

#include "state/qml_singleton.h"

DriverDownloadedNotifier *DriverDownloadedNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(driverDownloadedProvider, engine);
}

void DriverDownloadedNotifier::setDriverDownloaded()
{
    m_state.replace(true, [this] { emit stateChanged(); });
}

const state::Provider<DriverDownloadedNotifier> driverDownloadedProvider{
    "driverDownloadedProvider", [](state::Scope &) { return std::make_shared<DriverDownloadedNotifier>(false); }};
