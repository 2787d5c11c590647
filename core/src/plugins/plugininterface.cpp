/*
 * Takes the instances of a plug-in through loading and unloading, in the plug-in's own thread if
 * it is threaded and in the caller's otherwise. For a threaded plug-in, Begin and End post a
 * request by signal and wait until the slot in that thread sets stepDone; the later part of
 * loading runs without anyone waiting. While a step runs, an InstanceScope records in thread-local
 * storage which instance it serves, so tags adopted meanwhile are filed under that instance and
 * the leftovers can be unregistered when it ends. Tags and the cloud reach the root objects
 * through two adapters installed at load time.
 */
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/plugininterface_p.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/base/threadstop.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/plugincontrol_p.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QCoreApplication>
#include <jorvcore/tags/subscription.h>
#include <jorvcore/tags/tagservices_p.h>

#include <QtCore/QDebug>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>

#include <algorithm>

namespace jvl {

namespace {

// The instance whose life-cycle step runs in this thread, and the root object it runs on.
thread_local PluginInterface *scopeRoot = nullptr;
thread_local UNIQUID scopeInstance = NoInstance;

// Every root object alive in the process. A tag that outlives its plug-in (it was swept,
// then deleted after the root object) must not reach the deleted object. Both are never
// destroyed: a root object that Qt's plug-in loader deletes at exit still finds them.
QMutex &liveRootsLock()
{
    static QMutex *lock = new QMutex;
    return *lock;
}

QSet<PluginInterface *> &liveRoots()
{
    static QSet<PluginInterface *> *roots = new QSet<PluginInterface *>;
    return *roots;
}

template <typename T>
void withLiveRoot(PluginInterface *plugin, T *object, void (PluginInterface::*op)(T *))
{
    // The lock is held through the call, not just the lookup: the destructor needs it to leave the
    // set, so the object cannot be destroyed halfway through op. The pointer is only compared
    // until it is found alive.
    QMutexLocker locker(&liveRootsLock());
    if (plugin && liveRoots().contains(plugin))
        (plugin->*op)(object);
}

template <typename T>
void removeAll(QList<OwnedObject<T>> &list, T *object)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [object](const OwnedObject<T> &o) { return o.object == object; }),
               list.end());
}

// Splits the list in one pass, keeping the order. With entries of instances 3, 4 and 3, id 3 takes
// two and leaves the one of 4. With all set everything is taken, including objects filed under
// NoInstance.
template <typename T>
QList<T *> takeOwnedBy(QList<OwnedObject<T>> &list, UNIQUID id, bool all)
{
    QList<T *> taken;
    QList<OwnedObject<T>> kept;
    for (const OwnedObject<T> &o : qAsConst(list)) {
        if (all || o.instance == id)
            taken.append(o.object);
        else
            kept.append(o);
    }
    list = kept;
    return taken;
}

} // namespace

// Remembers the scope it replaces, so scopes can nest and the outer one applies again afterwards.
// It must be destroyed in the thread that made it, in reverse order of creation, as a local
// variable is.
InstanceScope::InstanceScope(PluginInterface *root, UNIQUID id)
    : m_previousRoot(scopeRoot)
    , m_previousInstance(scopeInstance)
{
    scopeRoot = root;
    scopeInstance = id;
}

InstanceScope::~InstanceScope()
{
    scopeRoot = m_previousRoot;
    scopeInstance = m_previousInstance;
}

// A step of one plug-in may touch another root object; that one gets NoInstance, since the
// instance id belongs to the first.
UNIQUID InstanceScope::current(const PluginInterface *root)
{
    return scopeRoot == root ? scopeInstance : NoInstance;
}

namespace {

// The tags and the cloud reach the root objects through these; installed when the
// library is loaded.
class RootTagOwner final : public Internal::TagOwner
{
public:
    RootTagOwner() { Install(this); }

    void Adopt(PluginInterface *plugin, Publication *publication) override
    {
        // Naming the template argument settles which overload of AddObject is meant.
        withLiveRoot<Publication>(plugin, publication, &PluginInterface::AddObject);
    }
    void Adopt(PluginInterface *plugin, Subscription *subscription) override
    {
        withLiveRoot<Subscription>(plugin, subscription, &PluginInterface::AddObject);
    }
    void Release(PluginInterface *plugin, Publication *publication) override
    {
        withLiveRoot<Publication>(plugin, publication, &PluginInterface::RemoveObject);
    }
    void Release(PluginInterface *plugin, Subscription *subscription) override
    {
        withLiveRoot<Subscription>(plugin, subscription, &PluginInterface::RemoveObject);
    }
    // Gives -1 for a null plug-in and for one already destroyed, so a tag may ask after its
    // plug-in is gone.
    PLUGINID PluginIdOf(PluginInterface *plugin) override
    {
        QMutexLocker locker(&liveRootsLock());
        return plugin && liveRoots().contains(plugin) ? plugin->GetLocalPluginId() : -1;
    }
};

// Uses the pointer without looking it up among the live roots, so the caller must keep the object
// alive throughout. Holding liveRootsLock here instead would deadlock: Begin and End wait for the
// plug-in's thread, where tags made or released during the step need that lock.
class RootControl final : public Internal::PluginControl
{
public:
    RootControl() { Install(this); }

