#pragma once

#include "device/serial_port.h"
#include "providers/serial_port_ref.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace selected_device_provider {

// The first serial port present, as a new record; none when there is no port or the listing fails.
SerialPortPtr firstPortPresent(const std::shared_ptr<SerialLibrary> &library);

// The port the user confirmed for an update; no port (null) is a usable state.
class AvailableDevicesNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SelectedDeviceProvider)
    QML_SINGLETON
    Q_PROPERTY(SerialPortRef state READ stateRef WRITE setStateRef NOTIFY stateChanged)

public:
    explicit AvailableDevicesNotifier(SerialPortPtr initial);
    static AvailableDevicesNotifier *create(QQmlEngine *, QJSEngine *engine);

    const SerialPortPtr &state() const { return m_state.value(); }
    void setState(SerialPortPtr port);

    SerialPortRef stateRef() const { return SerialPortRef(m_state.value()); }
    void setStateRef(const SerialPortRef &port) { setState(port.port()); }

signals:
    void stateChanged();

private:
    state::StateCell<SerialPortPtr> m_state;
};

} // namespace selected_device_provider

extern const state::Provider<selected_device_provider::AvailableDevicesNotifier> selectedDeviceProvider;
