#pragma once

#include "engine/attempt_end.h"
#include "engine/station_book.h"
#include "state/scope.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

class Cancellation;
class HeldFirmware;
class UpdateStatus;

// What a run over many Zarvos tells whoever follows it, as it happens.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    // An attempt at `device` begins; each status it publishes follows, then its result.
    virtual void starting(const FoundDevice &device) = 0;
    virtual void status(const FoundDevice &device, const UpdateStatus &status) = 0;
    virtual void result(const AttemptEnd &end) = 0;
    // A device left alone (with why), or taken to be the Zarvo just updated, come back (with a
    // note that says how sure that is).
    virtual void skipped(const FoundDevice &device, const QString &reason) = 0;
    virtual void back(const FoundDevice &device, const QString &note) = 0;
    // The station waits for the next Zarvo.
    virtual void waiting(const StationBook::Tally &tally) = 0;
    // The firmware could not be downloaded again; the one obtained then is still flashed.
    virtual void refreshFailed(const QString &cause, const QDateTime &heldSince) = 0;
    // The serial ports could not be listed (said once until they can again).
    virtual void searchFailed(const QString &cause) = 0;
};

// How a run ended.
struct RunEnd
{
    StationBook::Tally tally;
    // Stopped during an attempt, or (update --all) before every Zarvo had its turn.
    bool interrupted = false;
};

// Runs over many Zarvos with one held firmware, one attempt at a time, each pinned to its Zarvo's
// USB path and holding its own lock; a failure does not stop the others. Stops at the next step
// once `stop` is cancelled.
class UpdateRun
{
public:
    // How often the station looks for new Zarvos.
    static constexpr std::chrono::milliseconds stationPollInterval{500};

    UpdateRun(state::Scope &scope, HeldFirmware &firmware, RunObserver &observer, std::shared_ptr<const Cancellation> stop);

    // Every one of `devices`, once (update --all).
    QCoro::Task<RunEnd> updateEach(QList<FoundDevice> devices);

    // Looks for Zarvos until stopped and updates each new one as it comes (station); with
    // `refreshEvery`, downloads the firmware again when it is that old.
    QCoro::Task<RunEnd> station(std::optional<std::chrono::minutes> refreshEvery);

private:
    QCoro::Task<AttemptEnd> attempt(const FoundDevice &device);
    bool stopped() const;

    state::Scope &m_scope;
    HeldFirmware &m_firmware;
    RunObserver &m_observer;
    std::shared_ptr<const Cancellation> m_stop;
};
