/*
 * Runs firmware updates over several devices, one after another, with one held firmware file and
 * one shared stop token. Both entry points let a StationBook decide what happens to each device,
 * pass the chosen ones to the same attempt step, and give the result back to the book. One walks a
 * fixed list once; the other loops over refreshing the firmware, searching and updating until it
 * is stopped. The observer hears of events as they occur, and the book's tally goes into the
 * returned RunEnd.
 */
#include "engine/update_run.h"

#include "device/serial_port.h"
#include "device/usb_library.h"
#include "engine/device_search.h"
#include "engine/held_firmware.h"
#include "engine/update_provider.h"
#include "platform/cancellation.h"
#include "platform/delays.h"

UpdateRun::UpdateRun(state::Scope &scope, HeldFirmware &firmware, RunObserver &observer,
                     std::shared_ptr<const Cancellation> stop)
    : m_scope(scope)
    , m_firmware(firmware)
    , m_observer(observer)
    , m_stop(std::move(stop))
{
}

// Without a token the run cannot be stopped from outside, so a null `m_stop` counts as not
// stopped.
bool UpdateRun::stopped() const
{
    return m_stop && m_stop->isCancelled();
}

QCoro::Task<AttemptEnd> UpdateRun::attempt(const FoundDevice &device)
{
    m_observer.starting(device);
    // The callback holds `device` by reference, so the caller's step must outlive this await; both
    // callers await the attempt inside the loop that holds the step.
    AttemptEnd end = co_await watchAttempt(m_scope.read(updateProvider), device, m_firmware.file(), true, m_stop,
                                           [&](const UpdateStatus &status) { m_observer.status(device, status); });
    m_observer.result(end);
    co_return end;
}

QCoro::Task<RunEnd> UpdateRun::updateEach(QList<FoundDevice> devices)
{
    Delays &delays = m_scope.read(delaysProvider);
    // With no refresh interval and a single look, the list is flashed with the firmware as it is
    // held now.
    StationBook book(std::nullopt, delays.now());
    for (const StationBook::Step &step : book.look(devices, delays.now())) {
        if (stopped())
            co_return RunEnd{book.tally(), true};
        if (step.kind != StationBook::Step::Kind::update)
            continue;
        const AttemptEnd end = co_await attempt(step.device);
        // Recorded before the interruption check, so that the returned tally is taken after the
        // book has heard of this attempt.
        book.ended(end, delays.now());
        if (end.outcome == AttemptEnd::Outcome::interrupted)
            co_return RunEnd{book.tally(), true};
    }
    co_return RunEnd{book.tally(), stopped()};
}

QCoro::Task<RunEnd> UpdateRun::station(std::optional<std::chrono::minutes> refreshEvery)
{
    Delays &delays = m_scope.read(delaysProvider);
    StationBook book(refreshEvery, delays.now());
    DeviceSearch search(m_scope.shared(serialLibraryProvider), m_scope.shared(usbLibraryProvider));
    bool searchFailing = false;
    m_observer.waiting(book.tally());
    try {
        while (!stopped()) {
            if (book.refreshDue(delays.now())) {
                const std::optional<FirmwareProblem> problem = co_await m_firmware.obtain(std::nullopt, m_stop, Digest::sha256);
                // Noted whether or not the download succeeded; a failure is reported and the loop
                // goes on to the search.
                book.refreshTried(delays.now());
                if (problem)
                    m_observer.refreshFailed(problem->cause, m_firmware.obtainedAt());
            }

            FoundDevices found;
            try {
                found = co_await search.run(m_stop);
                searchFailing = false;
            } catch (const SerialPortError &error) {
                // Only the first of consecutive failures is reported: three failed searches, a
                // good one and another failure give two messages.
                if (!searchFailing)
                    m_observer.searchFailed(error.message());
                searchFailing = true;
            }
            // A look that saw nothing because the search failed is no look: the book would take
            // every Zarvo for unplugged, and each for a new one once the search works again.
            const QList<StationBook::Step> steps = searchFailing ? QList<StationBook::Step>() : book.look(found.all(), delays.now());
            for (const StationBook::Step &step : steps) {
                // Leaves only the step loop; the checks below then skip the wait and end the outer
                // loop.
                if (stopped())
                    break;
                switch (step.kind) {
                case StationBook::Step::Kind::wait:
                    break;
                case StationBook::Step::Kind::skip:
                    m_observer.skipped(step.device, step.reason);
                    break;
                case StationBook::Step::Kind::back:
                    m_observer.back(step.device, step.reason);
                    break;
                case StationBook::Step::Kind::update: {
                    const AttemptEnd end = co_await attempt(step.device);
                    book.ended(end, delays.now());
                    if (end.outcome == AttemptEnd::Outcome::interrupted)
                        co_return RunEnd{book.tally(), true};
                    m_observer.waiting(book.tally());
                    break;
                }
                }
            }
            if (!stopped())
                co_await delays.wait(stationPollInterval, m_stop.get());
        }
    } catch (const Stopped &) {
    }
    // Stopped while it waited: no Zarvo was left half done.
    co_return RunEnd{book.tally(), false};
}
