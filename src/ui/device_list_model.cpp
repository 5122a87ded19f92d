/*
 * Mirrors the devices notifier's list as rows for QML and logs it to the console. A changed list
 * runs takeList, which rebuilds every row, resets the model and writes the line; a changed driver
 * flag only writes the line. The USB problem text travels separately, compared whenever a search
 * finishes.
 */
#include "ui/device_list_model.h"

#include "ui/device_list_logic.h"
#include "ui/qml_singleton.h"

#include "engine/devices_provider.h"
#include "engine/driver_downloaded_provider.h"
#include "state/console.h"

DeviceListModel::DeviceListModel(std::shared_ptr<AvailableDevicesNotifier> devices,
                                 std::shared_ptr<DriverDownloadedNotifier> driver,
                                 std::shared_ptr<state::Console> console)
    : m_devices(std::move(devices))
    , m_driver(std::move(driver))
    , m_console(std::move(console))
{
    connect(m_devices.get(), &AvailableDevicesNotifier::stateChanged, this, &DeviceListModel::takeList);
    connect(m_driver.get(), &DriverDownloadedNotifier::stateChanged, this, &DeviceListModel::writeConsoleLine);
    connect(m_devices.get(), &AvailableDevicesNotifier::searchFinished, this, [this] {
        if (m_devices->found().usbProblem == m_usbProblem)
            return;
        // Stored before the signal, because bindings read usbProblem() again while it is emitted.
        m_usbProblem = m_devices->found().usbProblem;
        emit usbProblemChanged();
    });
    // Takes the list that already exists, since stateChanged reports only later ones.
    takeList();
}

DeviceListModel *DeviceListModel::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(deviceListModelProvider, engine);
}

void DeviceListModel::takeList()
{
    QList<Row> rows;
    for (const SerialPortPtr &port : m_devices->state()) {
        Row row;
        row.title = device_list::tileTitleFor(port->product(), port->manufacturer());
        // A port without a name gives an empty string here, not "null" as in the title.
        row.portName = port->name().value_or(QString());
        const std::optional<QString> serialNumber = port->serialNumber();
        row.details = device_list::tileDetailsFor(row.portName, serialNumber);
        row.accessibleName = device_list::tileAccessibleNameFor(row.title, row.portName, serialNumber);
        row.port = port;
        rows.append(std::move(row));
    }
    // Compared before the move, after which m_rows holds the new list. Three ports replaced by
    // three others reset the model without countChanged.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
    writeConsoleLine();
}

void DeviceListModel::writeConsoleLine() const
{
    // Reads the notifier's current list, not m_rows, so the driver flag's line needs no rebuilt
    // rows.
    m_console->line(device_list::consoleLineFor(m_devices->state()));
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range or from another model, so the at() below
    // stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title;
    case PortNameRole:
        return row.portName;
    case PortRole:
        return QVariant::fromValue(SerialPortRef(row.port));
    case DetailsRole:
        return row.details;
    case AccessibleNameRole:
        return row.accessibleName;
    }
    return {};
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {PortNameRole, "portName"},
            {PortRole, "port"},
            {DetailsRole, "details"},
            {AccessibleNameRole, "accessibleName"}};
}

ErrorMessageRef DeviceListModel::emptyListMessage() const
{
    return ErrorMessageRef(device_list::emptyListMessage());
}

const state::Provider<DeviceListModel> deviceListModelProvider{
    "deviceListModelProvider", [](state::Scope &scope) {
        // Reading the three holders here makes them before the model, so the scope, which releases
        // in reverse order, lets go of the model first.
        return std::make_shared<DeviceListModel>(scope.shared(devicesProvider), scope.shared(driverDownloadedProvider),
                                                 scope.shared(state::consoleProvider));
    }};
