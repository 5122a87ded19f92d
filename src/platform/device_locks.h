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

// One updater per device on this machine, across windows and commands and across users (root
// included): an exclusive lock named after the device ("usb-1-2.4"). A lock goes with the process
// that holds it, so a crash never leaves a device taken.
class DeviceLocks
{
public:
    virtual ~DeviceLocks() = default;
    virtual DeviceLockResult tryLock(const QString &device) = 0;
};

// The device's name as a part of a file or object name: nothing but letters, digits, '.', '-'
// and '_'.
QString lockName(const QString &device);

// POSIX: flock(2) on "zarvo-updater-DEVICE.lock" in one folder that every user shares and may
// not empty for others (/run/lock, else /tmp; both sticky), opened without following a link.
// Lock files that a killed updater left are removed by the next one.
// Windows: a mutex named in the Global\ namespace, which every session and user shares.
class SystemDeviceLocks : public DeviceLocks
{
public:
    // Where the locks are; empty: the system's shared place. (Tests give a folder of their own.)
    explicit SystemDeviceLocks(QString directory = {});

    DeviceLockResult tryLock(const QString &device) override;
    QString directory() const;
    // Where the device's lock is: its file (POSIX), or its mutex's name (Windows; with a folder
    // given, the folder names a set of locks of their own).
    QString placeOf(const QString &device) const;

private:
    QString m_directory;
};

// POSIX: `candidate` when it is a folder that every user may make files in and none may empty for
// another (world-writable and sticky), else `fallback`. Decided by the folder alone, never by who
// asks: a user and root must lock in the same place.
QString sharedLockFolder(const QString &candidate, const QString &fallback);

extern const state::Provider<DeviceLocks> deviceLocksProvider;
