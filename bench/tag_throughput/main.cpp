// Tag throughput: a publisher thread sends value updates to a subscriber thread, once
// through the cloud (Publication -> Subscription) and once as a bare queued Qt signal
// carrying the same value array. Both runs use the same credit window, so neither queue
// grows without bound, and the rate is measured from the first send to the last receipt.

#include <benchcommandline.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

constexpr int Window = 512; // updates in flight at most

class BareSender : public QObject
{
    Q_OBJECT
signals:
    void values(const JorvVArray &values);
};

class BareReceiver : public QObject
{
    Q_OBJECT
public:
    QSemaphore *credits = nullptr;
    double sum = 0.0;
public slots:
    void onValues(const JorvVArray &values)
    {
        sum += values.at(0).toDouble();
        credits->release();
    }
};

class CloudReceiver : public jvl::Subscription
{
public:
    explicit CloudReceiver(const QString &name) : jvl::Subscription(nullptr, name, 0, 0, nullptr) {}
    QSemaphore *credits = nullptr;
    double sum = 0.0;
    void UserNotification(PLUGINID, JORVID, const JorvVArray &values, int, QVariant) override
    {
        if (!values.isEmpty())
            sum += values.at(0).toDouble();
        credits->release();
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

// Updates per second of the bare queued signal.
double bareRate(Worker &pubThread, Worker &subThread, int elements, int updates)
{
    QSemaphore credits(Window);
    BareSender *sender = nullptr;
    BareReceiver *receiver = nullptr;
    pubThread.run([&] { sender = new BareSender; });
    subThread.run([&] {
        receiver = new BareReceiver;
        receiver->credits = &credits;
    });
    QObject::connect(sender, &BareSender::values, receiver, &BareReceiver::onValues,
                     Qt::QueuedConnection);
    qint64 ns = 0;
    pubThread.run([&] {
        JorvVArray values = makeValues(elements);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < updates; ++i) {
            credits.acquire();
            values[0] = QVariant(double(i));
            emit sender->values(values);
        }
        credits.acquire(Window); // every update received
        ns = clock.nsecsElapsed();
        credits.release(Window);
    });
    subThread.run([&] { delete receiver; });
    pubThread.run([&] { delete sender; });
    return updates * 1e9 / double(ns);
}

// Updates per second through the cloud.
double cloudRate(Worker &pubThread, Worker &subThread, int elements, int updates, int run)
{
    QSemaphore credits(Window);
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
        credits.acquire(); // the initial delivery inside Subscribe gives one back
        sub->Subscribe(QVariant());
    });
    qint64 ns = 0;
    pubThread.run([&] {
        JorvVArray values = makeValues(elements);
        const QVariant updater(QStringLiteral("bench"));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < updates; ++i) {
            credits.acquire();
            values[0] = QVariant(double(i));
            pub->Update(values, 0, updater);
        }
        credits.acquire(Window);
        ns = clock.nsecsElapsed();
        credits.release(Window);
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
    "beside a bare queued Qt signal carrying the same values, for a scalar tag and a\n"
    "256-element tag; prints \"ratio: scalar\" and \"ratio: array256\" (cloud / bare).";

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
    std::printf("scalar tag:     cloud %10.0f updates/s, bare queued signal %10.0f updates/s\n",
                scalar.cloud, scalar.bare);
    const Figures array = measure(pubThread, subThread, 256, arrayUpdates);
    std::printf("array256 tag:   cloud %10.0f updates/s, bare queued signal %10.0f updates/s\n",
                array.cloud, array.bare);
    std::printf("ratio: scalar %.3f\n", scalar.cloud / scalar.bare);
    std::printf("ratio: array256 %.3f\n", array.cloud / array.bare);
    return 0;
}

#include "main.moc"
