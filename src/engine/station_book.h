#pragma once

#include "engine/attempt_end.h"
#include "engine/device_search.h"
#include "platform/delays.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// The rules of a run over many Zarvos, kept apart from the devices, the clock and the output so
// that they can be read and tested as a table: which Zarvo to update, which to leave and why,
// when to refresh the firmware, and how many Zarvos ended updated or failed.
class StationBook
{
public:
    using Clock = Delays::Clock;
    // How long after an update a device that comes up at the same USB place is taken to be the
    // Zarvo just updated (its boot loader still leaving, or its new firmware started), not a new
    // one plugged in.
    static constexpr std::chrono::seconds comebackWindow{10};

    // What to do with a device seen at a look.
    struct Step
    {
        enum class Kind {
            update,      // update it now
            skip,        // leave it, and say why
            back,        // the Zarvo just updated, come back: say so, do nothing
            wait,        // leave it quietly for now (its boot loader has not left yet)
        };
        Kind kind = Kind::update;
        FoundDevice device;
        QString reason; // for skip: why; for back: how sure that it is the same Zarvo
    };

    // A Zarvo counted once, by its latest outcome.
    struct Tally
    {
        int updated = 0;
        int failed = 0;
    };

    // `refreshEvery`: how often the firmware is downloaded again; none: never.
    StationBook(std::optional<std::chrono::minutes> refreshEvery, Clock::time_point start);

    // Whether the firmware should be downloaded again now. Whatever the outcome of the try, the
    // next one is due an interval later: a server that is down is not asked in a loop.
    bool refreshDue(Clock::time_point now) const;
    void refreshTried(Clock::time_point now);

    // What to do with each device plugged in now, in their order. Devices already acted on stay
    // left alone while they stay plugged in; a device unplugged and plugged in again is seen anew.
    QList<Step> look(const QList<FoundDevice> &devices, Clock::time_point now);

    // An attempt at a device ended (`end.usbPath`: where it sat, also when the search could not
    // tell before).
    void ended(const AttemptEnd &end, Clock::time_point now);

    const Tally &tally() const { return m_tally; }
    // Zarvos that ended failed (by their latest outcome): the run's exit depends on it.
    bool anyFailed() const { return m_tally.failed > 0; }

private:
    // Who a device is for the count: its serial number; a Zarvo without one (or in its boot
    // loader) is a unit of its own, never another Zarvo without one.
    QString identityOf(const FoundDevice &device);
    static QString placeOf(const FoundDevice &device);
    void count(const QString &identity, AttemptEnd::Outcome outcome);
    void learnSerialNumber(const QString &unit, const QString &serialNumber);

    struct JustUpdated
    {
        QString usbPath;      // where it was updated; empty when the system could not tell
        QString serialNumber; // empty for a Zarvo updated from its boot loader
        QString identity;
        Clock::time_point until;
    };
    // The Zarvo just updated that this device may be, coming back; nothing when none.
    qsizetype comingBackAs(const FoundDevice &device) const;

    std::optional<std::chrono::minutes> m_refreshEvery;
    Clock::time_point m_lastRefresh;
    // The places of the devices acted on, until unplugged, with the serial number seen there: a
    // device with another one at that place is another Zarvo, however quickly it was swapped in.
    QHash<QString, QString> m_handled;
    QSet<QString> m_updatedSerials;       // never updated twice in a run
    QList<JustUpdated> m_comingBack;
    QHash<QString, AttemptEnd::Outcome> m_latest; // by identity
    QHash<QString, QString> m_identityAt;    // by place: the identity of the device acted on there
    int m_units = 0;
    Tally m_tally;
};
