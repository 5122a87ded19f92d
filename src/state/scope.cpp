#include "state/scope.h"

#include <QVariant>

#include <algorithm>

namespace state {

namespace {
constexpr const char *ScopeProperty = "_zarvoScope";
}

Scope::~Scope()
{
    // Holders die in the reverse order of their making, so a controller goes before the
    // services that its factory read.
    m_instances.clear();
    while (!m_creationOrder.empty())
        m_creationOrder.pop_back();
}

void Scope::attach(QObject *engine)
{
    engine->setProperty(ScopeProperty, QVariant::fromValue(static_cast<void *>(this)));
}

Scope *Scope::of(const QObject *engine)
{
    auto *scope = static_cast<Scope *>(engine->property(ScopeProperty).value<void *>());
    Q_ASSERT_X(scope, "Scope::of", "the QML engine has no scope attached");
    return scope;
}

void Scope::beginCreating(const void *key, const char *name)
{
    Q_ASSERT_X(std::find(m_creating.begin(), m_creating.end(), key) == m_creating.end(),
               "Scope::read", name); // a factory that reads itself
    Q_UNUSED(name);
    m_creating.push_back(key);
}

void Scope::endCreating(const void *key, std::shared_ptr<void> made)
{
    m_creating.pop_back();
    m_instances.emplace(key, made);
    m_creationOrder.push_back(std::move(made));
}

} // namespace state
