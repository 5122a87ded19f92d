// Cost of publishing an update status to one watcher, as happens for every line of the flashing output.
#include "providers/update_provider.h"
#include "providers/update_status_ref.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <benchmark/benchmark.h>

#include <QMetaProperty>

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
// line) and a watcher that reads the value QML sees through the meta-object, as a binding does.
void BM_HolderPublish(benchmark::State &state)
{
    state::Scope scope;
    UpdateNotifier holder(scope);
    const QMetaProperty property = holder.metaObject()->property(holder.metaObject()->indexOfProperty("state"));
    const QMetaObject &gadget = UpdateStatusRef::staticMetaObject;
    const QMetaProperty progressProperty = gadget.property(gadget.indexOfProperty("progress"));
    const QMetaProperty stageProperty = gadget.property(gadget.indexOfProperty("stage"));
    if (property.read(&holder).metaType() != QMetaType::fromType<UpdateStatusRef>()) {
        state.SkipWithError("the holder's state is not an UpdateStatusRef");
        return;
    }
    int64_t notified = 0;
    QObject::connect(&holder, &UpdateNotifier::stateChanged, &holder, [&] {
        const QVariant value = property.read(&holder);
        const auto *ref = static_cast<const UpdateStatusRef *>(value.constData());
        benchmark::DoNotOptimize(progressProperty.readOnGadget(ref));
        benchmark::DoNotOptimize(stageProperty.readOnGadget(ref));
        ++notified;
    });
    for (auto _ : state)
        holder.resetErrors();
    if (notified != int64_t(state.iterations()))
        state.SkipWithError("the watcher missed a status");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolderPublish);

// The baseline for publishing: the holder's bare signal to a watcher that only counts it.
void BM_BareSignal(benchmark::State &state)
{
    state::Scope scope;
    UpdateNotifier holder(scope);
    int64_t notified = 0;
    QObject::connect(&holder, &UpdateNotifier::stateChanged, &holder, [&] { ++notified; });
    for (auto _ : state)
        emit holder.stateChanged();
    benchmark::DoNotOptimize(notified);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSignal);

} // namespace
