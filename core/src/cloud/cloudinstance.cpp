#include <jorvcore/cloudinstance.h>

#include <jorvcore/historicpublication.h>
#include <jorvcore/jorvmetatypes.h>
#include <jorvcore/publication.h>
#include <jorvcore/publication_p.h>
#include <jorvcore/subscriberabstract_p.h>
#include <jorvcore/subscription.h>
#include <jorvcore/timescale.h>
#include <jorvcore/updatesnapshot_p.h>
#include <jorvcore/veventn.h>

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include <atomic>
#include <memory>

namespace jvl {

namespace {

QMutex cloudCreationLock;
CloudInstance *theCloud = nullptr;

std::atomic<QString (*)()> storagePathResolver{nullptr};
QMutex multiPeerHooksLock;
MultiPeerHooks multiPeerHooks;

MultiPeerHooks currentMultiPeerHooks()
{
    QMutexLocker locker(&multiPeerHooksLock);
    return multiPeerHooks;
}

// Exit code 0 and up to 1000 ms; then terminate and up to 10000 ms more.
void stopThread(QThread *thread)
{
    if (!thread || !thread->isRunning())
        return;
    thread->exit(0);
    if (thread->wait(ScaledInterval(1000)))
        return;
    qWarning() << "CloudInstance: thread did not stop in time, terminating it";
    thread->terminate();
    thread->wait(ScaledInterval(10000));
}

} // namespace

class CloudInstancePrivate
{
public:
    QHash<QString, Publication *> masters;
    QHash<QString, QSet<Publication *>> publications;
    QHash<QString, QSet<Subscription *>> subscriptions;
    QHash<QString, Sper> localNames;
    QHash<QString, RemoteSper> remoteNames;
    QHash<QString, VEventN *> eventFlags;
    QList<QThread *> threadsInUse;
    QList<QThread *> spareThreads;

    // The locks only need exclusion and recursion in any mix of reading and writing;
    // a recursive QReadWriteLock deadlocks when its writer reads it again, so these are
    // recursive mutexes.
    QRecursiveMutex threadLock;
    QRecursiveMutex registryLock;
    QRecursiveMutex statusLock;
    QRecursiveMutex historyLock;
    QRecursiveMutex peerLock;
    QRecursiveMutex warmStorageLock;
    QRecursiveMutex storageLock;
    QRecursiveMutex eventLock;

    QString storageLocation;
    CloudInstance::Type guiType = CloudInstance::NoGui;
    // Guarded pointers: a host may also delete the objects it installed.
    QPointer<HistoricPublication> alarms;
    QPointer<HistoricPublication> messages;
    QPointer<Subscription> alarmsSubscription;
    QPointer<Subscription> messagesSubscription;
    UCON::MultiPeer *multiPeer = nullptr;
    Retain *warmStorage = nullptr;

