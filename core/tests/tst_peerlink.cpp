/*
 * Exercises a live peer link between this process and a serving host started through PeerHost,
 * checking that names, values, writes, withdrawals and restarts cross it properly. The tests share
 * one host, one port, one link and one long-lived follower of kValue, all set up in initTestCase.
 * Qt Test runs the slots in declaration order, and later tests build on what earlier ones leave:
 * kValue starts at 1.5, is written to 9.5, then restarts at 11.25. Answers from the other side
 * arrive through the event loop, so checks poll with a timeout before comparing directly.
 */
#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>

#include "peertestutil.h"

using namespace jvl;
using peertest::Follower;
using peertest::PeerHost;
using peertest::freePort;

namespace {

// Takes a snapshot of the names offered by peers, keyed by name; if two peers offered the same
// name, the later entry would replace the earlier. Callers poll it, since the list changes as
// frames arrive.
QMap<QString, RemoteSper> remoteNames()
{
    QList<RemoteSper> list;
    PropagateCloudInstance(nullptr)->getRemotePublicationNameInfo(list);
    QMap<QString, RemoteSper> map;
    for (const RemoteSper &r : list)
        map.insert(r.name, r);
    return map;
}

// Reads column 0 from this host's cloud, independently of any Follower. A failed request and an
// empty answer both give an invalid QVariant, so a test for a missing tag can use isNull().
QVariant cloudValue(const QString &name)
{
    JorvVArray v;
    if (!PropagateCloudInstance(nullptr)->RequestData(v, name, 0, 0) || v.isEmpty())
        return QVariant();
    return v[0];
}

const QString kValue = QStringLiteral("PeerTest.Global.Value");
const QString kArray = QStringLiteral("PeerTest.Global.Array");
const QString kReadOnly = QStringLiteral("PeerTest.Global.ReadOnly");
const QString kLocal = QStringLiteral("PeerTest.Local.Value");

} // namespace

class tst_PeerLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyGlobalNamesArriveWithFlagCleared();
    void valuesFlowFromServer();
    void writesGoThroughTheServer();
    void namesAreNotOfferedOnward();
    void withdrawnPublicationComesBack();
    void serverRestartBringsShadowsBack();
    void refusedPeerIsLoggedAndGetsNothing();
    void burstArrivesWholeAndInOrder_data();
    void burstArrivesWholeAndInOrder();

private:
    // Holds the settings of both ends in separate subdirectories. Declared first, so it is
    // destroyed after the host that uses it.
    QTemporaryDir m_home;
    // Kept for the whole run: the restarted host must listen where this host's connection point
    // already points.
    quint16 m_port = 0;
    QScopedPointer<PeerHost> m_host;
    QScopedPointer<Follower> m_value;
};

void tst_PeerLink::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before the host is created and before the first cloud call here, so that paths derived
    // from the environment fall inside the temporary directory.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
    SetConfigurePath(m_home.path() + QStringLiteral("/client"));

    m_port = freePort();
    m_host.reset(new PeerHost(m_home.path() + QStringLiteral("/server"), m_port));
    QVERIFY2(m_host->waitReady(), qPrintable(m_host->errors));

    // Subscribed before the link exists: attached as soon as the name is offered.
    m_value.reset(new Follower(kValue));
    jvl::UCON::MultiPeer::InstallAsPeerPlugin(PropagateCloudInstance(nullptr));
    // A DEST with an address connects outwards; DEST=NULL, used further down, listens on the port
    // instead.
    PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(m_port));
}

void tst_PeerLink::cleanupTestCase()
{
    // The follower goes before the link and the link before the host, so nothing here still
    // depends on the part being taken down.
    m_value.reset();
    PropagateCloudInstance(nullptr)->DisablePeerPossibilities();
    m_host.reset();
}

void tst_PeerLink::onlyGlobalNamesArriveWithFlagCleared()
{
    // Each name comes in a frame of its own, in no fixed order.
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(kReadOnly) && remoteNames().contains(kValue)
                                 && remoteNames().contains(kArray),
                             20000);
    const auto names = remoteNames();
    QVERIFY(!names.contains(kLocal));
    for (const RemoteSper &r : names) {
        // The tag was global on the serving host, but its shadow must not be;
        // namesAreNotOfferedOnward checks the matching behaviour on the wire.
        QVERIFY2(!r.property.global, qPrintable(r.name));
        QCOMPARE(r.peer, QStringLiteral("Remote 127.0.0.1:%1").arg(m_port));
    }
    QCOMPARE(names.value(kArray).property.type, int(QVariant::Int));
    QCOMPARE(names.value(kArray).property.columns, 5);
}

void tst_PeerLink::valuesFlowFromServer()
{
    // Holds only while nobody has written kValue, so this test must precede
    // writesGoThroughTheServer.
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value(), QVariant(1.5), 20000);
    QVERIFY(m_host->run(QStringLiteral("set %1 0 2.25").arg(kValue)));
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value(), QVariant(2.25), 20000);

    // A subscription made later takes the shadow's values from this host's cloud.
    Follower array(kArray);
    QTRY_COMPARE_WITH_TIMEOUT(array.value(4), QVariant(14), 20000);
    QVERIFY(m_host->run(QStringLiteral("set %1 3 99").arg(kArray)));
    QTRY_COMPARE_WITH_TIMEOUT(array.value(3), QVariant(99.0), 20000);
    // Setting column 3 to 99 must leave its neighbours alone: column 2 keeps its initial 12.
    QCOMPARE(array.value(2), QVariant(12));
}

