#pragma once

#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"

#include <algorithm>

// A Zarvo as the fakes see it: a serial port backed by a USB device at path 1-2 (bus 1, port 2,
// address 9) that answers the 1200-baud touch as the real one does: its running firmware leaves
// USB and its boot loader comes up at the same place, with an address of its own.
namespace fake_zarvo {

inline constexpr int bus = 1;
inline constexpr int address = 9;
inline const QString path = QStringLiteral("1-2");

inline FakeSerialLibrary::Port port(const QByteArray &name = "/dev/ttyACM0", const QByteArray &serial = "0001")
{
    FakeSerialLibrary::Port zarvo = FakeSerialLibrary::zarvo(name, serial);
    zarvo.usbBusAddress = std::pair{bus, address};
    return zarvo;
}

// The Zarvo running its firmware, as libusb lists it.
inline FakeUsbLibrary::Device running()
{
    FakeUsbLibrary::Device device{address, 0x16D0, 0x0CC4};
    device.bus = bus;
    device.ports = {2};
    return device;
}

// Its boot loader, once it has restarted.
inline FakeUsbLibrary::Device bootloader(int openResult = LIBUSB_SUCCESS)
{
    FakeUsbLibrary::Device device = FakeUsbLibrary::bootloader(address + 1, openResult);
    device.bus = bus;
    device.ports = {2};
    return device;
}

// Plugs the ports into the serial fake, every Zarvo among them at the Zarvo's place on USB, and the
// devices into the USB fake; a 1200-baud touch brings the boot loader up there.
inline void plugIn(FakeSerialLibrary &serial, FakeUsbLibrary &usb, std::vector<FakeSerialLibrary::Port> ports,
                   std::vector<FakeUsbLibrary::Device> others = {}, bool restarts = true)
{
    bool anyZarvo = false;
    for (FakeSerialLibrary::Port &port : ports) {
        if (port.product != QByteArray("Zarvo") || port.manufacturer != QByteArray("Tavrin Ltd"))
            continue;
        if (!port.usbBusAddress)
            port.usbBusAddress = std::pair{bus, address};
        anyZarvo = true;
    }
    serial.setPorts(std::move(ports));
    std::vector<FakeUsbLibrary::Device> devices = others;
    if (anyZarvo)
        devices.push_back(running());
    usb.setDevices(devices);
    if (!restarts)
        return;
    serial.onSetConfig([&usb, others](const QString &, const FakeSerialLibrary::Settings &settings) {
        if (settings.baudrate != 1200)
            return;
        std::vector<FakeUsbLibrary::Device> restarted = others;
        restarted.push_back(bootloader());
        usb.setDevices(restarted);
    });
}

// One Zarvo on /dev/ttyACM0.
inline void plugIn(FakeSerialLibrary &serial, FakeUsbLibrary &usb, bool restarts = true,
                   std::vector<FakeUsbLibrary::Device> others = {})
{
    plugIn(serial, usb, {port()}, std::move(others), restarts);
}

} // namespace fake_zarvo
