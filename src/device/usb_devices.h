#pragma once

#include "device/usb_library.h"

#include <QList>
#include <QString>

#include <optional>

// One device as libusb lists it. The descriptor fields are 0 when the descriptor cannot be read.
struct UsbDevice
{
    QString identifier; // the address on its bus, as decimal digits
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint8 configurationCount = 0;
    // Where a boot loader or a running Zarvo sits: its bus, its address on it, its path (see
    // usbPathOf); 0 and empty for any other device.
    int bus = 0;
    int address = 0;
    QString path;
};

// libusb started for a few calls and ended again.
class UsbSession
{
public:
    explicit UsbSession(UsbLibrary &usb)
        : m_usb(usb)
        , m_result(usb.init())
    {
    }
    ~UsbSession()
    {
        if (m_result == 0)
            m_usb.exit();
    }
    UsbSession(const UsbSession &) = delete;
    UsbSession &operator=(const UsbSession &) = delete;

    bool started() const { return m_result == 0; }
    int result() const { return m_result; }

private:
    UsbLibrary &m_usb;
    int m_result;
};

// The devices libusb lists now, in its order; none when the listing fails. The library must be
// initialised, here and below.
QList<UsbDevice> listUsbDevices(UsbLibrary &library);

bool isBootloader(const UsbDevice &device);
// A Zarvo that runs its firmware, as USB names it (16D0:0CC4).
bool isRunningZarvo(const UsbDevice &device);

// Where a device sits on USB, as dfu-util's --path names it: the bus, a dash, and the ports from
// the root hub down joined by dots ("1-1.4"). Empty when libusb cannot tell. A device keeps its
// path when it restarts as another device (a Zarvo as its boot loader), not its address.
QString usbPathOf(UsbLibrary &library, libusb_device *device);

// Whether a boot loader (0483:df11) is at the path and may be opened: libusb_open's result
// (LIBUSB_SUCCESS, LIBUSB_ERROR_ACCESS, ...), nothing when there is none. The device is closed
// again at once.
std::optional<int> openBootloaderAt(UsbLibrary &library, const QString &path);
