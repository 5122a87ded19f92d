#pragma once

#include "state/scope.h"

#include <QJSEngine>

namespace ui {

// Qt 6.4 builds a default-constructible singleton itself and never calls its create(): every
// class registered this way must need constructor arguments.
//
// What a QML singleton's `create()` hands to QML: the object that the engine's scope owns, never
// a second instance.
template <typename T>
T *singletonFor(const state::Provider<T> &provider, QJSEngine *engine)
{
    T *controller = &state::Scope::of(engine)->read(provider);
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

} // namespace ui
