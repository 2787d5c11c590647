#ifndef JORV_GUARDED_P_H
#define JORV_GUARDED_P_H

#include <QtCore/QReadWriteLock>

namespace jvl {
namespace Internal {

// A field that other threads read: readers take a copy under the read lock, writers
// store under the write lock. The lock is never held while user code runs, so it need
// not be recursive (and the non-recursive lock has a lock-free fast path).
template <typename T>
class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(const T &value) : m_value(value) {}

    T get() const
    {
        QReadLocker locker(&m_lock);
        return m_value;
    }
    T set(const T &value)
    {
        QWriteLocker locker(&m_lock);
        m_value = value;
        return m_value;
    }

private:
    mutable QReadWriteLock m_lock;
    T m_value{};
};

} // namespace Internal
} // namespace jvl

#endif // JORV_GUARDED_P_H
