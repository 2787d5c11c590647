#include <jorvcore/delivery/delivery_p.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/delivery/threadmailbox_p.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/publication_p.h>
#include <jorvcore/tags/safestorage.h>
#include <jorvcore/tags/subscriberabstract.h>
#include <jorvcore/tags/subscriberabstract_p.h>
#include <jorvcore/tags/tagservices_p.h>

#include <QtCore/QDebug>
#include <QtCore/QThread>
#include <QtCore/QVarLengthArray>

#include <vector>

namespace jvl {
namespace Internal {

namespace {

class SnapshotScope;
class SendingScope;

// What this thread is sending: kept in one thread-local block, looked up once per update,
// because every lookup from a shared library is a call.
struct ThreadSends
{
    const SnapshotScope *snapshot = nullptr;
    SendingScope *sending = nullptr;
};

thread_local ThreadSends threadSends;

// Out of line, so that the compiler keeps the address instead of looking it up again.
Q_NEVER_INLINE ThreadSends &currentThreadSends()
{
    return threadSends;
}

// While a publication emits an update whose values it has just stored as a shared,
// unchangeable array, receivers in the emitting thread can take that array instead of
// copying the values again. Keyed by the address of the emitted array, per thread.
class SnapshotScope
{
public:
    SnapshotScope(ThreadSends &thread, const JorvVArray *values,
                  const std::shared_ptr<const JorvVArray> &shared)
        : m_thread(thread), m_values(values), m_shared(shared), m_previous(thread.snapshot)
    {
        m_thread.snapshot = this;
    }
    ~SnapshotScope() { m_thread.snapshot = m_previous; }
    SnapshotScope(const SnapshotScope &) = delete;
    SnapshotScope &operator=(const SnapshotScope &) = delete;

    // The shared array holding exactly these values, or null.
    static std::shared_ptr<const JorvVArray> SharedValuesOf(const JorvVArray &values)
    {
        const SnapshotScope *scope = threadSends.snapshot;
        if (scope && scope->m_values == &values)
            return scope->m_shared;  // a copy: the queued call keeps the array alive
        return nullptr;
    }

private:
    ThreadSends &m_thread;
    const JorvVArray *m_values;
    const std::shared_ptr<const JorvVArray> &m_shared;
    const SnapshotScope *m_previous;
};

// An update a publication received while it was sending another one in the same thread
// (an Update<Tag> slot correcting a refused value): stored at once, sent once the outer
// update is done, so that every subscriber, in every thread, receives the updates in the
// order they were stored.
struct PendingUpdate
{
    PLUGINID pluginId;
    JORVID entryId;
    JorvVArray values;
    int index;
    QVariant userData;
    std::shared_ptr<const JorvVArray> shared;
};

// The publications this thread is sending an update of, innermost first.
class SendingScope
{
public:
    SendingScope(ThreadSends &thread, const Publication *publication)
        : m_thread(thread), m_publication(publication), m_previous(thread.sending)
    {
        m_thread.sending = this;
    }
    ~SendingScope() { m_thread.sending = m_previous; }
    SendingScope(const SendingScope &) = delete;
    SendingScope &operator=(const SendingScope &) = delete;

    static SendingScope *Of(const ThreadSends &thread, const Publication *publication)
    {
        for (SendingScope *scope = thread.sending; scope; scope = scope->m_previous)
            if (scope->m_publication == publication)
                return scope;
        return nullptr;
    }

    std::vector<PendingUpdate> pending;

private:
    ThreadSends &m_thread;
    const Publication *m_publication;
    SendingScope *m_previous;
};

// Sends one stored update: NotifyUpdatePluginsSignal, NotifyUpdateSignal, then the
// publication's UserUpdateComplete.
Q_ALWAYS_INLINE void send(ThreadSends &thread, Publication *publication, PLUGINID pluginId,
                          JORVID entryId, JorvVArray &values, int index, const QVariant &userData,
                          const std::shared_ptr<const JorvVArray> &shared)
{
    const int n = values.size();
    if (shared) {
        SnapshotScope scope(thread, &values, shared);
        emit publication->NotifyUpdatePluginsSignal(pluginId, entryId, values, index, n, userData);
    } else {
        emit publication->NotifyUpdatePluginsSignal(pluginId, entryId, values, index, n, userData);
    }
    emit publication->NotifyUpdateSignal(pluginId, entryId, values, index, n, userData);
    publication->UserUpdateComplete(values, index, userData);
}

// Delivers a publication's updates to one subscription with the semantics of an automatic
// connection. Qt's own queued connection would allocate each of the six arguments
// separately, copy the values and post one event per update; this adds one parcel to the
// batch bound for the subscription's thread, sharing the array the publication stored (or
// carrying a copy when the update changed only part of it).
// Announces a publication's property to one subscription the same way, so that the
// announcement keeps its place among the updates.
struct AnnouncementForwarder
{
    SubscriberAbstract *subscription;
    std::shared_ptr<DeliveryGuard> guard;

