#pragma once

// What the two files of the update sequence share of one attempt.
#include "engine/held_firmware.h"
#include "engine/update_provider.h"
#include "platform/cancellation.h"
#include "platform/device_locks.h"

#include <QStringList>

#include <memory>
#include <vector>

// One attempt's own things, kept in its coroutine's frame.
struct UpdateNotifier::Attempt
{
    UpdateTarget target;
    std::shared_ptr<Cancellation> cancellation;
    // Where the device sits on USB, or will as its boot loader; empty while the system cannot
    // tell (the boot loader is then the one that was not there before the restart request).
    QString usbPath{};
    QStringList bootloadersBefore{};
    QString utility{};                          // the dfu-util that runs
    std::unique_ptr<HeldFirmware> download{};   // the firmware this attempt downloaded itself
    QString firmware{};                         // the file flashed
    std::vector<std::unique_ptr<DeviceLock>> locks{}; // this updater's hold on the device
    bool working = false; // "update-working" has been published: the flashing step runs

    // What the lock is named after: the device's USB path; a Zarvo whose place is not known yet, by
    // its port (its boot loader is locked by its path too, once it has come).
    QString lockKey() const
    {
        if (!usbPath.isEmpty())
            return QStringLiteral("usb-") + usbPath;
        return QStringLiteral("port-") + target.port->name().value_or(QString());
    }
};
