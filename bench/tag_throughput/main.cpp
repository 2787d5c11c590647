// Tag throughput: a publisher thread sends value updates to a subscriber thread, once
// through the cloud (Publication -> Subscription) and once through a bare mailbox that
// batches the way the cloud's delivery does: each update joins the batch already posted
// to the receiving thread and not yet taken up, up to 256 updates per posted event; a few
// values travel inline, more in one shared copy. So the ratio shows what the cloud adds
// (storing, signals, guards, the subscription's slots), not what batching saves; sent
// arrays go back to a few spares on both sides alike. Both runs use the same credit window,
// taken and given back in chunks, so neither queue grows without bound and no semaphore call
// per update weighs in; the rate is measured from the first send to the last receipt.

#include <benchcommandline.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Window = 512; // updates in flight at most
constexpr int CreditChunk = 64; // credits go back and are taken in chunks of this many

// The cloud's delivery bounds, matched by the bare mailbox.
constexpr std::size_t BatchUpdates = 256; // updates one posted event carries at most
constexpr int InlineValues = 8;           // updates of this many values travel inline
constexpr qint64 RewakeNs = 1000000;      // a batch not taken up within this is woken again
constexpr std::size_t SpareBatches = 8;   // emptied batch vectors kept for reuse

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The credit window both runs share. Credits travel in chunks, so that a semaphore call per
// update does not weigh in the figures: what is measured is the delivery, not the credits.
class Credits
{
public:
    explicit Credits(int updates) : m_window(Window), m_updates(updates) {}

    // Sending thread: waits for room for one more update.
    void take()
    {
        if (m_held == 0) {
            m_window.acquire(CreditChunk);
            m_held = CreditChunk;
        }
        --m_held;
    }
    // Receiving thread: one update received.
    void give()
    {
        ++m_received;
        if (m_received % CreditChunk == 0)
            m_window.release(CreditChunk);
        if (m_received == m_updates)
            m_done.release();
    }
    // Receiving thread: forgets what was received so far (an initial delivery).
    void restart() { m_received = 0; }
    // Sending thread: waits until every update has been received.
    void waitAll() { m_done.acquire(); }

private:
    QSemaphore m_window;
    QSemaphore m_done;
    const int m_updates;
    int m_held = 0;     // sending thread's
    int m_received = 0; // receiving thread's
};

// Arrays the receiver has let go of, kept for the next updates (as many as a tag keeps: 64).
class BareSpares
{
public:
    ~BareSpares()
    {
        for (std::atomic<JorvVArray *> &slot : m_slots)
            delete slot.load();
    }
    JorvVArray *take()
    {
        for (std::atomic<JorvVArray *> &slot : m_slots)
            if (JorvVArray *array = slot.exchange(nullptr, std::memory_order_acquire))
                return array;
        return nullptr;
    }
    void give(JorvVArray *array)
    {
        for (std::atomic<JorvVArray *> &slot : m_slots) {
            JorvVArray *empty = nullptr;
            if (slot.compare_exchange_strong(empty, array, std::memory_order_release))
                return;
        }
        delete array;
    }
    struct GiveBack
    {
        std::shared_ptr<BareSpares> spares;
        void operator()(const JorvVArray *array) const { spares->give(const_cast<JorvVArray *>(array)); }
    };

private:
    std::atomic<JorvVArray *> m_slots[64] = {};
};

// One update in the bare mailbox: its values inline, or a shared copy of a larger array.
struct BareUpdate
{
    std::array<QVariant, InlineValues> few;
    int count = 0;
    std::shared_ptr<const JorvVArray> shared;
};

class BareBatch : public QEvent
{
public:
    static QEvent::Type kind()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    BareBatch() : QEvent(kind()) {}
    std::vector<BareUpdate> updates;
    qint64 wokenNs = nowNs();
};

class BareMailbox;

// Lives in the subscriber thread; takes each posted batch and hands its updates on in order.
class BareReceiver : public QObject
{
public:
    Credits *credits = nullptr;
    BareMailbox *mailbox = nullptr;
    double sum = 0.0;