    void operator()(PLUGINID pluginId, JORVID entryId, const UserDataProperty &property) const
    {
        SubscriberAbstract *s = subscription;
        QMutexLocker locker(&guard->lock);
        if (!guard->alive)
            return;
        QThread *target = s->thread();
        locker.unlock();
        if (target == QThread::currentThread()) {
            s->SlotPublisherConnectsInitialUpdate(pluginId, entryId, property);
            return;
        }
        Parcel parcel;
        parcel.announced = std::make_shared<const UserDataProperty>(property);
        parcel.subscription = s;
        parcel.guard = guard;
        parcel.pluginId = pluginId;
        parcel.entryId = entryId;
        ThreadMailbox::Send(target, std::move(parcel));
    }
};

struct UpdateForwarder
{
    SubscriberAbstract *subscription;
    std::shared_ptr<DeliveryGuard> guard;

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
        QThread *target = s->thread();
        locker.unlock();
        Parcel parcel;
        parcel.subscription = s;
        parcel.guard = guard;
        parcel.pluginId = pluginId;
        parcel.entryId = entryId;
        parcel.index = index;
        parcel.count = count;
        parcel.userData = userData;
        if (values.size() <= SmallUpdate) {
            // A few values travel inside the parcel itself: no block of their own.
            parcel.few.assign(values.constData(), values.size());
        } else {
            parcel.shared = SnapshotScope::SharedValuesOf(values);
            if (!parcel.shared)
                parcel.shared = std::make_shared<const JorvVArray>(values);
        }
        // The subscription's thread takes it with the other updates sent to it meanwhile.
        ThreadMailbox::Send(target, std::move(parcel));
    }

