/*
 * Keeps an array of values behind one read-write lock. Writers take it exclusively and grow the
 * array on demand; readers share it and receive copies, so nothing handed out points into the
 * storage.
 */
#include "safestorage.h"

#include <algorithm>

namespace jvl {

SafeStorage::SafeStorage() = default;

SafeStorage::~SafeStorage()
{
    QWriteLocker locker(&m_lock);
    m_values.clear();
}

// Returns the size before the write, also when nothing is written. A result below index + n
// therefore tells the caller that the array grew.
int SafeStorage::Store(int index, const JorvVArray &values)
{
    QWriteLocker locker(&m_lock);
    const int before = m_values.size();
    const int n = values.size();
    if (n == 0 || index < 0)
        return before;
    if (before < index + n)
        m_values.resize(index + n);
    // Growing default-constructs the new slots: the gap holds invalid QVariants.
    QVariant *dst = m_values.data() + index;
    const QVariant *src = values.constData();
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
    return before;
}

int SafeStorage::Store(int index, const QVariant &value)
{
    QWriteLocker locker(&m_lock);
    const int before = m_values.size();
    if (index < 0)
        return before;
    if (before < index + 1)
        m_values.resize(index + 1);
    m_values[index] = value;
    return before;
}

int SafeStorage::Fetch(int index, int count, JorvVArray &out) const
{
    QReadLocker locker(&m_lock);
    // Index 0 with count 0 asks for the whole array and not for an empty range.
    if (index == 0 && count == 0) {
        out = m_values;
        return out.size();
    }
    const int stored = m_values.size();
    // The sum is made in 64 bits so a huge count cannot wrap. With 5 stored, index 3 and count 4,
    // end is 5 and n is 2.
    const int end = int(std::min<qint64>(stored, qint64(index) + count));
    const int n = std::min(end - index, count);
    if (n > 0 && index >= 0) {
        out.resize(n);
        const QVariant *src = m_values.constData() + index;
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
    return m_values.size();
}

void SafeStorage::Clear()
{
    QWriteLocker locker(&m_lock);
    m_values.clear();
}

void SafeStorage::Replace(const JorvVArray &values)
{
    QWriteLocker locker(&m_lock);
    m_values = values;
}

} // namespace jvl
