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

// Spare arrays, filled by whoever lets go of an array last (any thread) and taken by
// the next whole update, without a lock. Lives until the store and every array it gave out
// are gone.
class SafeStorage::SparePool
{
public:
    SparePool() = default;
    SparePool(const SparePool &) = delete;
    SparePool &operator=(const SparePool &) = delete;
    ~SparePool()
    {
        for (std::atomic<JorvVArray *> &slot : m_slots)
            delete slot.load(std::memory_order_acquire);
    }

    // A spare array, or null.
    JorvVArray *take()
    {
        for (std::atomic<JorvVArray *> &slot : m_slots) {
            if (!slot.load(std::memory_order_relaxed))
                continue;
            // Acquire pairs with the giver's release: its reads of the array come first.
            if (JorvVArray *array = slot.exchange(nullptr, std::memory_order_acquire))
                return array;
        }
        return nullptr;
    }

    // Keeps the array for a later update, or deletes it when the slots its size may use
    // are taken.
    void give(JorvVArray *array)
    {
        const std::size_t bytes = sizeof(JorvVArray)
            + (array->capacity() > 256 ? sizeof(QVariant) * std::size_t(array->capacity()) : 0);
        const std::size_t usable = std::min(Slots, std::max<std::size_t>(4, Budget / bytes));
        for (std::size_t i = 0; i < usable; ++i) {
            JorvVArray *empty = nullptr;
            if (m_slots[i].compare_exchange_strong(empty, array, std::memory_order_release,
                                                   std::memory_order_relaxed))
                return;
        }
        delete array;
    }

private:
    // Enough for the arrays a subscriber lets go of in a burst while it catches up (one
    // batch of credits or deliveries), within a budget of bytes per tag.
    static constexpr std::size_t Slots = 64;
    static constexpr std::size_t Budget = 256 * 1024;
    std::atomic<JorvVArray *> m_slots[Slots] = {};
};

// The deleter of the arrays whole updates share: the array goes back to its pool.
struct SafeStorage::GiveBack
{
    std::shared_ptr<SparePool> pool;
    void operator()(JorvVArray *array) const { pool->give(array); }
};

SafeStorage::SafeStorage() = default;

SafeStorage::~SafeStorage()
{
    QWriteLocker locker(&m_lock);
    m_values.reset();
    m_own.clear();
    m_pool.reset();
}

const QVariant *SafeStorage::dataLocked() const
{
    return m_values ? m_values->constData() : m_own.data();
}

int SafeStorage::sizeLocked() const
{
    return m_values ? m_values->size() : int(m_own.size());
}

void SafeStorage::detachLocked()
{
    if (!m_values)
        return;
    if (m_values.use_count() > 1) {
        m_own.assign(m_values->constBegin(), m_values->constEnd());
        m_values.reset();
    } else {
        // Pairs with the release of the last other owner: its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
}

int SafeStorage::Store(int index, const JorvVArray &values)
{
    QWriteLocker locker(&m_lock);
    const int before = sizeLocked();
    const int n = values.size();
    if (n == 0 || index < 0)
        return before;
    detachLocked();
    // Growing default-constructs the new slots: the gap holds invalid QVariants.
    QVariant *dst;
    if (m_values) {
        if (before < index + n)
            m_values->resize(index + n);
        dst = m_values->data() + index;
    } else {
        if (before < index + n)
            m_own.resize(std::size_t(index) + std::size_t(n));
        dst = m_own.data() + index;
    }
    const QVariant *src = values.constData();
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
    return before;
}

std::shared_ptr<const JorvVArray> SafeStorage::StoreShared(int index, const JorvVArray &values)
{
    const int n = values.size();
    if (index == 0 && n > 0) {
        std::shared_ptr<SparePool> pool;
        {
            QWriteLocker locker(&m_lock);
            if (!m_pool)
                m_pool = std::make_shared<SparePool>();
            pool = m_pool;
        }
        // Copied before the lock is taken: readers wait only for the swap.
        JorvVArray *array = pool->take();
        if (array) {
            array->resize(n);
            assignValues(array->data(), values.constData(), n);
        } else {
            array = new JorvVArray(values);
        }
        std::shared_ptr<JorvVArray> replaced(array, GiveBack{std::move(pool)});
        std::shared_ptr<const JorvVArray> shared = replaced;
        std::vector<QVariant> own;
        QWriteLocker locker(&m_lock);
        if (n >= sizeLocked()) {
            m_values.swap(replaced);
            m_own.swap(own);
            locker.unlock();
            // The old array goes back to the pool now, or when the last update holding it
            // has been delivered.
            replaced.reset();
            return shared;
        }
        // Not a replacement after all: the copy goes back to the pool.
        locker.unlock();
        shared.reset();
        replaced.reset();
    }
    Store(index, values);
    return nullptr;
}

int SafeStorage::Store(int index, const QVariant &value)
{
    QWriteLocker locker(&m_lock);
    const int before = sizeLocked();
    if (index < 0)
        return before;
    detachLocked();
    if (m_values) {
        if (before < index + 1)
            m_values->resize(index + 1);
        (*m_values)[index] = value;
    } else {
        if (before < index + 1)
            m_own.resize(std::size_t(index) + 1);
        m_own[std::size_t(index)] = value;
    }
    return before;
}

int SafeStorage::Fetch(int index, int count, JorvVArray &out) const
{
    QReadLocker locker(&m_lock);
    const int size = sizeLocked();
    if (index == 0 && count == 0)
        count = size;
    const int end = int(std::min<qint64>(size, qint64(index) + count));
    const int n = std::min(end - index, count);
    if (n > 0 && index >= 0) {
        out.resize(n);
        const QVariant *src = dataLocked() + index;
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
    return sizeLocked();
}

void SafeStorage::Clear()
{
    std::shared_ptr<JorvVArray> shared;
    std::vector<QVariant> own;
    QWriteLocker locker(&m_lock);
    m_values.swap(shared);
    m_own.swap(own);
    locker.unlock();
}

void SafeStorage::Replace(const JorvVArray &values)
{
    std::shared_ptr<JorvVArray> shared;
    std::vector<QVariant> own(values.constBegin(), values.constEnd());
    QWriteLocker locker(&m_lock);
    m_values.swap(shared);
    m_own.swap(own);
    locker.unlock();
}

} // namespace jvl
