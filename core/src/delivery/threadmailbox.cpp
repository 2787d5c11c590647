#include <jorvcore/delivery/threadmailbox_p.h>

#include <jorvcore/tags/subscriberabstract.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <chrono>
#include <vector>

namespace jvl {
namespace Internal {

class BatchEvent : public QEvent
{
public:
    static QEvent::Type kind()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    BatchEvent() : QEvent(kind()) {}
    std::vector<Parcel> parcels;
    // When the receiving thread was last woken for this batch.
    qint64 wokenNs = nowNs();

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

namespace {

// Hands one parcel to its subscription, in the subscription's thread.
void hand(const Parcel &p)
{
    SubscriberAbstract *s = p.subscription;
    if (p.announced) {
        s->SlotPublisherConnectsInitialUpdate(p.pluginId, p.entryId, *p.announced);
    } else if (p.shared) {
        s->NotifyUpdatePluginsSlot(p.pluginId, p.entryId, *p.shared, p.index, p.count, p.userData);
    } else {
        const JorvVArray values(p.few.begin(), p.few.end());
        s->NotifyUpdatePluginsSlot(p.pluginId, p.entryId, values, p.index, p.count, p.userData);
    }
}

// A queued call of the parcel's own, posted under the subscription's guard.
void handLater(Parcel &&parcel)
{
    const std::shared_ptr<DeliveryGuard> guard = parcel.guard;
    QMutexLocker locker(&guard->lock);
    if (!guard->alive)
        return;
    SubscriberAbstract *s = parcel.subscription;
    QMetaObject::invokeMethod(s, [p = std::move(parcel)]() { hand(p); }, Qt::QueuedConnection);
}

} // namespace

// Lives in the receiving thread and delivers the batches posted to it.
class MailboxReceiver : public QObject
{
public:
    explicit MailboxReceiver(ThreadMailbox *box) : m_box(box) {}

    bool event(QEvent *e) override
    {
        if (e->type() != BatchEvent::kind())
            return QObject::event(e);
        auto *batch = static_cast<BatchEvent *>(e);
        m_box->open(batch);
        if (m_head == m_pending.size()) {
            m_pending.clear();
            m_head = 0;
            m_pending.swap(batch->parcels);
        } else {
            for (Parcel &p : batch->parcels)
                m_pending.push_back(std::move(p));
        }
        // A subscriber that runs an event loop of its own delivers the next parcels from
        // inside its call; each parcel is taken out before it is delivered, so the
        // order holds across the nesting.
        while (m_head < m_pending.size()) {
            Parcel p = std::move(m_pending[m_head++]);
            deliver(p);
        }
        m_pending.clear();
        m_head = 0;
        // The batch's own vector is empty now; its room serves a later batch.
        m_box->recycle(std::move(batch->parcels));
        return true;
    }

private:
    void deliver(Parcel &p)
    {
        {
            QMutexLocker locker(&p.guard->lock);
            if (!p.guard->alive)
                return;
        }
        SubscriberAbstract *s = p.subscription;
        if (s->thread() != thread()) {
            // Moved to another thread since: a queued call of its own follows it there.
            handLater(std::move(p));
            return;
        }
        hand(p);
    }

    ThreadMailbox *m_box;
    std::vector<Parcel> m_pending;
    std::size_t m_head = 0;
};

// The mailboxes by thread. Never destroyed: threads may end after static destruction.
struct MailboxRegistry
{
    QMutex lock;
    QHash<QThread *, std::shared_ptr<ThreadMailbox>> boxes;

    static MailboxRegistry &get()
    {
        static MailboxRegistry *registry = new MailboxRegistry;
        return *registry;
    }

