#pragma once

#include "ui/error_message_ref.h"
#include "ui/serial_port_ref.h"

#include "device/serial_port.h"
#include "state/scope.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;
class AvailableDevicesNotifier;
class DriverDownloadedNotifier;
namespace state {
class Console;
}

// The device list as the views draw it: one row per Zarvo of the latest search, with the texts
// read from its port when the search published it (title, port name, serial number). Writes the list's console line whenever the
// list is drawn anew: when it is first shown, at every search and when the driver flag changes.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // What the list shows when it is empty.
    Q_PROPERTY(ErrorMessageRef emptyListMessage READ emptyListMessage CONSTANT)
    // Why the latest search could not look for a boot loader on USB; empty when it could.
    Q_PROPERTY(QString usbProblem READ usbProblem NOTIFY usbProblemChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        PortNameRole,
        PortRole,
        // The second line: port name and serial number.
        DetailsRole,
        // Title, port name and serial number, for screen readers.
        AccessibleNameRole,
    };

    DeviceListModel(std::shared_ptr<AvailableDevicesNotifier> devices, std::shared_ptr<DriverDownloadedNotifier> driver,
                    std::shared_ptr<state::Console> console);
    static DeviceListModel *create(QQmlEngine *, QJSEngine *engine);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QString &usbProblem() const { return m_usbProblem; }
    ErrorMessageRef emptyListMessage() const;

signals:
    void countChanged();
    void usbProblemChanged();

private:
    struct Row
    {
        QString title;
        QString portName;
        QString details;
        QString accessibleName;
        SerialPortPtr port;
    };

    void takeList();
    void writeConsoleLine() const;

    std::shared_ptr<AvailableDevicesNotifier> m_devices;
    std::shared_ptr<DriverDownloadedNotifier> m_driver;
    std::shared_ptr<state::Console> m_console;
    QList<Row> m_rows;
    QString m_usbProblem;
};

extern const state::Provider<DeviceListModel> deviceListModelProvider;
