/*
 * Stores values sorted by time in an implicitly shared multimap. Copies share the entries until
 * one of them is changed, and trimming takes from the old end.
 */
#include <jorvcore/tags/historypoint.h>

#include <QtCore/QDateTime>
#include <QtCore/QSharedData>

#include <map>

namespace jvl {

class HistoryPointData : public QSharedData
{
public:
    // A multimap keeps entries of one millisecond apart, in insertion order.
    std::multimap<qint64, QVariant> entries;
};

HistoryPoint::HistoryPoint() : d(new HistoryPointData) {}
// Defaulted here and not in the header because the shared pointer needs the complete
// HistoryPointData to copy or delete it.
HistoryPoint::HistoryPoint(const HistoryPoint &other) = default;
HistoryPoint::HistoryPoint(HistoryPoint &&other) noexcept = default;
HistoryPoint &HistoryPoint::operator=(const HistoryPoint &other) = default;
HistoryPoint &HistoryPoint::operator=(HistoryPoint &&other) noexcept = default;
HistoryPoint::~HistoryPoint() = default;

HistoryPoint &HistoryPoint::operator<<(QVariant value)
{
    Insert(QDateTime::currentMSecsSinceEpoch(), value);
    return *this;
}

void HistoryPoint::Insert(qint64 msecsSinceEpoch, const QVariant &value)
{
    d->entries.emplace(msecsSinceEpoch, value);
}

QList<QVariant> HistoryPoint::Points() const
{
    QList<QVariant> points;
    points.reserve(int(d->entries.size()) * 2);
    for (const auto &entry : d->entries) {
        points.append(entry.second);
        points.append(QDateTime::fromMSecsSinceEpoch(entry.first, Qt::LocalTime));
    }
    return points;
}

void HistoryPoint::Resize(int depth)
{
    if (depth < 0)
        depth = 0;
    if (int(d->entries.size()) <= depth)
        return;
    auto &entries = d->entries;
    // The first element has the smallest time, and among equal times the one filed first. With
    // times 10, 20, 20 and depth 2, the entry at 10 goes. An entry inserted with an older time
    // than the rest is thus the first to be dropped.
    while (int(entries.size()) > depth)
        entries.erase(entries.begin());
}

int HistoryPoint::Size() const
{
    return int(d->entries.size());
}

} // namespace jvl
