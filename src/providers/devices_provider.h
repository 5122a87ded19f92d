#pragma once

#include "device/serial_port.h"
#include "providers/serial_port_ref.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace devices_provider {

// The Zarvo devices found on the serial ports by the latest search.
class AvailableDevicesNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DevicesProvider)
    QML_SINGLETON
    // The ports as SerialPortRef values, in search order.
    Q_PROPERTY(QVariantList state READ stateRefs NOTIFY stateChanged)

public:
    explicit AvailableDevicesNotifier(state::Scope &scope);
    static AvailableDevicesNotifier *create(QQmlEngine *, QJSEngine *engine);

    const QList<SerialPortPtr> &state() const { return m_state.value(); }
    QVariantList stateRefs() const;

    // Looks for Zarvos on the serial ports and publishes them as the new state, all before the
    // first suspension; when there is none, looks on USB for one in its boot loader. Answers
    // "bootloader" or "prepare". A failure is reported on standard error here and rethrown, so
    // callers stop without reporting it again. Either way `searchFinished` follows.
#ifdef Q_MOC_RUN
    // What moc registers: QML gets the same search as a task to `.then(answer => ...)`; the
    // generated call converts the C++ task below into it.
    Q_INVOKABLE QCoro::QmlTask findZarvoDevices();
#else
    QCoro::Task<QString> findZarvoDevices();
#endif

signals:
    void stateChanged();
    // A search has ended, with an answer or with a failure.
    void searchFinished();

private:
    QCoro::Task<QString> search();
    void publish(QList<SerialPortPtr> ports);

    state::Scope &m_scope;
    state::StateCell<QList<SerialPortPtr>> m_state{{}};
};

} // namespace devices_provider

extern const state::Provider<devices_provider::AvailableDevicesNotifier> devicesProvider;
