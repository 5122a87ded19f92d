/*
 * Reads a port's strings for QML. A missing port and a missing string both give an empty QVariant,
 * while an empty string stays a string; handleText gives "null" when there is no port.
 */
#include "providers/serial_port_ref.h"

namespace {
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

QVariant SerialPortRef::product() const
{
    return m_port ? optionalText(m_port->product()) : QVariant();
}

QVariant SerialPortRef::manufacturer() const
{
    return m_port ? optionalText(m_port->manufacturer()) : QVariant();
}

QVariant SerialPortRef::serialNumber() const
{
    return m_port ? optionalText(m_port->serialNumber()) : QVariant();
}

QString SerialPortRef::handleText() const
{
    return m_port ? m_port->handleText() : QStringLiteral("null");
}