    long entryCounter = 0;
    long pluginIdCounter = 0;
    long instanceCounter = 0;
};

CloudInstance *PropagateCloudInstance(QObject *parent)
{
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
        QMutexLocker locker(&cloudCreationLock);
        if (theCloud == this)
            theCloud = nullptr;
    }
    QMutexLocker history(&d->historyLock);
    DisablePeerPossibilities();
    delete d->alarms.data();
    delete d->messages.data();
    {
        QMutexLocker threads(&d->threadLock);
        for (QThread *thread : qAsConst(d->threadsInUse)) {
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
    history.unlock();
    delete d;
    d = nullptr;
}

// ---- registry ----

namespace {

// Delivers a publication's updates to one subscription with the semantics of an automatic
// connection: at once in the subscription's thread, otherwise as a queued call there.
// Qt's own queued connection would allocate each of the six arguments separately and
// copy the values; this sends one call that shares the array the publication stored
// (or one copy when the update changed only part of it). Queued calls to one receiver
// keep their order, also relative to the announcements Qt queues.
struct UpdateForwarder
{
    SubscriberAbstract *subscription;
    std::shared_ptr<Internal::DeliveryGuard> guard;

    void operator()(PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index,
                    int count, const QVariant &userData) const
    {
        SubscriberAbstract *s = subscription;
        // Qt calls this without its connection lock, so the subscription may be going
        // away in its own thread: post only under its guard.
        QMutexLocker locker(&guard->lock);
        if (!guard->alive)
            return;
        if (s->thread() == QThread::currentThread()) {
            locker.unlock();
            s->NotifyUpdatePluginsSlot(pluginId, entryId, values, index, count, userData);
            return;
        }
        if (values.size() <= Internal::SmallUpdate) {
            // A few values travel inside the queued call itself: no block of their own.
            QVarLengthArray<QVariant, Internal::SmallUpdate> few(values.constBegin(),
                                                                 values.constEnd());
            QMetaObject::invokeMethod(
                s,
                [s, pluginId, entryId, few, index, count, userData]() {
                    JorvVArray values(few.constBegin(), few.constEnd());
                    s->NotifyUpdatePluginsSlot(pluginId, entryId, values, index, count, userData);
                },
                Qt::QueuedConnection);
            return;
        }
        std::shared_ptr<const JorvVArray> shared =
            Internal::UpdateSnapshotScope::SharedValuesOf(values);
        if (!shared)
            shared = std::make_shared<const JorvVArray>(values);
        QMetaObject::invokeMethod(
            s,
            [s, pluginId, entryId, shared, index, count, userData]() {
                s->NotifyUpdatePluginsSlot(pluginId, entryId, *shared, index, count, userData);
            },
            Qt::QueuedConnection);
    }
};

} // namespace

void CloudInstance::CrossConnect(Publication *p, Subscription *s, bool connect)
{
    static const char *const connectTexts[] = {
        "Could not connect publication to subscription: has subscriber connected",
        "Could not connect publication to subscription: notify update event",
        "Could not connect publication to subscription: notify request update event",
        "Could not connect publication to subscription: publisher's initial update event",
    };
    static const char *const disconnectTexts[] = {
        "Could not disconnect publication from subscription: has subscriber connected",
        "Could not disconnect publication from subscription: notify update event",
        "Could not disconnect publication from subscription: notify request update event",
        "Could not disconnect publication from subscription: publisher's initial update event",
    };
    auto report = [connect](int step, int line) {
        qDebug().noquote() << (connect ? connectTexts[step] : disconnectTexts[step]) << line
                           << "plugininterface";
    };
    if (connect) {
        if (!QObject::connect(p, &Publication::SignalHasSubscriberConnectedEvent, s,
                              &SubscriberAbstract::SlotHasSubscriberConnectedEvent))
            report(0, __LINE__);
        if (!QObject::connect(p, &Publication::NotifyUpdatePluginsSignal, s,
                              UpdateForwarder{s, s->d->guard}, Qt::DirectConnection))
            report(1, __LINE__);
        if (!QObject::connect(s, &SubscriberAbstract::NotifyRequestUpdatePluginsSignal, p,
                              &Publication::NotifyRequestUpdatePluginsSlot))
            report(2, __LINE__);
        if (!QObject::connect(p, &Publication::SignalPublisherConnectsInitialUpdate, s,
                              &SubscriberAbstract::SlotPublisherConnectsInitialUpdate))
            report(3, __LINE__);
    } else {
        if (!QObject::disconnect(p, &Publication::SignalHasSubscriberConnectedEvent, s,
                                 &SubscriberAbstract::SlotHasSubscriberConnectedEvent))
            report(0, __LINE__);
        if (!QObject::disconnect(p, &Publication::NotifyUpdatePluginsSignal, s, nullptr))
            report(1, __LINE__);
        if (!QObject::disconnect(s, &SubscriberAbstract::NotifyRequestUpdatePluginsSignal, p,
                                 &Publication::NotifyRequestUpdatePluginsSlot))
            report(2, __LINE__);
        if (!QObject::disconnect(p, &Publication::SignalPublisherConnectsInitialUpdate, s,
                                 &SubscriberAbstract::SlotPublisherConnectsInitialUpdate))
            report(3, __LINE__);
    }
}

namespace {

// Calls a master/redundant slot the way an automatic connection would: at once in the
// receiver's thread, otherwise queued with a copy of the values. Qt cannot queue the
// signals' non-const reference arguments by itself, which would lose the write.
void deliverWrite(Publication *target, const std::shared_ptr<Internal::DeliveryGuard> &guard,
                  void (Publication::*slot)(JorvVArray &, int, QVariant), JorvVArray &values,
                  int index, const QVariant &userData)
{
    QMutexLocker locker(&guard->lock);
    if (!guard->alive)
        return;
    if (target->thread() == QThread::currentThread()) {
        locker.unlock();
        (target->*slot)(values, index, userData);
        return;
    }
    JorvVArray copy(values);
    QMetaObject::invokeMethod(
        target, [target, slot, copy, index, userData]() mutable {
            (target->*slot)(copy, index, userData);
        },
        Qt::QueuedConnection);
}

} // namespace

void CloudInstance::LinkCopy(Publication *master, Publication *copy, bool link)
{
    if (master == copy)
        return;
    if (link) {
        QObject::connect(
            master, &Publication::SignalFromMasterRedundant, copy,
            [copy, guard = copy->d->guard](JorvVArray &values, int index, QVariant userData) {
                deliverWrite(copy, guard, &Publication::SlotFromMasterToRedundant, values, index,
                             userData);
            },
            Qt::DirectConnection);
        QObject::connect(
            copy, &Publication::SignalFromRedundantToMaster, master,
            [master, guard = master->d->guard](JorvVArray &values, int index, QVariant userData) {
                deliverWrite(master, guard, &Publication::SlotFromRedundantToMaster, values, index,
                             userData);
            },
            Qt::DirectConnection);
    } else {
        QObject::disconnect(master, &Publication::SignalFromMasterRedundant, copy, nullptr);
        QObject::disconnect(copy, &Publication::SignalFromRedundantToMaster, master, nullptr);
    }
}

void CloudInstance::RedundantPublication(Publication *master, bool link)
{
    const QSet<Publication *> all = d->publications.value(master->getName());
    for (Publication *copy : all)
        LinkCopy(master, copy, link);
}

void CloudInstance::MakeMaster(const QString &name, Publication *p)
{
    d->masters.insert(name, p);
    p->setToMasterPublisher(true);
    RedundantPublication(p, true);
    const Sper entry{name, p->getJORVID(), p->getPLUGINID(), p->getDataProperty()};
    d->localNames.insert(name, entry);
    emit SignalLocalPublicationStatus(name, entry.pluginId, entry.id, entry.property, true);
    const QSet<Subscription *> subs = d->subscriptions.value(name);
    for (Subscription *s : subs)
        CrossConnect(p, s, true);
}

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
        LinkCopy(master, publication, true);
        return PB_REDUNDANT;
    }
    MakeMaster(name, publication);
    return PB_MASTER;
}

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
                CrossConnect(master, subscription, true);
            index = subscription->getIndex();
            count = subscription->getCount();
            master->RequestData(values, index, count);
            lastUpdater = master->RequestLastUpdater();
            entryId = master->getJORVID();
            property = master->getDataProperty();
        }
    }
    if (master) {
        subscription->UserInitialUpdate(-1, entryId, property);
        subscription->NotifyUpdatePluginsSlot(-1, entryId, values, index, count, lastUpdater);
    }
    emit Signal_NameAdded(name);
    return master != nullptr;
}

