#pragma once

#include "cli/interruption.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace cli {

namespace detail {

template <typename T>
struct Race
{
    std::optional<T> value;
    std::exception_ptr error;
    Cancellation settled; // fired once the task has ended
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        race->value = co_await std::move(task);
    } catch (...) {
        race->error = std::current_exception();
    }
    race->settled.cancel();
}

} // namespace detail

// The task's result, or nothing when the user interrupts first. For steps that leave nothing
// behind (a search, a fetch): an interrupted one is left to end by itself, unwatched. A failure
// of the task is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> unlessInterrupted(QCoro::Task<T> task, Interruption &interruption)
{
    auto race = std::make_shared<detail::Race<T>>();
    detail::settle(std::move(task), race); // runs up to its first wait; ends by itself
    if (!race->settled.isCancelled() && !interruption.isCancelled()) {
        Cancellation first; // whichever comes first
        QObject::connect(&race->settled, &Cancellation::cancelled, &first, &Cancellation::cancel);
        QObject::connect(&interruption, &Cancellation::cancelled, &first, &Cancellation::cancel);
        co_await qCoro(&first, &Cancellation::cancelled);
    }
    if (!race->settled.isCancelled())
        co_return std::nullopt;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

} // namespace cli
