#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace state {

class Scope;

// A global definition of an app-wide holder: a factory that makes its controller (or an
// outside service) the first time a scope is asked for it.
template <typename T>
class Provider
{
public:
    using Factory = std::function<std::shared_ptr<T>(Scope &)>;

    Provider(const char *name, Factory factory)
        : m_name(name)
        , m_factory(std::move(factory))
    {
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const char *name() const { return m_name; }
    const Factory &factory() const { return m_factory; }

private:
    const char *m_name;
    Factory m_factory;
};

// Keeps every holder of one run: each made on first read, once, and never disposed until the
// scope ends. Tests build their own scope and override the factories of outside services.
class Scope
{
public:
    Scope() = default;
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    // Replaces a provider's factory in this scope. Only allowed before the provider is first read.
    template <typename T>
    void overrideWith(const Provider<T> &provider, typename Provider<T>::Factory factory)
    {
        Q_ASSERT_X(!m_instances.contains(&provider), "Scope::overrideWith", provider.name());
        m_overrides[&provider] = [factory = std::move(factory)](Scope &scope) -> std::shared_ptr<void> {
            return factory(scope);
        };
    }

    template <typename T>
    void overrideWithValue(const Provider<T> &provider, std::shared_ptr<T> value)
    {
        overrideWith<T>(provider, [value](Scope &) { return value; });
    }

    // Gives the holder's controller without subscribing; makes it on first use.
    template <typename T>
    T &read(const Provider<T> &provider)
    {
        return *shared(provider);
    }

    template <typename T>
    std::shared_ptr<T> shared(const Provider<T> &provider)
    {
        if (auto found = m_instances.find(&provider); found != m_instances.end())
            return std::static_pointer_cast<T>(found->second);
        std::shared_ptr<void> made;
        beginCreating(&provider, provider.name());
        if (auto overridden = m_overrides.find(&provider); overridden != m_overrides.end())
            made = overridden->second(*this);
        else
            made = provider.factory()(*this);
        endCreating(&provider, made);
        return std::static_pointer_cast<T>(made);
    }

    template <typename T>
    bool isCreated(const Provider<T> &provider) const
    {
        return m_instances.contains(&provider);
    }

    // Binds this scope to a QML engine so that the QML singletons resolve to its holders.
    void attach(QObject *engine);
    static Scope *of(const QObject *engine);

private:
    void beginCreating(const void *key, const char *name);
    void endCreating(const void *key, std::shared_ptr<void> made);

    std::unordered_map<const void *, std::function<std::shared_ptr<void>(Scope &)>> m_overrides;
    std::unordered_map<const void *, std::shared_ptr<void>> m_instances;
    std::vector<std::shared_ptr<void>> m_creationOrder;
    std::vector<const void *> m_creating;
};

} // namespace state
