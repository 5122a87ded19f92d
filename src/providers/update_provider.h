/*
 * Declares the holder of the update status. C++ reads it as a shared pointer and QML as a wrapped
 * reference; the property has no WRITE, so QML can change it only through the methods offered
 * here.
 */
#pragma once

#include "models/update_status.h"
#include "providers/update_status_ref.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Drives update attempts and is the only writer of the update status.
class UpdateNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(UpdateProvider)
    QML_SINGLETON
    Q_PROPERTY(UpdateStatusRef state READ stateRef NOTIFY stateChanged)

public:
    explicit UpdateNotifier(state::Scope &scope);
    static UpdateNotifier *create(QQmlEngine *, QJSEngine *engine);

    // Copy the pointer to keep this status beyond the next publish.
    const UpdateStatusPtr &state() const { return m_state.value(); }
    UpdateStatusRef stateRef() const { return UpdateStatusRef(m_state.value()); }

    // Publishes the cleared status at once.
    Q_INVOKABLE void resetErrors();

signals:
    void stateChanged();

private:
    // Takes the pointer by value so that a new status can be moved in.
    void publish(UpdateStatusPtr status);

    // Held by reference, so the scope must outlive this object.
    state::Scope &m_scope;
    state::StateCell<UpdateStatusPtr> m_state;
};

extern const state::Provider<UpdateNotifier> updateProvider;
