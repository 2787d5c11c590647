#include <jorvcore/peer/remotepublisher.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/peerclient.h>

namespace jvl {
namespace UCON {

remotePublisher::remotePublisher(int handle, PluginInterface *plugin, QString name, int index,
                                 int count, QObject *parent)
    : Subscription(plugin, name, index, count, parent), m_handle(handle)
{
}

remotePublisher::~remotePublisher()
{
    const QByteArray down = MessageCodex::ConstructPublisherDown(getHND());
    QMutexLocker locker(&m_listenerLock);
    for (PeerClient *link : qAsConst(m_listeners))
        link->Send(down);
    m_listeners.clear();
}

bool remotePublisher::followMaster(JorvVArray *values)
{
    if (!PropagateCloudInstance(nullptr)->RequestData(*values, getName(), 0, 0))
        return false;
    Replace(*values);
    return true;
}

void remotePublisher::AttachSubscription(PeerClient *link)
{
    if (!link)
        return;
    // What the publication holds now, not the sum of the updates seen: a tag that shrank
    // must not be offered with its old tail.
    JorvVArray values;
    if (!followMaster(&values))
        Fetch(0, 0, values);
    QMutexLocker locker(&m_listenerLock);
    m_listeners.removeAll(link);
    m_listeners.append(link);
    link->Send(MessageCodex::ConstructPublishMessage(getName(), getHND(), getProperty(), values));
}

void remotePublisher::RemoveRemote(PeerClient *link)
{
    QMutexLocker locker(&m_listenerLock);
    m_listeners.removeAll(link);
}

void remotePublisher::RemoteUpdate(JorvVArray &values, int index, QVariant userData)
{
    emit NotifyRequestUpdatePluginsSignal(values, index, userData);
}

qint64 remotePublisher::WriteBound(int maxValues)
{
    const UserDataProperty p = getProperty();
    qint64 declared = maxValues;
    if (p.columns > 0 || p.rows > 0)
        declared = qint64(qMax(p.columns, 1)) * qMax(p.rows, 1);
    return qMax<qint64>(Count(), declared);
}

int remotePublisher::getHND()
{
    QReadLocker locker(&m_handleLock);
    return m_handle;
}

UserDataProperty remotePublisher::getProperty()
{
    return getDataProperty();
}

int remotePublisher::listenerCount()
{
    QMutexLocker locker(&m_listenerLock);
    return m_listeners.size();
}

void remotePublisher::UserNotification(PLUGINID, JORVID, const JorvVArray &values, int index,
                                       QVariant updateSource)
{
    const int before = Store(index, values);
    if (listenerCount() == 0)
        return;  // an attach takes the publication's values then
    QByteArray update;
    // An update that ends before the copy's end may follow a Clear of the publication,
    // which sends nothing: when the publication no longer reaches the copy's last index,
    // the copy takes its whole array and the links get it as a publish, which replaces
    // theirs.
    const qint64 end = qint64(index) + values.size();
    const int count = values.isEmpty() ? before : int(qMax<qint64>(before, end));
    JorvVArray last, whole;
    if (end < count
        && PropagateCloudInstance(nullptr)->RequestData(last, getName(), count - 1, 1) && last.isEmpty()
        && followMaster(&whole))
        update = MessageCodex::ConstructPublishMessage(getName(), m_handle, getProperty(), whole);
    else
        update = MessageCodex::ConstructUpdate(m_handle, index, values, updateSource, MessageCodex::CmdUpdate);
    // Every attached link gets it, the one whose write caused it included: the connecting
    // host applies its writes only when this answer arrives.
    QMutexLocker locker(&m_listenerLock);
    for (PeerClient *link : qAsConst(m_listeners))
        link->Send(update);
}

void remotePublisher::UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property)
{
    Subscription::UserInitialUpdate(pluginId, entryId, property);
    setDataProperty(property);
}

} // namespace UCON
} // namespace jvl
