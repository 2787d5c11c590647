// The order in which the updates of one publication reach its subscribers when the
// publication's own update slot answers a refused value by publishing the corrected one,
// inside the update it refuses (the Update<Tag> handlers that undo a write): every
// subscriber, in every thread, over a bridge or a peer link, must receive the updates in
// the order they were stored and end on the value the tag holds.
#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include "peertestutil.h"
#include "tagtestutil.h"

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <memory>

using jvl::Publication;
using peertest::Follower;
using peertest::PeerHost;
using tagtest::Recorder;
using tagtest::Worker;

namespace {

// The tag refuses anything above its limit by publishing the limit again.
constexpr double kLimit = 0.0;
constexpr double kWritten = 4.0;
// Stored order of the tag's values in every case: the start value, the write, the correction.
const QList<double> kStored{kLimit, kWritten, kLimit};

void connectCorrection(Publication *p)
{
    QObject::connect(p, &Publication::NotifyUpdatePluginsSignal, p,
                     [p](PLUGINID, JORVID, const JorvVArray &values, int index, int, const QVariant &) {
                         if (index == 0 && !values.isEmpty() && values[0].toDouble() > kLimit)
                             p->Update(QVariant(kLimit), 0, QVariant(QStringLiteral("correction")));
                     });
}

// The first value of every delivery a recorder received.
QList<double> seen(Recorder *r)
{
    QList<double> values;
    for (int i = 0; i < r->count(); ++i)
        values << r->at(i).values.value(0).toDouble();
    return values;
}

double stored(Publication *p)
{
    return Publication::GetValue(p, 0).toDouble();
}

// A bridge in an instance database of its own whose record follows element 0 of a tag,
// recording every value it takes over.
class Bridge
{
public:
    Bridge(const QString &dir, const QString &followed)
        : m_file(dir + QStringLiteral("/Order.bridge.db"))
    {
        { jvl::vtype3::JorvDBThread3 first(m_file, QString(), QString(), QString(), QStringLiteral("QSQLITE")); }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("order"));
            db.setDatabaseName(m_file);
            db.open();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO JorvPublications VALUES ('_Follow', '.Follow', 'f', 1, 1, 0, 1, ?, 0, 1)"));
            q.addBindValue(followed);
            q.exec();
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("order"));
        m_db = std::make_unique<jvl::vtype3::JorvDBThread3>(m_file, QString(), QString(), QString(),
                                                            QStringLiteral("QSQLITE"));
        JorvVArray start{QVariant(-1.0)};
        bridge = std::make_unique<jvl::BridgePublication>(
            nullptr, m_db.get(), QStringLiteral(".Follow"),
            UserDataProperty(QStringLiteral("f"), 1, 1, QMetaType::Double, false), start, true, true,
            QStringLiteral("Order"), jvl::vtype3::DBS_Exchange::PropertyKeep,
            jvl::vtype3::DBS_Exchange::ValueKeep);
        QObject::connect(bridge.get(), &Publication::NotifyUpdateSignal,
                         [this](PLUGINID, JORVID, const JorvVArray &values, int, int, const QVariant &) {
                             QMutexLocker locker(&m_lock);
                             m_taken << values.value(0).toDouble();
                         });
    }
    ~Bridge()
    {
        bridge.reset();
        m_db.reset();
    }
    QList<double> taken()
    {
        QMutexLocker locker(&m_lock);
        return m_taken;
    }

    std::unique_ptr<jvl::BridgePublication> bridge;

private:
    QString m_file;
    std::unique_ptr<jvl::vtype3::JorvDBThread3> m_db;
    QMutex m_lock;
    QList<double> m_taken;
};

} // namespace