    void onValues(const JorvVArray &values)
    {
        sum += values.at(0).toDouble();
        credits->give();
    }
    bool event(QEvent *e) override;
};

// The sending side: adds an update to the open batch (posted, not yet taken up) while it
// has room, otherwise posts a new batch in a reused vector.
class BareMailbox
{
public:
    explicit BareMailbox(BareReceiver *receiver) : m_receiver(receiver) {}

    void send(BareUpdate &&update)
    {
        QMutexLocker locker(&m_lock);
        if (m_open && m_open->updates.size() < BatchUpdates) {
            m_open->updates.push_back(std::move(update));
            const qint64 now = nowNs();
            if (now - m_open->wokenNs > RewakeNs) {
                m_open->wokenNs = now;
                if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(m_receiver->thread()))
                    dispatcher->wakeUp();
            }
            return;
        }
        std::vector<BareUpdate> updates;
        if (!m_spares.empty()) {
            updates.swap(m_spares.back());
            m_spares.pop_back();
        } else {
            updates.reserve(BatchUpdates);
        }
        updates.push_back(std::move(update));
        m_open = new BareBatch;
        m_open->updates.swap(updates);
        QCoreApplication::postEvent(m_receiver, m_open);
    }
    void open(BareBatch *batch)
    {
        QMutexLocker locker(&m_lock);
        if (m_open == batch)
            m_open = nullptr;
    }
    void recycle(std::vector<BareUpdate> &&emptied)
    {
        emptied.clear();
        QMutexLocker locker(&m_lock);
        if (m_spares.size() < SpareBatches)
            m_spares.push_back(std::move(emptied));
    }

private:
    QMutex m_lock;
    BareBatch *m_open = nullptr;
    std::vector<std::vector<BareUpdate>> m_spares;
    BareReceiver *m_receiver;
};

bool BareReceiver::event(QEvent *e)
{
    if (e->type() != BareBatch::kind())
        return QObject::event(e);
    auto *batch = static_cast<BareBatch *>(e);
    mailbox->open(batch);
    for (BareUpdate &update : batch->updates) {
        if (update.shared) {
            onValues(*update.shared);
            update.shared.reset(); // let go at once, so that the sender can fill it again
        } else {
            const JorvVArray values(update.few.begin(), update.few.begin() + update.count);
            onValues(values);
        }
    }
    mailbox->recycle(std::move(batch->updates));
    return true;
}

class CloudReceiver : public jvl::Subscription
{
public:
    explicit CloudReceiver(const QString &name) : jvl::Subscription(nullptr, name, 0, 0, nullptr) {}
    Credits *credits = nullptr;
    double sum = 0.0;
    void UserNotification(PLUGINID, JORVID, const JorvVArray &values, int, QVariant) override
    {
        if (!values.isEmpty())
            sum += values.at(0).toDouble();
        credits->give();
    }
};

// A started thread with a context object living in it, on which functions run blocking.
class Worker
{
public:
    Worker()
    {
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker()
    {
        thread.quit();
        thread.wait();
    }
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&context, fn, Qt::BlockingQueuedConnection);
    }
    QThread thread;
    QObject context;
};

JorvVArray makeValues(int n)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(double(i)));
    return values;
}

// Updates per second through the bare mailbox.
double bareRate(Worker &pubThread, Worker &subThread, int elements, int updates)
{
    Credits credits(updates);
    BareReceiver *receiver = nullptr;
    subThread.run([&] {
        receiver = new BareReceiver;
        receiver->credits = &credits;
    });
    BareMailbox mailbox(receiver);
    receiver->mailbox = &mailbox;
    qint64 ns = 0;
    pubThread.run([&] {
        JorvVArray values = makeValues(elements);
        // Like the tag's stored arrays, a sent copy goes back to a few spares once the
        // receiver has let go of it; a new one is made only when no spare is left.
        const auto spares = std::make_shared<BareSpares>();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < updates; ++i) {
            credits.take();
            values[0] = QVariant(double(i));
            BareUpdate update;
            if (values.size() <= InlineValues) {
                std::copy(values.begin(), values.end(), update.few.begin());
                update.count = values.size();
            } else {
                JorvVArray *copy = spares->take();
                if (copy) {
                    copy->resize(values.size());
                    std::copy(values.begin(), values.end(), copy->begin());
                } else {
                    copy = new JorvVArray(values);
                }
                update.shared = std::shared_ptr<const JorvVArray>(copy, BareSpares::GiveBack{spares});
            }
            mailbox.send(std::move(update));
        }
        credits.waitAll();
        ns = clock.nsecsElapsed();
    });
    subThread.run([&] { delete receiver; });
    return updates * 1e9 / double(ns);
}