void CloudInstance::UnregisterPublication(QString name, Publication *publication)
{
    QMutexLocker locker(&d->registryLock);
    auto it = d->publications.find(name);
    if (it == d->publications.end())
        return;
    it->remove(publication);
    if (d->masters.value(name) != publication)
        return;
    const QSet<Subscription *> subs = d->subscriptions.value(name);
    for (Subscription *s : subs)
        CrossConnect(publication, s, false);
    emit SignalLocalPublicationStatus(name, publication->getPLUGINID(), publication->getJORVID(),
                                      publication->getDataProperty(), false);
    publication->setToMasterPublisher(false);
    RedundantPublication(publication, false);
    d->masters.remove(name);
    it = d->publications.find(name);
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
    if (!master)
        return false;
    CrossConnect(master, subscription, false);
    emit Signal_NameRemoved(name);
    return true;
}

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
    emit SignalRemotePublicationStatus(peer, name, property, status);
}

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
    QThread *thread = d->spareThreads.isEmpty() ? new QThread(this) : d->spareThreads.takeFirst();
    d->threadsInUse.append(thread);
    return thread;
}

void CloudInstance::KillThread(QThread *thread)
{
    if (!thread)
        return;
    QMutexLocker locker(&d->threadLock);
    stopThread(thread);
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
        || d->storageLocation.startsWith(QLatin1String("null"), Qt::CaseInsensitive)) {
        QString (*resolver)() = storagePathResolver.load();
        return resolver ? resolver() : QString();
    }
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

