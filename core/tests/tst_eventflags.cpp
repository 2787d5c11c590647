/*
 * Checks that named event flags are looked up or created by key through the cloud instance, and
 * that passing a value with the lookup raises the flag. The slots observe SignalEvent with a
 * QSignalSpy, a lambda or a Watcher in another thread, then compare the delivered key and value
 * with what the flag holds. An observer sees just the raises made after it is connected, so the
 * connection comes before the raise being counted.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/veventn.h>

#include "tagtestutil.h"

using jvl::VEventN;
using tagtest::Worker;

namespace {

// Watches a flag from its own thread.
class Watcher : public QObject
{
public:
    // Guards both lists, since onEvent() appends on the watcher's thread while the test thread
    // polls count().
    QMutex lock;
    QList<QVariant> values;
    QList<QThread *> threads;
    void onEvent(const QString &, const QVariant &value)
    {
        QMutexLocker locker(&lock);
        values.append(value);
        threads.append(QThread::currentThread());
    }
    int count()
    {
        QMutexLocker locker(&lock);
        return values.size();
    }
};

} // namespace

class tst_EventFlags : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { jvl::RegisterJorvMetaTypes(); }

    void findOrCreate()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        VEventN *x = cloud->getEventFlag(QStringLiteral("X"));
        QSignalSpy spy(x, &VEventN::SignalEvent);
        QCOMPARE(cloud->getEventFlag(QStringLiteral("X")), x);
        QVERIFY(!x->value().isValid());
        QCOMPARE(spy.count(), 0);
        // With a value the lookup also raises the existing flag: the same pointer comes back, one
        // signal goes out and 5 is stored.
        QCOMPARE(cloud->getEventFlag(QStringLiteral("X"), QVariant(5)), x);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("X"));
        QCOMPARE(spy.at(0).at(1).toInt(), 5);
        QCOMPARE(x->value().toInt(), 5);
        QCOMPARE(x->text(), QStringLiteral("X"));

        // A new flag asked with a value is created with it and raised at once.
        VEventN *y = cloud->getEventFlag(QStringLiteral("Y"), QVariant(1));
        QCOMPARE(y->value().toInt(), 1);
        QSignalSpy ySpy(y, &VEventN::SignalEvent);
        y->FlagEvent(QVariant(2));
        QCOMPARE(ySpy.count(), 1);
        QCOMPARE(ySpy.at(0).at(1).toInt(), 2);

        cloud->getEventFlag(QStringLiteral("Z"));
        const QStringList keys = cloud->getAllEventKeys();
        for (const char *name : {"X", "Y", "Z"})
            QVERIFY2(keys.contains(QLatin1String(name)), name);
    }

    void newFlagWithValueEmits()
    {
        // Every call with a value raises the flag, new or not.
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        QList<QVariant> seen;
        QObject probe;
        VEventN *flag = cloud->getEventFlag(QStringLiteral("fresh"), QVariant(1));
        QCOMPARE(flag->value().toInt(), 1);
        // The raise that came with the creation is already over, so only the repeat below is
        // recorded, although its value is 1 again. probe is destroyed before seen, which ends the
        // connection while the captured list still exists.
        connect(flag, &VEventN::SignalEvent, &probe,
                [&](const QString &, const QVariant &v) { seen << v; });
        cloud->getEventFlag(QStringLiteral("fresh"), QVariant(1));
        QCOMPARE(seen, QList<QVariant>{QVariant(1)});
    }

    // Watchers in another thread receive queued calls in the order the flag was raised.
    void watchersInOtherThreads()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        Worker watcherThread("watcher");
        Worker raiserThread("raiser");
        VEventN *flag = cloud->getEventFlag(QStringLiteral("cross"));
        Watcher *watcher = watcherThread.make<Watcher>();
        // The watcher lives in another thread than the raiser, so the default connection type
        // queues each call to the watcher's event loop.
        connect(flag, &VEventN::SignalEvent, watcher, &Watcher::onEvent);
        raiserThread.run([&] {
            for (int i = 0; i < 200; ++i)
                cloud->getEventFlag(QStringLiteral("cross"), QVariant(i));
        });
        QTRY_COMPARE(watcher->count(), 200);
        // All 200 raises have arrived by now, so the lists are read without the mutex.
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(watcher->values.at(i).toInt(), i);
            QCOMPARE(watcher->threads.at(i), watcherThread.thread());
        }
        QCOMPARE(flag->value().toInt(), 199);
        watcherThread.destroy(watcher);
    }
};

QTEST_GUILESS_MAIN(tst_EventFlags)
#include "tst_eventflags.moc"
