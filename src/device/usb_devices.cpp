#include "device/usb_devices.h"

QList<UsbDevice> listUsbDevices(UsbLibrary &library)
{
    libusb_device **list = nullptr;
    const ssize_t count = library.getDeviceList(&list);
    if (count < 0 || !list)
        return {};
    QList<UsbDevice> devices;
    for (libusb_device **entry = list; *entry; ++entry) {
        UsbDevice device;
        device.identifier = QString::number(library.getDeviceAddress(*entry));
        libusb_device_descriptor descriptor{};
        // A failed read may have written part of the buffer: its fields are not trusted.
        if (library.getDeviceDescriptor(*entry, &descriptor) == 0) {
            device.vendorId = descriptor.idVendor;
            device.productId = descriptor.idProduct;
            device.configurationCount = descriptor.bNumConfigurations;
        }
        devices.append(device);
    }
    library.freeDeviceList(list, 1);
    return devices;
}

bool isBootloader(const UsbDevice &device)
{
    return device.productId == 0xDF11 && device.vendorId == 0x0483;
}

std::optional<int> openBootloader(UsbLibrary &library)
{
    libusb_device **list = nullptr;
    const ssize_t count = library.getDeviceList(&list);
    if (count < 0 || !list)
        return std::nullopt;
    std::optional<int> result;
    for (libusb_device **entry = list; *entry && !result; ++entry) {
        libusb_device_descriptor descriptor{};
        if (library.getDeviceDescriptor(*entry, &descriptor) != 0)
            continue;
        if (!isBootloader(UsbDevice{QString(), descriptor.idVendor, descriptor.idProduct, 0}))
            continue;
        libusb_device_handle *handle = nullptr;
        result = library.open(*entry, &handle);
        if (*result == LIBUSB_SUCCESS && handle)
            library.close(handle);
    }
    library.freeDeviceList(list, 1);
    return result;
}
