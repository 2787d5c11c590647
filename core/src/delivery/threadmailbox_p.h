#ifndef JORV_THREADMAILBOX_P_H
#define JORV_THREADMAILBOX_P_H

// Updates on their way to the subscriptions of another thread; not a public header.

#include <jorvcore/delivery_p.h>
#include <jorvcore/userdataproperty.h>

#include <QtCore/QMutex>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVariant>

#include <memory>

class QThread;

namespace jvl {

class SubscriberAbstract;

namespace Internal {

class BatchEvent;
class MailboxReceiver;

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
    QVarLengthArray<QVariant, SmallUpdate> few;
    std::shared_ptr<const JorvVArray> shared;
};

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

    // Takes the batch's parcels, called by the receiver when it delivers the batch.
    void open(BatchEvent *batch);
    void close();

    QMutex m_lock;
    bool m_alive = true;
    BatchEvent *m_open = nullptr;  // posted, not yet taken by the receiving thread
    MailboxReceiver *m_receiver = nullptr;
};

} // namespace Internal
} // namespace jvl

#endif // JORV_THREADMAILBOX_P_H
