/*
 * Exercises the one cloud object of the process through its public calls and checks the results
 * with signal spies and table listings. The slots share that object, fetched once in initTestCase,
 * and QtTest runs them in the order of their declaration, so settings, ids and filed names carry
 * over from one to the next. Slots therefore use tag names of their own and put back the settings
 * they change. Fake plug-ins take the place of the peer code and of a tag owner, and the last slot
 * uses real worker threads against the same tables.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include "tagtestutil.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QSet>

using jvl::CloudInstance;
using jvl::Publication;
using tagtest::Recorder;
using tagtest::Worker;

namespace {

// Stands in for the multi-peer plug-in: records what the cloud asks of it. Unthreaded, so
// Begin and End run their steps in the calling thread.
class FakePeer : public jvl::PluginInterface
{
public:
    FakePeer() : jvl::PluginInterface(false) {}
    bool MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters) override
    {
        begun.append(qMakePair(int(id), prefix));
        // The argument hides the member of the same name, hence this->. Entry i here belongs to
        // entry i of begun.
        this->parameters.append(parameters);
        return true;
    }
    bool MainThreadUnload(UNIQUID id) override
    {
        ended.append(id);
        return true;
    }
    QList<QPair<int, QString>> begun;
    QList<QStringList> parameters;
    QList<int> ended;
};

// Both are at file scope because the factory lambda captures nothing.
QAtomicInt peersCreated;
QList<FakePeer *> peers;

void installFakePeer(CloudInstance *cloud)
{
    cloud->SetPeerPluginFactory([]() -> jvl::PluginInterface * {
        peersCreated.ref();
        auto *p = new FakePeer;
        peers.append(p);
        return p;
    });
}

// Stands in for a plug-in's root object: threaded, with no instance yet, so that the tags
// it owns are filed under the root object and swept when its last instance ends.
class OwnerPlugin : public jvl::PluginInterface
{
public:
    OwnerPlugin() : jvl::PluginInterface(true) {}
};

// The directory is made on the first call and removed when the process exits, so each call returns
// the same path.
QString storageRoot()
{
    static QTemporaryDir dir;
    return dir.path();
}

// Takes a new listing on each call, so the answer reflects the table at that moment.
bool listed(const QString &name)
{
    QList<jvl::Sper> list;
    jvl::PropagateCloudInstance()->getAllPublicationNameInfo(list);
    for (const jvl::Sper &s : qAsConst(list))
        if (s.name == name)
            return true;
    return false;
}

} // namespace

// The cloud's name tables, counters, locks and process services.
class tst_Cloud : public QObject
{
    Q_OBJECT
private:
    CloudInstance *cloud = nullptr;

private slots:
    void initTestCase()
    {
        // Registered before any spy is made: QSignalSpy can only record arguments whose types the
        // meta-type system knows.
        jvl::RegisterJorvMetaTypes();
        cloud = jvl::PropagateCloudInstance(nullptr);
        QCOMPARE(jvl::PropagateCloudInstance(this), cloud); // the parent of later calls is ignored
        QVERIFY(cloud->parent() == nullptr);
    }

    void masterAndNameTable()
    {
        const QString name = QStringLiteral("cloud.master");
        QSignalSpy status(cloud, &CloudInstance::SignalLocalPublicationStatus);
        // The first publication of a name becomes its master; the second one joins as a redundant
        // copy and is not announced, which is why the status count is still 1 further down.
        auto *first = new Publication(nullptr, name, UserDataProperty(QStringLiteral("a"), 1, 1, 6, true));
        auto *second = new Publication(nullptr, name, UserDataProperty());
        // A redundant registration returns 1; registering the master again changes nothing.
        QCOMPARE(int(cloud->RegisterPublication(first)), int(jvl::PB_MASTER));
        QCOMPARE(int(cloud->RegisterPublication(second)), int(jvl::PB_REDUNDANT));
        // The copy is linked once: a write asked of it is applied once by the master.
        QSignalSpy applied(first, &Publication::RequestedUpdateCompleted);
        JorvVArray one;
        one << QVariant(3);
        second->RequestUpdate(one, 0, QVariant());
        // Counted without running the event loop: with all tags in this thread, the write has been
        // applied by the time RequestUpdate returns.
        QCOMPARE(applied.count(), 1);
        QVERIFY(first->amiTheMasterPublisher());
        QVERIFY(!second->amiTheMasterPublisher());
        QCOMPARE(status.count(), 1);
        QVERIFY(listed(name));
        QList<jvl::Sper> list;
        cloud->getAllPublicationNameInfo(list);
        for (const jvl::Sper &s : qAsConst(list))
            if (s.name == name) {
                QCOMPARE(s.id, first->getJORVID());
                QCOMPARE(s.pluginId, -1);
                QCOMPARE(s.property.description, QStringLiteral("a"));
                QVERIFY(s.property.global);
            }
        JorvVArray values;
        QVERIFY(cloud->RequestData(values, name, 0, 0));
        QCOMPARE(values.size(), 1);
        // Starts with one element to show that a failed request leaves the caller's array as it
        // was.
        JorvVArray untouched;
        untouched << 1;
        QVERIFY(!cloud->RequestData(untouched, QStringLiteral("cloud.nobody"), 0, 0));
        QCOMPARE(untouched.size(), 1);

        // Deleting the master promotes the copy, so the name stays listed. It is announced as down
        // and then up again, and deleting the copy brings the last down: 1 + 2 + 1 = 4 signals,
        // with the status in argument 4.
        delete first;
        QVERIFY(second->amiTheMasterPublisher());
        QVERIFY(listed(name));
        delete second;
        QVERIFY(!listed(name));
        QCOMPARE(status.count(), 4); // true, false, true, false
        QCOMPARE(status.at(3).at(4).toBool(), false);
    }

    void consecutiveEntryIds()
    {
        // A publication without a name draws from the same counter. If it gets id n, the named one
        // gets n + 1 and GetEntryId hands out n + 2. No other thread may create tags meanwhile, or
        // the ids would not be adjacent.
        Publication unnamed(nullptr, nullptr);
        Publication named(nullptr, QStringLiteral("cloud.ids"), UserDataProperty());
        QCOMPARE(named.getJORVID(), unnamed.getJORVID() + 1);
        const long next = cloud->GetEntryId();
        QCOMPARE(next, long(named.getJORVID()) + 1);
        const long u1 = cloud->getNextUNIQUID();
        QCOMPARE(cloud->getNextUNIQUID(), u1 + 1);
        // Unlike the calls around it, this one does not count: it is expected to give -1, while
        // GetPLUGINID advances by one per call.
        QCOMPARE(cloud->getNextPLUGINID(), -1L);
        const long p1 = cloud->GetPLUGINID();
        QCOMPARE(cloud->GetPLUGINID(), p1 + 1);
    }

    void subscriptionTable()
    {
        const QString name = QStringLiteral("cloud.subs");
        QVERIFY(!cloud->IsSubscriptionRegistered(name));
        QSignalSpy added(cloud, &CloudInstance::Signal_NameAdded);
        QSignalSpy removed(cloud, &CloudInstance::Signal_NameRemoved);
        auto *sub = new jvl::Subscription(nullptr, name);
        sub->Subscribe(QVariant());
        QCOMPARE(added.count(), 1);
        QVERIFY(cloud->IsSubscriptionRegistered(name));
        QVERIFY(cloud->GetLocalJorvSubscriptionNames().contains(name));
        delete sub; // no master: nothing removed is announced
        QCOMPARE(removed.count(), 0);
        QVERIFY(cloud->IsSubscriptionRegistered(name)); // the name stays filed

        // The same steps again, now with a master for the name: this time deleting the
        // subscription is announced. The publication is on the stack and outlives sub2.
        Publication pub(nullptr, name, UserDataProperty());
        auto *sub2 = new jvl::Subscription(nullptr, name);
        sub2->Subscribe(QVariant());
        delete sub2;
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), name);
    }

    void remoteNames()
    {
        QSignalSpy remote(cloud, &CloudInstance::SignalRemotePublicationStatus);
        const UserDataProperty prop(QStringLiteral("r"), 1, 1, 2, false);
        // Two peers offer one name. Both offers are signalled, but the listing shows the name
        // once.
        cloud->RemotePublicationName(QStringLiteral("127.0.0.1:5001"), QStringLiteral("cloud.remote"), prop, true);
        cloud->RemotePublicationName(QStringLiteral("127.0.0.1:5002"), QStringLiteral("cloud.remote"), prop, true);
        QCOMPARE(remote.count(), 2);
        QList<jvl::RemoteSper> list;
        cloud->getRemotePublicationNameInfo(list);
        int seen = 0;
        for (const jvl::RemoteSper &r : qAsConst(list))
            if (r.name == QStringLiteral("cloud.remote"))
                ++seen;
        QCOMPARE(seen, 1);
        cloud->RemotePublicationName(QStringLiteral("127.0.0.1:5001"), QStringLiteral("cloud.remote"), prop, false);
        // The list is reused without clearing it. A size of 1 shows that the call replaces the
        // contents, and also requires that no other remote name is known to the cloud.
        cloud->getRemotePublicationNameInfo(list);
        QCOMPARE(list.size(), 1);
        // With the offer from port 5001 withdrawn, the name is still available through the peer on
        // 5002; it disappears only when that one withdraws as well.
        QCOMPARE(list.at(0).peer, QStringLiteral("127.0.0.1:5002"));
        cloud->RemotePublicationName(QStringLiteral("127.0.0.1:5002"), QStringLiteral("cloud.remote"), prop, false);
        cloud->getRemotePublicationNameInfo(list);
        QVERIFY(list.isEmpty());
        QCOMPARE(remote.at(3).at(3).toBool(), false);
        QCOMPARE(remote.at(3).at(0).toString(), QStringLiteral("127.0.0.1:5002"));

        QSignalSpy local(cloud, &CloudInstance::SignalLocalPublicationStatus);
        // No publication stands behind this call. It shows that the status is passed on as a
        // signal, with the entry id 9 in argument 2.
        cloud->PublicationStatus(-1, 9, QStringLiteral("x"), prop, true);
        QCOMPARE(local.count(), 1);
        QCOMPARE(local.at(0).at(2).toInt(), 9);
    }

    // An empty text, or one that starts with "null" in either case, falls back to the configured
    // path. "Nullable/x" shows that the prefix is enough, and "nul" that three letters are not: it
    // is kept as given.
    void storageLocation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << storageRoot();
        QTest::newRow("null") << "null" << storageRoot();
        QTest::newRow("NULL") << "NULL" << storageRoot();
        QTest::newRow("Nullable/x") << "Nullable/x" << storageRoot();
        QTest::newRow("path") << "/srv/jorv" << "/srv/jorv";
        QTest::newRow("nul only") << "nul" << "nul";
    }
    void storageLocation()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Points the fallback at the temporary directory, so that the expected value is known.
        jvl::SetConfigurePath(storageRoot());
        QCOMPARE(jvl::JorvSettings::pathOfStorage(), storageRoot());
        cloud->SetStorageLocation(stored);
        QCOMPARE(cloud->GetStorageLocation(), expected);
        // The cloud is shared, so the next row and the later slots start from the default again.
        cloud->SetStorageLocation(QString());
    }

    void processSettings()
    {
        QCOMPARE(cloud->getGuiType(), CloudInstance::NoGui);
        cloud->setGuiType(CloudInstance::Gui);
        QCOMPARE(cloud->getGuiType(), CloudInstance::Gui);
        cloud->setGuiType(CloudInstance::NoGui);
        QVERIFY(cloud->GetWarmStorage() == nullptr);
    }

    void threadsAreReused()
    {
        // A thread is handed out unstarted and belongs to the cloud. The caller starts it and
        // gives it back with KillThread, which returns once it has finished, so the caller must
        // not delete it.
        QThread *a = cloud->AccuireNewThread();
        QVERIFY(a);
        QVERIFY(!a->isRunning());
        QCOMPARE(a->parent(), static_cast<QObject *>(cloud));
        a->start();
        QVERIFY(a->isRunning());
        cloud->KillThread(a);
        QVERIFY(a->isFinished());
        QThread *b = cloud->AccuireNewThread();
        QCOMPARE(b, a);
        // The returned thread is in use again as b, so a further request must give a different
        // one.
        QThread *c = cloud->AccuireNewThread();
        QVERIFY(c != a);
        // Neither was started since it was handed out; KillThread is used to give back such
        // threads too.
        cloud->KillThread(b);
        cloud->KillThread(c);
    }

    void peerEntryPoints()
    {
        // Without peer code installed the entry points report failure.
        cloud->SetPeerPluginFactory(nullptr);
        QVERIFY(!cloud->EnablePeerPossibilities());
        QCOMPARE(cloud->AddPeerConnectionPoint(QStringLiteral("NULL:0")), -1);
        QVERIFY(!cloud->RemovePeerConnectionPoint(1));
        QVERIFY(!cloud->DisablePeerPossibilities());

        installFakePeer(cloud);
        // The first connection point creates the plug-in without a call to
        // EnablePeerPossibilities, and the second reuses it, so the factory has run once.
        const UNIQUID first = cloud->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:4000"));
        const UNIQUID second = cloud->AddPeerConnectionPoint(QStringLiteral("NULL:4001"));
        QCOMPARE(int(peersCreated), 1);
        QCOMPARE(second, first + 1);
        FakePeer *peer = peers.first();
        QCOMPARE(peer->begun.size(), 2);
        // Each connection point is an instance of the one plug-in, with a prefix built from its
        // id: id 7 would load as "Peer.7".
        QCOMPARE(peer->begun.at(0).second, QStringLiteral("Peer.%1").arg(first));
        QCOMPARE(peer->begun.at(1).second, QStringLiteral("Peer.%1").arg(second));
        // The connection string arrives whole, as the only parameter.
        QCOMPARE(peer->parameters.at(0), QStringList{QStringLiteral("DEST=127.0.0.1:4000")});
        QVERIFY(!cloud->EnablePeerPossibilities()); // exists already
        QVERIFY(cloud->RemovePeerConnectionPoint(first));
        QCOMPARE(peer->ended, QList<int>{first});
        QVERIFY(cloud->DisablePeerPossibilities());
        QVERIFY(!cloud->DisablePeerPossibilities());
        // Disabling gave up the first plug-in, so enabling again calls the factory a second time.
        QVERIFY(cloud->EnablePeerPossibilities());
        QCOMPARE(int(peersCreated), 2);
        QVERIFY(cloud->DisablePeerPossibilities());
        cloud->SetPeerPluginFactory(nullptr);
    }

    // Tags with a plug-in join and leave its lists and take the plug-in's id: a tag still
    // filed there when the plug-in's last instance ends is taken out of the cloud, one
    // deleted before is not touched.
    void pluginOwnedTags()
    {
        const QString name = QStringLiteral("cloud.owned");
        const QString leftName = QStringLiteral("cloud.owned.left");
        auto *plugin = new OwnerPlugin;
        plugin->Begin(1, QStringLiteral("owner"), QStringList());
        auto *pub = new Publication(plugin, name, UserDataProperty());
        auto *left = new Publication(plugin, leftName, UserDataProperty());
        auto *sub = new jvl::Subscription(plugin, name);
        sub->Subscribe(QVariant());
        Publication unowned(nullptr, QStringLiteral("cloud.unowned"), UserDataProperty());
        QCOMPARE(pub->getPluginParent(), static_cast<jvl::PluginInterface *>(plugin));
        QCOMPARE(sub->getPluginParent(), static_cast<jvl::PluginInterface *>(plugin));
        // The plug-in parent is set, yet the id is -1 here, the same value a tag without a plug-in
        // shows in the name table.
        QCOMPARE(pub->getPLUGINID(), -1);
        QCOMPARE(unowned.getPluginParent(), static_cast<jvl::PluginInterface *>(nullptr));
        // Deleted while the instance is still running, so the tag has left the plug-in's list
        // before End goes through it.
        delete left;
        QVERIFY(listed(name));
        QVERIFY(!listed(leftName));

        // Created just before End, so that it counts only what the sweep removes.
        QSignalSpy removed(cloud, &CloudInstance::Signal_NameRemoved);
        plugin->End(1);
        QVERIFY(!listed(name));
        QCOMPARE(removed.count(), 1); // the subscription was taken from its master
        QVERIFY(listed(QStringLiteral("cloud.unowned")));
        // End took the tags out of the cloud but did not delete the objects. The test still owns
        // them and deletes them before the plug-in they point to.
        delete sub;
        delete pub;
        delete plugin;
    }

    // Many threads create, subscribe and destroy tags of shared names at once: every
    // entry id is unique, the tables end consistent, and nobody deadlocks.
    void concurrentRegistry()
    {
        const int threads = 6;
        const int rounds = 150;
        QList<Worker *> workers;
        for (int i = 0; i < threads; ++i)
            workers << new Worker("registry");
        QMutex idsLock;
        QSet<JORVID> ids;
        QAtomicInt duplicates;
        QList<QThread *> started;
        QAtomicInt done;
        for (Worker *w : qAsConst(workers)) {
            // The context object lives in the worker's thread, so the call is queued and the loop
            // goes on at once, letting the workers overlap. The pointer w is captured by value
            // because it changes with each pass; the locals are captured by reference and must
            // outlive the workers.
            QMetaObject::invokeMethod(w->context(), [&, w] {
                for (int r = 0; r < rounds; ++r) {
                    // Five names for six threads: each thread returns to a name every fifth round,
                    // so threads meet on the same name and masters and copies keep changing
                    // places.
                    const QString name = QStringLiteral("cloud.shared.%1").arg(r % 5);
                    auto *pub = new Publication(nullptr, name, UserDataProperty());
                    auto *sub = new jvl::Subscription(nullptr, name);
                    sub->Subscribe(QVariant());
                    pub->Update(QVariant(r), 0, QVariant());
                    {
                        // Guards only the test's own id set. The cloud calls stay outside it,
                        // since holding it there would serialize the very calls that should
                        // collide.
                        QMutexLocker locker(&idsLock);
                        if (ids.contains(pub->getJORVID()))
                            duplicates.ref();
                        ids.insert(pub->getJORVID());
                    }
                    QList<jvl::Sper> names;
                    // Reads the whole table while other threads add and remove names.
                    cloud->getAllPublicationNameInfo(names);
                    delete sub;
                    delete pub;
                }
                done.ref();
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(done), threads, 60000);
        // The Worker destructor ends its thread and waits for it, so the set is read below with no
        // thread left that could write to it.
        qDeleteAll(workers);
        QCOMPARE(int(duplicates), 0);
        // 6 threads with 150 rounds each must leave 900 different ids.
        QCOMPARE(ids.size(), threads * rounds);
        for (int r = 0; r < 5; ++r)
            QVERIFY(!listed(QStringLiteral("cloud.shared.%1").arg(r)));
    }
};

QTEST_GUILESS_MAIN(tst_Cloud)
#include "tst_cloud.moc"
