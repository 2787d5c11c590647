#include <jorvcore/historicpublication.h>

#include <jorvcore/cloudinstance.h>
#include <jorvcore/subscription.h>
#include <jorvcore/timescale.h>

#include <QtCore/QPointer>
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
        m_pending = false;
        const QList<QVariant> points = m_history.Points();
        if (points.isEmpty())
            return;
        values.resize(2 * m_depth);
        const int n = std::min(points.size(), values.size());
        for (int i = 0; i < n; ++i)
            values[i] = points.at(i);
    }
    Update(values, 0, QVariant(QStringLiteral("publisher")));
}

// ---- holder or forwarder ----

namespace {
QMutex roleLock;
QPointer<HistoricPublication> heldAlarms;
QPointer<HistoricPublication> heldMessages;
QPointer<Subscription> forwardAlarms;
QPointer<Subscription> forwardMessages;
} // namespace

void SetCloudMessageAsPublisher(bool holder, QObject *parent)
{
    CloudInstance *cloud = PropagateCloudInstance(nullptr);
    QMutexLocker locker(&roleLock);
    // Each old object leaves the cloud before it is deleted, so that no DirectAlarm or
    // DirectMessage of another thread reaches it meanwhile (they run under the cloud's
    // history lock).
    if (holder) {
        cloud->SetAlarms(static_cast<Subscription *>(nullptr));
        cloud->SetMsg(static_cast<Subscription *>(nullptr));
        delete forwardAlarms.data();
        delete forwardMessages.data();
        if (!heldAlarms)
            heldAlarms = new HistoricPublication(nullptr, QStringLiteral("Alarms"), 1000, parent);
        if (!heldMessages)
            heldMessages = new HistoricPublication(nullptr, QStringLiteral("Messages"), 1000, parent);
        cloud->SetAlarms(heldAlarms.data());
        cloud->SetMsg(heldMessages.data());
    } else {
        cloud->SetAlarms(static_cast<HistoricPublication *>(nullptr));
        cloud->SetMsg(static_cast<HistoricPublication *>(nullptr));
        delete heldAlarms.data();
        delete heldMessages.data();
        if (!forwardAlarms) {
            forwardAlarms = new Subscription(nullptr, QStringLiteral("Alarms"), 0, 0, parent);
            forwardAlarms->Subscribe(QVariant(QStringLiteral("NULL")));
        }
        if (!forwardMessages) {
            forwardMessages = new Subscription(nullptr, QStringLiteral("Messages"), 0, 0, parent);
            forwardMessages->Subscribe(QVariant(QStringLiteral("NULL")));
        }
        cloud->SetAlarms(forwardAlarms.data());
        cloud->SetMsg(forwardMessages.data());
    }
}

} // namespace jvl
