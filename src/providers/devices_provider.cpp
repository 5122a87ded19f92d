/*
 * Holds the list of found ports for C++ and QML. A new list goes through publish, which hands the
 * state cell the signal to send.
 */
#include "providers/devices_provider.h"

#include "state/qml_singleton.h"

namespace devices_provider {

AvailableDevicesNotifier::AvailableDevicesNotifier(state::Scope &scope)
    : m_scope(scope)
{
}

AvailableDevicesNotifier *AvailableDevicesNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(devicesProvider, engine);
}

QVariantList AvailableDevicesNotifier::stateRefs() const
{
    // Built anew on each read, but around the same records: a port that QML hands back compares
    // equal to the one in the state.
    QVariantList refs;
    refs.reserve(m_state.value().size());
    for (const SerialPortPtr &port : m_state.value())
        refs.append(QVariant::fromValue(SerialPortRef(port)));
    return refs;
}

void AvailableDevicesNotifier::publish(QList<SerialPortPtr> ports)
{
    m_state.replace(std::move(ports), [this] { emit stateChanged(); });
}

} // namespace devices_provider

const state::Provider<devices_provider::AvailableDevicesNotifier> devicesProvider{
    "devicesProvider",
    [](state::Scope &scope) { return std::make_shared<devices_provider::AvailableDevicesNotifier>(scope); }};
