/*
 * Connects publications and subscriptions of the same tag name within one process and keeps the
 * process-wide services beside that registry. Register and unregister calls change the name tables
 * under the registry lock, while Delivery links the tags and sends the values. One publication per
 * name acts as master, and when it leaves another one of that name is promoted. The services are
 * guarded by several recursive locks; creating a peer connection point takes the registry lock
 * inside the peer lock, so code holding the registry lock must not wait for the peer lock. The
 * state lives in CloudInstancePrivate, which the destructor dismantles in a deliberate order.
 */
#include <jorvcore/cloud/cloudinstance.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/base/threadstop.h>
#include <jorvcore/cloud/plugincontrol_p.h>
#include <jorvcore/cloud/veventn.h>
#include <jorvcore/delivery/delivery_p.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>

namespace jvl {

namespace {

// Guards theCloud. It is not recursive, so nothing reached from the CloudInstance constructor may
// call PropagateCloudInstance, which would deadlock on it.
QMutex cloudCreationLock;
CloudInstance *theCloud = nullptr;

void stopThread(QThread *thread)
{
    // The callback reports a thread that outlasted the limit; callers then go on to reuse or
    // delete the thread object.
    StopThread(thread, 1000, [] {
        qCWarning(lcCloud) << "CloudInstance: thread did not stop in time, terminating it";
    });
}

} // namespace

class CloudInstancePrivate
{
public:
    // The master of each name, which is also a member of that name's set in publications. A name
    // without a master has no entry here.
    QHash<QString, Publication *> masters;
    QHash<QString, QSet<Publication *>> publications;
    // A subscription may be filed here before any publication of its name exists; MakeMaster
    // connects it once there is a master.
    QHash<QString, QSet<Subscription *>> subscriptions;
    // Describes the current master of each name: MakeMaster overwrites the entry, and it goes when
    // the last publication of the name leaves.
    QHash<QString, Sper> localNames;
    // Keyed by peer and name joined with a dot, so the same name announced by two peers takes two
    // entries.
    QHash<QString, RemoteSper> remoteNames;
    QHash<QString, VEventN *> eventFlags;
    // A thread moves between this list and spareThreads under threadLock and must not stand in
    // both, or the destructor would delete one still in use or delete it twice.
    QList<QThread *> threadsInUse;
    QList<QThread *> spareThreads;

    // The locks only need exclusion and recursion in any mix of reading and writing;
    // a recursive QReadWriteLock deadlocks when its writer reads it again, so these are
    // recursive mutexes.
    QRecursiveMutex threadLock;
    // Covers the name tables and the three counters, not only the registered tags.
    QRecursiveMutex registryLock;
    QRecursiveMutex statusLock;
    // Covers the alarm and message pointers and also guiType.
    QRecursiveMutex historyLock;
    QRecursiveMutex peerLock;
    QRecursiveMutex warmStorageLock;
    QRecursiveMutex storageLock;
    QRecursiveMutex eventLock;

    QString storageLocation;
    CloudInstance::Type guiType = CloudInstance::NoGui;
    // Guarded pointers: a host may also delete the objects it installed.
    QPointer<HistoricPublication> alarms;
    // The histories are deleted by the cloud's destructor, whereas the two subscriptions below are
    // only referred to.
    QPointer<HistoricPublication> messages;
    QPointer<Subscription> alarmsSubscription;
    QPointer<Subscription> messagesSubscription;
    CloudInstance::PeerPluginFactory peerPluginFactory;  // installed by the host
    PluginInterface *peerPlugin = nullptr;
    QList<UNIQUID> peerConnectionPoints;  // begun on the peer plug-in, not yet ended
    // A plain pointer that is not deleted here; unlike the guarded ones it does not turn null when
    // its object goes, so the installer has to keep the object alive or reset it.
    Retain *warmStorage = nullptr;

