#pragma once

#include "models/error_message.h"
#include "platform/host_system.h"
#include "providers/error_message_ref.h"
#include "providers/serial_port_ref.h"
#include "state/scope.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace device_list {

// A USB string as the views show it: "null" where the port reports none.
QString shownText(const std::optional<QString> &text);
// The console line of a device list: the ports' handle texts between "[" and "]", separated by ", ".
QString consoleLineFor(const QStringList &handleTexts);
QString tileTitleFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer);
// "Name: ", "Manufacturer: " and "Serial Number: " lines of the confirmation dialog.
QStringList confirmationLinesFor(const std::optional<QString> &product, const std::optional<QString> &manufacturer,
                                 const std::optional<QString> &serialNumber);
// What the list shows when no Zarvo was found; made here, not taken from the catalogue.
ErrorMessage emptyListMessage();
// A tap on a tile leads through the driver prompts only on Windows, until the user has declared
// the driver installed.
bool tapOpensDriverPrompt(OperatingSystem system, bool driverDownloaded);

} // namespace device_list

// The device list's and the confirmation dialog's decisions, for the QML views.
class DeviceListLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DeviceListLogic(std::shared_ptr<HostSystem> host);
    static DeviceListLogic *create(QQmlEngine *, QJSEngine *engine);

    // `ports` holds SerialPortRef values, as the device list's state gives them.
    Q_INVOKABLE QString consoleLine(const QVariantList &ports) const;
    Q_INVOKABLE QString tileTitle(const SerialPortRef &port) const;
    Q_INVOKABLE QStringList confirmationLines(const SerialPortRef &port) const;
    Q_INVOKABLE ErrorMessageRef emptyListMessage() const;
    // The catalogue's entry for a missing boot-loader driver.
    Q_INVOKABLE ErrorMessageRef driverMessage() const;
    Q_INVOKABLE bool tapOpensDriverPrompt(bool driverDownloaded) const;
    // "No port", for an update of a device in its boot loader. QML's null does not convert to a
    // port reference on Qt 6.4: the call crashes.
    Q_INVOKABLE SerialPortRef noPort() const { return {}; }

private:
    std::shared_ptr<HostSystem> m_host;
};

extern const state::Provider<DeviceListLogic> deviceListLogicProvider;
