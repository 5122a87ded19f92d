#pragma once

#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The firmware release notes as last fetched from the maker's web server.
class ReleaseNotesNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)

public:
    static inline const QString address = QStringLiteral("/") + QStringLiteral("files/firmware/Zarvo_fw_releasenotes.txt");

    explicit ReleaseNotesNotifier(state::Scope &scope);

    const QString &state() const { return m_state.value(); }

    // Fetches the notes: true when the text was replaced, false when the server answered 400 or
    // more, nothing when no answer came or the body could not be decoded.
    QCoro::Task<std::optional<bool>> getReleaseNotes();

    // Starts a fetch and returns at once; its text arrives as a new state.
    Q_INVOKABLE void startGetReleaseNotes();

signals:
    void stateChanged();

private:
    state::Scope &m_scope;
    state::StateCell<QString> m_state{QStringLiteral("Unable to get newest firmware version...")};
};

// Unicode white space and byte-order marks removed from both ends.
QString trimmedReleaseNotes(const QString &text);

extern const state::Provider<ReleaseNotesNotifier> releaseNotesProvider;
