#pragma once

#include "device/serial_port.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A serial port as QML holds it: a shared reference to the one record, never a copy of it, that
// the views only hand back to C++. A null reference stands for "no port". QML properties hold
// it as `serialPortRef`.
class SerialPortRef
{
    Q_GADGET
    QML_VALUE_TYPE(serialPortRef)

public:
    SerialPortRef() = default;
    explicit SerialPortRef(SerialPortPtr port)
        : m_port(std::move(port))
    {
    }

    const SerialPortPtr &port() const { return m_port; }
    Q_INVOKABLE bool isNull() const { return !m_port; }

    friend bool operator==(const SerialPortRef &a, const SerialPortRef &b) { return a.m_port == b.m_port; }

private:
    SerialPortPtr m_port;
};
