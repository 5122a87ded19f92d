#pragma once

#include "device/serial_port.h"
#include "engine/firmware_source.h"

#include <QString>

#include <memory>
#include <optional>

// Which device an attempt updates, and with what.
//
// The device: a Zarvo on its serial port, or a boot loader; `usbPath` is where the search found
// it. A port without a path (the system could not tell where it sits) is found in its boot loader
// as the one boot loader that was not there before the restart request. No port and no path: the
// one boot loader that is plugged in.
struct UpdateTarget
{
    SerialPortPtr port;
    QString usbPath;
    // Checked already and held by the caller, who removes it: flashed as it is, with no download
    // and no folder of the attempt's own. For a run that updates many Zarvos with one file.
    std::optional<FirmwareFile> firmware = std::nullopt;
    // The downloaded firmware's SHA-256 is taken, for a record.
    bool digestFirmware = false;
};
