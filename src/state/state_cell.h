#pragma once

#include <QString>

#include <memory>
#include <utility>

namespace state {

// Identity, not equality, decides whether a replacement is a change: publishing the very same
// object again tells nobody.
template <typename T>
bool sameObject(const std::shared_ptr<T> &a, const std::shared_ptr<T> &b)
{
    return a == b;
}
inline bool sameObject(bool a, bool b)
{
    return a == b;
}
inline bool sameObject(const QString &a, const QString &b)
{
    return a.isSharedWith(b);
}
// Lists are one object exactly when they share storage. An empty list without storage of its
// own is no object to compare: two of them are still two lists, so replacing one is a change.
template <typename T>
bool sameObject(const QList<T> &a, const QList<T> &b)
{
    return a.capacity() > 0 && a.isSharedWith(b);
}

// The state of one holder. `replace` calls `notify` before it returns, unless the new value is
// the very same object as the old one.
template <typename T>
class StateCell
{
public:
    explicit StateCell(T initial)
        : m_value(std::move(initial))
    {
    }

    const T &value() const { return m_value; }

    template <typename Notify>
    void replace(T next, Notify &&notify)
    {
        if (sameObject(m_value, next))
            return;
        m_value = std::move(next);
        notify();
    }

private:
    T m_value;
};

} // namespace state