void tst_PeerLink::writesGoThroughTheServer()
{
    Follower readOnly(kReadOnly);
    QTRY_COMPARE_WITH_TIMEOUT(readOnly.value(), QVariant(7.0), 20000);

    // Refused by the serving host: nothing is applied or kept here.
    readOnly.RequestUpdate(QVariant(8.0), 0);
    QVERIFY(m_host->waitLine(QStringLiteral("rejected %1 0 8").arg(kReadOnly)));
    // An accepted write sent afterwards travels the same link: once its answer is back,
    // anything the refused write could have caused has arrived too.
    m_value->RequestUpdate(QVariant(9.5), 0);
    QVERIFY(m_host->waitLine(QStringLiteral("completed %1 0 9.5").arg(kValue)));
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value(), QVariant(9.5), 20000);
    QCOMPARE(readOnly.value(), QVariant(7.0));
    // The current value alone would miss a brief change to 8 and back, so the follower's history
    // is searched too.
    QVERIFY(!readOnly.received.contains(QVariant(8.0)));
    QCOMPARE(cloudValue(kReadOnly), QVariant(7.0));
}

// Connects a plain socket to this host's own connection point and decodes the frames, so the check
// rests on what is really sent.
void tst_PeerLink::namesAreNotOfferedOnward()
{
    // The shadow must exist first, or its absence from the offered names would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value().isValid(), true, 20000);
    // This host also serves: it offers its own global tag, never the shadows.
    Publication own(nullptr, QStringLiteral("Client.Global"),
                    UserDataProperty(QStringLiteral("own"), 1, 1, QVariant::Double, true));
    own.Update(QVariant(1.0), 0);
    const quint16 port = freePort();
    const UNIQUID id = PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(port));

    QTcpSocket raw;
    QByteArray stream;
    QStringList offered;
    // Reads what the serving side has offered so far: true once our own tag is among it.
    // The connection point listens once its thread has run Load: until then, try again.
    auto offeredOwnTag = [&] {
        if (raw.state() == QAbstractSocket::UnconnectedState)
            raw.connectToHost(QHostAddress::LocalHost, port);
        // Bytes accumulate across calls and are decoded again from the start each time, so a frame
        // cut off in one call is read whole in a later one.
        stream += raw.readAll();
        // Frames: uint32 N, int32 N-4, int32 command, QString name (for new name).
        QDataStream s(stream);
        s.setVersion(17);
        // QDataStream defaults to big endian, which would misread every length.
        s.setByteOrder(QDataStream::LittleEndian);
        offered.clear();
        while (!s.atEnd()) {
            QByteArray message;
            // Reads the uint32 N and then N bytes. A frame holding just the name "A" has N = 14: 4
            // for the inner length, 4 for the command, 6 for the QString; the inner length is then
            // 10.
            s >> message;
            // An incomplete last frame ends the pass; it is not an error.
            if (s.status() != QDataStream::Ok)
                break;
            QDataStream m(message);
            m.setVersion(17);
            m.setByteOrder(QDataStream::LittleEndian);
            qint32 length, command;
            QString name;
            m >> length >> command >> name;
            // For other commands the bytes read into name may mean something else, so name counts
            // only here.
            if (command == 200)
                offered.append(name);
        }
        return offered.contains(QStringLiteral("Client.Global"));
    };
    QVERIFY(QTest::qWaitFor(offeredOwnTag, 20000));
    QVERIFY2(!offered.contains(kValue), qPrintable(offered.join(',')));
    PropagateCloudInstance(nullptr)->RemovePeerConnectionPoint(id);
}

void tst_PeerLink::withdrawnPublicationComesBack()
{
    Follower array(kArray);
    QTRY_COMPARE_WITH_TIMEOUT(array.value(0), QVariant(10), 20000);
    QVERIFY(m_host->run(QStringLiteral("remove %1").arg(kArray)));
    QTRY_VERIFY_WITH_TIMEOUT(array.statuses.contains(-1), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNames().contains(kArray), 20000);
    QVERIFY(cloudValue(kArray).isNull());

    QVERIFY(m_host->run(QStringLiteral("add %1 4.5").arg(kArray)));
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(kArray), 20000);
    // The same Follower picks up the new publication without subscribing again.
    QTRY_COMPARE_WITH_TIMEOUT(array.value(0), QVariant(4.5), 20000);
}