    static void forget(QThread *thread)
    {
        MailboxRegistry &r = get();
        std::shared_ptr<ThreadMailbox> box;
        {
            QMutexLocker locker(&r.lock);
            box = r.boxes.take(thread);
        }
        if (box)
            box->close();
    }
};

namespace {

constexpr qint64 kRewakeNs = 1000000;

// The most parcels one batch carries: a burst travels in several batches, each small
// enough that its vector is an ordinary allocation the mailbox can keep and reuse (a
// vector of thousands would be mapped afresh from the system, page by page, every time).
constexpr std::size_t kBatchParcels = 256;
// Emptied batch vectors a mailbox keeps for the next batches.
constexpr std::size_t kSpareBatches = 8;

// The last mailbox this thread sent to: most updates of a thread go to the same one.
thread_local QThread *t_lastThread = nullptr;
thread_local std::weak_ptr<ThreadMailbox> t_lastBox;

// What this thread holds back while HeldParcels holds: the parcels of each receiving
// thread, in the order sent (mostly one receiving thread).
struct HeldBatch
{
    QThread *thread = nullptr;  // its receiving thread, while it holds parcels
    std::shared_ptr<ThreadMailbox> box;
    std::vector<Parcel> parcels;
};

struct ThreadHold
{
    bool holding = false;
    std::vector<HeldBatch> batches;
};

thread_local ThreadHold t_hold;

} // namespace

void HeldParcels::Hold()
{
    t_hold.holding = true;
}

void HeldParcels::Release()
{
    ThreadHold &hold = t_hold;
    if (!hold.holding)
        return;
    // Sent from here on, parcels go straight out again, also from inside a delivery.
    hold.holding = false;
    for (HeldBatch &batch : hold.batches) {
        if (batch.parcels.empty())
            continue;
        const std::shared_ptr<ThreadMailbox> box = std::move(batch.box);
        batch.thread = nullptr;
        sendHeld(*box, batch.parcels);
    }
}

void HeldParcels::sendHeld(ThreadMailbox &box, std::vector<Parcel> &parcels)
{
    if (!box.postAll(parcels)) {
        // The thread is going away: whatever Qt does with calls queued to it.
        for (Parcel &p : parcels)
            handLater(std::move(p));
    }
    parcels.clear();
}

bool HeldParcels::TryHold(QThread *thread, Parcel &parcel)
{
    ThreadHold &hold = t_hold;
    if (!hold.holding)
        return false;
    HeldBatch *free = nullptr;
    for (HeldBatch &batch : hold.batches) {
        if (batch.thread == thread && !batch.parcels.empty()) {
            batch.parcels.push_back(std::move(parcel));
            // A full batch goes now; holding goes on with the next one.
            if (batch.parcels.size() >= kBatchParcels)
                sendHeld(*batch.box, batch.parcels);
            return true;
        }
        if (!free && batch.parcels.empty())
            free = &batch;
    }
    // The batch keeps the mailbox itself: should the thread end before the release, its
    // closed mailbox refuses the parcels and they take the queued road.
    std::shared_ptr<ThreadMailbox> box = ThreadMailbox::of(thread);
    if (!box)
        return false;
    if (!free) {
        hold.batches.emplace_back();
        free = &hold.batches.back();
    }
    free->thread = thread;
    free->box = std::move(box);
    free->parcels.push_back(std::move(parcel));
    return true;
}

void ThreadMailbox::Send(QThread *thread, Parcel &&parcel)
{
    if (HeldParcels::TryHold(thread, parcel))
        return;
    std::shared_ptr<ThreadMailbox> box = of(thread);
    if (box && box->post(std::move(parcel)))
        return;
    // The thread is going away: whatever Qt does with a call queued to it.
    handLater(std::move(parcel));
}

std::shared_ptr<ThreadMailbox> ThreadMailbox::of(QThread *thread)
{
    if (!thread)
        return nullptr;
    if (t_lastThread == thread) {
        if (std::shared_ptr<ThreadMailbox> box = t_lastBox.lock())
            return box;
    }
    MailboxRegistry &r = MailboxRegistry::get();
    std::shared_ptr<ThreadMailbox> box;
    {
        QMutexLocker locker(&r.lock);
        box = r.boxes.value(thread);
        if (!box) {
            box = std::make_shared<ThreadMailbox>();
            box->m_receiver = new MailboxReceiver(box.get());
            box->m_receiver->moveToThread(thread);
            // Runs where the thread object is destroyed, after the thread has ended.
            QObject::connect(thread, &QObject::destroyed, [thread] { MailboxRegistry::forget(thread); });
            r.boxes.insert(thread, box);
        }
    }
    t_lastThread = thread;
    t_lastBox = box;
    return box;
}

ThreadMailbox::~ThreadMailbox()
{
    close();
}

bool ThreadMailbox::post(Parcel &&parcel)
{
    QMutexLocker locker(&m_lock);
    if (!m_alive)
        return false;
    if (m_open && m_open->parcels.size() < kBatchParcels) {
        m_open->parcels.push_back(std::move(parcel));
        rewakeIfStale();
        return true;
    }
    std::vector<Parcel> parcels = spareVector();
    parcels.push_back(std::move(parcel));
    postBatch(parcels);
    return true;
}

std::vector<Parcel> ThreadMailbox::spareVector()
{
    std::vector<Parcel> v;
    if (!m_spares.empty()) {
        v.swap(m_spares.back());
        m_spares.pop_back();
    } else {
        v.reserve(kBatchParcels);
    }
    return v;
}

void ThreadMailbox::postBatch(std::vector<Parcel> &parcels)
{
    // A batch already posted and full stays in the receiver's queue, ahead of this one.
    m_open = new BatchEvent;
    m_open->parcels.swap(parcels);
    // Under the lock, so that the receiver is not deleted meanwhile.
    QCoreApplication::postEvent(m_receiver, m_open);
}

bool ThreadMailbox::postAll(std::vector<Parcel> &parcels)
{
    QMutexLocker locker(&m_lock);
    if (!m_alive)
        return false;
    if (m_open && m_open->parcels.size() + parcels.size() <= kBatchParcels) {
        m_open->parcels.insert(m_open->parcels.end(), std::make_move_iterator(parcels.begin()),
                               std::make_move_iterator(parcels.end()));
        parcels.clear();
        rewakeIfStale();
        return true;
    }
    // The held vector becomes the batch as it is; the caller holds on in a spare one.
    std::vector<Parcel> next = spareVector();
    postBatch(parcels);
    parcels.swap(next);
    return true;
}

void ThreadMailbox::rewakeIfStale()
{
    // The batch relies on the one wake-up its posting gave; should the receiving thread
    // not have taken it up within a millisecond, wake it again.
    const qint64 now = BatchEvent::nowNs();
    if (now - m_open->wokenNs > kRewakeNs) {
        m_open->wokenNs = now;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(m_receiver->thread()))
            dispatcher->wakeUp();
    }
}

void ThreadMailbox::open(BatchEvent *batch)
{
    QMutexLocker locker(&m_lock);
    if (m_open == batch)
        m_open = nullptr;
}

void ThreadMailbox::recycle(std::vector<Parcel> &&emptied)
{
    // Parcels left in it would hold guards and values: only an empty one is kept, and
    // only one of a batch's size (a receiver that nested may have grown its own).
    emptied.clear();
    if (emptied.capacity() < kBatchParcels || emptied.capacity() > 2 * kBatchParcels)
        return;
    QMutexLocker locker(&m_lock);
    if (m_spares.size() < kSpareBatches)
        m_spares.push_back(std::move(emptied));
}

void ThreadMailbox::close()
{
    MailboxReceiver *receiver = nullptr;
    {
        QMutexLocker locker(&m_lock);
        m_alive = false;
        m_open = nullptr;
        receiver = m_receiver;
        m_receiver = nullptr;
    }
    // Its thread has ended; the batches still posted to it go with it.
    delete receiver;
}

} // namespace Internal
} // namespace jvl
