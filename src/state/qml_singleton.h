#pragma once

#include "state/scope.h"

#include <QJSEngine>

namespace state {

// Qt 6.4 builds a default-constructible singleton itself and never calls its create(): every
// class registered this way must need constructor arguments.
//
// What a holder's QML singleton `create()` hands to QML: the controller that the engine's scope
// owns, never a second instance.
template <typename T>
T *singletonFor(const Provider<T> &provider, QJSEngine *engine)
{
    T *controller = &Scope::of(engine)->read(provider);
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

} // namespace state