    // Calls a master/redundant slot the way an automatic connection would: at once in the
    // receiver's thread, otherwise queued with a copy of the values. Qt cannot queue the
    // signals' non-const reference arguments by itself, which would lose the write.
    static void Write(Publication *target, const std::shared_ptr<DeliveryGuard> &guard,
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
};

const char *const connectTexts[] = {
    "Could not connect publication to subscription: has subscriber connected",
    "Could not connect publication to subscription: notify update event",
    "Could not connect publication to subscription: notify request update event",
    "Could not connect publication to subscription: publisher's initial update event",
};
const char *const disconnectTexts[] = {
    "Could not disconnect publication from subscription: has subscriber connected",
    "Could not disconnect publication from subscription: notify update event",
    "Could not disconnect publication from subscription: notify request update event",
    "Could not disconnect publication from subscription: publisher's initial update event",
};

void reportFailed(bool connect, int step, int line)
{
    qCDebug(lcDelivery).noquote() << (connect ? connectTexts[step] : disconnectTexts[step]) << line
                       << "plugininterface";
}

} // namespace

void Delivery::Connect(Publication *p, SubscriberAbstract *s)
{
    const std::shared_ptr<DeliveryGuard> &guard = SubscriberAbstractPrivate::get(s)->guard;
    if (!QObject::connect(p, &Publication::SignalHasSubscriberConnectedEvent, s,
                          &SubscriberAbstract::SlotHasSubscriberConnectedEvent))
        reportFailed(true, 0, __LINE__);
    if (!QObject::connect(p, &Publication::NotifyUpdatePluginsSignal, s, UpdateForwarder{s, guard},
                          Qt::DirectConnection))
        reportFailed(true, 1, __LINE__);
    if (!QObject::connect(s, &SubscriberAbstract::NotifyRequestUpdatePluginsSignal, p,
                          &Publication::NotifyRequestUpdatePluginsSlot))
        reportFailed(true, 2, __LINE__);
    if (!QObject::connect(p, &Publication::SignalPublisherConnectsInitialUpdate, s,
                          AnnouncementForwarder{s, guard}, Qt::DirectConnection))
        reportFailed(true, 3, __LINE__);
}

void Delivery::Disconnect(Publication *p, SubscriberAbstract *s)
{
    if (!QObject::disconnect(p, &Publication::SignalHasSubscriberConnectedEvent, s,
                             &SubscriberAbstract::SlotHasSubscriberConnectedEvent))
        reportFailed(false, 0, __LINE__);
    if (!QObject::disconnect(p, &Publication::NotifyUpdatePluginsSignal, s, nullptr))
        reportFailed(false, 1, __LINE__);
    if (!QObject::disconnect(s, &SubscriberAbstract::NotifyRequestUpdatePluginsSignal, p,
                             &Publication::NotifyRequestUpdatePluginsSlot))
        reportFailed(false, 2, __LINE__);
    if (!QObject::disconnect(p, &Publication::SignalPublisherConnectsInitialUpdate, s, nullptr))
        reportFailed(false, 3, __LINE__);
}

void Delivery::Link(Publication *master, Publication *copy)
{
    if (master == copy)
        return;
    QObject::connect(
        master, &Publication::SignalFromMasterRedundant, copy,
        [copy, guard = PublicationPrivate::get(copy)->guard](JorvVArray &values, int index,
                                                             QVariant userData) {
            UpdateForwarder::Write(copy, guard, &Publication::SlotFromMasterToRedundant, values,
                                   index, userData);
        },
        Qt::DirectConnection);
    QObject::connect(
        copy, &Publication::SignalFromRedundantToMaster, master,
        [master, guard = PublicationPrivate::get(master)->guard](JorvVArray &values, int index,
                                                                 QVariant userData) {
            UpdateForwarder::Write(master, guard, &Publication::SlotFromRedundantToMaster, values,
                                   index, userData);
        },
        Qt::DirectConnection);
}

void Delivery::Unlink(Publication *master, Publication *copy)
{
    if (master == copy)
        return;
    QObject::disconnect(master, &Publication::SignalFromMasterRedundant, copy, nullptr);
    QObject::disconnect(copy, &Publication::SignalFromRedundantToMaster, master, nullptr);
}

void Delivery::SendCurrentValues(SubscriberAbstract *subscription, JORVID entryId,
                                 const UserDataProperty &property, const JorvVArray &values,
                                 int index, int count, const QVariant &lastUpdater)
{
    subscription->UserInitialUpdate(-1, entryId, property);
    subscription->NotifyUpdatePluginsSlot(-1, entryId, values, index, count, lastUpdater);
}

int Delivery::SendUpdate(Publication *publication, SafeStorage &storage, PLUGINID pluginId,
                         JORVID entryId, JorvVArray &values, int index, const QVariant &userData)
{
    const int n = values.size();
    // A large update that replaces the whole array gets the stored array back to share
    // with the queued deliveries.
    const auto store = [&storage, index, &values]() -> std::shared_ptr<const JorvVArray> {
        if (values.size() <= SmallUpdate) {
            storage.Store(index, values);
            return nullptr;
        }
        return storage.StoreShared(index, values);
    };
    ThreadSends &thread = currentThreadSends();
    if (SendingScope *outer = SendingScope::Of(thread, publication)) {
        std::shared_ptr<const JorvVArray> shared = store();
        outer->pending.push_back({pluginId, entryId, values, index, userData, std::move(shared)});
        return n;
    }
    // The signals carry a const reference: a direct receiver reads the values in place,
    // a queued one gets a copy; when the update replaced the whole stored array, queued
    // subscriptions share that array instead of copying it again.
    SendingScope scope(thread, publication);
    send(thread, publication, pluginId, entryId, values, index, userData, store());
    // Sending one may queue more; each is taken out before it is sent.
    for (std::size_t i = 0; i < scope.pending.size(); ++i) {
        PendingUpdate next = std::move(scope.pending[i]);
        send(thread, publication, next.pluginId, next.entryId, next.values, next.index,
             next.userData, next.shared);
    }
    return n;
}

namespace {

// Publication::Update reaches the delivery unit through this; installed when the library
// is loaded.
class DeliverySender final : public UpdateSender
{
public:
    DeliverySender() { Install(this); }

    int SendUpdate(Publication *publication, SafeStorage &store, PLUGINID pluginId,
                   JORVID entryId, JorvVArray &values, int index,
                   const QVariant &userData) override
    {
        return Delivery::SendUpdate(publication, store, pluginId, entryId, values, index,
                                    userData);
    }
};

// Never destroyed: tags deleted at exit still reach it.
[[maybe_unused]] const DeliverySender *const sender = new DeliverySender;

} // namespace

} // namespace Internal
} // namespace jvl
