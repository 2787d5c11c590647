/*
 * Holds the bridge's links, outgoing clients and listening daemons, in two lists guarded by
 * m_lock, and passes alarm and message texts on to the cloud. The entries are QPointers, so a link
 * deleted elsewhere leaves a null entry behind until a removal sweeps it out. Removal and
 * destruction both take links off the lists under the lock and delete them after releasing it.
 */
#include <jorvlib/qnxspur.h>

#include <jorvlib/qnxclient.h>
#include <jorvlib/qnxdaemon.h>

#include <jorvcore/cloud/cloudinstance.h>

namespace jvl {
namespace QXX {

namespace {

// Takes the links with the id (and any already gone) out of the list.
template<typename Link>
QList<Link *> takeLink(QList<QPointer<Link>> &links, int linkId)
{
    // With ids 3, null, 4, 3 and linkId 3, both links with id 3 are returned, the null entry is
    // dropped and 4 stays.
    QList<Link *> taken;
    for (auto it = links.begin(); it != links.end();) {
        if (*it && (*it)->GetUniqueID() != linkId) {
            ++it;
            continue;
        }
        if (*it)
            taken.append(it->data());
        // erase returns the entry after the removed one, so this path must not advance the
        // iterator itself.
        it = links.erase(it);
    }
    return taken;
}

} // namespace

QnxSpur::QnxSpur(PluginInterface *plugin)
    : m_cloud(PropagateCloudInstance()), m_plugin(plugin), m_settings(QnxSettings::Read())
{
}

QnxSpur::~QnxSpur()
{
    QList<QPointer<QnxClient>> clients;
    QList<QPointer<QnxDaemon>> daemons;
    {
        QMutexLocker locker(&m_lock);
        clients.swap(m_clients);
        daemons.swap(m_daemons);
    }
    // Daemons go too: a listener left behind would hand new routers to a dead owner.
    for (const QPointer<QnxClient> &client : qAsConst(clients))
        delete client.data();
    for (const QPointer<QnxDaemon> &daemon : qAsConst(daemons))
        delete daemon.data();
}

void QnxSpur::Error(QString text)
{
    m_cloud->DirectAlarm(QVariant(text));
}

void QnxSpur::Message(QString text)
{
    m_cloud->DirectMessage(QVariant(text));
}

void QnxSpur::addQnxClient(QnxClient *client)
{
    QMutexLocker locker(&m_lock);
    m_clients.append(client);
}

void QnxSpur::addQnxClient(QnxDaemon *daemon)
{
    QMutexLocker locker(&m_lock);
    m_daemons.append(daemon);
}

void QnxSpur::removeQnxClient(int linkId)
{
    QList<QnxClient *> clients;
    QList<QnxDaemon *> daemons;
    {
        QMutexLocker locker(&m_lock);
        clients = takeLink(m_clients, linkId);
        daemons = takeLink(m_daemons, linkId);
    }
    // Deleting a link runs its destructor and possibly slots that call back into this object, so
    // m_lock must not be held by now.
    qDeleteAll(clients);
    qDeleteAll(daemons);
}

// Accepts every router name and keeps it unchanged as the local name; the unnamed integer plays no
// part.
bool QnxSpur::shouldISubscriber(const QString &name, int, QString &localName)
{
    localName = name;
    return true;
}

} // namespace QXX
} // namespace jvl
