#pragma once

#include "device/serial_port.h"
#include "engine/update_provider.h"

#include <QList>
#include <QString>

class UsbLibrary;

// A Zarvo plugged in now, as a run over many of them tells it apart: on its serial port, or
// waiting in its boot loader (any 0483:df11 device counts, as nothing more can be read from one).
struct PluggedZarvo
{
    SerialPortPtr port;   // none for a boot loader
    QString portName;     // empty for a boot loader
    QString serialNumber; // empty for a boot loader
    QString path;         // where it sits on USB ("1-1.4"); empty when the system cannot tell

    bool inBootloader() const { return !port; }
    // The same device stays the same key while it stays plugged in: its USB path, else its port.
    QString key() const { return path.isEmpty() ? portName : path; }
    UpdateTarget target() const { return UpdateTarget{port, port ? QString() : path}; }
};

// The Zarvos on serial ports, then the boot loaders, each with its USB path. Throws
// SerialPortError when the serial ports cannot be listed; a USB library that cannot start hides
// the boot loaders and the paths of the ports (an attempt then says why).
QList<PluggedZarvo> listPluggedZarvos(const std::shared_ptr<SerialLibrary> &serial, UsbLibrary &usb);