    void Begin(PluginInterface *plugin, UNIQUID id, const QString &prefix,
               const QStringList &parameters) override
    {
        plugin->Begin(id, prefix, parameters);
    }
    void End(PluginInterface *plugin, UNIQUID id) override { plugin->End(id); }
    QThread *Thread(PluginInterface *plugin) override { return plugin; }
};

// Never destroyed: tags and clouds deleted at exit still reach them.
[[maybe_unused]] const RootTagOwner *const tagOwner = new RootTagOwner;
[[maybe_unused]] const RootControl *const control = new RootControl;

} // namespace

PluginInterface::PluginInterface(bool threadedModel, QObject *parent)
    : QThread(parent)
    , d(new PluginInterfacePrivate)
{
    d->threadedModel = threadedModel;
    RegisterJorvMetaTypes();
    d->cloud = PropagateCloudInstance(nullptr);
    {
        QMutexLocker locker(&liveRootsLock());
        liveRoots().insert(this);
    }

    // Qt picks direct or queued delivery at each emit, so these connections, though made before
    // moveToThread(), are queued when another thread emits to a threaded plug-in.
    connect(this, &PluginInterface::signal_begin, this, &PluginInterface::slot_begin);
    connect(this, &PluginInterface::signal_beginPost, this, &PluginInterface::slot_beginPost);
    connect(this, &PluginInterface::signal_end, this, &PluginInterface::slot_end);

    if (threadedModel) {
        // Moves the object into the thread it represents, so that its slots run there. Qt refuses
        // to move an object that has a parent, so a threaded root object must be made without one.
        moveToThread(this);
        start(QThread::InheritPriority);
        while (!isRunning())
            QThread::yieldCurrentThread();
    }
}

PluginInterface::~PluginInterface()
{
    {
        // Leaves the set before d is deleted: a tag calling in from another thread either finishes
        // first or no longer finds the object.
        QMutexLocker locker(&liveRootsLock());
        liveRoots().remove(this);
    }
    delete d;
}

void PluginInterface::run()
{
    exec();
    // End asked for this after stopping the loop: the instance's objects live in this
    // thread and are ended here, where their timers and sockets may be stopped.
    bool ends = false;
    UNIQUID id = 0;
    {
        QMutexLocker locker(&d->beginEndLock);
        // Swapping takes the request and clears it in one step, so a later run of the restarted
        // thread does not end the instance again.
        std::swap(ends, d->endsAfterLoop);
        id = d->endAfterLoop;
    }
    // Runs after the lock is released, because slot_end() takes beginEndLock itself.
    if (ends)
        slot_end(id);
}

const QString PluginInterface::RequestLocalPluginDesc()
{
    return QStringLiteral("Unknown");
}

bool PluginInterface::PreLoad(UNIQUID, QString, QStringList)
{
    return true;
}

bool PluginInterface::Load(UNIQUID, QString, QStringList)
{
    return true;
}

bool PluginInterface::Unload(UNIQUID)
{
    return true;
}

bool PluginInterface::TLoad(UNIQUID id, QString prefix, QStringList parameters)
{
    PreLoad(id, prefix, parameters);
    bool local = false;
    bool remote = false;
    {
        // The flags are copied and the lock released before the replay, because the callbacks it
        // makes are plug-in code and may call AllowLocalNames() or AllowRemoteNames(), which take
        // the same lock.
        QMutexLocker locker(&d->nameLock);
        local = d->localNamesAllowed;
        remote = d->remoteNamesAllowed;
    }
    replayNames(id, local, remote);
    return true;
}

bool PluginInterface::TUnload(UNIQUID id)
{
    Unload(id);
    return true;
}

bool PluginInterface::MainThreadLoad(UNIQUID, QString, QStringList)
{
    return true;
}

bool PluginInterface::MainThreadUnload(UNIQUID)
{
    return true;
}

