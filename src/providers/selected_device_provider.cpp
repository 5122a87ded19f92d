#include "providers/selected_device_provider.h"

#include "state/qml_singleton.h"

namespace selected_device_provider {

AvailableDevicesNotifier::AvailableDevicesNotifier(SerialPortPtr initial)
    : m_state(std::move(initial))
{
}

AvailableDevicesNotifier *AvailableDevicesNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(selectedDeviceProvider, engine);
}

void AvailableDevicesNotifier::setState(SerialPortPtr port)
{
    m_state.replace(std::move(port), [this] { emit stateChanged(); });
}

} // namespace selected_device_provider

const state::Provider<selected_device_provider::AvailableDevicesNotifier> selectedDeviceProvider{
    "selectedDeviceProvider",
    [](state::Scope &) { return std::make_shared<selected_device_provider::AvailableDevicesNotifier>(nullptr); }};
