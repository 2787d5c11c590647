/*
 * Collects entries from any thread and publishes them together after a delay. Both addPoint and a
 * subscriber's write file under the history lock, trim to the depth and ask for a timer; the
 * timer's slot copies the history out and calls Update.
 */
#include <jorvcore/tags/historicpublication.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QTimer>

namespace jvl {

HistoricPublication::HistoricPublication(PluginInterface *plugin, QString name, int depth,
                                         QObject *parent)
    : Publication(true, plugin, name,
                  UserDataProperty(QStringLiteral("History Array"), 2, depth, 0, true), parent),
      m_depth(depth < 0 ? 0 : depth)
{
}

HistoricPublication::~HistoricPublication() = default;

int HistoricPublication::depth() const
{
    return m_depth;
}

void HistoricPublication::addPoint(QVariant entry)
{
    QMutexLocker locker(&m_historyLock);
    m_history << entry;
    m_history.Resize(m_depth);
    scheduleLocked();
}

bool HistoricPublication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    Q_UNUSED(index);
    Q_UNUSED(userData);
    QMutexLocker locker(&m_historyLock);
    for (const QVariant &value : values)
        m_history << value;
    m_history.Resize(m_depth);
    scheduleLocked();
    return false;
}

void HistoricPublication::scheduleLocked()
{
    // One timer serves all entries filed while it is pending, so a burst leads to a single
    // publication.
    if (m_pending)
        return;
    m_pending = true;
    // The timer must run in the publication's thread, whichever thread filed the entry.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            QTimer::singleShot(ScaledInterval(1000), this, &HistoricPublication::slot_updateLater);
        },
        Qt::AutoConnection);
}

void HistoricPublication::slot_updateLater()
{
    JorvVArray values;
    {
        QMutexLocker locker(&m_historyLock);
        // Cleared under the same lock that guards the copy: an entry filed after this block starts
        // a new timer and is not lost.
        m_pending = false;
        const QList<QVariant> points = m_history.Points();
        if (points.isEmpty())
            return;
        // The size is fixed by the depth. With depth 3 and two entries, four elements are filled
        // and two stay invalid.
        values.resize(2 * m_depth);
        const int n = std::min(points.size(), values.size());
        for (int i = 0; i < n; ++i)
            values[i] = points.at(i);
    }
    // Called after the lock is released, because the mutex is not recursive and code reached from
    // here may file another entry.
    Update(values, 0, QVariant(QStringLiteral("publisher")));
}

} // namespace jvl