void PluginInterface::SetLocalPluginFileName(QString fileName)
{
    QMutexLocker locker(&d->beginEndLock);
    d->fileName = fileName;
}

const QString PluginInterface::GetLocalPluginFileName()
{
    QMutexLocker locker(&d->beginEndLock);
    return d->fileName;
}

const QString PluginInterface::GetLocalPluginName()
{
    return PluginLoader::PluginNameFromFilename(GetLocalPluginFileName());
}

PLUGINID PluginInterface::GetLocalPluginId()
{
    return d->pluginId;
}

bool PluginInterface::ThreadedModel()
{
    return d->threadedModel;
}

void PluginInterface::UserRemotePublication(UNIQUID, QString, QString, UserDataProperty, bool)
{
}

void PluginInterface::UserNewPublication(UNIQUID, QString, PLUGINID, JORVID, UserDataProperty, bool)
{
}

void PluginInterface::getRemotePublicationNameInfo(QList<RemoteSper> &list)
{
    d->cloud->getRemotePublicationNameInfo(list);
}

void PluginInterface::getAllPublicationNameInfo(QList<Sper> &list)
{
    d->cloud->getAllPublicationNameInfo(list);
}

QString PluginInterface::logPrefix()
{
    const QString name = GetLocalPluginName();
    return (name.isEmpty() ? QStringLiteral("plugininterface") : LogSafeText(name)) + QLatin1Char(':');
}

bool PluginInterface::calledFromOwnThread(const char *operation, UNIQUID id)
{
    // Without a thread of its own the plug-in has no step to wait for, so a call from anywhere is
    // accepted.
    if (!d->threadedModel || QThread::currentThread() != this)
        return false;
    // The internal signals would run directly and wait for themselves.
    qCCritical(lcPlugins).noquote() << logPrefix() << "***" << operation << "of instance" << id
                          << "called from the plug-in's own thread; refused";
    return true;
}

void PluginInterface::ensureThreadRunning()
{
    // The last End stopped the thread; a root object that is begun again (one that is not
    // deleted, such as the cloud's peer plug-in) needs it back, or Begin would wait forever.
    if (!isRunning()) {
        start(QThread::InheritPriority);
        while (!isRunning())
            QThread::yieldCurrentThread();
    }
}

void PluginInterface::Begin(UNIQUID id, QString prefix, QStringList parameters)
{
    if (calledFromOwnThread("Begin", id))
        return;

    {
        // Released before the wait below: slot_begin() takes this lock in the plug-in's thread and
        // would otherwise never answer.
        QMutexLocker locker(&d->instanceLock);
        d->lastInstanceId = id;
        ++d->instanceCount;
        // Counts per id, so an instance begun twice must be ended twice: running[7] goes to 2, and
        // only the second End removes the entry.
        ++d->running[id];
        InstanceScope scope(this, id);
        MainThreadLoad(id, prefix, parameters);
    }

    if (ThreadedModel()) {
        ensureThreadRunning();
        {
            // Locked before the emit, so the slot cannot report completion until wait() has let go
            // of the lock and the wake-up cannot be missed. The loop on stepDone covers wake-ups
            // that come without the step being done.
            QMutexLocker locker(&d->beginEndLock);
            d->stepDone = false;
            emit signal_begin(id, prefix, parameters);
            while (!d->stepDone)
                d->waitCondition.wait(&d->beginEndLock);
        }
        // Not waited for: Begin may return before Load has run. An End that follows queues its
        // request behind this one.
        emit signal_beginPost(id, prefix, parameters);
    } else {
        bool local = false;
        bool remote = false;
        {
            QMutexLocker locker(&d->nameLock);
            local = d->localNamesAllowed;
            remote = d->remoteNamesAllowed;
        }
        // An unthreaded plug-in gets MainThreadLoad and the names already known; PreLoad and Load
        // belong to the threaded path.
        InstanceScope scope(this, id);
        replayNames(id, local, remote);
    }
}

void PluginInterface::slot_begin(UNIQUID UniqueID, QString Prefix, QStringList Parameters)
{
    QMutexLocker instanceLocker(&d->instanceLock);
    {
        InstanceScope scope(this, UniqueID);
        PreLoad(UniqueID, Prefix, Parameters);
    }
    // Taken only once PreLoad is over, because PreLoad may ask for the plug-in's file name, which
    // needs this lock.
    QMutexLocker locker(&d->beginEndLock);
    d->stepDone = true;
    d->waitCondition.wakeAll();
}

