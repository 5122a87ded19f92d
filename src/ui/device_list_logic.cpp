/*
 * Builds the device screen's texts and its driver decision from plain arguments, keeping no state.
 * Two rules for missing USB strings run through it: shownText turns absence into the word "null"
 * for titles and the confirmation, while shownSerial lets tiles and screen readers leave out an
 * absent or blank serial number.
 */
#include "ui/device_list_logic.h"

#include "errors/errors.h"

namespace device_list {

QString shownText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

QString consoleLineFor(const QList<SerialPortPtr> &ports)
{
    QStringList texts;
    texts.reserve(ports.size());
    // Pointers are dereferenced unchecked, so the list must hold no null port; an empty list gives
    // "[]".
    for (const SerialPortPtr &port : ports)
        texts.append(port->handleText());
    return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QString tileTitleFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer)
{
    // Product "Zarvo" without a manufacturer gives "Zarvo by null".
    return shownText(product) + QStringLiteral(" by ") + shownText(manufacturer);
}

namespace {

std::optional<QString> shownSerial(const std::optional<QString> &serialNumber)
{
    // Trimming only tests for blankness: " A1 " passes and is returned with its spaces.
    if (!serialNumber || serialNumber->trimmed().isEmpty())
        return std::nullopt;
    return serialNumber;
}

} // namespace

QString tileDetailsFor(const QString &portName, const std::optional<QString> &serialNumber)
{
    const std::optional<QString> serial = shownSerial(serialNumber);
    return serial ? portName + QStringLiteral(" · serial ") + *serial : portName;
}

QString tileAccessibleNameFor(const QString &title, const QString &portName,
                              const std::optional<QString> &serialNumber)
{
    QString name = title + QStringLiteral(", ") + portName;
    if (const std::optional<QString> serial = shownSerial(serialNumber))
        name += QStringLiteral(", serial ") + *serial;
    return name;
}

QStringList confirmationLinesFor(const SerialPort *port)
{
    // A blank serial number stays blank here, unlike on a tile, which omits it.
    const auto read = [port](std::optional<QString> (SerialPort::*string)() const) {
        return shownText(port ? (port->*string)() : std::nullopt);
    };
    return {QStringLiteral("Name: ") + read(&SerialPort::product),
            QStringLiteral("Manufacturer: ") + read(&SerialPort::manufacturer),
            QStringLiteral("Serial Number: ") + read(&SerialPort::serialNumber)};
}

ErrorMessage emptyListMessage()
{
    return noDevicesMessage();
}

bool tapOpensDriverPrompt(OperatingSystem system, bool driverDownloaded)
{
    return system == OperatingSystem::Windows && !driverDownloaded;
}

} // namespace device_list
