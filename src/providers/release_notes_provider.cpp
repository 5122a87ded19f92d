/*
 * Makes the holder of the release notes and connects it to QML: the provider builds it with its
 * scope, and create gives QML the provider's object.
 */
#include "providers/release_notes_provider.h"

#include "state/qml_singleton.h"

ReleaseNotesNotifier::ReleaseNotesNotifier(state::Scope &scope)
    : m_scope(scope)
{
}

ReleaseNotesNotifier *ReleaseNotesNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(releaseNotesProvider, engine);
}

const state::Provider<ReleaseNotesNotifier> releaseNotesProvider{
    "releaseNotesProvider", [](state::Scope &scope) { return std::make_shared<ReleaseNotesNotifier>(scope); }};