void PluginInterface::slot_beginPost(UNIQUID UniqueID, QString Prefix, QStringList Parameters)
{
    // Covers the replay as well as Load, so tags made in a name callback are filed under this
    // instance too.
    InstanceScope scope(this, UniqueID);
    Load(UniqueID, Prefix, Parameters);
    bool local = false;
    bool remote = false;
    {
        QMutexLocker locker(&d->nameLock);
        local = d->localNamesAllowed;
        remote = d->remoteNamesAllowed;
    }
    replayNames(UniqueID, local, remote);
}

void PluginInterface::End(UNIQUID id)
{
    if (calledFromOwnThread("End", id))
        return;

    // Held until End returns, including the wait for slot_end(). Nothing that slot runs, Unload
    // included, may take this lock.
    QMutexLocker instanceLocker(&d->instanceLock);
    auto it = d->running.find(id);
    if (it == d->running.end()) {
        // Counting it down would leave the count wrong for good: the thread would then
        // never be stopped, or be stopped under a running sibling.
        qCWarning(lcPlugins).noquote() << logPrefix() << "*** End of instance" << id
                             << "refused: it was never begun or has already ended";
        return;
    }
    if (--it.value() == 0)
        d->running.erase(it);
    // Lowered before the step runs, so slot_end() sees how many others remain. With two begun, the
    // first End leaves 1 and the slot sweeps that instance's objects; the second leaves 0 and the
    // sweep is done below, after the thread has stopped.
    --d->instanceCount;
    d->lastInstanceId = id;

    {
        InstanceScope scope(this, id);
        MainThreadUnload(id);
    }
    // For an unthreaded plug-in MainThreadUnload is the whole ending; TUnload and the sweep belong
    // to the threaded path.
    if (!ThreadedModel())
        return;

    if (!QCoreApplication::instance()) {
        // Without the application object the thread's event loop delivers no request: it
        // would never be answered. The loop is stopped instead, and the thread ends the
        // instance on its way out.
        qCWarning(lcPlugins).noquote() << logPrefix() << "instance" << id
                                       << "ends as its thread stops: the application object is gone";
        {
            QMutexLocker locker(&d->beginEndLock);
            d->endsAfterLoop = true;
            d->endAfterLoop = id;
        }
        // The request is picked up in run() after its loop, so a thread that has already stopped
        // must be started once more to reach it.
        ensureThreadRunning();
        stopThread();
    } else {
        ensureThreadRunning();
        QMutexLocker locker(&d->beginEndLock);
        d->stepDone = false;
        emit signal_end(id);
        while (!d->stepDone)
            d->waitCondition.wait(&d->beginEndLock);
    }

    if (d->instanceCount == 0) {
        // Without the application object the thread has already been stopped above.
        if (isRunning())
            stopThread();
        // The thread is gone: whatever is still filed here is left over by every instance.
        sweepObjects(id, true);
    }
}

void PluginInterface::slot_end(UNIQUID UniqueID)
{
    {
        InstanceScope scope(this, UniqueID);
        TUnload(UniqueID);
    }
    // End holds the instance lock and waits, so the count is stable here. While siblings
    // still run, the ending instance's leftovers are swept in this thread, where its
    // objects live and die, so none can be deleted under the sweep.
    if (d->instanceCount > 0)
        sweepObjects(UniqueID, false);
    // When run() calls this slot directly nobody may be waiting; the flag left set does no harm,
    // as Begin and End clear it before each request.
    QMutexLocker locker(&d->beginEndLock);
    d->stepDone = true;
    d->waitCondition.wakeAll();
}

void PluginInterface::stopThread()
{
    StopThread(this, 1000, [this] {
        qCWarning(lcPlugins).noquote() << logPrefix() << "*** plug-in thread did not stop within 1000 ms; terminating it";
    });
}

void PluginInterface::sweepObjects(UNIQUID id, bool lastInstance)
{
    QList<Subscription *> subscriptions;
    QList<Publication *> publications;
    {
        // Only the lists are changed under the lock. The cloud is called after it is released, so
        // a call that came back to RemoveObject() would find the lock free and the object no
        // longer listed.
        QMutexLocker locker(&d->objectLock);
        subscriptions = takeOwnedBy(d->subscriptions, id, lastInstance);
        publications = takeOwnedBy(d->publications, id, lastInstance);
    }
    for (Subscription *subscription : qAsConst(subscriptions))
        d->cloud->UnregisterSubscription(subscription->getName(), subscription);
    for (Publication *publication : qAsConst(publications))
        d->cloud->UnregisterPublication(publication->getName(), publication);
}

