/*
 * Setting the flag goes through the state cell, which gets a callback that emits stateChanged.
 */
#include "engine/driver_downloaded_provider.h"

void DriverDownloadedNotifier::setDriverDownloaded()
{
    m_state.replace(true, [this] { emit stateChanged(); });
}

const state::Provider<DriverDownloadedNotifier> driverDownloadedProvider{
    "driverDownloadedProvider", [](state::Scope &) { return std::make_shared<DriverDownloadedNotifier>(false); }};
