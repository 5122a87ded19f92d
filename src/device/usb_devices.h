#pragma once

#include "device/usb_library.h"

#include <QList>
#include <QString>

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
