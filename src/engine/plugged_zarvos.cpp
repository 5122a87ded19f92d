/*
 * Joins two scans into one list, serial ports first and boot loaders second, with a single USB
 * session spanning both.
 */
#include "engine/plugged_zarvos.h"

#include "device/usb_devices.h"

QList<PluggedZarvo> listPluggedZarvos(const std::shared_ptr<SerialLibrary> &serial, UsbLibrary &usb)
{
    const UsbSession session(usb);
    QList<PluggedZarvo> found;
    for (const QString &name : listSerialPortNames(*serial)) {
        SerialPortPtr port = serialPortByName(serial, name);
        if (!isZarvo(*port))
            continue;
        QString path;
        if (const std::optional<UsbAddress> address = port->usbAddress(); address && session.started())
            path = usbPathAt(usb, address->bus, address->address);
        // Read before port is moved into the entry, which leaves it null.
        const QString serialNumber = port->serialNumber().value_or(QString());
        found.append(PluggedZarvo{std::move(port), name, serialNumber, path});
    }
    if (!session.started())
        return found;
    for (const UsbDevice &device : listUsbDevices(usb)) {
        // A boot loader has no port name to fall back on, so without a path its key would be empty
        // and its target would name nothing.
        if (isBootloader(device) && !device.path.isEmpty())
            found.append(PluggedZarvo{nullptr, QString(), QString(), device.path});
    }
    return found;
}
