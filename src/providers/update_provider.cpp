/*
 * Holds the update status and replaces it as a whole: a status is a shared constant object, so one
 * that a reader still holds does not change when the next is published.
 */
#include "providers/update_provider.h"

#include "state/qml_singleton.h"

namespace {
// The starting status and the one after resetErrors differ only in `retried`: false at
// construction, true after a reset.
UpdateStatusPtr clearedStatus(bool retried)
{
    return std::make_shared<const UpdateStatus>(std::make_shared<const UpdateError>(0, ErrorType::unknown, retried), 0.0,
                                                stage::preparingUpdate);
}
} // namespace

UpdateNotifier::UpdateNotifier(state::Scope &scope)
    : m_scope(scope)
    , m_state(clearedStatus(false))
{
}

UpdateNotifier *UpdateNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(updateProvider, engine);
}

void UpdateNotifier::publish(UpdateStatusPtr status)
{
    m_state.replace(std::move(status), [this] { emit stateChanged(); });
}

void UpdateNotifier::resetErrors()
{
    publish(clearedStatus(true));
}

const state::Provider<UpdateNotifier> updateProvider{
    "updateProvider", [](state::Scope &scope) { return std::make_shared<UpdateNotifier>(scope); }};
