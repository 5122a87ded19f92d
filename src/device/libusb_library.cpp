/*
 * Forwards each call to libusb-1.0, passing a null context where one is asked for, which selects
 * the default context. init must succeed before the other calls, and exit comes last, once lists
 * are freed and handles closed.
 */
#include "device/libusb_library.h"

#include <memory>

int LibusbLibrary::init()
{
    return libusb_init(nullptr);
}

// Returns the number of devices or a negative error code; each listed device carries a reference.
ssize_t LibusbLibrary::getDeviceList(libusb_device ***list)
{
    return libusb_get_device_list(nullptr, list);
}

uint8_t LibusbLibrary::getDeviceAddress(libusb_device *device)
{
    return libusb_get_device_address(device);
}

uint8_t LibusbLibrary::getBusNumber(libusb_device *device)
{
    return libusb_get_bus_number(device);
}

int LibusbLibrary::getPortNumbers(libusb_device *device, uint8_t *numbers, int length)
{
    return libusb_get_port_numbers(device, numbers, length);
}

int LibusbLibrary::getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
    return libusb_get_device_descriptor(device, descriptor);
}

// A non-zero unrefDevices also drops the reference the list holds on each device.
void LibusbLibrary::freeDeviceList(libusb_device **list, int unrefDevices)
{
    libusb_free_device_list(list, unrefDevices);
}

int LibusbLibrary::open(libusb_device *device, libusb_device_handle **handle)
{
    return libusb_open(device, handle);
}

void LibusbLibrary::close(libusb_device_handle *handle)
{
    libusb_close(handle);
}

void LibusbLibrary::exit()
{
    libusb_exit(nullptr);
}

const state::Provider<UsbLibrary> usbLibraryProvider{"usbLibraryProvider", [](state::Scope &) {
                                                         return std::make_shared<LibusbLibrary>();
                                                     }};
