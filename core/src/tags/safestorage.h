#ifndef JORV_SAFESTORAGE_H
#define JORV_SAFESTORAGE_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QReadWriteLock>

#include <memory>
#include <vector>

namespace jvl {

namespace Internal {
class Delivery;
}

// The locked value store of a publication and of a static subscription. Every
// operation may be called from any thread; none calls user code under the lock.
// Indices must not be negative.
class JORV3CORE_EXPORT SafeStorage
{
public:
    SafeStorage();
    virtual ~SafeStorage();

    // Writes the values from the index on, growing the store (new positions hold
    // invalid QVariants); returns the number of values stored before the call.
    int Store(int index, const JorvVArray &values);
    int Store(int index, const QVariant &value);
    // Copies a window into out: everything for (0, 0), else cut at the end. Returns the
    // number of values copied; out is empty when the window starts at or past the end.
    int Fetch(int index, int count, JorvVArray &out) const;
    // The number of stored values.
    int Count() const;
    // Empties the store.
    void Clear();
    // Replaces every stored value at once, so no reader sees a half-replaced array.
    void Replace(const JorvVArray &values);

private:
    friend class Internal::Delivery;
    Q_DISABLE_COPY(SafeStorage)
    // Stores like Store(); when the values replace the whole array, the stored array is
    // returned as well, so the update can be sent without another copy.
    std::shared_ptr<const JorvVArray> StoreShared(int index, const JorvVArray &values);
    // Before a change in place: values shared with a queued update move into m_own.
    void detachLocked();
    // The stored values, wherever they are.
    const QVariant *dataLocked() const;
    int sizeLocked() const;

    class SparePool;
    struct GiveBack;

    mutable QReadWriteLock m_lock;
    // The array of the last whole large update, shared with the updates still on their
    // way to subscribers; null while the values are in m_own.
    std::shared_ptr<JorvVArray> m_values;
    // The values otherwise, only as many as are stored (a tag of a few values does not
    // carry a whole JorvVArray).
    std::vector<QVariant> m_own;
    // Arrays of whole updates whose last holder has let go (the store itself or a queued
    // delivery, in whatever thread): the next whole updates are copied into them instead
    // of into new ones. Made by the first whole update.
    std::shared_ptr<SparePool> m_pool;
};

} // namespace jvl

#endif // JORV_SAFESTORAGE_H
