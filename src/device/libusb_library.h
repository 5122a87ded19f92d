/*
 * Declares the UsbLibrary implementation that talks to real USB devices; it keeps no fields, since
 * the state lives in libusb's default context, shared with other users of that context in the
 * process.
 */
#pragma once

#include "device/usb_library.h"

// The real libusb-1.0 on its default context, linked with the program.
class LibusbLibrary : public UsbLibrary
{
public:
    int init() override;
    ssize_t getDeviceList(libusb_device ***list) override;
    uint8_t getDeviceAddress(libusb_device *device) override;
    uint8_t getBusNumber(libusb_device *device) override;
    int getPortNumbers(libusb_device *device, uint8_t *numbers, int length) override;
    int getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor) override;
    void freeDeviceList(libusb_device **list, int unrefDevices) override;
    int open(libusb_device *device, libusb_device_handle **handle) override;
    void close(libusb_device_handle *handle) override;
    void exit() override;
};
