#pragma once

#include "device/serial_port.h"
#include "models/error_message.h"
#include "platform/host_system.h"

#include <QList>
#include <QStringList>

#include <optional>

// The device screen's decisions and texts, as small pure functions.
namespace device_list {

// A USB string as the views show it: "null" where the port reports none.
QString shownText(const std::optional<QString> &text);
// The console line of a device list: the ports' handle texts between "[" and "]", separated by ", ".
QString consoleLineFor(const QList<SerialPortPtr> &ports);
QString tileTitleFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer);
// A tile's second line, which tells two Zarvos apart: the port name, then " · serial " and the
// USB serial number when the port reports one that is not blank.
QString tileDetailsFor(const QString &portName, const std::optional<QString> &serialNumber);
// What a screen reader says for a tile: its title, the port name and the serial number.
QString tileAccessibleNameFor(const QString &title, const QString &portName,
                              const std::optional<QString> &serialNumber);
// "Name: ", "Manufacturer: " and "Serial Number: " lines of the confirmation dialog; no port
// reads like a port that reports no strings.
QStringList confirmationLinesFor(const SerialPort *port);
// What the list shows when no Zarvo was found; made here, not taken from the catalogue.
ErrorMessage emptyListMessage();
// A tap on a tile leads through the driver prompts only on Windows, until the user has declared
// the driver installed.
bool tapOpensDriverPrompt(OperatingSystem system, bool driverDownloaded);

} // namespace device_list
