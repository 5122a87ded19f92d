#pragma once

#include "device/usb_library.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A stand-in for libusb-1.0 over a table of devices. Every call is recorded in order as one text
// ("libusb_init", "libusb_get_device_list", "libusb_get_device_address(device#2)",
// "libusb_free_device_list(1)", "libusb_open(device#2)", "libusb_close(device#2)", "libusb_exit";
// devices numbered from 1 in table order).
// Like libusb's default context, inits are counted and each exit undoes one. Listing while no
// init holds, an exit without a matching init, or using a freed list is a test failure.
class FakeUsbLibrary : public UsbLibrary
{
public:
    struct Device
    {
        uint8_t address = 1;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint8_t configurations = 1;
        // The descriptor read fails; the buffer is then left holding the boot loader's
        // identifiers, so that code trusting a failed read is caught.
        bool descriptorFails = false;
        // What libusb_open answers for it: LIBUSB_ERROR_ACCESS for a device this user may not open.
        int openResult = LIBUSB_SUCCESS;
        // Where it sits: its bus and the ports from the root hub down ("1-2.4" is bus 1, ports 2, 4).
        uint8_t bus = 1;
        std::vector<uint8_t> ports{1};
    };
    static Device bootloader(uint8_t address = 7, int openResult = LIBUSB_SUCCESS)
    {
        return Device{address, 0x0483, 0xDF11, 1, false, openResult};
    }

    FakeUsbLibrary();
    explicit FakeUsbLibrary(std::vector<Device> devices);
    ~FakeUsbLibrary() override;

    // Makes a fake, installs it as the scope's USB library and returns it.
    static std::shared_ptr<FakeUsbLibrary> installIn(state::Scope &scope, std::vector<Device> devices = {});

    void setDevices(std::vector<Device> devices) { m_devices = std::move(devices); }
    void failInit(int result) { m_initResult = result; }
    void failDeviceList(ssize_t result) { m_listResult = result; }

    const QStringList &calls() const { return m_calls; }
    qsizetype count(const QString &function) const;
    void clearCalls() { m_calls.clear(); }
    int liveLists() const { return int(m_lists.size()); }
    int liveHandles() const { return m_openHandles; }
    bool initialised() const { return m_inits > 0; }

    // UsbLibrary
    int init() override;
    ssize_t getDeviceList(libusb_device ***list) override;
    uint8_t getDeviceAddress(libusb_device *device) override;
    uint8_t getBusNumber(libusb_device *device) override;
    int getPortNumbers(libusb_device *device, uint8_t *numbers, int length) override;
    int getDeviceDescriptor(libusb_device *device, libusb_device_descriptor *descriptor) override;
    void freeDeviceList(libusb_device **list, int unrefDevices) override;
    void exit() override;
    int open(libusb_device *device, libusb_device_handle **handle) override;
    void close(libusb_device_handle *handle) override;

private:
    struct Listed
    {
        int number;
        Device device;
    };
    struct List
    {
        std::vector<std::unique_ptr<Listed>> devices;
        std::vector<libusb_device *> array; // null-terminated
    };
    const Listed *listed(const char *function, libusb_device *device) const;

    std::vector<Device> m_devices;
    std::map<libusb_device **, std::unique_ptr<List>> m_lists;
    QStringList m_calls;
    int m_initResult = 0;
    std::optional<ssize_t> m_listResult;
    int m_inits = 0;
    int m_openHandles = 0;
};
