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

bool UpdateRun::stopped() const
{
    return m_stop && m_stop->isCancelled();
}

QCoro::Task<AttemptEnd> UpdateRun::attempt(const FoundDevice &device)
{
    m_observer.starting(device);
    AttemptEnd end = co_await watchAttempt(m_scope.read(updateProvider), device, m_firmware.file(), true, m_stop,
                                           [&](const UpdateStatus &status) { m_observer.status(device, status); });
    m_observer.result(end);
    co_return end;
}

QCoro::Task<RunEnd> UpdateRun::updateEach(QList<FoundDevice> devices)
{
    StationBook book;
    for (const StationBook::Step &step : book.look(devices, StationBook::Clock::now())) {
        if (stopped())
            co_return RunEnd{book.tally(), true};
        if (step.kind != StationBook::Step::Kind::update)
            continue;
        const AttemptEnd end = co_await attempt(step.device);
        book.ended(end, StationBook::Clock::now());
        if (end.outcome == AttemptEnd::Outcome::interrupted)
            co_return RunEnd{book.tally(), true};
    }
    co_return RunEnd{book.tally(), stopped()};
}

QCoro::Task<RunEnd> UpdateRun::station(std::optional<std::chrono::minutes> refreshEvery)
{
    StationBook book(refreshEvery);
    DeviceSearch search(m_scope.shared(serialLibraryProvider), m_scope.shared(usbLibraryProvider));
    Delays &delays = m_scope.read(delaysProvider);
    bool searchFailing = false;
    m_observer.waiting(book.tally());
    try {
        while (!stopped()) {
            if (book.refreshDue(StationBook::Clock::now())) {
                const std::optional<FirmwareProblem> problem = co_await m_firmware.obtain(std::nullopt, m_stop, Digest::sha256);
                book.refreshTried(StationBook::Clock::now());
                if (problem)
                    m_observer.refreshFailed(problem->cause, m_firmware.obtainedAt());
            }

            FoundDevices found;
            try {
                found = co_await search.run(m_stop);
                searchFailing = false;
            } catch (const SerialPortError &error) {
                if (!searchFailing)
                    m_observer.searchFailed(error.message());
                searchFailing = true;
            }
            for (const StationBook::Step &step : book.look(found.all(), StationBook::Clock::now())) {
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
                    book.ended(end, StationBook::Clock::now());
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
