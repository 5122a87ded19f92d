#pragma once

#include "device/serial_port.h"
#include "models/error_message.h"
#include "models/update_status.h"
#include "providers/error_message_ref.h"
#include "providers/serial_port_ref.h"
#include "providers/update_status_ref.h"
#include "state/scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class UpdateNotifier;
namespace devices_provider {
class AvailableDevicesNotifier;
}

// The update screen's decisions, taken from the status alone, for the QML views.
class UpdateScreenLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum StageView { Preparing, Working, Complete, Failed };
    Q_ENUM(StageView)

    // The message for kinds without a catalogue entry and for statuses without a known stage.
    explicit UpdateScreenLogic(ErrorMessage fallback);
    static UpdateScreenLogic *create(QQmlEngine *, QJSEngine *engine);

    // An error code first, whatever the stage; then the exact stage text; else the error view.
    static StageView stageViewFor(const UpdateStatus *status);
    // The catalogue's entry for the error's kind, else the one for `unknown`, else the fallback.
    ErrorMessage messageFor(const UpdateStatus *status) const;
    // The fraction times 100 in double precision, cut toward zero, and "%".
    static QString progressLabelFor(double progress);
    // The bar shows the fraction held to 0..1.
    static double barValueFor(double progress);
    // The port "Try again" starts with: none for a device in its boot loader; else the selected
    // port, else the first port of the fresh list, else none.
    static SerialPortPtr retryPortFor(const QString &answer, const SerialPortPtr &selected,
                                      const QList<SerialPortPtr> &devices);

    Q_INVOKABLE StageView stageView(const UpdateStatusRef &status) const { return stageViewFor(status.status().get()); }
    Q_INVOKABLE ErrorMessageRef message(const UpdateStatusRef &status) const
    {
        return ErrorMessageRef(messageFor(status.status().get()));
    }
    Q_INVOKABLE QString progressLabel(double progress) const { return progressLabelFor(progress); }
    Q_INVOKABLE double barValue(double progress) const { return barValueFor(progress); }

private:
    ErrorMessage m_fallback;
};

// The update screen's "Try again": a clean status, a new search, then a new attempt with the port
// that the search's answer calls for.
class UpdateScreenActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    UpdateScreenActions(std::shared_ptr<UpdateNotifier> updates,
                        std::shared_ptr<devices_provider::AvailableDevicesNotifier> devices);
    static UpdateScreenActions *create(QQmlEngine *, QJSEngine *engine);

    // Returns once the status is clean; the search and the attempt go on without the view,
    // which the clean status replaces at once.
    Q_INVOKABLE void tryAgain(const SerialPortRef &port);
    QCoro::Task<> retry(SerialPortPtr port);

private:
    std::shared_ptr<UpdateNotifier> m_updates;
    std::shared_ptr<devices_provider::AvailableDevicesNotifier> m_devices;
};

// What the screen shows when it has no catalogue entry to show.
ErrorMessage fallbackErrorMessage();

extern const state::Provider<UpdateScreenLogic> updateScreenLogicProvider;
extern const state::Provider<UpdateScreenActions> updateScreenActionsProvider;