// Tells an instance that has just begun about the publications that already exist, each with
// status true. Later changes reach the plug-in through the two notification slots, with -1 in
// place of an instance id.
void PluginInterface::replayNames(UNIQUID id, bool localNames, bool remoteNames)
{
    if (localNames) {
        QList<Sper> names;
        getAllPublicationNameInfo(names);
        for (const Sper &s : qAsConst(names))
            UserNewPublication(id, s.name, s.pluginId, s.id, s.property, true);
    }
    if (remoteNames) {
        QList<RemoteSper> names;
        getRemotePublicationNameInfo(names);
        for (const RemoteSper &r : qAsConst(names))
            UserRemotePublication(id, r.peer, r.name, r.property, true);
    }
}

void PluginInterface::slot_NotifyRemoteValidityPlugins(QString ip_port, QString Name, UserDataProperty property,
                                                       bool status)
{
    UserRemotePublication(-1, ip_port, Name, property, status);
}

void PluginInterface::slot_NotifyLocalValidityPlugins(QString Name, PLUGINID pluginId, JORVID entryId,
                                                      UserDataProperty property, bool status)
{
    // Checked even though the signal is disconnected when names are disallowed: a notification
    // queued before that is still delivered. The flag is copied so that the callback runs without
    // the lock.
    bool allowed = false;
    {
        QMutexLocker locker(&d->nameLock);
        allowed = d->localNamesAllowed;
    }
    if (allowed)
        UserNewPublication(-1, Name, pluginId, entryId, property, status);
}

// Turns on reports of changes from now on; it does not report names that already exist. Those come
// from the replay at the end of beginning an instance, so MainThreadLoad is early enough to call
// this, and for a threaded plug-in so are PreLoad and Load.
void PluginInterface::AllowLocalNames(bool allow)
{
    QMutexLocker locker(&d->nameLock);
    if (!d->cloud)
        d->cloud = PropagateCloudInstance(nullptr);
    if (allow) {
        connect(d->cloud, &CloudInstance::SignalLocalPublicationStatus, this,
                &PluginInterface::slot_NotifyLocalValidityPlugins);
    } else {
        disconnect(d->cloud, &CloudInstance::SignalLocalPublicationStatus, this,
                   &PluginInterface::slot_NotifyLocalValidityPlugins);
    }
    d->localNamesAllowed = allow;
}

void PluginInterface::AllowRemoteNames(bool allow)
{
    QMutexLocker locker(&d->nameLock);
    if (!d->cloud)
        d->cloud = PropagateCloudInstance(nullptr);
    if (allow) {
        connect(d->cloud, &CloudInstance::SignalRemotePublicationStatus, this,
                &PluginInterface::slot_NotifyRemoteValidityPlugins);
    } else {
        disconnect(d->cloud, &CloudInstance::SignalRemotePublicationStatus, this,
                   &PluginInterface::slot_NotifyRemoteValidityPlugins);
    }
    d->remoteNamesAllowed = allow;
}

void PluginInterface::RemotePublicationName(QString peer, QString name, UserDataProperty property, bool status)
{
    d->cloud->RemotePublicationName(peer, name, property, status);
    emit NotifyRemoteValidityPluginsSignal(peer, name, property, status);
}

// The owner is read from the calling thread's scope. An object added outside a life-cycle step, or
// from a helper thread, is filed under NoInstance and stays until the sweep after the last
// instance.
void PluginInterface::AddObject(Publication *publication)
{
    QMutexLocker locker(&d->objectLock);
    d->publications.append({publication, InstanceScope::current(this)});
}

void PluginInterface::AddObject(Subscription *subscription)
{
    QMutexLocker locker(&d->objectLock);
    d->subscriptions.append({subscription, InstanceScope::current(this)});
}

// Does nothing for an object that is not listed, such as one the sweep has already taken.
void PluginInterface::RemoveObject(Publication *publication)
{
    QMutexLocker locker(&d->objectLock);
    removeAll(d->publications, publication);
}

void PluginInterface::RemoveObject(Subscription *subscription)
{
    QMutexLocker locker(&d->objectLock);
    removeAll(d->subscriptions, subscription);
}

// Only announces the wish; ending the instance is left to whoever receives the signal. That lets a
// threaded plug-in call it from its own thread, where End itself is refused.
void PluginInterface::UnloadThisPlugin(UNIQUID id)
{
    emit slot_PluginDesiresUnloading(id);
}

CloudInstance *PluginInterface::getJorvCloud()
{
    return d->cloud;
}

// Waits while an End is in progress. It must not be called from Unload in the plug-in's thread,
// since End keeps the lock until Unload has finished.
int PluginInterface::getNumberOfInstances()
{
    QMutexLocker locker(&d->instanceLock);
    return d->instanceCount;
}

} // namespace jvl
