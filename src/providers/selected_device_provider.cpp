/*
 * Holds the port chosen for an update and tells QML when it is replaced. It starts with the first
 * port the serial library lists; after that, changes from C++ and from QML both pass through
 * setState.
 */
#include "providers/selected_device_provider.h"

#include "state/qml_singleton.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(selectedDeviceLog, "zarvo.selected_device")

namespace selected_device_provider {

SerialPortPtr firstPortPresent(const std::shared_ptr<SerialLibrary> &library)
{
    // Only SerialPortError becomes "no port"; any other exception goes on to whoever asked for the
    // holder.
    try {
        const QStringList names = listSerialPortNames(*library);
        // first() must not be called on an empty list, so having no ports ends here.
        if (names.isEmpty())
            return nullptr;
        return serialPortByName(library, names.first());
    } catch (const SerialPortError &error) {
        // Nothing to select is a state the holder has to live with anyway.
        qCWarning(selectedDeviceLog).noquote()
            << QStringLiteral("No port selected: %1 (error code %2)").arg(error.message()).arg(error.code());
        return nullptr;
    }
}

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
    // A null port is stored like any other and clears the selection.
    m_state.replace(std::move(port), [this] { emit stateChanged(); });
}

} // namespace selected_device_provider

const state::Provider<selected_device_provider::AvailableDevicesNotifier> selectedDeviceProvider{
    "selectedDeviceProvider",
    [](state::Scope &scope) {
        // The ports are listed here, when the holder is made, so one plugged in later does not
        // become the selection by itself.
        return std::make_shared<selected_device_provider::AvailableDevicesNotifier>(
            selected_device_provider::firstPortPresent(scope.shared(serialLibraryProvider)));
    }};
