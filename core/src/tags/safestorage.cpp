#include <jorvcore/tags/safestorage.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace jvl {

namespace {

// A value of a type QVariant keeps in place without a handler (numbers, bool, QChar,
// invalid): QVariant copies and drops such a value as plain bytes.
Q_ALWAYS_INLINE bool plainValue(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    return !d.is_shared && d.type <= QVariant::Char;
}

// dst[i] = src[i] for n values; plain over plain is the byte copy QVariant itself would do,
// so arrays of plain values on both sides are copied as one block of bytes.
void assignValues(QVariant *dst, const QVariant *src, int n)
{
    // The types and shared flags of every value on both sides, or'ed: plain ones keep it at
    // most Char. One pass without branches.
    uint kinds = 0;
    for (int i = 0; i < n; ++i) {
        const QVariant::Private &a = dst[i].data_ptr();
        const QVariant::Private &b = src[i].data_ptr();
        kinds |= a.type | b.type | (uint(a.is_shared | b.is_shared) << 30);
    }
    if (kinds <= uint(QVariant::Char)) {
        std::memcpy(static_cast<void *>(dst), static_cast<const void *>(src), sizeof(QVariant) * std::size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (plainValue(dst[i]) && plainValue(src[i]))
            dst[i].data_ptr() = src[i].data_ptr();
        else
            dst[i] = src[i];
    }
}

} // namespace

SafeStorage::SafeStorage() : m_values(std::make_shared<JorvVArray>()) {}

SafeStorage::~SafeStorage()
{
    QWriteLocker locker(&m_lock);
    m_values.reset();
    m_spare.reset();
}

void SafeStorage::detachLocked()
{
    if (m_values.use_count() > 1)
        m_values = std::make_shared<JorvVArray>(*m_values);
    else
        // Pairs with the release of the last other owner: its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
}

int SafeStorage::Store(int index, const JorvVArray &values)
{
    QWriteLocker locker(&m_lock);
    const int before = m_values->size();
    const int n = values.size();
    if (n == 0 || index < 0)
        return before;
    detachLocked();
    JorvVArray &stored = *m_values;
    // Growing default-constructs the new slots: the gap holds invalid QVariants.
    if (before < index + n)
        stored.resize(index + n);
    QVariant *dst = stored.data() + index;
    const QVariant *src = values.constData();
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
    return before;
}

std::shared_ptr<const JorvVArray> SafeStorage::StoreShared(int index, const JorvVArray &values)
{
    const int n = values.size();
    if (index == 0 && n > 0) {
        std::shared_ptr<JorvVArray> replaced;
        {
            QWriteLocker locker(&m_lock);
            replaced.swap(m_spare);
        }
        // Copied before the lock is taken: readers wait only for the swap.
        if (replaced) {
            replaced->resize(n);
            assignValues(replaced->data(), values.constData(), n);
        } else {
            replaced = std::make_shared<JorvVArray>(values);
        }
        std::shared_ptr<const JorvVArray> shared = replaced;
        QWriteLocker locker(&m_lock);
        if (n >= m_values->size()) {
            m_values.swap(replaced);
            if (replaced.use_count() == 1) {
                // Pairs with the release of the last other owner: its reads come first.
                std::atomic_thread_fence(std::memory_order_acquire);
                m_spare.swap(replaced);
                return shared;
            }
            locker.unlock();
            // An update still holds the old array: it goes with the last holder.
            replaced.reset();
            return shared;
        }
        // Not a replacement after all: the copy is the next spare.
        shared.reset();
        m_spare.swap(replaced);
    }
    Store(index, values);
    return nullptr;
}

int SafeStorage::Store(int index, const QVariant &value)
{
    QWriteLocker locker(&m_lock);
    const int before = m_values->size();
    if (index < 0)
        return before;
    detachLocked();
    JorvVArray &stored = *m_values;
    if (before < index + 1)
        stored.resize(index + 1);
    stored[index] = value;
    return before;
}

int SafeStorage::Fetch(int index, int count, JorvVArray &out) const
{
    QReadLocker locker(&m_lock);
    const JorvVArray &stored = *m_values;
    if (index == 0 && count == 0) {
        out = stored;
        return out.size();
    }
    const int size = stored.size();
    const int end = int(std::min<qint64>(size, qint64(index) + count));
    const int n = std::min(end - index, count);
    if (n > 0 && index >= 0) {
        out.resize(n);
        const QVariant *src = stored.constData() + index;
        QVariant *dst = out.data();
        for (int i = 0; i < n; ++i)
            dst[i] = src[i];
        return n;
    }
    out.clear();
    return 0;
}

int SafeStorage::Count() const
{
    QReadLocker locker(&m_lock);
    return m_values->size();
}

void SafeStorage::Clear()
{
    QWriteLocker locker(&m_lock);
    detachLocked();
    m_values->clear();
}

void SafeStorage::Replace(const JorvVArray &values)
{
    QWriteLocker locker(&m_lock);
    if (m_values.use_count() > 1) {
        m_values = std::make_shared<JorvVArray>(values);
    } else {
        std::atomic_thread_fence(std::memory_order_acquire);
        *m_values = values;
    }
}

} // namespace jvl
