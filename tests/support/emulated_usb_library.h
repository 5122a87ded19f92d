#pragma once

#include "device/usb_library.h"
#include "support/dfu_emulator.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The project's USB library over a DfuEmulator's bus, for the engine's own libusb calls in the
// test process: it lists what dfu-util's stand-in lists (ids, address, bus and ports, read anew at
// each listing), and libusb_open answers as there (LIBUSB_ERROR_ACCESS for a device that refuses
// it, LIBUSB_ERROR_NO_DEVICE for one unplugged since the listing), logged in the device's requests.
// Listing while no init holds, or using a list after it was freed, is a test failure.
class EmulatedUsbLibrary : public UsbLibrary
{
public:
    explicit EmulatedUsbLibrary(const DfuEmulator &emulator);
    ~EmulatedUsbLibrary() override;

    // Makes one, installs it as the scope's USB library and returns it.
    static std::shared_ptr<EmulatedUsbLibrary> installIn(state::Scope &scope, const DfuEmulator &emulator);

    int liveLists() const { return int(m_lists.size()); }
    int liveHandles() const { return int(m_handles.size()); }

    // UsbLibrary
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

private:
    struct List
    {
        std::vector<std::unique_ptr<emulated_bus::Plugged>> devices;
        std::vector<libusb_device *> array; // null-terminated
    };
    const emulated_bus::Plugged *listed(const char *function, libusb_device *device) const;

    std::string m_directory;
    std::map<libusb_device **, std::unique_ptr<List>> m_lists;
    std::set<std::unique_ptr<emulated_bus::Plugged>> m_handles;
    int m_inits = 0;
};