void CloudInstance::SetStoragePathResolver(QString (*resolver)())
{
    storagePathResolver.store(resolver);
}

void CloudInstance::SetMultiPeerHooks(const MultiPeerHooks &hooks)
{
    QMutexLocker locker(&multiPeerHooksLock);
    multiPeerHooks = hooks;
}

// ---- peer entry points ----

bool CloudInstance::CreateMultiPeer()
{
    if (d->multiPeer)
        return false;
    const MultiPeerHooks hooks = currentMultiPeerHooks();
    if (!hooks.create) {
        qWarning() << "CloudInstance: no peer code is installed; peer connections are unavailable";
        return false;
    }
    d->multiPeer = hooks.create();
    return d->multiPeer != nullptr;
}

bool CloudInstance::EnablePeerPossibilities()
{
    QMutexLocker locker(&d->peerLock);
    return CreateMultiPeer();
}

bool CloudInstance::DisablePeerPossibilities()
{
    QMutexLocker locker(&d->peerLock);
    if (!d->multiPeer)
        return false;
    const MultiPeerHooks hooks = currentMultiPeerHooks();
    if (hooks.endAll)
        hooks.endAll(d->multiPeer);
    QThread *thread = hooks.thread ? hooks.thread(d->multiPeer) : nullptr;
    stopThread(thread);
    // The plug-in is its own thread object; deleting that deletes the plug-in.
    delete thread;
    d->multiPeer = nullptr;
    return true;
}

UNIQUID CloudInstance::AddPeerConnectionPoint(QString argument)
{
    QMutexLocker locker(&d->peerLock);
    CreateMultiPeer();
    const MultiPeerHooks hooks = currentMultiPeerHooks();
    if (!d->multiPeer || !hooks.begin)
        return -1;
    const UNIQUID id = UNIQUID(getNextUNIQUID());
    hooks.begin(d->multiPeer, id, QStringLiteral("Peer.%1").arg(id), QStringList{argument});
    return id;
}

bool CloudInstance::RemovePeerConnectionPoint(UNIQUID id)
{
    QMutexLocker locker(&d->peerLock);
    const MultiPeerHooks hooks = currentMultiPeerHooks();
    if (!d->multiPeer || !hooks.end)
        return false;
    hooks.end(d->multiPeer, id);
    return true;
}

// ---- histories ----

void CloudInstance::DirectAlarm(QVariant entry)
{
    QMutexLocker locker(&d->historyLock);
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
    flag->FlagEvent(value);
    return flag;
}

QStringList CloudInstance::getAllEventKeys()
{
    QMutexLocker locker(&d->eventLock);
    return d->eventFlags.keys();
}

} // namespace jvl
