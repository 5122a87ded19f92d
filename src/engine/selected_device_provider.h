#pragma once

#include "device/serial_port.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>

// The first serial port present, as a new record; none when there is no port or the listing fails.
SerialPortPtr firstPortPresent(const std::shared_ptr<SerialLibrary> &library);

// The port the user confirmed for an update; no port (null) is a usable state.
class SelectedDeviceNotifier : public QObject
{
    Q_OBJECT

public:
    explicit SelectedDeviceNotifier(SerialPortPtr initial);

    const SerialPortPtr &state() const { return m_state.value(); }
    void setState(SerialPortPtr port);

signals:
    void stateChanged();

private:
    state::StateCell<SerialPortPtr> m_state;
};

extern const state::Provider<SelectedDeviceNotifier> selectedDeviceProvider;
