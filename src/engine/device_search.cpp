/*
 * Finds Zarvos in two steps that fill one FoundDevices. serialPorts makes its blocking calls
 * first; lookOnUsb then adds the boot loaders and gives each port found its USB path, matched by
 * bus and address. The second step works on the ports already in the list, so the order matters.
 */
#include "engine/device_search.h"

#include "device/usb_devices.h"
#include "platform/cancellation.h"

#include <QCoroTimer>

#include <chrono>

namespace {

// Lets the event loop handle other events between the USB steps.
QCoro::Task<> yieldToEventLoop()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void throwIfStopped(const std::shared_ptr<const Cancellation> &stop)
{
    if (stop && stop->isCancelled())
        throw Stopped();
}

} // namespace

QString usbPathOfPort(const SerialPort &port, const QList<UsbDevice> &devices)
{
    const std::optional<UsbAddress> address = port.usbAddress();
    if (!address)
        return {};
    for (const UsbDevice &device : devices) {
        if (isRunningZarvo(device) && device.bus == address->bus && device.address == address->address)
            return device.path;
    }
    return {};
}

// One entry for each boot loader, in the same order; an entry is empty when its path is not known.
QStringList FoundDevices::bootloaderPaths() const
{
    QStringList paths;
    for (const FoundDevice &device : inBootloaders)
        paths.append(device.usbPath);
    return paths;
}

// The result points into onSerialPorts: it is valid only while this object lives and that list is
// unchanged.
const FoundDevice *FoundDevices::find(const SerialPortPtr &port) const
{
    for (const FoundDevice &device : onSerialPorts) {
        if (device.port == port)
            return &device;
    }
    return nullptr;
}

const FoundDevice *FoundDevices::findPort(const QString &name) const
{
    for (const FoundDevice &device : onSerialPorts) {
        if (device.portName == name)
            return &device;
    }
    return nullptr;
}

DeviceSearch::DeviceSearch(std::shared_ptr<SerialLibrary> serial, std::shared_ptr<UsbLibrary> usb)
    : m_serial(std::move(serial))
    , m_usb(std::move(usb))
{
}

QList<FoundDevice> DeviceSearch::serialPorts()
{
    QList<FoundDevice> found;
    for (const QString &name : listSerialPortNames(*m_serial)) {
        SerialPortPtr port = serialPortByName(m_serial, name);
        if (!isZarvo(*port))
            continue;
        // Read before the port is moved into the entry on the next line.
        const QString serialNumber = port->serialNumber().value_or(QString());
        found.append(FoundDevice{std::move(port), name, serialNumber, QString()});
    }
    return found;
}

// `found` is held by reference across suspensions, so it must outlive the task.
QCoro::Task<> DeviceSearch::lookOnUsb(FoundDevices &found, std::shared_ptr<const Cancellation> stop)
{
    // With its own hold on the library, the rest of the coroutine does not touch `this` after a
    // suspension.
    const std::shared_ptr<UsbLibrary> usb = m_usb;

    co_await yieldToEventLoop();
    throwIfStopped(stop);
    // A failed start does not throw: it is noted in usbProblem, and the search ends normally
    // without boot loaders or paths.
    const int initialised = usb->init();
    if (initialised != 0)
        found.usbProblem = QStringLiteral("The USB library could not be started: %1")
                               .arg(QString::fromLatin1(libusb_strerror(initialised)));
    co_await yieldToEventLoop();
    // Listing on a library that failed to start is undefined; no device is seen then.
    const QList<UsbDevice> devices = initialised == 0 ? listUsbDevices(*usb) : QList<UsbDevice>();
    co_await yieldToEventLoop();
    if (initialised == 0)
        usb->exit();
    // The stop is checked only after exit(), because throwing earlier would leave libusb
    // initialised. The listed devices are plain values and remain usable after it.
    throwIfStopped(stop);

    for (const UsbDevice &device : devices) {
        if (isBootloader(device))
            found.inBootloaders.append(FoundDevice{nullptr, QString(), QString(), device.path});
    }
    for (FoundDevice &zarvo : found.onSerialPorts)
        zarvo.usbPath = usbPathOfPort(*zarvo.port, devices);
}

QCoro::Task<FoundDevices> DeviceSearch::run(std::shared_ptr<const Cancellation> stop)
{
    FoundDevices found;
    found.onSerialPorts = serialPorts();
    co_await lookOnUsb(found, stop);
    co_return found;
}
