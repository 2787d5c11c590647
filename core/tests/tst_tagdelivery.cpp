#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvcore/tags/subscription.h>

#include "tagtestutil.h"

#include <atomic>

using jvl::Publication;
using tagtest::Delivery;
using tagtest::Doubles;
using tagtest::Recorder;
using tagtest::Worker;

// Every delivery and announcement the subscriptions of one thread receive, in one list,
// in the order they arrive; the first delivery of a chosen value runs an event loop of its
// own, as a subscriber that waits for something would.
struct OrderLog
{
    QMutex lock;
    QStringList entries;
    // At this entry the subscriber tells the test, waits until the test has sent more,
    // then runs an event loop.
    QString nestAt;
    QSemaphore reached;
    QSemaphore sent;

    void add(const QString &entry)
    {
        QMutexLocker locker(&lock);
        entries.append(entry);
    }
    QStringList all()
    {
        QMutexLocker locker(&lock);
        return entries;
    }
};

class LoggingSubscription : public jvl::Subscription
{
public:
    LoggingSubscription(const QString &name, OrderLog *log)
        : jvl::Subscription(nullptr, name, 0, 0, nullptr), m_log(log)
    {
    }
    void UserNotificationWithName(QString name, const JorvVArray &values, int, int status,
                                  QVariant) override
    {
        const QString entry = status == -1 ? name + QStringLiteral(":down")
                                           : name + QLatin1Char(':') + values.value(0).toString();
        m_log->add(entry);
        if (entry == m_log->nestAt) {
            m_log->reached.release();
            m_log->sent.acquire();
            QCoreApplication::processEvents();
        }
    }
    void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property) override
    {
        m_log->add(getName() + QStringLiteral(":announced ") + property.description);
        jvl::Subscription::UserInitialUpdate(pluginId, entryId, property);
    }

private:
    OrderLog *m_log;
};

// Publishing and subscribing by name, a publisher in one thread, subscribers in others.
class tst_TagDelivery : public QObject
{
    Q_OBJECT
private:
    Worker *pubThread = nullptr;
    Worker *subThread = nullptr;
    Worker *sub2Thread = nullptr;

    Publication *publish(const QString &name, int n, const QVariant &updater = QVariant("drv"),
                         bool autoUpdate = true)
    {
        Publication *pub = pubThread->make<Publication>(
            autoUpdate, nullptr, name,
            UserDataProperty(QStringLiteral("level"), n, 1, QVariant::Double, false), nullptr);
        if (n > 0) {
            pubThread->run([&] {
                JorvVArray values = Doubles(n);
                pub->Update(values, 0, updater);
            });
        }
        return pub;
    }
    Recorder *subscribe(Worker *w, const QString &name, int index = 0, int count = 0,
                        const QVariant &user = QVariant("NULL"))
    {
        Recorder *r = w->make<Recorder>(name, index, count);
        w->run([&] { r->Subscribe(user); });
        return r;
    }

    // Keeps the worker's thread busy until release is released; returns once it is busy.
    static void block(Worker *w, QSemaphore &release)
    {
        QSemaphore blocked;
        QMetaObject::invokeMethod(w->context(), [&blocked, &release] {
            blocked.release();
            release.acquire();
        });
        blocked.acquire();
    }

private slots:
    void initTestCase()
    {
        jvl::RegisterJorvMetaTypes();
        pubThread = new Worker("publisher");
        subThread = new Worker("subscriber");
        sub2Thread = new Worker("subscriber2");
    }
    void cleanupTestCase()
    {
        delete sub2Thread;
        delete subThread;
        delete pubThread;
    }

