#pragma once

#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>

// Whether the user has declared the boot-loader driver installed. False at every start; the only
// change it knows is to true.
class DriverDownloadedNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)

public:
    explicit DriverDownloadedNotifier(bool initial)
        : m_state(initial)
    {
    }

    bool state() const { return m_state.value(); }
    Q_INVOKABLE void setDriverDownloaded();

signals:
    void stateChanged();

private:
    state::StateCell<bool> m_state;
};

extern const state::Provider<DriverDownloadedNotifier> driverDownloadedProvider;