    long entryCounter = 0;
    long pluginIdCounter = 0;
    long instanceCounter = 0;
};

CloudInstance *PropagateCloudInstance(QObject *parent)
{
    // Held across both the test and the creation, so two threads arriving together get the same
    // instance.
    QMutexLocker locker(&cloudCreationLock);
    if (!theCloud)
        theCloud = new CloudInstance(parent);
    return theCloud;
}

CloudInstance::CloudInstance(QObject *parent)
    : QObject(parent), d(new CloudInstancePrivate)
{
    RegisterJorvMetaTypes();
}

CloudInstance::~CloudInstance()
{
    {
        // The constructor is public, so a cloud made directly may coexist with the shared one;
        // only the shared one clears the global pointer.
        QMutexLocker locker(&cloudCreationLock);
        if (theCloud == this)
            theCloud = nullptr;
    }
    QMutexLocker history(&d->historyLock);
    // Has no effect when no peer plug-in exists. It takes the peer lock while the history lock is
    // held.
    DisablePeerPossibilities();
    delete d->alarms.data();
    delete d->messages.data();
    {
        QMutexLocker threads(&d->threadLock);
        for (QThread *thread : qAsConst(d->threadsInUse)) {
            // A QThread must not be running when it is destroyed, so each one in use is stopped
            // before it joins the spares that are deleted below.
            stopThread(thread);
            d->spareThreads.append(thread);
        }
        d->threadsInUse.clear();
        qDeleteAll(d->spareThreads);
        d->spareThreads.clear();
    }
    {
        QMutexLocker events(&d->eventLock);
        qDeleteAll(d->eventFlags);
        d->eventFlags.clear();
    }
    // The mutex is part of d. Without this unlock the locker would release a mutex already freed
    // by the delete that follows.
    history.unlock();
    delete d;
    d = nullptr;
}

// ---- registry ----

using Internal::Delivery;

void CloudInstance::RedundantPublication(Publication *master, bool link)
{
    // Iterates over a copy of the set, so changes made to the registry during linking do not
    // disturb the loop.
    const QSet<Publication *> all = d->publications.value(master->getName());
    for (Publication *copy : all) {
        if (link)
            Delivery::Link(master, copy);
        else
            Delivery::Unlink(master, copy);
    }
}

// The caller holds the registry lock, has already put p into the set of the name, and makes sure
// that no other master is left.
void CloudInstance::MakeMaster(const QString &name, Publication *p)
{
    d->masters.insert(name, p);
    p->setToMasterPublisher(true);
    RedundantPublication(p, true);
    const Sper entry{name, p->getJORVID(), p->getPLUGINID(), p->getDataProperty()};
    d->localNames.insert(name, entry);
    // Emitted with the registry lock held. Directly connected slots run inside it and can call
    // back into the registry from this thread because the lock is recursive.
    emit SignalLocalPublicationStatus(name, entry.pluginId, entry.id, entry.property, true);
    const QSet<Subscription *> subs = d->subscriptions.value(name);
    for (Subscription *s : subs)
        Delivery::Connect(p, s);
}

// The first publication of a name becomes master and later ones are linked to it. For P1 and then
// P2 of one name the results are PB_MASTER and PB_REDUNDANT; registering P1 again returns
// PB_MASTER and changes nothing. Null counts as redundant.
PBTYPE CloudInstance::RegisterPublication(Publication *publication)
{
    if (!publication)
        return PB_REDUNDANT;
    QMutexLocker locker(&d->registryLock);
    const QString name = publication->getName();
    QSet<Publication *> &all = d->publications[name];
    Publication *master = d->masters.value(name);
    // Registered already: linking it again would pass every write twice.
    if (all.contains(publication))
        return master == publication ? PB_MASTER : PB_REDUNDANT;
    all.insert(publication);
    if (master) {
        Delivery::Link(master, publication);
        return PB_REDUNDANT;
    }
    MakeMaster(name, publication);
    return PB_MASTER;
}

// The result tells whether a master exists, not whether the subscription was filed: with false it
// is still kept and gets connected when a publication of the name arrives.
bool CloudInstance::RegisterSubscription(Subscription *subscription)
{
    if (!subscription)
        return false;
    Publication *master = nullptr;
    JorvVArray values;
    QVariant lastUpdater;
    JORVID entryId = 0;
    UserDataProperty property;
    int index = 0;
    int count = 0;
    const QString name = subscription->getName();
    {
        QMutexLocker locker(&d->registryLock);
        QSet<Subscription *> &subs = d->subscriptions[name];
        // Subscribed already: it is connected to the master, and a second connection would
        // deliver every update twice. It still gets the current values again.
        const bool known = subs.contains(subscription);
        subs.insert(subscription);
        master = d->masters.value(name);
        if (master) {
            if (!known)
                Delivery::Connect(master, subscription);
            // Everything the delivery needs is copied while the lock keeps the master registered,
            // because the master may be gone once the lock is released.
            index = subscription->getIndex();
            count = subscription->getCount();
            master->RequestData(values, index, count);
            lastUpdater = master->RequestLastUpdater();
            entryId = master->getJORVID();
            property = master->getDataProperty();
        }
    }
    // Sent after the lock is released, so work triggered by the delivery does not hold up the
    // registry. Here master serves only as a flag and must not be dereferenced.
    if (master)
        Delivery::SendCurrentValues(subscription, entryId, property, values, index, count,
                                    lastUpdater);
    emit Signal_NameAdded(name);
    return master != nullptr;
}

// Removes the publication and, if it was the master, hands the name over. With master P1 and copy
// P2, removing P1 detaches the subscriptions, reports the name as gone, unlinks P2, and then
// MakeMaster connects P2 and reports the name as present again.
void CloudInstance::UnregisterPublication(QString name, Publication *publication)
{
    QMutexLocker locker(&d->registryLock);
    auto it = d->publications.find(name);
    if (it == d->publications.end())
        return;
    // Done before the handover, so the leaving publication can neither be linked as a copy nor be
    // chosen as the new master.
    it->remove(publication);
    if (d->masters.value(name) != publication)
        return;
    const QSet<Subscription *> subs = d->subscriptions.value(name);
    for (Subscription *s : subs)
        Delivery::Disconnect(publication, s);
    emit SignalLocalPublicationStatus(name, publication->getPLUGINID(), publication->getJORVID(),
                                      publication->getDataProperty(), false);
    publication->setToMasterPublisher(false);
    RedundantPublication(publication, false);
    d->masters.remove(name);
    // Looked up again because slots run by the signal above may have changed the hash, which would
    // leave the earlier iterator invalid.
    it = d->publications.find(name);
    // The successor is whichever element the set yields first, so it does not follow the order of
    // registration.
    if (it != d->publications.end() && !it->isEmpty())
        MakeMaster(name, *it->begin());
    else
        d->localNames.remove(name);
}

bool CloudInstance::UnregisterSubscription(QString name, Subscription *subscription)
{
    QMutexLocker locker(&d->registryLock);
    auto it = d->subscriptions.find(name);
    if (it != d->subscriptions.end())
        it->remove(subscription);
    Publication *master = d->masters.value(name);
    // False means that the name has no master. The subscription has been taken out of the set by
    // then, so a later master will not be connected to it.
    if (!master)
        return false;
    Delivery::Disconnect(master, subscription);
    emit Signal_NameRemoved(name);
    return true;
}

// Without a master the result is false and values stays as the caller passed it.
bool CloudInstance::RequestData(JorvVArray &values, QString name, int index, int count)
{
    QMutexLocker locker(&d->registryLock);
    Publication *master = d->masters.value(name);
    if (!master)
        return false;
    master->RequestData(values, index, count);
    return true;
}

bool CloudInstance::IsSubscriptionRegistered(const QString &name)
{
    QMutexLocker locker(&d->registryLock);
    return d->subscriptions.contains(name);
}

QList<QString> CloudInstance::GetLocalJorvSubscriptionNames()
{
    QMutexLocker locker(&d->registryLock);
    return d->subscriptions.keys();
}

void CloudInstance::getAllPublicationNameInfo(QList<Sper> &list)
{
    QMutexLocker locker(&d->registryLock);
    list = d->localNames.values();
}

// Returns one entry per name even if several peers announce it. Which peer's entry is kept depends
// on the iteration order of the hash.
void CloudInstance::getRemotePublicationNameInfo(QList<RemoteSper> &list)
{
    QMutexLocker locker(&d->registryLock);
    list.clear();
    QSet<QString> seen;
    for (const RemoteSper &entry : qAsConst(d->remoteNames)) {
        if (seen.contains(entry.name))
            continue;
        seen.insert(entry.name);
        list.append(entry);
    }
}

void CloudInstance::RemotePublicationName(QString peer, QString name, UserDataProperty property,
                                          bool status)
{
    {
        QMutexLocker locker(&d->registryLock);
        const QString key = peer + QLatin1Char('.') + name;
        if (status)
            d->remoteNames.insert(key, RemoteSper{name, peer, property});
        else
            d->remoteNames.remove(key);
    }
    // Emitted outside the registry lock, and also when the table did not change, for example on
    // the removal of an unknown name.
    emit SignalRemotePublicationStatus(peer, name, property, status);
}

// Only relays the announcement; the local name table is left as it is.
void CloudInstance::PublicationStatus(PLUGINID pluginId, JORVID entryId, QString name,
                                      UserDataProperty property, bool status)
{
    QMutexLocker locker(&d->statusLock);
    emit SignalLocalPublicationStatus(name, pluginId, entryId, property, status);
}

// ---- identifiers ----

long CloudInstance::GetEntryId()
{
    QMutexLocker locker(&d->registryLock);
    return ++d->entryCounter;
}

long CloudInstance::GetPLUGINID()
{
    QMutexLocker locker(&d->registryLock);
    return ++d->pluginIdCounter;
}

long CloudInstance::getNextUNIQUID()
{
    QMutexLocker locker(&d->registryLock);
    return ++d->instanceCounter;
}

long CloudInstance::getNextPLUGINID()
{
    return -1;
}

// ---- threads ----

QThread *CloudInstance::AccuireNewThread()
{
    QMutexLocker locker(&d->threadLock);
    // A spare thread can be started again after it has stopped, so the one waiting longest is used
    // before a new one is made.
    QThread *thread = d->spareThreads.isEmpty() ? new QThread(this) : d->spareThreads.takeFirst();
    d->threadsInUse.append(thread);
    return thread;
}

void CloudInstance::KillThread(QThread *thread)
{
    if (!thread)
        return;
    QMutexLocker locker(&d->threadLock);
    // The thread lock is held while waiting, so handing out threads is blocked until this one has
    // stopped.
    stopThread(thread);
    // Only threads handed out here become spares. A second KillThread for the same thread finds it
    // no longer in use and so does not add it twice.
    if (d->threadsInUse.removeAll(thread) > 0)
        d->spareThreads.append(thread);
}

// ---- process settings ----

void CloudInstance::SetStorageLocation(QString location)
{
    QMutexLocker locker(&d->storageLock);
    d->storageLocation = location;
}

QString CloudInstance::GetStorageLocation()
{
    QMutexLocker locker(&d->storageLock);
    if (d->storageLocation.isEmpty()
        || d->storageLocation.startsWith(QLatin1String("null"), Qt::CaseInsensitive))
        return JorvSettings::pathOfStorage();
    return d->storageLocation;
}

void CloudInstance::SetWarmStorage(Retain *storage)
{
    QMutexLocker locker(&d->warmStorageLock);
    d->warmStorage = storage;
}

Retain *CloudInstance::GetWarmStorage()
{
    QMutexLocker locker(&d->warmStorageLock);
    return d->warmStorage;
}

void CloudInstance::setGuiType(CloudInstance::Type type)
{
    QMutexLocker locker(&d->historyLock);
    d->guiType = type;
}

CloudInstance::Type CloudInstance::getGuiType()
{
    QMutexLocker locker(&d->historyLock);
    return d->guiType;
}

void CloudInstance::SetPeerPluginFactory(PeerPluginFactory factory)
{
    QMutexLocker locker(&d->peerLock);
    d->peerPluginFactory = std::move(factory);
}

bool CloudInstance::HasPeerPluginFactory() const
{
    QMutexLocker locker(&d->peerLock);
    return bool(d->peerPluginFactory);
}

// ---- peer entry points ----

using Internal::PluginControl;

// The caller holds the peer lock. The result is true only when this call made the plug-in; an
// existing one also gives false, so a second EnablePeerPossibilities returns false.
bool CloudInstance::CreatePeerPlugin()
{
    if (d->peerPlugin)
        return false;
    if (!d->peerPluginFactory) {
        qCWarning(lcCloud) << "CloudInstance: no peer code is installed; peer connections are unavailable";
        return false;
    }
    d->peerPlugin = d->peerPluginFactory();
    return d->peerPlugin != nullptr;
}

bool CloudInstance::EnablePeerPossibilities()
{
    QMutexLocker locker(&d->peerLock);
    return CreatePeerPlugin();
}

bool CloudInstance::DisablePeerPossibilities()
{
    QMutexLocker locker(&d->peerLock);
    if (!d->peerPlugin)
        return false;
    // The connection points are ended while the thread of the plug-in can still run; it is stopped
    // only afterwards, and has to be stopped before its object is deleted.
    for (UNIQUID id : qAsConst(d->peerConnectionPoints))
        PluginControl::Get().End(d->peerPlugin, id);
    d->peerConnectionPoints.clear();
    QThread *thread = PluginControl::Get().Thread(d->peerPlugin);
    stopThread(thread);
    delete thread;
    d->peerPlugin = nullptr;
    return true;
}

UNIQUID CloudInstance::AddPeerConnectionPoint(QString argument)
{
    QMutexLocker locker(&d->peerLock);
    // The result is ignored because false may just mean that the plug-in was there already; the
    // pointer test below decides.
    CreatePeerPlugin();
    if (!d->peerPlugin)
        return -1;
    const UNIQUID id = UNIQUID(getNextUNIQUID());
    // Noted so that DisablePeerPossibilities can end it later. If the counter yields 1, the
    // instance is named "Peer.1".
    d->peerConnectionPoints.append(id);
    PluginControl::Get().Begin(d->peerPlugin, id, QStringLiteral("Peer.%1").arg(id),
                               QStringList{argument});
    return id;
}

bool CloudInstance::RemovePeerConnectionPoint(UNIQUID id)
{
    QMutexLocker locker(&d->peerLock);
    if (!d->peerPlugin)
        return false;
    // Keeps DisablePeerPossibilities from ending the same instance a second time.
    d->peerConnectionPoints.removeAll(id);
    PluginControl::Get().End(d->peerPlugin, id);
    return true;
}

// ---- histories ----

void CloudInstance::DirectAlarm(QVariant entry)
{
    QMutexLocker locker(&d->historyLock);
    // A local history takes precedence over the forwarding subscription. With neither installed
    // the entry is dropped.
    if (d->alarms)
        d->alarms->addPoint(entry);
    else if (d->alarmsSubscription)
        d->alarmsSubscription->RequestUpdate(entry, 0);
}

void CloudInstance::DirectMessage(QVariant entry)
{
    QMutexLocker locker(&d->historyLock);
    if (d->messages)
        d->messages->addPoint(entry);
    else if (d->messagesSubscription)
        d->messagesSubscription->RequestUpdate(entry, 0);
}

// The previous history is not deleted, but whichever one is installed when the cloud is destroyed
// is deleted with it. Null withdraws the history.
void CloudInstance::SetAlarms(HistoricPublication *alarms)
{
    QMutexLocker locker(&d->historyLock);
    d->alarms = alarms;
}

void CloudInstance::SetMsg(HistoricPublication *messages)
{
    QMutexLocker locker(&d->historyLock);
    d->messages = messages;
}

void CloudInstance::SetAlarms(Subscription *alarms)
{
    QMutexLocker locker(&d->historyLock);
    d->alarmsSubscription = alarms;
}

void CloudInstance::SetMsg(Subscription *messages)
{
    QMutexLocker locker(&d->historyLock);
    d->messagesSubscription = messages;
}

bool CloudInstance::amiMsgAlarmHolder()
{
    QMutexLocker locker(&d->historyLock);
    // Judged by the alarm history alone; the message history is not consulted.
    return !d->alarms.isNull();
}

bool CloudInstance::GetMasterAlarmsMessages()
{
    return amiMsgAlarmHolder();
}

// ---- event flags ----

VEventN *CloudInstance::getEventFlag(QString name)
{
    QMutexLocker locker(&d->eventLock);
    // The reference points into the hash and is valid only under the lock. The flag it names is
    // allocated separately, so the returned pointer survives rehashing and lasts until the cloud
    // is destroyed.
    VEventN *&flag = d->eventFlags[name];
    if (!flag)
        flag = new VEventN(name, nullptr);
    return flag;
}

VEventN *CloudInstance::getEventFlag(QString name, QVariant value)
{
    VEventN *flag = nullptr;
    {
        QMutexLocker locker(&d->eventLock);
        VEventN *&slot = d->eventFlags[name];
        if (!slot)
            slot = new VEventN(name, value, nullptr);
        flag = slot;
    }
    // Called for new and existing flags alike, and outside the event lock, so that whatever reacts
    // to the flag does not run while the table is locked.
    flag->FlagEvent(value);
    return flag;
}

QStringList CloudInstance::getAllEventKeys()
{
    QMutexLocker locker(&d->eventLock);
    return d->eventFlags.keys();
}

} // namespace jvl