    // The master's values arrive inside Subscribe, in the subscribing thread, with
    // publisher status 1 and the master's last updater.
    void initialDeliveryInsideSubscribe_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<double>("firstValue");
        QTest::newRow("whole tag") << 0 << 0 << 0 << 10 << 0.0;
        QTest::newRow("window 5,3") << 5 << 3 << 5 << 3 << 5.0;
        QTest::newRow("window cut at end") << 8 << 5 << 8 << 2 << 8.0;
    }
    void initialDeliveryInsideSubscribe()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, expectedIndex);
        QFETCH(int, expectedCount);
        QFETCH(double, firstValue);
        const QString name = QStringLiteral("delivery.initial.%1.%2").arg(index).arg(count);
        Publication *pub = publish(name, 10);
        Recorder *r = subThread->make<Recorder>(name, index, count);
        bool returned = false;
        int seenInside = 0;
        subThread->run([&] {
            r->Subscribe(QVariant("NULL"));
            seenInside = r->count();
            returned = true;
        });
        QVERIFY(returned);
        QCOMPARE(seenInside, 1);
        QCOMPARE(r->announcements(), 1);
        QCOMPARE(r->announcedPlugin(), -1);
        QCOMPARE(r->announcedId(), pub->getJORVID());
        QCOMPARE(r->announcedProperty().columns, 10);
        const Delivery d = r->at(0);
        QCOMPARE(d.thread, subThread->thread());
        QCOMPARE(d.index, expectedIndex);
        QCOMPARE(d.values.size(), expectedCount);
        QCOMPARE(d.values.at(0).toDouble(), firstValue);
        QCOMPARE(d.status, 1);
        QCOMPARE(d.source.toString(), QStringLiteral("drv"));
        QCOMPARE(r->getInitialType(), QVariant::Double);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    // Updates from the publisher thread reach the subscriber thread in order, status 0
    // after the first; the window decides the windowed signals only.
    void updatesAndWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("windowed");
        QTest::newRow("first index inside") << 6 << 2 << true;
        QTest::newRow("ends before window") << 3 << 2 << false;
        QTest::newRow("last index inside") << 3 << 3 << true;
        QTest::newRow("spans the window") << 0 << 100 << false;
        QTest::newRow("after window") << 8 << 1 << false;
    }
    void updatesAndWindow()
    {
        QFETCH(int, index);
        QFETCH(int, n);
        QFETCH(bool, windowed);
        const QString name = QStringLiteral("delivery.window.%1.%2").arg(index).arg(n);
        Publication *pub = publish(name, 10);
        Recorder *r = subscribe(subThread, name, 5, 3);
        Recorder *all = subscribe(sub2Thread, name);
        QCOMPARE(r->count(), 1);
        const int windowedBefore = r->windowedCount();
        const int allBefore = r->allCount();
        pubThread->run([&] {
            JorvVArray values = Doubles(n, 100.0);
            QCOMPARE(pub->Update(values, index, QVariant("drv2")), n);
        });
        QTRY_COMPARE(r->count(), 2);
        QTRY_COMPARE(all->count(), 2);
        const Delivery d = r->at(1);
        QCOMPARE(d.thread, subThread->thread());
        QCOMPARE(d.index, index);
        QCOMPARE(d.values.size(), n);
        QCOMPARE(d.values.at(0).toDouble(), 100.0);
        QCOMPARE(d.status, 0);
        QCOMPARE(d.source.toString(), QStringLiteral("drv2"));
        // The signals follow the notification in the subscriber's thread: the all-updates
        // signal comes last, so once it is counted the windowed one has been decided.
        QTRY_COMPARE(r->allCount() - allBefore, 1);
        QCOMPARE(r->windowedCount() - windowedBefore, windowed ? 1 : 0);
        QCOMPARE(all->at(1).thread, sub2Thread->thread());
        QTRY_VERIFY(all->at(1).windowed);
        subThread->destroy(r);
        sub2Thread->destroy(all);
        pubThread->destroy(pub);
    }

    // Subscribing twice hands over the current values again but connects only once.
    void subscribeTwice()
    {
        const QString name = QStringLiteral("delivery.twice");
        Publication *pub = publish(name, 2);
        Recorder *r = subscribe(subThread, name);
        subThread->run([&] { r->Subscribe(QVariant("again")); });
        QCOMPARE(r->count(), 2);
        QCOMPARE(int(jvl::PropagateCloudInstance()->RegisterPublication(pub)), int(jvl::PB_MASTER));
        pubThread->run([&] { pub->Update(QVariant(5.0), 0, QVariant()); });
        QTRY_COMPARE(r->count(), 3);
        subThread->sync();
        QCOMPARE(r->count(), 3);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    void manyUpdatesArriveInOrder()
    {
        const QString name = QStringLiteral("delivery.order");
        Publication *pub = publish(name, 1);
        Recorder *r = subscribe(subThread, name);
        const int updates = 500;
        pubThread->run([&] {
            for (int i = 1; i <= updates; ++i)
                pub->Update(QVariant(double(i)), 0, QVariant("drv"));
        });
        QTRY_COMPARE(r->count(), updates + 1);
        for (int i = 1; i <= updates; ++i)
            QCOMPARE(r->at(i).values.at(0).toDouble(), double(i));
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    // Whole arrays go back to the publication for reuse once nobody holds them: a busy
    // subscriber, a free one and a reader of the stored array never see one refilled
    // while they hold it. Every update is one value throughout; some are shorter than
    // the stored array (stored in place, not shared).
    void wholeArraysStayWholeWhileReused()
    {
        const QString name = QStringLiteral("delivery.reuse");
        const int longest = 40;
        const int updates = 3000;
        const auto uniform = [](double v, int n) {
            JorvVArray values;
            for (int i = 0; i < n; ++i)
                values.append(QVariant(v));
            return values;
        };
        const auto lengthOf = [longest](int i) { return i % 5 == 4 ? 32 : longest; };
        Publication *pub = publish(name, 0);
        pubThread->run([&] {
            JorvVArray first = uniform(0.0, longest);
            pub->Update(first, 0, QVariant("drv"));
        });
        Recorder *busy = subscribe(subThread, name);
        Recorder *idle = subscribe(sub2Thread, name);
        QSemaphore release;
        block(subThread, release);
        std::atomic<bool> sending{true};
        QMetaObject::invokeMethod(pubThread->context(), [&] {
            for (int i = 1; i <= updates; ++i) {
                JorvVArray values = uniform(double(i), lengthOf(i));
                pub->Update(values, 0, QVariant("drv"));
                if (i == updates / 2)
                    release.release(); // the busy one catches up while more are sent
            }
            sending = false;
        });
        // Read beside the sending: the stored array's first 32 values are one update's.
        int torn = 0;
        do {
            JorvVArray stored;
            pub->RequestData(stored, 0, 0);
            for (int i = 1; i < 32 && i < stored.size(); ++i)
                torn += stored.at(i) != stored.at(0);
        } while (sending);
        QCOMPARE(torn, 0);
        for (Recorder *r : {busy, idle}) {
            QTRY_COMPARE_WITH_TIMEOUT(r->count(), updates + 1, 60000);
            for (int i = 1; i <= updates; ++i) {
                const JorvVArray values = r->at(i).values;
                QCOMPARE(values.size(), lengthOf(i));
                for (const QVariant &v : values)
                    QCOMPARE(v.toDouble(), double(i));
            }
        }
        subThread->destroy(busy);
        sub2Thread->destroy(idle);
        pubThread->destroy(pub);
    }

    // Updates queued while the subscriber is busy keep the values they were sent with,
    // whatever the publication stores afterwards (whole and partial updates mixed).
    void queuedUpdatesKeepTheirValues()
    {
        const QString name = QStringLiteral("delivery.snapshots");
        Publication *pub = publish(name, 12);
        Recorder *r = subscribe(subThread, name);
        QSemaphore release;
        block(subThread, release);
        pubThread->run([&] {
            JorvVArray whole = Doubles(12, 10.0); // replaces the whole array
            pub->Update(whole, 0, QVariant("whole"));
            whole[0] = QVariant(-1.0); // the caller's array changes after the update
            pub->Update(QVariant(99.0), 2, QVariant("part")); // a few values
            JorvVArray again = Doubles(12, 20.0);
            pub->Update(again, 0, QVariant("again"));
            JorvVArray middle = Doubles(10, 40.0); // many values, not the whole array
            pub->Update(middle, 1, QVariant("middle"));
            JorvVArray grow = Doubles(2, 30.0);
            pub->Update(grow, 11, QVariant("grow"));
            pub->Clear();
            pub->Update(QVariant(7.0), 0, QVariant("after clear"));
        });
        release.release();
        QTRY_COMPARE(r->count(), 7);
        const Delivery whole = r->at(1);
        QCOMPARE(whole.values.size(), 12);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(whole.values.at(i).toDouble(), 10.0 + i);
        QCOMPARE(r->at(2).values.size(), 1);
        QCOMPARE(r->at(2).values.at(0).toDouble(), 99.0);
        QCOMPARE(r->at(3).values.at(2).toDouble(), 22.0);
        QCOMPARE(r->at(3).values.at(11).toDouble(), 31.0);
        QCOMPARE(r->at(4).index, 1);
        QCOMPARE(r->at(4).values.size(), 10);
        QCOMPARE(r->at(4).values.at(9).toDouble(), 49.0);
        QCOMPARE(r->at(5).index, 11);
        QCOMPARE(r->at(5).values.at(1).toDouble(), 31.0);
        QCOMPARE(r->at(6).values.at(0).toDouble(), 7.0);
        QCOMPARE(r->at(6).source.toString(), QStringLiteral("after clear"));
        QCOMPARE(pub->getCount(), 1);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    // Updates of several tags sent while their subscribers' thread is busy travel together;
    // they arrive in the order they were sent, with a publication's new announcement in its
    // place, also when a subscriber runs an event loop inside a delivery.
    void busyThreadReceivesEverythingInOrder_data()
    {
        QTest::addColumn<QString>("nestAt");
        QTest::newRow("plain") << QString();
        QTest::newRow("event loop inside a delivery") << QStringLiteral("order.B:3");
    }
    void busyThreadReceivesEverythingInOrder()
    {
        QFETCH(QString, nestAt);
        const QStringList names{QStringLiteral("order.A"), QStringLiteral("order.B"), QStringLiteral("order.C")};
        QList<Publication *> pubs;
        OrderLog log;
        QList<LoggingSubscription *> subs;
        for (const QString &name : names) {
            pubs.append(publish(name, 0));
            subs.append(subThread->make<LoggingSubscription>(name, &log));
            subThread->run([&] { subs.last()->Subscribe(QVariant("NULL")); });
        }
        log.entries.clear();
        log.nestAt = nestAt;

        QSemaphore release;
        block(subThread, release);
        QStringList expected;
        const auto send = [&](int first, int last) {
            pubThread->run([&] {
                for (int i = first; i <= last; ++i) {
                    for (int t = 0; t < pubs.size(); ++t) {
                        pubs[t]->Update(QVariant(double(i)), 0, QVariant("drv"));
                        expected << names[t] + QLatin1Char(':') + QString::number(i);
                    }
                    if (i == 100) {
                        pubs[0]->Republish(UserDataProperty(QStringLiteral("again"), 1, 1, QVariant::Double, false));
                        expected << names[0] + QStringLiteral(":down") << names[0] + QStringLiteral(":announced again");
                    }
                }
            });
        };
        // The first part waits for the busy thread; the rest is sent while it delivers.
        send(1, 50);
        release.release();
        if (!nestAt.isEmpty())
            QVERIFY(log.reached.tryAcquire(1, 10000));
        send(51, 200);
        log.sent.release();
        QTRY_COMPARE(log.all().size(), expected.size());
        QCOMPARE(log.all(), expected);
        for (LoggingSubscription *sub : subs)
            subThread->destroy(sub);
        for (Publication *pub : pubs)
            pubThread->destroy(pub);
    }

    void growingUpdate()
    {
        const QString name = QStringLiteral("delivery.grow");
        Publication *pub = publish(name, 5);
        Recorder *r = subscribe(subThread, name);
        pubThread->run([&] {
            JorvVArray three = Doubles(3, 50.0);
            QCOMPARE(pub->Update(three, 10, QVariant()), 3);
        });
        QCOMPARE(pub->getCount(), 13);
        for (int i = 5; i < 10; ++i)
            QVERIFY(!Publication::GetValue(pub, i).isValid());
        QCOMPARE(Publication::GetValue(pub, 12).toDouble(), 52.0);
        QVERIFY(!Publication::GetValue(pub, 13).isValid());
        QTRY_COMPARE(r->count(), 2);
        QCOMPARE(r->at(1).index, 10);
        QCOMPARE(r->at(1).values.size(), 3);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    void namePresentOnlyBeforeFirstUpdate()
    {
        const QString name = QStringLiteral("delivery.nameonly");
        Publication *pub = publish(name, 0);
        Recorder *r = subscribe(subThread, name);
        QCOMPARE(r->count(), 1);
        QCOMPARE(r->at(0).values.size(), 1);
        QCOMPARE(r->at(0).values.at(0).toString(),
                 QStringLiteral("Name present only, for values please subscribe"));
        QVERIFY(!pub->RequestLastUpdater().isValid());
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    // A subscription that waits for its name gets the announcement and then the
    // master's next update as its initial one; no stored values.
    void waitingSubscription()
    {
        const QString name = QStringLiteral("delivery.waiting");
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        QSignalSpy added(cloud, &jvl::CloudInstance::Signal_NameAdded);
        Recorder *r = subThread->make<Recorder>(name, 0, 0);
        bool connected = true;
        subThread->run([&] { connected = cloud->RegisterSubscription(r); });
        QVERIFY(!connected);
        QTRY_VERIFY(added.contains(QVariantList{name}));
        QCOMPARE(r->count(), 0);

        Publication *pub = pubThread->make<Publication>(nullptr, name, UserDataProperty(), nullptr);
        QTRY_COMPARE(r->announcements(), 1);
        QCOMPARE(r->count(), 0);
        pubThread->run([&] { pub->Update(QVariant(4.5), 0, QVariant("first")); });
        QTRY_COMPARE(r->count(), 1);
        QCOMPARE(r->at(0).status, 1);
        QCOMPARE(r->at(0).values.at(0).toDouble(), 4.5);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }

    // Removal and republication send "Publication Down" (status -1, index 0, no
    // values); after a republication the next update counts as initial again.
    void publicationDown()
    {
        const QString name = QStringLiteral("delivery.down");
        Publication *pub = publish(name, 4);
        Recorder *r = subscribe(subThread, name);
        jvl::StaticSubscription *stat =
            sub2Thread->make<jvl::StaticSubscription>(nullptr, name, 0, 0, nullptr);
        QSignalSpy armed(stat, &jvl::StaticSubscription::Signal_ArmedWithData);
        sub2Thread->run([&] { stat->Subscribe(QVariant()); });
        QCOMPARE(armed.count(), 1);
        pubThread->run([&] {
            pub->Update(QVariant(1.0), 0, QVariant());
            pub->Update(QVariant(2.0), 1, QVariant());
        });
        QTRY_COMPARE(r->count(), 3);
        QCOMPARE(armed.count(), 1);
        QTRY_COMPARE(stat->Count(), 4);

        pubThread->run([&] { pub->Republish(); });
        QTRY_COMPARE(r->count(), 4);
        const Delivery down = r->at(3);
        QCOMPARE(down.status, -1);
        QCOMPARE(down.index, 0);
        QVERIFY(down.values.isEmpty());
        QCOMPARE(down.source.toString(), QStringLiteral("Publication Down"));
        QTRY_VERIFY(r->at(3).windowed);  // the windowed signal follows the notification
        QTRY_COMPARE(r->announcements(), 2);
        QCOMPARE(pub->getCount(), 4); // stored values stay
        pubThread->run([&] { pub->Update(QVariant(3.0), 0, QVariant()); });
        QTRY_COMPARE(armed.count(), 2); // armed again by the first update after the announcement
        QTRY_COMPARE(r->count(), 5);
        QCOMPARE(r->at(4).status, 1);
        pubThread->run([&] { pub->Update(QVariant(3.5), 0, QVariant()); });
        QTRY_COMPARE(r->count(), 6);
        QCOMPARE(r->at(5).status, 0);

        pubThread->destroy(pub);
        QTRY_COMPARE(r->count(), 7);
        QCOMPARE(r->at(6).status, -1);
        QCOMPARE(r->at(6).source.toString(), QStringLiteral("Publication Down"));
        subThread->destroy(r);
        sub2Thread->destroy(stat);
    }

    // A write requested by a subscriber reaches the master in its thread; the master
    // applies it (RequestedUpdateCompleted) and the update returns to every subscriber,
    // or refuses it (RequestedUpdateRejected) and the values stay.
    void writeBack_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<QString>("expectedSource");
        QTest::newRow("accepted, NULL user") << true << QVariant("NULL") << "Sub N/A";
        QTest::newRow("accepted, named user") << true << QVariant("form") << "form";
        QTest::newRow("refused") << false << QVariant("form") << "form";
    }
    void writeBack()
    {
        QFETCH(bool, autoUpdate);
        QFETCH(QVariant, user);
        QFETCH(QString, expectedSource);
        const QString name = QStringLiteral("delivery.write.%1").arg(QTest::currentDataTag());
        Publication *pub = publish(name, 3, QVariant("drv"), autoUpdate);
        QSignalSpy completed(pub, &Publication::RequestedUpdateCompleted);
        QSignalSpy rejected(pub, &Publication::RequestedUpdateRejected);
        QThread *completedIn = nullptr;
        connect(pub, &Publication::RequestedUpdateCompleted, pub,
                [&] { completedIn = QThread::currentThread(); }, Qt::DirectConnection);
        connect(pub, &Publication::RequestedUpdateRejected, pub,
                [&] { completedIn = QThread::currentThread(); }, Qt::DirectConnection);
        Recorder *writer = subscribe(subThread, name, 0, 0, user);
        Recorder *other = subscribe(sub2Thread, name);
        QCOMPARE(writer->sentUserData().toString(), expectedSource);
        subThread->run([&] {
            JorvVArray one;
            one << QVariant(77.0);
            writer->RequestUpdate(one, 2);
        });
        if (autoUpdate) {
            QTRY_COMPARE(completed.count(), 1);
            QCOMPARE(rejected.count(), 0);
            const QList<QVariant> args = completed.at(0);
            QCOMPARE(args.at(0).value<JorvVArray>().at(0).toDouble(), 77.0);
            QCOMPARE(args.at(1).toInt(), 2);
            QCOMPARE(args.at(2).toString(), expectedSource);
            QCOMPARE(completedIn, pubThread->thread());
            QTRY_COMPARE(writer->count(), 2);
            QTRY_COMPARE(other->count(), 2);
            QCOMPARE(other->at(1).index, 2);
            QCOMPARE(other->at(1).values.at(0).toDouble(), 77.0);
            QCOMPARE(other->at(1).source.toString(), expectedSource);
            QCOMPARE(Publication::GetValue(pub, 2).toDouble(), 77.0);
            QCOMPARE(pub->RequestLastUpdater().toString(), expectedSource);
        } else {
            QTRY_COMPARE(rejected.count(), 1);
            QCOMPARE(completed.count(), 0);
            QCOMPARE(completedIn, pubThread->thread());
            QCOMPARE(Publication::GetValue(pub, 2).toDouble(), 2.0);
            pubThread->sync();
            sub2Thread->sync();
            QCOMPARE(other->count(), 1);
        }
        subThread->destroy(writer);
        sub2Thread->destroy(other);
        pubThread->destroy(pub);
    }

    // Master and redundant copy in different threads: subscribers see the master only; a
    // write asked of the copy goes to the master, which applies it and passes it on to
    // the copy; a write through the master's subscribers stays with the master; when the
    // master goes, the copy takes over.
    void masterAndRedundantCopy()
    {
        const QString name = QStringLiteral("delivery.redundant");
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        QSignalSpy status(cloud, &jvl::CloudInstance::SignalLocalPublicationStatus);
        Worker copyThread("copy");
        Publication *master = publish(name, 3);
        Publication *copy = copyThread.make<Publication>(nullptr, name, UserDataProperty(), nullptr);
        QVERIFY(master->amiTheMasterPublisher());
        QVERIFY(!copy->amiTheMasterPublisher());
        Recorder *r = subscribe(subThread, name);
        QCOMPARE(r->count(), 1);
        QCOMPARE(r->at(0).values.size(), 3);

        // Updates of the copy reach no subscriber.
        copyThread.run([&] { copy->Update(QVariant(-1.0), 0, QVariant("copy")); });
        subThread->sync();
        QCOMPARE(r->count(), 1);

        // A write asked of the copy, in the copy's thread.
        QSignalSpy masterCompleted(master, &Publication::RequestedUpdateCompleted);
        QSignalSpy copyCompleted(copy, &Publication::RequestedUpdateCompleted);
        copyThread.run([&] {
            JorvVArray one;
            one << QVariant(5.5);
            QCOMPARE(copy->RequestUpdate(one, 1, QVariant("panel")), 1);
        });
        QTRY_COMPARE(masterCompleted.count(), 1);
        QTRY_COMPARE(copyCompleted.count(), 1);
        QCOMPARE(Publication::GetValue(master, 1).toDouble(), 5.5);
        QCOMPARE(Publication::GetValue(copy, 1).toDouble(), 5.5);
        QTRY_COMPARE(r->count(), 2);
        QCOMPARE(r->at(1).values.at(0).toDouble(), 5.5);
        QCOMPARE(r->at(1).source.toString(), QStringLiteral("panel"));

        // A write through the master's subscriber is applied by the master alone.
        subThread->run([&] { r->RequestUpdate(QVariant(8.0), 2); });
        QTRY_COMPARE(masterCompleted.count(), 2);
        pubThread->sync();
        copyThread.sync();
        QCOMPARE(copyCompleted.count(), 1);
        QCOMPARE(Publication::GetValue(master, 2).toDouble(), 8.0);
        QVERIFY(!Publication::GetValue(copy, 2).isValid());

        // The master goes: status false then true, the copy becomes master and the
        // subscriber follows it.
        status.clear();
        pubThread->destroy(master);
        QVERIFY(copy->amiTheMasterPublisher());
        QTRY_VERIFY(status.count() >= 2);
        QList<bool> seen;
        for (const QList<QVariant> &args : qAsConst(status))
            if (args.at(0).toString() == name)
                seen << args.at(4).toBool();
        QCOMPARE(seen, (QList<bool>{false, true}));
        QTRY_COMPARE(r->count(), 4); // two updates and the down marker
        QCOMPARE(r->at(3).status, -1);
        copyThread.run([&] { copy->Update(QVariant(9.0), 0, QVariant("copy")); });
        QTRY_COMPARE(r->count(), 5);
        QCOMPARE(r->at(4).values.at(0).toDouble(), 9.0);
        QList<jvl::Sper> names;
        cloud->getAllPublicationNameInfo(names);
        bool listed = false;
        for (const jvl::Sper &s : qAsConst(names))
            if (s.name == name) {
                listed = true;
                QCOMPARE(s.id, copy->getJORVID());
            }
        QVERIFY(listed);
        subThread->destroy(r);
        copyThread.destroy(copy);
    }

    // A refusal passed on to a copy is dropped silently; the copy keeps its values.
    void copyRefusesPassedWrite()
    {
        const QString name = QStringLiteral("delivery.refusingcopy");
        Worker copyThread("copy");
        Publication *master = publish(name, 2);
        Publication *copy = copyThread.make<Publication>(false, nullptr, name, UserDataProperty(),
                                                         nullptr);
        QSignalSpy masterCompleted(master, &Publication::RequestedUpdateCompleted);
        QSignalSpy copyCompleted(copy, &Publication::RequestedUpdateCompleted);
        QSignalSpy copyRejected(copy, &Publication::RequestedUpdateRejected);
        copyThread.run([&] {
            JorvVArray one(Doubles(1, 3.0));
            copy->RequestUpdate(one, 0, QVariant());
        });
        QTRY_COMPARE(masterCompleted.count(), 1);
        pubThread->sync();
        copyThread.sync();
        QCOMPARE(copyCompleted.count(), 0);
        QCOMPARE(copyRejected.count(), 0);
        QCOMPARE(Publication::GetValue(master, 0).toDouble(), 3.0);
        copyThread.destroy(copy);
        pubThread->destroy(master);
    }

    void subscriberCounting()
    {
        const QString name = QStringLiteral("delivery.count");
        Publication *pub = publish(name, 1);
        // Every connection to the signal counts, the spy's own included. The signals
        // follow from the publication's thread.
        QSignalSpy connections(pub, &Publication::SignalHasSubscriberConnectedEvent);
        QSignalSpy noMore(pub, &Publication::SignalNoMoreConnections);
        Recorder *a = subscribe(subThread, name);
        Recorder *b = subscribe(sub2Thread, name);
        QCOMPARE(connections.count(), 0);
        subThread->destroy(a);
        QTRY_COMPARE(connections.count(), 1);
        QCOMPARE(connections.at(0).at(0).toInt(), 2);
        sub2Thread->destroy(b);
        QTRY_COMPARE(connections.count(), 2);
        QCOMPARE(connections.at(1).at(0).toInt(), 1);
        QCOMPARE(noMore.count(), 0);
        QVERIFY(QObject::disconnect(pub, &Publication::SignalHasSubscriberConnectedEvent,
                                    &connections, nullptr));
        QTRY_COMPARE(noMore.count(), 1);
        QCOMPARE(noMore.at(0).at(0).toString(), name);
        QCOMPARE(connections.count(), 2);

        // A receiver destroyed while connected (Qt then holds its connection lock) must
        // not block the publication.
        auto *watcher = new QObject;
        connect(pub, &Publication::SignalHasSubscriberConnectedEvent, watcher, [] {});
        delete watcher;
        pubThread->run([] {});
        pubThread->destroy(pub);
    }

    void publishAndLifecycle()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
        QSignalSpy status(cloud, &jvl::CloudInstance::SignalLocalPublicationStatus);
        Publication *unnamed = pubThread->make<Publication>(static_cast<jvl::PluginInterface *>(nullptr),
                                                            static_cast<QObject *>(nullptr));
        QCOMPARE(unnamed->getName(), QStringLiteral("Null"));
        QVERIFY(!unnamed->isArmed());
        const JORVID before = unnamed->getJORVID();
        pubThread->destroy(unnamed); // never registered: sends nothing
        QCOMPARE(status.count(), 0);

        const QString name = QStringLiteral("delivery.publish");
        Recorder *r = subscribe(subThread, name);
        Publication *pub = pubThread->make<Publication>(static_cast<jvl::PluginInterface *>(nullptr),
                                                        static_cast<QObject *>(nullptr));
        QCOMPARE(pub->getJORVID(), before + 1);
        bool first = false;
        bool second = true;
        pubThread->run([&] {
            JorvVArray values = Doubles(2, 1.0);
            first = pub->Publish(false, name, UserDataProperty(), values);
            JorvVArray other = Doubles(1);
            second = pub->Publish(true, QStringLiteral("delivery.other"), UserDataProperty(), other);
        });
        QVERIFY(first);
        QVERIFY(!second);
        QCOMPARE(pub->getName(), name);
        QCOMPARE(pub->getJORVID(), before + 1);
        QTRY_COMPARE(r->count(), 1);
        QCOMPARE(r->at(0).source.toString(), QStringLiteral("Initial Update"));
        QCOMPARE(r->at(0).status, 1);
        QCOMPARE(r->at(0).values.size(), 2);
        QVERIFY(pub->isArmed());
        pub->Clear();
        QVERIFY(!pub->isArmed());
        pubThread->run([&] { pub->RebroadCast(QVariant("again")); }); // nothing stored
        pubThread->run([&] { pub->Update(QVariant(1), 0, QVariant()); });
        QVERIFY(pub->isArmed());
        QTRY_COMPARE(r->count(), 3);
        subThread->destroy(r);
        pubThread->destroy(pub);
    }
};

QTEST_GUILESS_MAIN(tst_TagDelivery)
#include "tst_tagdelivery.moc"
