#pragma once

#include "device/serial_port.h"
#include "engine/device_search.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QObject>

// What a search answers: a Zarvo waits in its boot loader (and none is on a serial port), or
// anything else.
enum class SearchAnswer {
    bootloader,
    prepare,
};

// "bootloader" or "prepare", as the search's answer is written for people and scripts.
QString searchAnswerText(SearchAnswer answer);

class Cancellation;

// The Zarvo devices found on the serial ports by the latest search.
class AvailableDevicesNotifier : public QObject
{
    Q_OBJECT

public:
    explicit AvailableDevicesNotifier(state::Scope &scope);

    const QList<SerialPortPtr> &state() const { return m_state.value(); }
    // All that the latest search found: the Zarvos on serial ports with their USB paths and serial
    // numbers, and the devices waiting in a boot loader. Complete once the search has ended.
    const FoundDevices &found() const { return m_found; }

    // Looks for Zarvos on the serial ports and publishes them as the new state, all before the
    // first suspension; then looks on USB for the boot loaders and where each Zarvo sits. Answers
    // "bootloader" when no Zarvo is on a serial port and a device waits in its boot loader. A
    // failure is reported on standard error here and rethrown, so callers stop without reporting
    // it again; a search whose `stop` is cancelled throws Stopped. Either way `searchFinished`
    // follows.
    QCoro::Task<SearchAnswer> findZarvoDevices(std::shared_ptr<const Cancellation> stop = {});

signals:
    void stateChanged();
    // A search has ended, with an answer or with a failure.
    void searchFinished();

private:
    QCoro::Task<SearchAnswer> search(std::shared_ptr<const Cancellation> stop);
    void publish(QList<SerialPortPtr> ports);

    state::Scope &m_scope;
    state::StateCell<QList<SerialPortPtr>> m_state{{}};
    FoundDevices m_found;
    quint64 m_searchesStarted = 0;
    quint64 m_foundBy = 0; // the search whose findings are kept
};

extern const state::Provider<AvailableDevicesNotifier> devicesProvider;
