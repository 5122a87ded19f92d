#pragma once

#include "device/serial_port.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A serial port as QML sees it: a shared reference to the one record, never a copy of it.
// A null reference stands for "no port".
class SerialPortRef
{
    Q_GADGET
    QML_ANONYMOUS

public:
    SerialPortRef() = default;
    explicit SerialPortRef(SerialPortPtr port)
        : m_port(std::move(port))
    {
    }

    const SerialPortPtr &port() const { return m_port; }

    Q_INVOKABLE bool isNull() const { return !m_port; }
    // The USB strings, read afresh; null where the library reports none.
    Q_INVOKABLE QVariant product() const;
    Q_INVOKABLE QVariant manufacturer() const;
    Q_INVOKABLE QVariant serialNumber() const;
    Q_INVOKABLE QString handleText() const;

    friend bool operator==(const SerialPortRef &a, const SerialPortRef &b) { return a.m_port == b.m_port; }

private:
    SerialPortPtr m_port;
};
