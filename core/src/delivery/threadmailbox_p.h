#ifndef JORV_THREADMAILBOX_P_H
#define JORV_THREADMAILBOX_P_H

// Updates on their way to the subscriptions of another thread; not a public header.

#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/delivery/delivery_p.h>

#include <QtCore/QMutex>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVariant>

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

class QThread;

namespace jvl {

class SubscriberAbstract;

namespace Internal {

class BatchEvent;
class MailboxReceiver;

// The values of a small update, held inline; moving it moves only the values it holds, so
// that a parcel moves cheaply (and without throwing) when its batch grows.
class FewValues
{
public:
    FewValues() = default;
    FewValues(const FewValues &) = delete;
    FewValues &operator=(const FewValues &) = delete;
    FewValues(FewValues &&other) noexcept { take(other); }
    FewValues &operator=(FewValues &&other) noexcept
    {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~FewValues() { clear(); }

    // Copies n values, at most SmallUpdate.
    void assign(const QVariant *first, int n)
    {
        clear();
        for (int i = 0; i < n; ++i)
            new (slot(i)) QVariant(first[i]);
        m_count = n;
    }
    const QVariant *begin() const { return reinterpret_cast<const QVariant *>(m_storage); }
    const QVariant *end() const { return begin() + m_count; }
    int size() const { return m_count; }

private:
    QVariant *slot(int i) { return reinterpret_cast<QVariant *>(m_storage) + i; }
    void take(FewValues &other) noexcept
    {
        for (int i = 0; i < other.m_count; ++i)
            new (slot(i)) QVariant(std::move(*other.slot(i)));
        m_count = other.m_count;
        other.clear();
    }
    void clear() noexcept
    {
        for (int i = 0; i < m_count; ++i)
            slot(i)->~QVariant();
        m_count = 0;
    }

    alignas(QVariant) unsigned char m_storage[SmallUpdate * sizeof(QVariant)];
    int m_count = 0;
};

// One update, or one announcement of the publication, bound for a subscription in another
// thread.
struct Parcel
{
    // Set for an announcement (the publication's property), null for an update.
    std::shared_ptr<const UserDataProperty> announced;
    SubscriberAbstract *subscription = nullptr;
    std::shared_ptr<DeliveryGuard> guard;
    PLUGINID pluginId = 0;
    JORVID entryId = 0;
    int index = 0;
    int count = 0;
    QVariant userData;
    // The values of a small update travel inline; a large one shares the stored array.
    FewValues few;
    std::shared_ptr<const JorvVArray> shared;
};
static_assert(std::is_nothrow_move_constructible<Parcel>::value,
              "a batch must move its parcels when it grows, not copy them");

// The updates and announcements bound for the subscriptions of one thread. A sending
// thread adds its parcel to the batch whose delivery is already posted and not yet begun,
// so that one event, one wake-up and one lock of the receiving thread's queue carry every
// parcel sent until the receiving thread gets to it. Parcels are delivered in the order
// they were sent, also when a subscriber runs an event loop of its own inside a delivery.
class ThreadMailbox
{
public:
    // Sends the parcel to its subscription, which lives in the given thread.
    static void Send(QThread *thread, Parcel &&parcel);

    ~ThreadMailbox();

private:
    // The mailbox of a thread, made on first use.
    static std::shared_ptr<ThreadMailbox> of(QThread *thread);
    // Adds the parcel to the open batch or posts a new one; false once the thread's
    // mailbox is closed (the thread is going away).
    bool post(Parcel &&parcel);

    friend class MailboxReceiver;
    friend struct MailboxRegistry;

    friend class HeldParcels;
    // Adds the parcels, in order, to the open batch or posts them as a new one, leaving
    // parcels empty; false once the thread's mailbox is closed (the parcels are then left
    // as they were).
    bool postAll(std::vector<Parcel> &parcels);
    // Wakes the receiving thread again should it not have taken the open batch up yet.
    void rewakeIfStale();
    // Under the lock: an empty vector with room for a batch.
    std::vector<Parcel> spareVector();
    // Under the lock: posts the parcels as a new open batch, leaving parcels empty.
    void postBatch(std::vector<Parcel> &parcels);

    // Takes the batch's parcels, called by the receiver when it delivers the batch.
    void open(BatchEvent *batch);
    // An emptied parcel vector back from the receiver, whose room the next batch reuses.
    void recycle(std::vector<Parcel> &&emptied);
    void close();

    QMutex m_lock;
    bool m_alive = true;
    BatchEvent *m_open = nullptr;  // posted, not yet taken by the receiving thread
    std::vector<std::vector<Parcel>> m_spares;  // empty, each with room for a batch
    MailboxReceiver *m_receiver = nullptr;
};

// Parcels that the calling thread sends while it takes in one run of received updates:
// they go out together when the run ends, one batch per receiving thread, instead of
// waking a receiving thread for every update. They keep the order they were sent in.
// Only for code that sends nothing else to other threads that must arrive before them.
class HeldParcels
{
public:
    // Parcels this thread sends from now on are held until Release.
    static void Hold();
    // Sends what is held, in order, and stops holding; nothing when nothing is held.
    static void Release();

private:
    friend class ThreadMailbox;
    // True when the parcel was held.
    static bool TryHold(QThread *thread, Parcel &parcel);
    static void sendHeld(ThreadMailbox &box, std::vector<Parcel> &parcels);
};

} // namespace Internal
} // namespace jvl

#endif // JORV_THREADMAILBOX_P_H
