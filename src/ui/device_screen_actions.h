#pragma once

#include "ui/error_message_ref.h"
#include "ui/serial_port_ref.h"

#include "state/scope.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AvailableDevicesNotifier;
class DriverDownloadedNotifier;
class HostSystem;
class QQmlEngine;
class QJSEngine;
class SelectedDeviceNotifier;
class UpdateNotifier;
namespace state {
class Console;
}

// What the device screen's controls do, and where each leads: the views call one method per
// tap and navigate on the signal that it gives.
class DeviceScreenActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The driver download prompt's content: the catalogue's entry for a missing driver.
    Q_PROPERTY(ErrorMessageRef driverMessage READ driverMessage CONSTANT)

public:
    struct Services
    {
        std::shared_ptr<AvailableDevicesNotifier> devices;
        std::shared_ptr<DriverDownloadedNotifier> driverDownloaded;
        std::shared_ptr<UpdateNotifier> updates;
        std::shared_ptr<HostSystem> host;
        std::shared_ptr<state::Console> console;
        // Made on its first use, as before this object existed: the selection starts at the
        // first port present then, which the update screen shows when no tap has chosen one.
        std::function<SelectedDeviceNotifier &()> selection;
    };
    static Services servicesOf(state::Scope &scope);

    explicit DeviceScreenActions(Services services);
    static DeviceScreenActions *create(QQmlEngine *, QJSEngine *engine);

    ErrorMessageRef driverMessage() const;

    // The device list is on screen for the first time: its first search starts once the current
    // pass of the event loop is done, never while the views are being built.
    Q_INVOKABLE void deviceListShown();
    // A tile tapped: the confirmation for its port, or on Windows first the driver prompts.
    Q_INVOKABLE void selectDevice(const SerialPortRef &port);
    // "Download" in the driver download prompt.
    Q_INVOKABLE void driverDownloadPressed();
    // "I've downloaded the driver" in the driver check prompt.
    Q_INVOKABLE void driverInstalledPressed();
    // "No, cancel." in the confirmation or in the boot-loader dialog.
    Q_INVOKABLE void cancelUpdate();
    // A dialog's only button, which changes nothing.
    Q_INVOKABLE void closeDialog();
    // "Yes, update!" in the confirmation of a port. Both do nothing while an attempt runs.
    Q_INVOKABLE void confirmUpdate(const SerialPortRef &port);
    // "Yes, update!" for a Zarvo found waiting in its boot loader.
    Q_INVOKABLE void updateFromBootLoader();
    // "Refresh": a new search; a device found waiting in its boot loader is offered an update,
    // unless several wait: then none is, and the user is told why.
    Q_INVOKABLE void refresh();
    QCoro::Task<> searchAndOfferBootLoaderUpdate();
    // "Home" after an update: a clean status, a new search, back to this screen.
    Q_INVOKABLE void goHome();

signals:
    void confirmationRequested(SerialPortRef port, QStringList lines);
    void driverDownloadPromptRequested();
    void driverCheckPromptRequested();
    void bootLoaderDialogRequested();
    void severalBootLoadersDialogRequested();
    void dialogCloseRequested();
    void updateScreenRequested();
    void homeRequested();

private:
    Services m_services;
    bool m_firstSearchScheduled = false;
};

extern const state::Provider<DeviceScreenActions> deviceScreenActionsProvider;
