#pragma once

#include "state/scope.h"

#include <libusb.h>

// The libusb-1.0 calls of the boot-loader search, of the check that the boot loader may be opened
// and of finding where a device sits on USB, one to one, always on the default context.
class UsbLibrary
{
public:
    virtual ~UsbLibrary() = default;

    virtual int init() = 0;
    virtual ssize_t getDeviceList(libusb_device ***list) = 0;
    virtual uint8_t getDeviceAddress(libusb_device *device) = 0;
    virtual uint8_t getBusNumber(libusb_device *device) = 0;
    // The ports from the root hub down to the device; the count, or a negative libusb error.
    virtual int getPortNumbers(libusb_device *device, uint8_t *numbers, int length) = 0;
    virtual int getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor) = 0;
    virtual void freeDeviceList(libusb_device **list, int unrefDevices) = 0;
    virtual int open(libusb_device *device, libusb_device_handle **handle) = 0;
    virtual void close(libusb_device_handle *handle) = 0;
    virtual void exit() = 0;
};

// The USB library of a scope: the real libusb-1.0 unless a test overrides it.
extern const state::Provider<UsbLibrary> usbLibraryProvider;
