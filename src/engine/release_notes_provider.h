#pragma once

#include "state/scope.h"
#include "state/state_cell.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class Cancellation;
struct HttpResponse;

// The firmware release notes as last fetched from the maker's web server.
class ReleaseNotesNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)

public:
    static inline const QString address = QStringLiteral("/") + QStringLiteral("files/firmware/Zarvo_fw_releasenotes.txt");
    // Past this much of the body the fetch stops reading and shows what it has.
    static constexpr qint64 maxBodyBytes = 256 * 1024;
    // A fetch that hears nothing for this long ends without an answer.
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30'000};

    explicit ReleaseNotesNotifier(state::Scope &scope, std::chrono::milliseconds transferTimeout = defaultTransferTimeout);
    ~ReleaseNotesNotifier() override;

    const QString &state() const { return m_state.value(); }

    // Fetches the notes: true when the text was replaced, false when the server answered 400 or
    // more, nothing when no answer came, the body could not be decoded, or a newer fetch or the
    // end of this holder broke it off. A newer fetch ends this one: only the newest holds a
    // connection to the server. A fetch whose `stop` is cancelled ends at once and throws Stopped.
    QCoro::Task<std::optional<bool>> getReleaseNotes(std::shared_ptr<const Cancellation> stop = {});

    // Starts a fetch and returns at once; its text arrives as a new state.
    Q_INVOKABLE void startGetReleaseNotes();

signals:
    void stateChanged();

private:
    state::Scope &m_scope;
    std::chrono::milliseconds m_transferTimeout;
    std::shared_ptr<Cancellation> m_latestFetch;
    state::StateCell<QString> m_state{QStringLiteral("Unable to get newest firmware version...")};
};

// Unicode white space and byte-order marks removed from both ends.
QString trimmedReleaseNotes(const QString &text);

// The text an answer below 400 gives: its body decoded and trimmed. A body cut short at the cap
// keeps its whole lines (or, with none, its whole characters) and ends with a line saying it was
// shortened. Nothing when the body is not valid in its charset.
std::optional<QString> releaseNotesText(const HttpResponse &response);

extern const state::Provider<ReleaseNotesNotifier> releaseNotesProvider;
