#pragma once

#include "device/serial_port.h"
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

// The Zarvo devices found on the serial ports by the latest search.
class AvailableDevicesNotifier : public QObject
{
    Q_OBJECT

public:
    explicit AvailableDevicesNotifier(state::Scope &scope);

    const QList<SerialPortPtr> &state() const { return m_state.value(); }
    // Where the boot loaders (0483:df11) sat on USB when the latest search looked for them: only a
    // search that finds no Zarvo on a serial port does.
    const QStringList &bootloaderPaths() const { return m_bootloaderPaths; }
    // Why the latest search could not look on USB, in libusb's words; empty when it could.
    const QString &usbProblem() const { return m_usbProblem; }

    // Looks for Zarvos on the serial ports and publishes them as the new state, all before the
    // first suspension; when there is none, looks on USB for one in its boot loader. A failure is
    // reported on standard error here and rethrown, so callers stop without reporting it again.
    // Either way `searchFinished` follows.
    QCoro::Task<SearchAnswer> findZarvoDevices();

signals:
    void stateChanged();
    // A search has ended, with an answer or with a failure.
    void searchFinished();

private:
    QCoro::Task<SearchAnswer> search();
    void publish(QList<SerialPortPtr> ports);

    state::Scope &m_scope;
    state::StateCell<QList<SerialPortPtr>> m_state{{}};
    QStringList m_bootloaderPaths;
    QString m_usbProblem;
};

extern const state::Provider<AvailableDevicesNotifier> devicesProvider;