class tst_UpdateOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        jvl::RegisterJorvMetaTypes();
        QVERIFY(m_home.isValid());
        jvl::SetConfigurePath(m_home.path());
    }

    void correctionArrivesLast_data()
    {
        QTest::addColumn<QString>("observer");
        QTest::addColumn<bool>("correctionFirst");
        QTest::newRow("same thread, correction connected first") << "same thread" << true;
        QTest::newRow("same thread, correction connected last") << "same thread" << false;
        QTest::newRow("other thread, correction connected first") << "other thread" << true;
        QTest::newRow("other thread, correction connected last") << "other thread" << false;
        QTest::newRow("bridge following the tag") << "bridge" << true;
    }
    void correctionArrivesLast()
    {
        QFETCH(QString, observer);
        QFETCH(bool, correctionFirst);
        const QString name = QStringLiteral("Order.Tag.%1").arg(++m_round);
        Worker pubThread("publisher");
        Worker writerThread("writer");
        Worker observerThread("observer");
        Publication *pub = pubThread.make<Publication>(nullptr, name, UserDataProperty(), nullptr);
        pubThread.run([&] { pub->Update(QVariant(kLimit), 0, QVariant(QStringLiteral("start"))); });

        Recorder *writer = nullptr;
        Recorder *watcher = nullptr;
        std::unique_ptr<Bridge> bridge;
        auto subscribe = [&] {
            writer = writerThread.make<Recorder>(name);
            writerThread.run([&] { writer->Subscribe(QVariant(QStringLiteral("writer"))); });
            if (observer == QLatin1String("bridge")) {
                observerThread.run([&] { bridge = std::make_unique<Bridge>(m_home.path(), name); });
                return;
            }
            Worker &home = observer == QLatin1String("same thread") ? pubThread : observerThread;
            watcher = home.make<Recorder>(name);
            home.run([&] { watcher->Subscribe(QVariant(QStringLiteral("watcher"))); });
        };
        if (!correctionFirst)
            subscribe();
        pubThread.run([&] { connectCorrection(pub); });
        if (correctionFirst)
            subscribe();

        writerThread.run([&] { writer->RequestUpdate(QVariant(kWritten), 0); });
        // The write and everything it sent have run once each thread has caught up.
        pubThread.sync();
        writerThread.sync();
        observerThread.sync();

        QCOMPARE(stored(pub), kLimit);
        QCOMPARE(seen(writer), kStored);
        if (bridge) {
            QCOMPARE(bridge->taken(), kStored.mid(1));
            QCOMPARE(stored(bridge->bridge.get()), kLimit);
            observerThread.run([&] { bridge.reset(); });
        } else {
            QCOMPARE(seen(watcher), kStored);
            (observer == QLatin1String("same thread") ? pubThread : observerThread).destroy(watcher);
        }
        writerThread.destroy(writer);
        pubThread.destroy(pub);
    }

    // The same over a peer link: the serving host's tag corrects the write, and the shadow
    // on this host ends on the corrected value, having received both in stored order.
    void correctionArrivesLastOverPeerLink()
    {
        const QString name = QStringLiteral("Order.Peer.Clamped");
        const quint16 port = peertest::freePort();
        PeerHost host(m_home.path() + QStringLiteral("/server"), port);
        QVERIFY2(host.waitReady(), qPrintable(host.errors));
        QVERIFY(host.run(QStringLiteral("clamp %1 %2").arg(name).arg(kLimit)));
        Follower shadow(name);
        jvl::UCON::MultiPeer::InstallAsPeerPlugin(jvl::PropagateCloudInstance());
        const UNIQUID point = jvl::PropagateCloudInstance()->AddPeerConnectionPoint(
            QStringLiteral("DEST=127.0.0.1:%1").arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(!shadow.received.isEmpty() && shadow.value() == QVariant(kLimit),
                                 20000);
        shadow.received.clear();

        shadow.RequestUpdate(QVariant(kWritten), 0);
        QVERIFY(host.waitLine(QStringLiteral("completed %1 0 %2").arg(name).arg(kWritten)));
        // An update sent after the write's answer travels the same link: once it is here,
        // everything the write caused is here too.
        QVERIFY(host.run(QStringLiteral("set %1 0 -1").arg(name)));
        QTRY_VERIFY_WITH_TIMEOUT(shadow.received.contains(-1.0), 20000);
        QCOMPARE(shadow.received, (QVariantList{kWritten, kLimit, -1.0}));
        QCOMPARE(shadow.value().toDouble(), -1.0);
        jvl::PropagateCloudInstance()->RemovePeerConnectionPoint(point);
    }

private:
    QTemporaryDir m_home;
    int m_round = 0;
};

QTEST_GUILESS_MAIN(tst_UpdateOrder)
#include "tst_updateorder.moc"
