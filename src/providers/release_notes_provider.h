/*
 * Declares the holder of the release notes text, which C++ and QML read through the same getter;
 * stateChanged tells QML's bindings to read it again.
 */
#pragma once

#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The firmware release notes as last fetched from the maker's web server.
class ReleaseNotesNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ReleaseNotesProvider)
    QML_SINGLETON
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)

public:
    explicit ReleaseNotesNotifier(state::Scope &scope);
    static ReleaseNotesNotifier *create(QQmlEngine *, QJSEngine *engine);

    const QString &state() const { return m_state.value(); }

signals:
    void stateChanged();

private:
    // Held by reference, so the scope must outlive this object.
    state::Scope &m_scope;
    // The state is readable from the start: this text stands in it until another replaces it.
    state::StateCell<QString> m_state{QStringLiteral("Unable to get newest firmware version...")};
};

extern const state::Provider<ReleaseNotesNotifier> releaseNotesProvider;
