/*
 * Finds Zarvo devices and their boot loader on USB by vendor and product id. Both the listing and
 * the boot loader probe walk a fresh libusb list through forEachDevice, which owns that list, so
 * visitors copy what they need out of each device. The probe picks its device by bus and port
 * path, which names the socket and so stays the same when a device comes back under a new address.
 */
#include "device/usb_devices.h"

#include <QStringList>

#include <array>

namespace {

// Walks libusb's list of the devices there now; `visit` answers true to stop.
template <typename Visit>
void forEachDevice(UsbLibrary &library, Visit &&visit)
{
    libusb_device **list = nullptr;
    const ssize_t count = library.getDeviceList(&list);
    // A failed listing looks the same as an empty one: visit is never called.
    if (count < 0 || !list)
        return;
    for (libusb_device **entry = list; *entry; ++entry) {
        if (visit(*entry))
            break;
    }
    // The 1 drops the list's reference to each device, so a device pointer must not outlive the
    // walk.
    library.freeDeviceList(list, 1);
}

// The device's bus and its path ("1-1.4"); an empty path when libusb cannot tell its ports.
void placeOf(UsbLibrary &library, libusb_device *device, int &bus, QString &path)
{
    // USB 3 allows seven tiers of hubs.
    std::array<uint8_t, 7> ports{};
    const int depth = library.getPortNumbers(device, ports.data(), int(ports.size()));
    bus = library.getBusNumber(device);
    // A root hub gives 0 and a failure a negative number; bus is set in both cases, path is left
    // alone.
    if (depth <= 0)
        return;
    QStringList numbers;
    for (int i = 0; i < depth; ++i)
        numbers.append(QString::number(ports[i]));
    // Bus 2 with ports 3 and 1 gives "2-3.1".
    path = QStringLiteral("%1-%2").arg(bus).arg(numbers.join(QLatin1Char('.')));
}

bool isBootloaderDescriptor(const libusb_device_descriptor &descriptor)
{
    return descriptor.idProduct == 0xDF11 && descriptor.idVendor == 0x0483;
}

} // namespace

QList<UsbDevice> listUsbDevices(UsbLibrary &library)
{
    QList<UsbDevice> devices;
    forEachDevice(library, [&](libusb_device *entry) {
        UsbDevice device;
        const uint8_t address = library.getDeviceAddress(entry);
        device.identifier = QString::number(address);
        libusb_device_descriptor descriptor{};
        // A failed read may have written part of the buffer: its fields are not trusted.
        if (library.getDeviceDescriptor(entry, &descriptor) == 0) {
            device.vendorId = descriptor.idVendor;
            device.productId = descriptor.idProduct;
            device.configurationCount = descriptor.bNumConfigurations;
            // Other devices keep the address, bus and path they were created with.
            if (isBootloader(device) || isRunningZarvo(device)) {
                device.address = address;
                placeOf(library, entry, device.bus, device.path);
            }
        }
        devices.append(device);
        return false;
    });
    return devices;
}

bool isBootloader(const UsbDevice &device)
{
    return device.productId == 0xDF11 && device.vendorId == 0x0483;
}

bool isRunningZarvo(const UsbDevice &device)
{
    return device.vendorId == 0x16D0 && device.productId == 0x0CC4;
}

QString usbPathOf(UsbLibrary &library, libusb_device *device)
{
    int bus = 0;
    QString path;
    placeOf(library, device, bus, path);
    return path;
}

std::optional<int> openBootloaderAt(UsbLibrary &library, const QString &path)
{
    std::optional<int> result;
    forEachDevice(library, [&](libusb_device *entry) {
        libusb_device_descriptor descriptor{};
        if (library.getDeviceDescriptor(entry, &descriptor) != 0 || !isBootloaderDescriptor(descriptor))
            return false;
        if (usbPathOf(library, entry) != path)
            return false;
        libusb_device_handle *handle = nullptr;
        // The result stays empty when no boot loader is at that path; otherwise it holds libusb's
        // answer, success or error code.
        result = library.open(entry, &handle);
        // The open only tests access, so the handle is closed at once.
        if (*result == LIBUSB_SUCCESS && handle)
            library.close(handle);
        return true;
    });
    return result;
}
