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
};

// The devices libusb lists now, in its order; none when the listing fails. The library must be
// initialised.
QList<UsbDevice> listUsbDevices(UsbLibrary &library);

// Whether the boot loader (0483:df11) is there and may be opened: libusb_open's result for the
// first one listed (LIBUSB_SUCCESS, LIBUSB_ERROR_ACCESS, ...), nothing when there is none. The
// device is closed again at once. The library must be initialised.
std::optional<int> openBootloader(UsbLibrary &library);

bool isBootloader(const UsbDevice &device);
