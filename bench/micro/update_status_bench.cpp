// Cost of publishing an update status to one watcher, as happens for every line of the flashing output.
#include "engine/update_provider.h"
#include "state/console.h"
#include "state/scope.h"
#include "state/state_cell.h"
#include "ui/update_screen_model.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The record made per line: the error and stage carried along, the progress new.
void BM_StatusCellReplace(benchmark::State &state)
{
    state::StateCell<UpdateStatusPtr> cell(std::make_shared<const UpdateStatus>(
        std::make_shared<const UpdateError>(0, ErrorType::unknown, false), 0.0, stage::updateWorking));
    double progress = 0;
    double seen = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0 : progress + 0.04;
        const UpdateStatusPtr current = cell.value();
        cell.replace(std::make_shared<const UpdateStatus>(current->errorRecord(), progress, current->stage()),
                     [&] { seen = cell.value()->progress(); });
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusCellReplace);

// The holder itself: its public publishing path (a cleared status, so one record more than per
// line) with the update screen's model watching, as it does while the screen is shown.
void BM_HolderPublish(benchmark::State &state)
{
    state::Scope scope;
    int64_t lines = 0;
    scope.overrideWithValue(state::consoleProvider,
                            std::make_shared<state::Console>([&](const QString &) { ++lines; }));
    UpdateNotifier &holder = scope.read(updateProvider);
    UpdateScreenModel model;
    model.follow(scope);
    int64_t notified = 0;
    QObject::connect(&holder, &UpdateNotifier::stateChanged, &holder, [&] { ++notified; });
    for (auto _ : state)
        holder.resetErrors();
    if (notified != int64_t(state.iterations()) || model.stageView() != UpdateScreenModel::Preparing)
        state.SkipWithError("the watcher missed a status");
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolderPublish);

// The baseline for publishing: the holder's bare signal to a watcher that only counts it.
void BM_BareSignal(benchmark::State &state)
{
    state::Scope scope;
    UpdateNotifier &holder = scope.read(updateProvider);
    int64_t notified = 0;
    QObject::connect(&holder, &UpdateNotifier::stateChanged, &holder, [&] { ++notified; });
    for (auto _ : state)
        emit holder.stateChanged();
    benchmark::DoNotOptimize(notified);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSignal);

} // namespace
