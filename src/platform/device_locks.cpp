/*
 * Maps device names to lock-safe names and provides the system's locks.
 */
#include "platform/device_locks.h"

#include <QRegularExpression>

QString lockName(const QString &device)
{
    QString name = device;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // Each character is replaced on its own: "usb:1/2" becomes "usb_1_2".
    name.replace(unsafe, QStringLiteral("_"));
    return name;
}

const state::Provider<DeviceLocks> deviceLocksProvider{
    "deviceLocksProvider", [](state::Scope &) { return std::make_shared<SystemDeviceLocks>(); }};