// Updates per second through the cloud.
double cloudRate(Worker &pubThread, Worker &subThread, int elements, int updates, int run)
{
    Credits credits(updates);
    const QString name = QStringLiteral("bench.tag.%1.%2").arg(elements).arg(run);
    jvl::Publication *pub = nullptr;
    CloudReceiver *sub = nullptr;
    pubThread.run([&] {
        pub = new jvl::Publication(nullptr, name, UserDataProperty());
        JorvVArray values = makeValues(elements);
        pub->Update(values, 0, QVariant());
    });
    subThread.run([&] {
        sub = new CloudReceiver(name);
        sub->credits = &credits;
        sub->Subscribe(QVariant());
        credits.restart(); // the initial delivery came inside Subscribe
    });
    qint64 ns = 0;
    pubThread.run([&] {
        JorvVArray values = makeValues(elements);
        const QVariant updater(QStringLiteral("bench"));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < updates; ++i) {
            credits.take();
            values[0] = QVariant(double(i));
            pub->Update(values, 0, updater);
        }
        credits.waitAll();
        ns = clock.nsecsElapsed();
    });
    subThread.run([&] { delete sub; });
    pubThread.run([&] { delete pub; });
    return updates * 1e9 / double(ns);
}

struct Figures
{
    double bare = 0.0;
    double cloud = 0.0;
};

Figures measure(Worker &pubThread, Worker &subThread, int elements, int updates)
{
    Figures best;
    for (int run = 0; run < 5; ++run) {
        best.bare = std::max(best.bare, bareRate(pubThread, subThread, elements, updates));
        best.cloud = std::max(best.cloud, cloudRate(pubThread, subThread, elements, updates, run));
    }
    return best;
}

} // namespace

// What --help says.
const char kDescription[] =
    "Updates per second from a publisher thread to a subscriber thread through the cloud,\n"
    "beside a bare mailbox that carries the same values in the cloud's batching (up to 256\n"
    "updates per posted event), for a scalar tag and a 256-element tag; prints\n"
    "\"ratio: scalar\" and \"ratio: array256\" (cloud / bare).";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("scalar"),
                                 QStringLiteral("updates of the scalar tag per run (default 200000)"),
                                 QStringLiteral("[scalar]"));
    parser.addPositionalArgument(QStringLiteral("array"),
                                 QStringLiteral("updates of the 256-element tag per run (default 50000)"),
                                 QStringLiteral("[array]"));
    benchcommandline::parse(parser, QString::fromLatin1(kDescription), 2);
    const QStringList counts = parser.positionalArguments();
    using benchcommandline::count;
    const int scalarUpdates = counts.size() > 0 ? count(counts[0], QStringLiteral("scalar"), 1) : 200000;
    const int arrayUpdates = counts.size() > 1 ? count(counts[1], QStringLiteral("array"), 1) : 50000;
    jvl::RegisterJorvMetaTypes();
    jvl::PropagateCloudInstance(nullptr);

    Worker pubThread;
    Worker subThread;

    const Figures scalar = measure(pubThread, subThread, 1, scalarUpdates);
    std::printf("scalar tag:     cloud %10.0f updates/s, bare mailbox %10.0f updates/s\n",
                scalar.cloud, scalar.bare);
    const Figures array = measure(pubThread, subThread, 256, arrayUpdates);
    std::printf("array256 tag:   cloud %10.0f updates/s, bare mailbox %10.0f updates/s\n",
                array.cloud, array.bare);
    std::printf("ratio: scalar %.3f\n", scalar.cloud / scalar.bare);
    std::printf("ratio: array256 %.3f\n", array.cloud / array.bare);
    return 0;
}
