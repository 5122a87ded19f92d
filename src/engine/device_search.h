#pragma once

#include "device/serial_port.h"
#include "engine/update_target.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Cancellation;
class UsbLibrary;
struct UsbDevice;

// A Zarvo that a search found: on its serial port, or a device waiting in an STM32 boot loader
// (any 0483:df11 device counts, as nothing more can be read from one).
struct FoundDevice
{
    SerialPortPtr port;   // none for a boot loader
    QString portName;     // empty for a boot loader
    QString serialNumber; // empty when the Zarvo has none, and for a boot loader
    // Where it sits on USB ("1-1.4"); for a port, only when libusb confirms it (the device at the
    // port's bus and address is a running Zarvo). Empty when the system cannot tell.
    QString usbPath;

    bool inBootloader() const { return !port; }
    UpdateTarget target() const { return UpdateTarget{port, usbPath}; }
};

// What is plugged in: the Zarvos on serial ports, in libserialport's order, and every device
// that waits in a boot loader, in libusb's order.
struct FoundDevices
{
    QList<FoundDevice> onSerialPorts;
    QList<FoundDevice> inBootloaders;
    // Why USB could not be looked at (libusb's words); empty when it could.
    QString usbProblem;

    QList<FoundDevice> all() const { return onSerialPorts + inBootloaders; }
    QStringList bootloaderPaths() const;
    // The port's entry, by its record or its name; nothing when this search did not find it.
    const FoundDevice *find(const SerialPortPtr &port) const;
    const FoundDevice *findPort(const QString &name) const;
};

// Where a Zarvo on this serial port sits on USB, among the devices libusb lists: the path of the
// running Zarvo at the bus and address that libserialport gives for the port. libserialport and
// libusb need not count buses and addresses alike (on Windows they do not), so a device there that
// is not a running Zarvo gives no path. Empty when the system cannot tell.
QString usbPathOfPort(const SerialPort &port, const QList<UsbDevice> &devices);

// The one search for Zarvos, which the window and every command use. Its two halves can be run
// apart, so that a caller may show the serial ports before USB is looked at.
class DeviceSearch
{
public:
    DeviceSearch(std::shared_ptr<SerialLibrary> serial, std::shared_ptr<UsbLibrary> usb);

    // The Zarvos on serial ports, without their USB paths: short blocking calls. Throws
    // SerialPortError.
    QList<FoundDevice> serialPorts();

    // Fills in the boot loaders and the USB paths of the ports found: libusb started, listed and
    // ended, with a turn of the event loop between the steps. Ends early when `stop` is cancelled
    // (throws Stopped).
    QCoro::Task<> lookOnUsb(FoundDevices &found, std::shared_ptr<const Cancellation> stop = {});

    // Both halves.
    QCoro::Task<FoundDevices> run(std::shared_ptr<const Cancellation> stop = {});

private:
    std::shared_ptr<SerialLibrary> m_serial;
    std::shared_ptr<UsbLibrary> m_usb;
};