void tst_PeerLink::serverRestartBringsShadowsBack()
{
    Follower readOnly(kReadOnly);
    QTRY_COMPARE_WITH_TIMEOUT(readOnly.value(), QVariant(7.0), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_value->value().isValid(), 20000);
    // Drops earlier statuses, so a -1 seen below can only come from this loss of the link.
    m_value->statuses.clear();

    m_host.reset(); // killed: the link is lost
    QTRY_VERIFY_WITH_TIMEOUT(m_value->statuses.contains(-1), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().isEmpty(), 20000);
    QVERIFY(readOnly.statuses.contains(-1));

    // The start value 11.25 differs from the 9.5 written earlier, so a stale value cannot pass for
    // a fresh one.
    m_host.reset(new PeerHost(m_home.path() + QStringLiteral("/server"), m_port,
                              {QStringLiteral("--value"), QStringLiteral("11.25")}));
    QVERIFY2(m_host->waitReady(), qPrintable(m_host->errors));
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value(), QVariant(11.25), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(kValue), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(readOnly.value(), QVariant(7.0), 20000);
    QVERIFY(m_host->run(QStringLiteral("set %1 0 12.5").arg(kValue)));
    QTRY_COMPARE_WITH_TIMEOUT(m_value->value(), QVariant(12.5), 20000);
}

void tst_PeerLink::refusedPeerIsLoggedAndGetsNothing()
{
    const quint16 port = freePort();
    PeerHost strict(m_home.path() + QStringLiteral("/strict"), port,
                    {QStringLiteral("--allow"), QStringLiteral("10.0.0.0/8")});
    QVERIFY2(strict.waitReady(), qPrintable(strict.errors));
    const UNIQUID id = PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(port));
    QTRY_VERIFY_WITH_TIMEOUT(strict.errors.contains(QStringLiteral("refused connection from 127.0.0.1:")), 20000);
    for (const RemoteSper &r : remoteNames())
        QVERIFY(!r.peer.endsWith(QStringLiteral(":%1").arg(port)));
    PropagateCloudInstance(nullptr)->RemovePeerConnectionPoint(id);
}

QTEST_GUILESS_MAIN(tst_PeerLink)
#include "tst_peerlink.moc"

// Many updates of several tags in one pass of the event loop share socket writes on the
// link; every one of them arrives, in order, whichever end sends them, and a tag that goes
// down in the same pass goes down after its updates.
void tst_PeerLink::burstArrivesWholeAndInOrder_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("removeFirst");
    QTest::newRow("serving host updates") << false << false;
    QTest::newRow("connecting host writes") << true << false;
    QTest::newRow("serving host updates, then one tag goes down") << false << true;
}

void tst_PeerLink::burstArrivesWholeAndInOrder()
{
    QFETCH(bool, writes);
    QFETCH(bool, removeFirst);
    const int rounds = 400;
    // Each data row gets its own tag names, because the rows share one host and earlier tags may
    // remain there.
    const QString prefix = writes        ? QStringLiteral("PeerTest.Written.")
                           : removeFirst ? QStringLiteral("PeerTest.Withdrawn.")
                                         : QStringLiteral("PeerTest.Burst.");
    QStringList names;
    QList<Follower *> followers;
    for (int i = 0; i < 3; ++i) {
        names << prefix + QString::number(i);
        QVERIFY(m_host->run(QStringLiteral("add %1 0").arg(names.last())));
        followers << new Follower(names.last());
    }
    for (Follower *f : followers) {
        QTRY_COMPARE_WITH_TIMEOUT(f->value(), QVariant(0.0), 20000);
        // Discards the initial 0, leaving only the burst in received.
        f->received.clear();
    }
    if (writes) {
        // Interleaves the tags: 1 for each of the three, then 2, up to 400. All 1200 requests are
        // made without returning to the event loop.
        for (int r = 1; r <= rounds; ++r)
            for (Follower *f : followers)
                f->RequestUpdate(QVariant(double(r)), 0);
    } else {
        const QString command = removeFirst ? QStringLiteral("burst-remove") : QStringLiteral("burst");
        QVERIFY(m_host->run(QStringLiteral("%1 %2 %3").arg(command).arg(rounds).arg(names.join(QLatin1Char(' ')))));
    }
    QVariantList expected;
    for (int r = 1; r <= rounds; ++r)
        expected << QVariant(double(r));
    if (removeFirst) {
        // The publisher going down is the last thing its follower hears.
        QTRY_VERIFY_WITH_TIMEOUT(!followers[0]->statuses.isEmpty() && followers[0]->statuses.last() == -1, 20000);
        // Compares only the first 400 entries, as the withdrawal may append invalid values.
        QCOMPARE(followers[0]->received.mid(0, rounds), expected);
        // Nothing but the publisher's going down follows the updates.
        for (int i = rounds; i < followers[0]->received.size(); ++i)
            QVERIFY(!followers[0]->received[i].isValid());
        // Taken out of the list because the loop below demands exactly 400 entries, and so that
        // qDeleteAll does not delete it twice.
        delete followers.takeFirst();
    }
    for (Follower *f : followers) {
        // The exact count catches lost or repeated updates; the comparison after it catches a
        // wrong order.
        QTRY_COMPARE_WITH_TIMEOUT(f->received.size(), rounds, 20000);
        QCOMPARE(f->received, expected);
    }
    qDeleteAll(followers);
}
