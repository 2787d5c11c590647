#ifndef JORV_HISTORYPOINT_H
#define JORV_HISTORYPOINT_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QVariant>

namespace jvl {

class HistoryPointData;

// Time-ordered entries (milliseconds since the epoch -> value), oldest first. A value
// type with implicitly shared contents; not locked (HistoricPublication guards it).
class JORV3CORE_EXPORT HistoryPoint
{
public:
    HistoryPoint();
    HistoryPoint(const HistoryPoint &other);
    HistoryPoint(HistoryPoint &&other) noexcept;
    HistoryPoint &operator=(const HistoryPoint &other);
    HistoryPoint &operator=(HistoryPoint &&other) noexcept;
    ~HistoryPoint();

    // Files the value under the current time. Entries filed within the same millisecond
    // are all kept, in the order they were filed.
    HistoryPoint &operator<<(QVariant value);
    // Files the value under the given time, after any entries of the same time.
    void Insert(qint64 msecsSinceEpoch, const QVariant &value);
    // value, time (QDateTime, local time), value, time, ... oldest first.
    QList<QVariant> Points() const;
    // Removes the oldest entries until at most depth remain.
    void Resize(int depth);
    int Size() const;

private:
    QSharedDataPointer<HistoryPointData> d;
};

} // namespace jvl

#endif // JORV_HISTORYPOINT_H
