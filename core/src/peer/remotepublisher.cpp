#include <jorvcore/remotepublisher.h>

#include <jorvcore/messagecodex.h>
#include <jorvcore/peerclient.h>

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

void remotePublisher::AttachSubscription(PeerClient *link)
{
    if (!link)
        return;
    QMutexLocker locker(&m_listenerLock);
    m_listeners.removeAll(link);
    m_listeners.append(link);
    JorvVArray values;
    Fetch(0, 0, values);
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
    Store(index, values);
    const QByteArray update = MessageCodex::ConstructUpdate(getHND(), index, values, updateSource,
                                                            MessageCodex::CmdUpdate);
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
