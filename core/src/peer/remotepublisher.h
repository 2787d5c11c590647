#ifndef JORV_REMOTEPUBLISHER_H
#define JORV_REMOTEPUBLISHER_H

#include <jorvcore/tags/safestorage.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QReadWriteLock>

namespace jvl {
namespace UCON {

class PeerClient;

// Serving host's shadow of one offered publication: a subscription to it that keeps a
// copy of its values, forwards every update to the attached links and turns their writes
// into write requests on the publication. Despite the name it is a subscription.
// Lives in the multi-peer plug-in's thread; the listener list is guarded by its mutex.
class JORV3CORE_EXPORT remotePublisher : public Subscription, public SafeStorage
{
    Q_OBJECT
public:
    remotePublisher(int handle, PluginInterface *plugin, QString name, int index, int count,
                    QObject *parent = nullptr);
    // Sends publisher down to every attached link, then unregisters.
    ~remotePublisher() override;

    // Adds the link once and sends it the publication's current values (publish).
    void AttachSubscription(PeerClient *link);
    void RemoveRemote(PeerClient *link);
    // Asks the publication to apply a peer's write; userData names the serving link.
    void RemoteUpdate(JorvVArray &values, int index, QVariant userData);
    // How far a peer's write may reach (index + count): the tag's current length, or up to
    // the shape its property declares (columns x rows), or up to maxValues where the
    // property declares none. Writes within the tag are never refused.
    qint64 WriteBound(int maxValues);

    int getHND();
    UserDataProperty getProperty();
    int listenerCount();

    void UserNotification(PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index,
                          QVariant updateSource) override;
    void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property) override;

private:
    // Replaces the copy with the publication's current values, also returned; false
    // when the name has no publication.
    bool followMaster(JorvVArray *values);

    QReadWriteLock m_handleLock{QReadWriteLock::Recursive};
    const int m_handle;  // fixed at construction
    QMutex m_listenerLock;
    QList<PeerClient *> m_listeners;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_REMOTEPUBLISHER_H
