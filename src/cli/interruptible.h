#pragma once

#include "cli/interruption.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace cli {

// Fires once, for whichever comes first.
class Latch : public QObject
{
    Q_OBJECT

public:
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};

namespace detail {

template <typename T>
struct Race
{
    std::optional<T> value;
    std::exception_ptr error;
    Latch settled;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        race->value = co_await std::move(task);
    } catch (...) {
        race->error = std::current_exception();
    }
    race->settled.open();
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
    if (!race->settled.isOpen() && !interruption.happened()) {
        Latch first;
        QObject::connect(&race->settled, &Latch::opened, &first, &Latch::open);
        QObject::connect(&interruption, &Interruption::interrupted, &first, &Latch::open);
        co_await qCoro(&first, &Latch::opened);
    }
    if (!race->settled.isOpen())
        co_return std::nullopt;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

} // namespace cli
