/*
 * Picks a starting serial port while the holder is being built, then keeps that selection until
 * setState puts another in its place. The ports are listed only for that first pick, so one
 * plugged in later is not selected here by itself.
 */
#include "engine/selected_device_provider.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(selectedDeviceLog, "zarvo.selected_device")

SerialPortPtr firstPortPresent(const std::shared_ptr<SerialLibrary> &library)
{
    try {
        const QStringList names = listSerialPortNames(*library);
        // QStringList::first() must not be called on an empty list; having no ports gives null
        // without a warning, unlike a failed listing.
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

SelectedDeviceNotifier::SelectedDeviceNotifier(SerialPortPtr initial)
    : m_state(std::move(initial))
{
}

void SelectedDeviceNotifier::setState(SerialPortPtr port)
{
    m_state.replace(std::move(port), [this] { emit stateChanged(); });
}

const state::Provider<SelectedDeviceNotifier> selectedDeviceProvider{
    "selectedDeviceProvider", [](state::Scope &scope) {
        return std::make_shared<SelectedDeviceNotifier>(firstPortPresent(scope.shared(serialLibraryProvider)));
    }};
