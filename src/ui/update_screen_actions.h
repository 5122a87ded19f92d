#pragma once

#include "ui/serial_port_ref.h"

#include "device/serial_port.h"
#include "engine/devices_provider.h"
#include "state/scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;
class UpdateNotifier;

// The update screen's error view: "Try again" (a clean status, a new search, then a new attempt
// with the port the search's answer calls for), "Go back" and "Copy details".
class UpdateScreenActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    UpdateScreenActions(state::Scope &scope, std::shared_ptr<UpdateNotifier> updates,
                        std::shared_ptr<AvailableDevicesNotifier> devices);
    static UpdateScreenActions *create(QQmlEngine *, QJSEngine *engine);

    // The port "Try again" starts with: none for a device in its boot loader; else the port of
    // the error view, else the first port of the fresh list, else none. (With no Zarvo found at
    // all, "Try again" starts nothing and says so.)
    static SerialPortPtr retryPortFor(SearchAnswer answer, const SerialPortPtr &selected,
                                      const QList<SerialPortPtr> &devices);

    // Returns once the status is clean; the search and the attempt go on without the view,
    // which the clean status replaces at once. Does nothing while an attempt runs.
    Q_INVOKABLE void tryAgain(const SerialPortRef &port);
    QCoro::Task<> retry(SerialPortPtr port);

    // Closes the update screen; the error stays until something clears it.
    Q_INVOKABLE void goBack();

    // "Copy details": the report of this run, for a person asking for help, on the clipboard.
    Q_INVOKABLE void copyDetails(const SerialPortRef &port);

signals:
    void screenCloseRequested();

private:
    state::Scope &m_scope;
    std::shared_ptr<UpdateNotifier> m_updates;
    std::shared_ptr<AvailableDevicesNotifier> m_devices;
};

extern const state::Provider<UpdateScreenActions> updateScreenActionsProvider;
