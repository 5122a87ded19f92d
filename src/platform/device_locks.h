#pragma once

#include "state/scope.h"

#include <QString>

#include <memory>

// A device that this process updates, and no other updater: held while the object lives.
class DeviceLock
{
public:
    virtual ~DeviceLock() = default;
};

// How taking a lock went: the lock, or why there is none.
struct DeviceLockResult
{
    std::unique_ptr<DeviceLock> lock;
    bool heldElsewhere = false; // another updater has this device
    QString problem;            // the lock could not be taken at all: the system's reason
};

// One updater per device, across windows and commands of this user: an exclusive lock named after
// the device ("usb-1-2.4").
class DeviceLocks
{
public:
    virtual ~DeviceLocks() = default;
    virtual DeviceLockResult tryLock(const QString &device) = 0;
};

// flock(2) on a file of this user's in $XDG_RUNTIME_DIR (the temporary directory without it). The
// lock goes with the process that holds it, so a crash never leaves a device taken.
class FileDeviceLocks : public DeviceLocks
{
public:
    // Where the lock files are; empty: from the environment.
    explicit FileDeviceLocks(QString directory = {});

    DeviceLockResult tryLock(const QString &device) override;
    QString directory() const;

private:
    QString m_directory;
};

extern const state::Provider<DeviceLocks> deviceLocksProvider;
