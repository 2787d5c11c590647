// The QNX data router bridge against the router simulator, through real loopback sockets:
// names offered and withdrawn, data of every type, heartbeats, silence, writes back to the
// router, malformed messages, the listening daemon, the bounds of a router's links and the
// owner's bookkeeping.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvlib/gds_codex.h>
#include <jorvlib/gdswire.h>
#include <jorvlib/qnxclient.h>
#include <jorvlib/qnxdaemon.h>
#include <jorvlib/qnxspur.h>

#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <qnxroutersimulator.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <limits>
#include <memory>
#include <vector>

using namespace jvl;
using namespace jvl::QXX;

namespace {

// Upper limit in milliseconds for the polling waits below. A wait ends as soon as its condition
// holds, so the large value costs time only when a test is about to fail.
constexpr int kWait = 20000;

// Keeps what the bridge reports as alarms.
class AlarmRecorder : public HistoricPublication
{
public:
    // The null parent leaves deletion to cleanupTestCase().
    AlarmRecorder() : HistoricPublication(nullptr, QStringLiteral("QnxTest.Alarms"), 100) {}
    // Stores the entry as text, which the tests compare word for word. The lock also covers the
    // copy in texts() and the reset in clear(), so entries may arrive from a thread other than the
    // test's.
    void addPoint(QVariant entry) override
    {
        QMutexLocker locker(&m_lock);
        m_texts.append(entry.toString());
    }
    QStringList texts()
    {
        QMutexLocker locker(&m_lock);
        // Returns a copy taken under the lock; later alarms do not change a list a test already
        // holds.
        return m_texts;
    }
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_texts.clear();
    }

private:
    QMutex m_lock;
    QStringList m_texts;
};

// Follows one tag of the test's cloud.
class Follower : public StaticSubscription
{
public:
    // Subscribes during construction, so the name counts as wanted from this moment. Tests
    // therefore choose with care where they create a Follower: before it exists, an offered name
    // is merely known.
    explicit Follower(const QString &name) : StaticSubscription(nullptr, name, 0, 0, nullptr)
    {
        Subscribe(QVariant(QStringLiteral("qnx test")));
    }
    // Fetches one element and yields an invalid QVariant when nothing came back. That lets the
    // waiting comparisons poll an index before its data, or even the tag itself, has arrived.
    QVariant value(int index = 0) const
    {
        JorvVArray out;
        Fetch(index, 1, out);
        return out.isEmpty() ? QVariant() : out[0];
    }
};

// Takes a snapshot of the names offered by remote peers, keyed by name. Should two peers offer the
// same name, the later list entry replaces the earlier one, so the map cannot show duplicates.
QMap<QString, RemoteSper> remoteNames()
{
    QList<RemoteSper> list;
    PropagateCloudInstance()->getRemotePublicationNameInfo(list);
    QMap<QString, RemoteSper> map;
    for (const RemoteSper &r : list)
        map.insert(r.name, r);
    return map;
}

// Looks a tag up among the local publications. An unknown name gives a default UserDataProperty,
// and the daemon test relies on its column count of 0 to recognise a tag that has gone.
UserDataProperty localProperty(const QString &name)
{
    QList<Sper> list;
    PropagateCloudInstance()->getAllPublicationNameInfo(list);
    for (const Sper &s : list)
        if (s.name == name)
            return s.property;
    return UserDataProperty();
}

// Port 0 makes the system pick an unused port. The probe stops listening when it leaves scope, so
// the caller can bind the number itself or use it as a port where connections are refused.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray int32(qint32 v)
{
    return QnxRouterSimulator::int32(v);
}

// One router simulator and one bridge client connected to it.
struct Rig
{
    // Order matters here: the router has to listen first, because the client is built with the
    // port number the router was given. Filing the client with the spur hands over its ownership,
    // so the rig does not delete it.
    explicit Rig(const QString &prefix = QString())
    {
        router.listen();
        // Steady heartbeats keep the client from closing the link for silence while a test waits.
        // Tests about heartbeats or silence set the period to 0 before they connect.
        router.setHeartbeatPeriod(100);
        spur.reset(new QnxSpur(nullptr));
        client = new QnxClient(*spur, prefix, 1, QStringLiteral("127.0.0.1"), QString::number(router.port()));
        spur->addQnxClient(client);
    }
    // Waits for both ends, since the client can see its socket connected before the simulator has
    // accepted it. A test that sent right after the client's half alone might have no connection
    // to send on.
    bool connected()
    {
        return QTest::qWaitFor([this] { return client->isConnected() && router.connectionCount() == 1; }, kWait);
    }
    // The peer name under which the bridge files what this router offers; the port keeps two rigs
    // apart.
    QString peer() const { return QStringLiteral("QNX-Client.127.0.0.1:%1").arg(router.port()); }
    // Everything the bridge sent before this has reached the router once the heartbeat's
    // echo is back.
    bool barrier()
    {
        // The running number makes this beat differ from earlier barriers, so an old echo cannot
        // satisfy the wait. Periodic heartbeats are echoed as 'Z' messages too, which is why the
        // list is searched instead of counted.
        const QByteArray beat = QByteArrayLiteral("Zbarrier") + int32(++barriers);
        router.sendMessage(beat);
        return QTest::qWaitFor([this, beat] { return router.received('Z').contains(beat); }, kWait);
    }
    int barriers = 0;

    // Members are destroyed in reverse order, so the spur and its client go first and the router
    // they talk to still exists while they shut down. Moving the router below the spur would turn
    // that round.
    QnxRouterSimulator router;
    std::unique_ptr<QnxSpur> spur;
    QnxClient *client = nullptr;
};

} // namespace

// The cloud, the settings directory and the alarm recorder are shared by the tests; init() resets
// the settings and the recorded alarms, but not the cloud. Links and followers are locals of a
// test, so their destruction is what clears the cloud's side.
class tst_QnxBridge : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, init() before every test function and again before each
    // data row, and the matching _data() function to build those rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void offeredNamesBecomeRemoteNames_data();
    void offeredNamesBecomeRemoteNames();
    void namesOfALostRouterAreWithdrawn();
    void offeredNamesAreBounded();
    void wantedNameIsSubscribedOnce();
    void dataOfEachTypeAtAnIndex_data();
    void dataOfEachTypeAtAnIndex();
    void heartbeatIsEchoedByteForByte();
    void clientRetriesQuietlyUntilTheRouterListens();
    void silenceClosesAndReconnects();
    void localWriteGoesToTheRouter();
    void writeKinds_data();
    void writeKinds();
    void writtenValuesFitTheArticle_data();
    void writtenValuesFitTheArticle();
    void malformedMessageClosesTheLink_data();
    void malformedMessageClosesTheLink();
    void daemonServesAllowedRouters();
    void daemonRefusesOtherRouters();
    void daemonCapsConnections();
    void daemonClosesStalledLinks_data();
    void daemonClosesStalledLinks();
    void dataBeyondTheBoundIsRefused_data();
    void dataBeyondTheBoundIsRefused();
    void removeQnxClientDeletesOnlyThatLink();

private:
    // Replaces the whole QnxBridge group with the given values. Tests call it before they build
    // the client or daemon that is to work under them.
    void writeSettings(const QVariantMap &values);
    // A daemon filed with a new owner, listening on a free port with the settings in force.
    QnxDaemon *startDaemon(std::unique_ptr<QnxSpur> &owner, int linkId);

    // Temporary configuration directory, removed with the test object, so the user's own settings
    // are neither read nor changed.
    QTemporaryDir m_home;
    // Created in initTestCase() and deleted in cleanupTestCase(); the cloud holds the same pointer
    // in between.
    AlarmRecorder *m_alarms = nullptr;
};

void tst_QnxBridge::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to come before the first writeSettings(), which init() calls, or the settings would be
    // written somewhere else.
    SetConfigurePath(m_home.path());
    m_alarms = new AlarmRecorder;
    PropagateCloudInstance()->SetAlarms(m_alarms);
}

void tst_QnxBridge::cleanupTestCase()
{
    // Detach the recorder from the cloud before deleting it, so the cloud is not left with a
    // pointer to freed memory.
    PropagateCloudInstance()->SetAlarms(static_cast<HistoricPublication *>(nullptr));
    delete m_alarms;
}

void tst_QnxBridge::init()
{
    // Drops what the test before had set, such as a bound of 3 names, and leaves just the loopback
    // listen address.
    writeSettings({});
    // Several tests compare the complete alarm list or its size, so they have to start from an
    // empty one.
    m_alarms->clear();
}

// Daemons listen on loopback unless a test says otherwise.
void tst_QnxBridge::writeSettings(const QVariantMap &values)
{
    // The braces matter: with QString() in their place this line would declare a function instead
    // of creating an object.
    JorvSettings ini(QString {});
    // Removing the group first keeps keys from an earlier call from staying in force beside the
    // new ones.
    ini.scfg()->remove(QStringLiteral("QnxBridge"));
    ini.scfg()->beginGroup(QStringLiteral("QnxBridge"));
    // Written before the loop, so a ListenAddress in the given values replaces this one.
    ini.scfg()->setValue(QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.scfg()->setValue(it.key(), it.value());
    ini.scfg()->endGroup();
}

// Without a prefix a router name is kept as it is. With one, the part up to "//" is dropped,
// slashes become dots and the prefix goes in front: "node7//sec/temp" under "Plant." is filed as
// "Plant.sec.temp".
void tst_QnxBridge::offeredNamesBecomeRemoteNames_data()
{
    QTest::addColumn<int>("offer");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("routerName");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("cloudType");

    // A plain offer has an all-zero header: code 0 and no elements.
    QTest::newRow("plain") << int(QnxRouterSimulator::Offer::Plain) << QString() << "qnx/plain" << "qnx/plain"
                           << 4 << 0 << int(QVariant::Int);
    QTest::newRow("header") << int(QnxRouterSimulator::Offer::Header) << QString() << "qnx.header"
                            << "qnx.header" << 4 << 6 << int(QVariant::Double);
    // A shorter header still has to yield both facts: code 3 becomes Float, and the column count
    // is 2.
    QTest::newRow("short header") << int(QnxRouterSimulator::Offer::ShortHeader) << QString() << "qnx.short"
                                  << "qnx.short" << 3 << 2 << int(QMetaType::Float);
    // Code 5, elements of raw bytes, is the one row that needs an element size; the test passes 4
    // for it.
    QTest::newRow("bytes") << int(QnxRouterSimulator::Offer::Header) << QString() << "qnx.bytes" << "qnx.bytes"
                           << 5 << 3 << int(QVariant::UserType);
    // A type code outside the known ones does not stop the name from being filed; its type is just
    // reported as Invalid.
    QTest::newRow("unknown code") << int(QnxRouterSimulator::Offer::Header) << QString() << "qnx.odd"
                                  << "qnx.odd" << 9 << 1 << int(QVariant::Invalid);
    QTest::newRow("mapped") << int(QnxRouterSimulator::Offer::Header) << "Plant." << "node7//sec/temp"
                            << "Plant.sec.temp" << 2 << 4 << int(QVariant::Int);
    // A name with no "//" has no node part to drop, so both of its parts survive.
    QTest::newRow("mapped without node") << int(QnxRouterSimulator::Offer::Header) << "Plant." << "a/b"
                                         << "a.b" << 1 << 1 << int(QVariant::Int);
}

void tst_QnxBridge::offeredNamesBecomeRemoteNames()
{
    QFETCH(int, offer);
    QFETCH(QString, prefix);
    QFETCH(QString, routerName);
    QFETCH(QString, localName);
    QFETCH(int, type);
    QFETCH(int, columns);
    QFETCH(int, cloudType);

    // There is no wait for the connection here. The article may be added before or after the link
    // is up, and the name has to be found in either case.
    Rig rig(prefix);
    // The spy is in place before the article exists, so its first entry is the signal for this
    // very name.
    QSignalSpy found(rig.client->codex(), &gds_codex::sigNameFound);
    rig.router.addArticle(routerName, type, columns, QnxRouterSimulator::Offer(offer), type == 5 ? 4 : 0);
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(localName), kWait);
    const RemoteSper r = remoteNames().value(localName);
    QCOMPARE(r.peer, rig.peer());
    QCOMPARE(r.property.description, QStringLiteral("from gds"));
    // A plain offer says nothing about size or type, so the bridge reports 0 columns, and code 0
    // reads as Int even though the article itself is of type 4.
    QCOMPARE(r.property.columns, offer == int(QnxRouterSimulator::Offer::Plain) ? 0 : columns);
    QCOMPARE(r.property.rows, 1);
    QCOMPARE(r.property.type, cloudType);
    QVERIFY(!r.property.global);
    // The signal carries the router's spelling, while foundNames() maps the local name to it.
    // Mixing up the two would go unnoticed in the rows without a prefix, where both are equal.
    QCOMPARE(found.first().at(0).toString(), routerName);
    QCOMPARE(rig.client->codex()->foundNames().value(localName), routerName);

    rig.router.removeArticle(routerName);
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNames().contains(localName), kWait);
    // Withdrawal has to clear the link's own table as well as the cloud's list.
    QVERIFY(rig.client->codex()->foundNames().isEmpty());
}

// A router that offers more names than the bound gets only the bound filed, with a line.
void tst_QnxBridge::offeredNamesAreBounded()
{
    // Set before the rig is built, so that its client works under the bound of 3.
    writeSettings({{QStringLiteral("MaxOfferedNames"), 3}});
    Rig rig;
    QVERIFY(rig.connected());
    // ignoreMessage() does more than hide the line: Qt Test fails the function if it does not
    // appear. Names 0 to 2 fill the bound, so many.3 is the first to be refused and the count
    // stands at 1.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^qnxtalk: 127\\.0\\.0\\.1:\\d+ offers more than 3 names - refusing "
                                            "many\\.3 \\(1 refused so far\\)$"));
    for (int i = 0; i < 5; ++i)
        rig.router.addArticle(QStringLiteral("many.%1").arg(i), 4, 1);
    // The offers travel ahead of the barrier on the same connection, so once it returns they have
    // been handled. A name that is absent now was refused and is not just late.
    QVERIFY(rig.barrier());
    QCOMPARE(rig.client->codex()->foundNames().size(), 3);
    QVERIFY(remoteNames().contains(QStringLiteral("many.2")));
    QVERIFY(!remoteNames().contains(QStringLiteral("many.3")));
    QVERIFY(!remoteNames().contains(QStringLiteral("many.4")));
    // A place that comes free is taken by the next name offered.
    rig.router.removeArticle(QStringLiteral("many.0"));
    rig.router.addArticle(QStringLiteral("many.5"), 4, 1);
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(QStringLiteral("many.5")), kWait);
}

void tst_QnxBridge::namesOfALostRouterAreWithdrawn()
{
    Rig rig;
    QVERIFY(rig.connected());
    rig.router.addArticle(QStringLiteral("lost.a"), 4, 2);
    rig.router.addArticle(QStringLiteral("lost.b"), 2, 2);
    Follower follower(QStringLiteral("lost.a"));
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(QStringLiteral("lost.b")), kWait);
    // Names being offered is not enough: the tag has to be bridged to the follower before the cut,
    // or there would be no local publication whose end could be seen.
    QTRY_VERIFY_WITH_TIMEOUT(follower.isArmed(), kWait);

    CloudInstance *cloud = PropagateCloudInstance();
    // The spies start after the names are up, so the offers themselves are not in them and the
    // first remote entry belongs to the lost link.
    QSignalSpy remote(cloud, &CloudInstance::SignalRemotePublicationStatus);
    QSignalSpy local(cloud, &CloudInstance::SignalLocalPublicationStatus);
    // Lists the names whose status argument is false. The two signals place their arguments
    // differently, hence the positions: name at 1 and status at 3 for remote names, 0 and 4 for
    // local ones.
    const auto gone = [](const QSignalSpy &spy, int nameAt, int statusAt) {
        QStringList names;
        for (const QList<QVariant> &s : spy)
            if (!s.at(statusAt).toBool())
                names << s.at(nameAt).toString();
        return names;
    };
    // Cuts the connection from the router's side without withdrawing any name, so the bridge has
    // to do that by itself.
    rig.router.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(gone(remote, 1, 3).contains(QStringLiteral("lost.a"))
                                 && gone(remote, 1, 3).contains(QStringLiteral("lost.b")), kWait);
    QCOMPARE(remote.first().at(0).toString(), rig.peer());
    // The bridged tag goes with its link.
    QTRY_VERIFY_WITH_TIMEOUT(gone(local, 0, 4).contains(QStringLiteral("lost.a")), kWait);
    QVERIFY(m_alarms->texts().contains(QStringLiteral("Disconnected From Client 127.0.0.1:%1").arg(rig.router.port())));

    // Back again: offered and bridged anew for the subscriber still waiting.
    QTRY_VERIFY_WITH_TIMEOUT(rig.router.connectionsSoFar() == 2 && remoteNames().contains(QStringLiteral("lost.a")),
                             kWait);
    // The follower was not touched in between. Getting the 2 columns of lost.a back shows that the
    // new link served the old subscription.
    QTRY_COMPARE_WITH_TIMEOUT(localProperty(QStringLiteral("lost.a")).columns, 2, kWait);
}

void tst_QnxBridge::wantedNameIsSubscribedOnce()
{
    Rig rig(QStringLiteral("Mill."));
    QVERIFY(rig.connected());
    rig.router.addArticle(QStringLiteral("n1//pm/speed"), 4, 4);
    // Stored at the router before anyone subscribes; the first follower receives them as its
    // initial values.
    rig.router.setValues(QStringLiteral("n1//pm/speed"), 0, {1.5, 2.5, 3.5, 4.5});
    QTRY_VERIFY_WITH_TIMEOUT(remoteNames().contains(QStringLiteral("Mill.pm.speed")), kWait);
    // Offered but not wanted: no subscribe yet.
    QVERIFY(rig.router.received('C').isEmpty());

    Follower first(QStringLiteral("Mill.pm.speed"));
    // Waits for the last of the four elements, which shows that the whole initial message was
    // applied.
    QTRY_COMPARE_WITH_TIMEOUT(first.value(3), QVariant(4.5), kWait);
    Follower second(QStringLiteral("Mill.pm.speed"));
    // Compared without waiting: the tag is bridged already, so a second follower reads the values
    // it holds and needs nothing from the router.
    QCOMPARE(second.value(1), QVariant(2.5));
    // Gives a second subscribe, if one had been sent, time to arrive before they are counted.
    QVERIFY(rig.barrier());
    const QList<QByteArray> subscribes = rig.router.received('C');
    QCOMPARE(subscribes.size(), 1);
    const QByteArray name("n1//pm/speed");
    // A subscribe is the letter 'C', the id, the length of the name, two zero numbers and the name
    // without a terminator. For this name of 12 characters that makes 1 + 4 * 4 + 12 = 29 bytes.
    QCOMPARE(subscribes.first(), QByteArray(1, 'C') + int32(gds_codex::FirstGdsId) + int32(name.size())
                                     + int32(0) + int32(0) + name);

    // The local tag takes its shape from the offer's header, and its description keeps the
    // router's spelling, which the mapped name no longer shows.
    const UserDataProperty p = localProperty(QStringLiteral("Mill.pm.speed"));
    QCOMPARE(p.columns, 4);
    QCOMPARE(p.rows, 1);
    QCOMPARE(p.type, int(QVariant::Double));
    QCOMPARE(p.description, QStringLiteral("n1//pm/speed"));
    QVERIFY(!p.global);

    // Two values at index 2 touch indices 2 and 3 only.
    rig.router.setValues(QStringLiteral("n1//pm/speed"), 2, {7.0, 8.0});
    // Index 3 is the last element of the message, so once it has changed, indices 1 and 2 can be
    // checked without further waiting.
    QTRY_COMPARE_WITH_TIMEOUT(first.value(3), QVariant(8.0), kWait);
    QCOMPARE(first.value(1), QVariant(2.5));
    QCOMPARE(first.value(2), QVariant(7.0));
}

// The type number is the router's element code, 0 to 5. The values include the top of the unsigned
// ranges, where decoding with a sign would turn 255 into -1.
void tst_QnxBridge::dataOfEachTypeAtAnIndex_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("elementSize");
    QTest::addColumn<QVariantList>("sent");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("uint8") << 0 << 0 << QVariantList {1, 200, 255} << QVariantList {1, 200, 255};
    QTest::newRow("uint16") << 1 << 0 << QVariantList {7, 40000, 65535} << QVariantList {7, 40000, 65535};
    // 3000000000 lies above the largest signed 32-bit number, 2147483647, so the expected values
    // are unsigned.
    QTest::newRow("uint32") << 2 << 0 << QVariantList {0u, 3000000000u, 5u}
                            << QVariantList {0u, 3000000000u, 5u};
    // Expected as float and not double, since the test also compares the types of the variants.
    QTest::newRow("float") << 3 << 0 << QVariantList {0.5, -2.25, 1e6}
                           << QVariantList {0.5f, -2.25f, 1e6f};
    QTest::newRow("double") << 4 << 0 << QVariantList {0.1, -1e300, 42.0} << QVariantList {0.1, -1e300, 42.0};
    // Elements of a byte article have one fixed size. "de" is shorter than 3 bytes and comes back
    // filled up with a zero byte.
    QTest::newRow("bytes") << 5 << 3 << QVariantList {QByteArray("abc"), QByteArray("de"), QByteArray("xyz")}
                           << QVariantList {QByteArray("abc"), QByteArray("de\0", 3), QByteArray("xyz")};
}

void tst_QnxBridge::dataOfEachTypeAtAnIndex()
{
    QFETCH(int, type);
    QFETCH(int, elementSize);
    QFETCH(QVariantList, sent);
    QFETCH(QVariantList, expected);

    const QString name = QStringLiteral("typed.%1").arg(type);
    Rig rig;
    QVERIFY(rig.connected());
    rig.router.addArticle(name, type, 8, QnxRouterSimulator::Offer::Header, elementSize);
    Follower follower(name);
    // The count of 8 comes from the offered columns, so the tag has its full size before the data
    // is sent.
    QTRY_VERIFY_WITH_TIMEOUT(follower.Count() == 8, kWait);

    // Three values from index 5 fill 5, 6 and 7, the very end of the tag; an index wrong by one
    // would miss a value or change the count.
    rig.router.setValues(name, 5, sent);
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(7), expected.at(2), kWait);
    for (int i = 0; i < 3; ++i) {
        const QVariant v = follower.value(5 + i);
        QCOMPARE(v, expected.at(i));
        // QVariant compares numbers of different types by value, so equality alone would accept an
        // int where a uint is expected.
        QCOMPARE(v.userType(), expected.at(i).userType());
    }
    QCOMPARE(follower.Count(), 8);
}

void tst_QnxBridge::heartbeatIsEchoedByteForByte()
{
    Rig rig;
    // With the router's own beats off, the exact counts below refer to the messages sent here.
    rig.router.setHeartbeatPeriod(0);
    QVERIFY(rig.connected());
    QSignalSpy beats(rig.client->codex(), &gds_codex::sigRouterVersionHeartBeat);
    // The length is given because the text begins with a zero byte, at which a plain conversion
    // would stop. The bytes are not valid text either, so an echo that passed through a string
    // would come back changed.
    const QByteArray heartbeat = QByteArray(1, 'Z') + QByteArray("\x00\x01\xfe\xff tick", 9);
    rig.router.sendMessage(heartbeat);
    rig.router.sendMessage(QByteArray(1, 'Y') + "router 4.2" + '\0');
    QTRY_COMPARE_WITH_TIMEOUT(rig.router.received('Z').size(), 1, kWait);
    QCOMPARE(rig.router.received('Z').first(), heartbeat);
    QCOMPARE(beats.size(), 1);
    QCOMPARE(beats.first().at(0).toString(), QStringLiteral("HeartBeat 1"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.client->codex()->GetVersion(), QStringLiteral("router 4.2"), kWait);

    // A heartbeat without content is legal: it is counted, and the echo is just the letter.
    rig.router.sendMessage(QByteArray(1, 'Z'));
    QTRY_COMPARE_WITH_TIMEOUT(rig.client->codex()->heartbeats(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(rig.router.received('Z').last(), QByteArray(1, 'Z'), kWait);
}

void tst_QnxBridge::clientRetriesQuietlyUntilTheRouterListens()
{
    // No one listens on this port yet, so the client's first attempts are refused.
    const quint16 port = freePort();
    QnxSpur spur(nullptr);
    auto *client = new QnxClient(spur, QString(), 3, QStringLiteral("127.0.0.1"), QString::number(port));
    spur.addQnxClient(client);
    // The codec passes on its socket's state changes; every entry into the connecting state marks
    // the start of one attempt.
    QSignalSpy states(client->codex(), &QAbstractSocket::stateChanged);
    const auto attempts = [&states] {
        int n = 0;
        for (const QList<QVariant> &s : qAsConst(states))
            n += s.at(0).value<QAbstractSocket::SocketState>() == QAbstractSocket::ConnectingState;
        return n;
    };
    // Several refused attempts go by without a word.
    QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 3, kWait);
    // Still the single line about the client, in spite of three or more attempts: retrying adds
    // nothing to the alarms.
    QCOMPARE(m_alarms->texts(), QStringList {QStringLiteral("qnxtalk qclient 127.0.0.1:%1").arg(port)});

    QnxRouterSimulator router;
    // The router takes the very port the client has been trying, so a later attempt succeeds
    // without any change to the client.
    QVERIFY(router.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), kWait);
    const QStringList alarms = m_alarms->texts();
    // One line from the client's creation and two from the connection. The list was last cleared
    // in init(), so any line from a failed attempt would raise this number.
    QCOMPARE(alarms.size(), 3);
    QVERIFY(alarms.at(1).startsWith(QStringLiteral("QNX Connected Socket ")));
    QCOMPARE(alarms.at(2), QStringLiteral("Connected To Client 127.0.0.1:%1").arg(port));
}

void tst_QnxBridge::silenceClosesAndReconnects()
{
    Rig rig;
    // The client now hears nothing after connecting, while the TCP connection itself stays open.
    rig.router.setHeartbeatPeriod(0);
    QVERIFY(rig.connected());
    QCOMPARE(rig.router.connectionsSoFar(), 1);
    // No heartbeat for longer than the limit: the client closes and connects again.
    QTRY_VERIFY_WITH_TIMEOUT(rig.router.connectionsSoFar() >= 2, kWait);
    // A close for silence is reported like a disconnect by the router.
    QVERIFY(m_alarms->texts().contains(QStringLiteral("Disconnected From Client 127.0.0.1:%1").arg(rig.router.port())));
    QTRY_VERIFY_WITH_TIMEOUT(rig.client->isConnected(), kWait);
}

void tst_QnxBridge::localWriteGoesToTheRouter()
{
    Rig rig;
    QVERIFY(rig.connected());
    const QString name = QStringLiteral("write.doubles");
    rig.router.addArticle(name, 4, 4);
    rig.router.setValues(name, 0, {1.0, 2.0, 3.0, 4.0});
    Follower follower(name);
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(3), QVariant(4.0), kWait);
    // The id that the bridge chose when it subscribed; its writes have to carry it, or the router
    // could not match them to the article.
    const qint32 id = rig.router.subscriptionId(name);
    QVERIFY(id >= gds_codex::FirstGdsId);

    JorvVArray values;
    values << 0.5 << -1.25 << 1e10;
    // Three values starting at index 1, so index 0 of the four is left alone.
    follower.RequestUpdate(values, 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.router.received('D').size(), 1, kWait);
    const QByteArray doubles = QnxRouterSimulator::encode(4, 0, {0.5, -1.25, 1e10});
    // Id, publisher id, index 1, count 3, element size 8, type 4, then 24 bytes of values.
    // Comparing whole messages catches a wrong field even where the values are right.
    QCOMPARE(rig.router.received('D').first(),
             QnxRouterSimulator::dataMessage(id, rig.router.pblId(name), 1, 3, 8, 4, doubles));
    // Unchanged here until the router sends the values back.
    QCOMPARE(follower.value(1), QVariant(2.0));
    rig.router.setValues(name, 1, {0.5, -1.25, 1e10});
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(1), QVariant(0.5), kWait);

    // The router's publisher goes: later writes carry a cleared id.
    rig.router.sendMessage(QByteArray(1, 'P') + int32(id));
    // The barrier makes sure the 'P' message has been handled before the write; otherwise the
    // write could still carry the old publisher id.
    QVERIFY(rig.barrier());
    follower.RequestUpdate(QVariant(9.0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.router.received('D').size(), 2, kWait);
    // The subscription id stays and just the 163 bytes of the publisher id are zero.
    QCOMPARE(rig.router.received('D').last(),
             QnxRouterSimulator::dataMessage(id, QByteArray(163, '\0'), 0, 1, 8, 4,
                                             QnxRouterSimulator::encode(4, 0, {9.0})));
}

// These rows drive the codec's write directly. Kinds 0 to 5 name the element type, while 12 takes
// it from the values.
void tst_QnxBridge::writeKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("index");
    // Empty: nothing is sent.
    QTest::addColumn<QByteArray>("expectedTail");
    QTest::addColumn<QString>("warning");

    // The part of a write behind the publisher id: index, count, element size, the one-byte type
    // code and the data.
    const auto tail = [](int index, int count, int size, int code, const QByteArray &data) {
        return int32(index) + int32(count) + int32(size) + char(code) + data;
    };
    QTest::newRow("12: doubles") << 12 << QVariantList {1.5, 2.5, -3.0} << 0
                                 << tail(0, 3, 8, 4, QnxRouterSimulator::encode(4, 0, {1.5, 2.5, -3.0}))
                                 << QString();
    // Ints go out as 4 bytes of type 2, an unsigned type, so -1 appears as 0xffffffff.
    QTest::newRow("12: ints") << 12 << QVariantList {7, -1} << 2
                              << tail(2, 2, 4, 2, QnxRouterSimulator::encode(2, 0, {7, 0xffffffffu}))
                              << QString();
    // Characters take one byte each and go out as type 0.
    QTest::newRow("12: chars") << 12 << QVariantList {QChar('A'), QChar('z')} << 0
                               << tail(0, 2, 1, 0, QByteArray("Az")) << QString();
    // The negative index -4 goes out as 0, and the text "0" is read as the number 0, not as the
    // character.
    QTest::newRow("0: bytes of numbers") << 0 << QVariantList {1, 255, QStringLiteral("0")} << -4
                                         << tail(0, 3, 1, 0, QByteArray("\x01\xff\x00", 3)) << QString();
    // A value its element does not take sends nothing of the write (writtenValuesFitTheArticle).
    QTest::newRow("0: 300 is no byte") << 0 << QVariantList {1, 300} << 0 << QByteArray()
                                       << "^\\*\\*\\* .* \\[1\\] <300> does not fit an element of the article \\(0\\.\\.255\\)";
    QTest::newRow("1") << 1 << QVariantList {65535, 2} << 1
                       << tail(1, 2, 2, 1, QnxRouterSimulator::encode(1, 0, {65535, 2})) << QString();
    QTest::newRow("3") << 3 << QVariantList {0.25} << 0
                       << tail(0, 1, 4, 3, QnxRouterSimulator::encode(3, 0, {0.25})) << QString();
    // Both strings have 2 bytes, so the element size is 2 and the data is simply one after the
    // other.
    QTest::newRow("5") << 5 << QVariantList {QByteArray("ab"), QByteArray("cd")} << 0
                       << tail(0, 2, 2, 5, QByteArray("abcd")) << QString();
    QTest::newRow("9: unknown kind") << 9 << QVariantList {1.0} << 0 << QByteArray() << QString();
    QTest::newRow("no values") << 4 << QVariantList {} << 0 << QByteArray() << QString();

    QVariantList fits;
    QVariantList tooMany;
    // As many doubles as fit in the write buffer behind the fixed fields: 7976 values, or 63808
    // bytes. One more makes the 7977 that the refusal names.
    for (int i = 0; i < (GdsWire::WriteBufferSize - GdsWire::DataOffset) / 8; ++i)
        fits << double(i);
    tooMany = fits;
    tooMany << 1.0;
    QTest::newRow("largest write") << 4 << fits << 0
                                   << tail(0, fits.size(), 8, 4, QnxRouterSimulator::encode(4, 0, fits))
                                   << QString();
    QTest::newRow("beyond the buffer") << 4 << tooMany << 0 << QByteArray()
                                       << "^qnxtalk: write of 7977 values to 127\\.0\\.0\\.1:\\d+ refused";
    // A message has a single element size, so strings of 2 bytes and 1 byte cannot share one
    // write.
    QTest::newRow("byte strings of two lengths") << 5 << QVariantList {QByteArray("ab"), QByteArray("c")} << 0
                                                 << QByteArray() << "^qnxtalk: write of 2 byte strings";
}

void tst_QnxBridge::writeKinds()
{
    QFETCH(int, kind);
    QFETCH(QVariantList, values);
    QFETCH(int, index);
    QFETCH(QByteArray, expectedTail);
    QFETCH(QString, warning);

    Rig rig;
    QVERIFY(rig.connected());
    PblId pblid;
    // Fills the publisher id with the distinct values 1 to 163, so bytes that are shifted, swapped
    // or left out show up in the comparison.
    for (int i = 0; i < 163; ++i)
        pblid.bytes[i] = char(i + 1);
    JorvVArray array;
    for (const QVariant &v : values)
        array.append(v);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // Called on the codec itself with a made-up id, so the message is checked without an article
    // or a follower.
    rig.client->codex()->RequestUpdate(555, pblid, quint8(kind), array, index);
    // A marker write behind it shows whether anything went before.
    JorvVArray marker;
    marker << 1.0;
    rig.client->codex()->RequestUpdate(556, pblid, 4, marker, 0);
    // Bytes 1 to 4 of a message hold the id. Both writes use one connection and arrive in order,
    // so when 556 is the last, a message for 555 would already be there.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.router.received('D').isEmpty()
                                 && rig.router.received('D').last().mid(1, 4) == int32(556), kWait);
    const QList<QByteArray> writes = rig.router.received('D');
    if (expectedTail.isEmpty()) {
        // Just the marker has arrived, so the write under test sent nothing, not even a part.
        QCOMPARE(writes.size(), 1);
        return;
    }
    QCOMPARE(writes.size(), 2);
    // The fixed start of a write: the letter, the id, the length 163 and the publisher id, 172
    // bytes in all.
    const QByteArray head = QByteArray(1, 'D') + int32(555) + int32(163) + QByteArray(pblid.bytes, 163);
    QCOMPARE(writes.first(), head + expectedTail);
}

// A local write to a bridged tag goes to the router in the article's element type, only as
// it was written: the largest and least values the element takes go out exactly; a value it
// does not take (beyond it, -1 to an unsigned one, a fraction to an integer, 1e300 to a float,
// a text that is no number) sends nothing of the write, gives one line naming the tag, and
// the tag keeps the value the router holds.
void tst_QnxBridge::writtenValuesFitTheArticle_data()
{
    // The integer rows come from the shared case list for unsigned fields of 8, 16 and 32 bits;
    // the float and double rows are written out below.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QVariant>("onWire");   // as the router decodes the element

    const struct
    {
        const char *label;
        int type;
        elements::WireField field;
    } integers[] = {
        {"uint8", 0, elements::WireField::Unsigned(8)},
        {"uint16", 1, elements::WireField::Unsigned(16)},
        {"uint32", 2, elements::WireField::Unsigned(32)},
    };
    for (const auto &f : integers) {
        for (const test::WireFieldCase &c : test::WireFieldCases(f.field)) {
            // The comparison on the wire side needs the variant the decoder produces: uint for 32
            // bits, int for the narrower types.
            const QVariant decoded = f.type == 2 ? QVariant(uint(c.onWire)) : QVariant(int(c.onWire));
            QTest::newRow((QByteArray(f.label) + ": " + c.name).constData())
                << f.type << c.written << c.sent << (c.sent ? decoded : QVariant());
        }
    }
    // The largest float is exact as a double, so the cast adds no rounding and the row sits right
    // on the limit. The row beyond it sends twice that value.
    const float largest = std::numeric_limits<float>::max();
    QTest::newRow("float: largest that fits") << 3 << QVariant(double(largest)) << true << QVariant(largest);
    QTest::newRow("float: least that fits") << 3 << QVariant(-double(largest)) << true << QVariant(-largest);
    QTest::newRow("float: a fraction") << 3 << QVariant(0.25) << true << QVariant(0.25f);
    QTest::newRow("float: one beyond") << 3 << QVariant(double(largest) * 2.0) << false << QVariant();
    QTest::newRow("float: 1e300") << 3 << QVariant(1e300) << false << QVariant();
    QTest::newRow("float: text, no number") << 3 << QVariant(QStringLiteral("none")) << false << QVariant();
    // The same 1e300 that a float element refuses is an ordinary value here: the limit belongs to
    // the article's type, not to the bridge.
    QTest::newRow("double: 1e300") << 4 << QVariant(1e300) << true << QVariant(1e300);
    QTest::newRow("double: a fraction") << 4 << QVariant(-2.5) << true << QVariant(-2.5);
    QTest::newRow("double: text, no number") << 4 << QVariant(QStringLiteral("none")) << false << QVariant();
}

void tst_QnxBridge::writtenValuesFitTheArticle()
{
    QFETCH(int, type);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(QVariant, onWire);

    const QString name = QStringLiteral("fit.%1").arg(type);
    Rig rig;
    QVERIFY(rig.connected());
    rig.router.addArticle(name, type, 2);
    // Both elements start at 7 and the write goes to index 1, so a refused write can be recognised
    // by a 7 that is still there.
    rig.router.setValues(name, 0, {7, 7});
    Follower follower(name);
    // Compared as double because the same 7 arrives as int, uint, float or double depending on the
    // row.
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(1).toDouble(), 7.0, kWait);
    const QVariant inForce = follower.value(1);

    // Capturing starts after the setup, so the counts below concern this one write.
    test::LogCapture log;
    follower.RequestUpdate(written, 1);
    // For the refused rows there is no message to wait for. The barrier gives a definite moment
    // after which a write would have reached the router.
    QVERIFY(rig.barrier());
    const QList<QByteArray> writes = rig.router.received('D');
    const QRegularExpression line(QStringLiteral("^\\*\\*\\* %1 \\[1\\] <.*> %2 ")
                                      .arg(QRegularExpression::escape(name), test::UnfitLine()));
    if (sent) {
        QCOMPARE(writes.size(), 1);
        const QByteArray &m = writes.first();
        // The 4 bytes of element size sit directly before the one-byte type code, which is
        // followed by the data; that gives the data offset minus 5.
        const QByteArray elementSize = m.mid(GdsWire::DataOffset - 5, 4);
        const int width = qFromLittleEndian<qint32>(elementSize.constData());
        const JorvVArray decoded = GdsWire::DecodeValues(m.constData() + GdsWire::DataOffset, 1, quint8(type), quint32(width));
        // One element and nothing after it: for uint16 the message ends 2 bytes behind the data
        // offset.
        QCOMPARE(m.size(), GdsWire::DataOffset + width);
        QCOMPARE(decoded.value(0), onWire);
        QCOMPARE(log.count(line), 0);
        return;
    }
    // The macro evaluates its message even when the check passes, and first() on an empty list is
    // not allowed, hence the second test for emptiness.
    QVERIFY2(writes.isEmpty(), writes.isEmpty() ? "" : writes.first().toHex().constData());
    QCOMPARE(log.count(line), 1);
    QCOMPARE(follower.value(1), inForce);
}

void tst_QnxBridge::malformedMessageClosesTheLink_data()
{
    QTest::addColumn<QByteArray>("bytes");   // sent as they are, frame included

    // Puts the 4-byte length in front, so these messages are sound as frames and wrong in their
    // content. The first two rows skip it, because there the length itself is wrong.
    const auto framed = [](const QByteArray &m) { return int32(m.size()) + m; };
    // The id of a link's first subscription, which here is the follower's. The data rows so
    // address a known tag and are judged by their other fields.
    const QByteArray id = int32(gds_codex::FirstGdsId);
    const QByteArray pblid(163, '\x11');
    const QByteArray dataHead = QByteArray(1, 'D') + id + int32(163) + pblid;

    QTest::newRow("negative length") << int32(-5) + QByteArray("Zxxxx");
    // One more than the longest message allowed. The link has to close on the length alone, as the
    // announced bytes are not sent.
    QTest::newRow("huge length") << int32(GdsWire::MaxMessageLength + 1) + QByteArray("Z");
    QTest::newRow("'A' without terminator") << framed("Aname");
    QTest::newRow("'X' without terminator") << framed("Xname");
    QTest::newRow("'Y' without terminator") << framed("Y4.2");
    QTest::newRow("'a' short header") << framed(QByteArray("aname\0", 6) + QByteArray(274, '\0'));
    QTest::newRow("'r' short fields") << framed(QByteArray("rname\0text\0", 11) + QByteArray(17, '\0'));
    QTest::newRow("'r' text without terminator") << framed(QByteArray("rname\0text", 10));
    // Two bytes follow the letter where the id takes four.
    QTest::newRow("'D' id cut") << framed(QByteArray("D\x64\x00", 3));
    // Ends after the element size, so the type code is missing too.
    QTest::newRow("'D' before its data") << framed(dataHead + int32(0) + int32(1) + int32(8));
    // Three values of 8 bytes need 24 bytes and 23 are there.
    QTest::newRow("'D' data short") << framed(dataHead + int32(0) + int32(3) + int32(8) + char(4)
                                              + QByteArray(23, '\0'));
    // For byte strings the size comes from the message: 2 * 100 = 200 bytes are needed, and one is
    // missing.
    QTest::newRow("'D' bytes data short") << framed(dataHead + int32(0) + int32(2) + int32(100) + char(5)
                                                    + QByteArray(199, '\0'));
    QTest::newRow("'D' negative count") << framed(dataHead + int32(0) + int32(-1) + int32(8) + char(4));
    QTest::newRow("'D' negative index") << framed(dataHead + int32(-3) + int32(1) + int32(8) + char(4)
                                                  + QByteArray(8, '\0'));
    // The data itself is complete; it is the index that is refused. Compare
    // dataBeyondTheBoundIsRefused(), where a far index within the wire's range leaves the link
    // open.
    QTest::newRow("'D' index far out") << framed(dataHead + int32(0x7ffffff0) + int32(1) + int32(8) + char(4)
                                                 + QByteArray(8, '\0'));
    QTest::newRow("'E' short") << framed(QByteArray(1, 'E') + id + int32(163) + pblid + int32(0));
    // Holds 100 of the 163 bytes that its length field announces.
    QTest::newRow("'G' short") << framed(QByteArray(1, 'G') + id + int32(163) + pblid.left(100));
    QTest::newRow("'L' without text") << framed(QByteArray(1, 'L') + id + int32(0));
    QTest::newRow("'O' short") << framed(QByteArray("O\x64\x00", 3));
    QTest::newRow("'s' without id") << framed(QByteArray("s"));
}

void tst_QnxBridge::malformedMessageClosesTheLink()
{
    QFETCH(QByteArray, bytes);

    Rig rig;
    QVERIFY(rig.connected());
    const QString name = QStringLiteral("malformed.tag");
    rig.router.addArticle(name, 4, 2);
    Follower follower(name);
    // The subscription has to exist before the bad bytes are sent, since the data rows refer to
    // its id.
    QTRY_VERIFY_WITH_TIMEOUT(follower.isArmed(), kWait);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^qnxtalk: malformed message from 127\\.0\\.0\\.1:\\d+ - .+ - closing the "
                                            "connection$"));
    // Raw sending adds no length, so the bytes reach the bridge just as the row has them.
    rig.router.sendRaw(bytes);
    // Exactly two connections: the bad message cost one reconnect, and the new link was not closed
    // in turn.
    QTRY_VERIFY_WITH_TIMEOUT(rig.router.connectionsSoFar() == 2 && rig.client->isConnected(), kWait);
    // The link works again after reconnecting.
    QTRY_VERIFY_WITH_TIMEOUT(rig.router.subscriptionId(name) >= 0, kWait);
    rig.router.setValues(name, 0, {6.5});
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(0), QVariant(6.5), kWait);
}

void tst_QnxBridge::daemonServesAllowedRouters()
{
    const quint16 port = freePort();
    // Global applies to names from this daemon; it is checked below on both the remote name and
    // the bridged tag.
    writeSettings({{QStringLiteral("Global"), true}});
    QnxSpur spur(nullptr);
    auto *daemon = new QnxDaemon(spur, QString(), 4, QString::number(port));
    spur.addQnxClient(daemon);
    QVERIFY(daemon->isListening());
    QCOMPARE(daemon->serverAddress(), QHostAddress(QHostAddress::LocalHost));

    QnxRouterSimulator router;
    // Article, values and follower are ready before the router connects, so the offer, the
    // subscribe and the first data follow from the connection alone.
    router.addArticle(QStringLiteral("daemon.values"), 2, 3);
    router.setValues(QStringLiteral("daemon.values"), 0, {4, 5, 6});
    Follower follower(QStringLiteral("daemon.values"));
    router.connectTo(port);
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(2), QVariant(6u), kWait);
    const RemoteSper r = remoteNames().value(QStringLiteral("daemon.values"));
    // A daemon's names are filed under one fixed peer name and not under the router's address as
    // with a client.
    QCOMPARE(r.peer, QStringLiteral("QNX Daemon"));
    QVERIFY(r.property.global);
    QVERIFY(localProperty(QStringLiteral("daemon.values")).global);
    // An accepted router gets a codec of its own, and the list shrinks again when the link ends.
    QCOMPARE(daemon->codecs().size(), 1);

    // An accepted link answers heartbeats like any other.
    router.sendMessage(QByteArray("Zdaemon"));
    QTRY_COMPARE_WITH_TIMEOUT(router.received('Z').size(), 1, kWait);
    QCOMPARE(router.received('Z').first(), QByteArray("Zdaemon"));

    router.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(daemon->codecs().isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNames().contains(QStringLiteral("daemon.values")), kWait);
    // With the tag gone, localProperty() returns its default, whose column count is 0.
    QTRY_COMPARE_WITH_TIMEOUT(localProperty(QStringLiteral("daemon.values")).columns, 0, kWait);
}

void tst_QnxBridge::daemonRefusesOtherRouters()
{
    const quint16 port = freePort();
    writeSettings({{QStringLiteral("AllowedPeers"), QStringList {QStringLiteral("10.9.0.0/16")}}});
    QnxSpur spur(nullptr);
    auto *daemon = new QnxDaemon(spur, QString(), 5, QString::number(port));
    spur.addQnxClient(daemon);
    QVERIFY(daemon->isListening());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^qnxtalk: refused connection from 127\\.0\\.0\\.1:\\d+ \\(not in the "
                                            "allowed peers\\)$"));
    QnxRouterSimulator router;
    router.addArticle(QStringLiteral("refused.name"), 4, 1);
    // The spy counts both changes, up and down. The connection count alone would not do, as it is
    // 0 before the router has connected as well.
    QSignalSpy changes(&router, &QnxRouterSimulator::connectionsChanged);
    router.connectTo(port);
    // Connected, then closed by the daemon at once.
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2 && router.connectionCount() == 0, kWait);
    QVERIFY(daemon->codecs().isEmpty());
    // The router had this article ready to offer, so its absence shows that nothing was taken from
    // the refused link.
    QVERIFY(!remoteNames().contains(QStringLiteral("refused.name")));

    // A port that does not read as a number: no listening, nothing said.
    QnxDaemon idle(spur, QString(), 6, QStringLiteral("48o1"));
    // The port text has a letter o in it. This daemon is a local that was not filed with the spur,
    // so it is deleted here by its own scope.
    QVERIFY(!idle.isListening());
}

// The owner keeps the daemon alive, and the returned pointer is valid just as long. A null result
// means it does not listen, which callers check first.
QnxDaemon *tst_QnxBridge::startDaemon(std::unique_ptr<QnxSpur> &owner, int linkId)
{
    owner.reset(new QnxSpur(nullptr));
    auto *daemon = new QnxDaemon(*owner, QString(), linkId, QString::number(freePort()));
    owner->addQnxClient(daemon);
    return daemon->isListening() ? daemon : nullptr;
}

void tst_QnxBridge::daemonCapsConnections()
{
    writeSettings({{QStringLiteral("MaxConnectionsPerPeer"), 2}, {QStringLiteral("MaxConnections"), 3}});
    std::unique_ptr<QnxSpur> spur;
    QnxDaemon *daemon = startDaemon(spur, 10);
    QVERIFY(daemon);
    const quint16 port = daemon->serverPort();

    // Two loopback addresses stand for two routers, as the limit per peer goes by address.
    const QHostAddress one(QStringLiteral("127.0.0.1")), two(QStringLiteral("127.0.0.2"));
    // Each step: a router from an address, and whether the daemon keeps it.
    struct Step { const QHostAddress *from; bool kept; };
    // The third router from the first address fails on the bound of 2. The first from the other
    // address brings the total to 3, so the next one is refused by the total although its address
    // has a single link.
    const Step steps[] = {{&one, true}, {&one, true}, {&one, false},  // two per address
                          {&two, true}, {&two, false}};               // three in all
    // Keeps the simulators alive beyond their loop step; a destroyed one would free its place and
    // the later refusals would not happen.
    std::vector<std::unique_ptr<QnxRouterSimulator>> routers;
    int kept = 0;
    int refused = 0;
    for (const Step &step : steps) {
        routers.push_back(std::make_unique<QnxRouterSimulator>());
        QnxRouterSimulator &router = *routers.back();
        // Without heartbeats the daemon would close the kept links for silence and distort the
        // counts.
        router.setHeartbeatPeriod(100);
        QSignalSpy changes(&router, &QnxRouterSimulator::connectionsChanged);
        // A flood of refusals is summarised: the first is logged, with its reason.
        if (!step.kept && ++refused == 1)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^qnxtalk: refused connection from 127\\.0\\.0\\.1:\\d+ \\(2 "
                                                    "connections from that address, bound 2; 1 refused so far\\)$"));
        router.connectTo(port, *step.from);
        if (step.kept) {
            // Stored before the wait, because the macro may evaluate its arguments many times and
            // would count up on every poll.
            const int expected = ++kept;
            QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), expected, kWait);
        } else {
            // Connected, then closed by the daemon at once.
            QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2 && router.connectionCount() == 0, kWait);
            // A refusal must not cost one of the links already held.
            QCOMPARE(daemon->codecs().size(), kept);
        }
    }
    // A place that comes free is taken again.
    routers.front()->disconnectAll();
    QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), 2, kWait);
    QnxRouterSimulator again;
    again.setHeartbeatPeriod(100);
    // After the first router left, 2 links remain, one of them from this address. The new one
    // reaches both bounds, 2 for the address and 3 in all, and is still within them.
    again.connectTo(port, two);
    QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), 3, kWait);
    QCOMPARE(again.connectionCount(), 1);
}

void tst_QnxBridge::daemonClosesStalledLinks_data()
{
    // The first row announces a message of 1048576 bytes and sends 5 of them. The empty second row
    // sends nothing at all.
    QTest::addColumn<QByteArray>("bytes");
    // At that scale the waits last 100 ms and 3000 ms in real time, while the log lines give the
    // unscaled numbers.
    QTest::addColumn<QString>("warning");
    // 2000 ms and a client's 60000 ms heartbeat wait, at the tests' time scale of 0.05.
    QTest::newRow("begun message") << int32(1 << 20) + QByteArray("Dpart")
                                   << "^qnxtalk: message from 127\\.0\\.0\\.1:\\d+ not complete within 2000 ms - "
                                      "closing the connection$";
    QTest::newRow("silence") << QByteArray()
                             << "^qnxtalk: no message from 127\\.0\\.0\\.1:\\d+ within 60000 ms - closing the "
                                "connection$";
}

void tst_QnxBridge::daemonClosesStalledLinks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    writeSettings({{QStringLiteral("FrameTimeoutMs"), 2000}});
    std::unique_ptr<QnxSpur> spur;
    QnxDaemon *daemon = startDaemon(spur, 11);
    QVERIFY(daemon);

    // One router that sends its heartbeats, one that stalls.
    QnxRouterSimulator steady;
    // Well within the scaled silence limit, so this link has no reason to be closed.
    steady.setHeartbeatPeriod(100);
    steady.connectTo(daemon->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), 1, kWait);
    QnxRouterSimulator stalled;
    // No heartbeat period is set for this one; it stays silent apart from the bytes of the row.
    stalled.connectTo(daemon->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), 2, kWait);
    // The router's side has to be up as well before raw bytes are sent, and so that the later 0
    // means closed and not yet to come.
    QTRY_COMPARE_WITH_TIMEOUT(stalled.connectionCount(), 1, kWait);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    if (!bytes.isEmpty())
        stalled.sendRaw(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(stalled.connectionCount(), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(daemon->codecs().size(), 1, kWait);
    // The steady router is served on.
    QCOMPARE(steady.connectionCount(), 1);
    // More echoes than at this moment prove that the daemon still answers; the open connection
    // alone would not.
    const int echoes = steady.received('Z').size();
    QTRY_VERIFY_WITH_TIMEOUT(steady.received('Z').size() > echoes, kWait);
}

void tst_QnxBridge::dataBeyondTheBoundIsRefused_data()
{
    QTest::addColumn<int>("bound");   // 0: the default, the peer link's
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("applied");
    // The bound applies to the end of the data, index plus count: 65535 + 1 = 65536 is just
    // allowed, and one index further it is not.
    QTest::newRow("default, to its end") << 0 << 65535 << 1 << true;
    QTest::newRow("default, past its end") << 0 << 65536 << 1 << false;
    // 96 + 4 = 100 meets the bound exactly; the next row ends at 101 and is refused as a whole,
    // although three of its four values would fit.
    QTest::newRow("set, to its end") << 100 << 96 << 4 << true;
    QTest::newRow("set, past its end") << 100 << 97 << 4 << false;
    // An index the wire format still takes, far above the bound. It must not make the tag grow to
    // that size.
    QTest::newRow("set, far index") << 100 << (MessageCodex::MaxWireIndex - 1) << 1 << false;
}

void tst_QnxBridge::dataBeyondTheBoundIsRefused()
{
    QFETCH(int, bound);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, applied);

    if (bound > 0)
        writeSettings({{QStringLiteral("MaxWriteValues"), bound}});
    Rig rig;
    QVERIFY(rig.connected());
    const QString name = QStringLiteral("bounded.data");
    rig.router.addArticle(name, 0, 4);
    Follower follower(name);
    // The offered 4 columns are the starting size against which growth is measured.
    QTRY_COMPARE_WITH_TIMEOUT(follower.Count(), 4, kWait);
    // The messages are built by hand with the subscription's own ids, so the index is the only
    // thing that can stand in their way.
    const qint32 id = rig.router.subscriptionId(name);
    const QByteArray pblid = rig.router.pblId(name);

    if (!applied)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^qnxtalk: data from 127\\.0\\.0\\.1:\\d+ for "
                                                               "'bounded\\.data' ends at %1, beyond the bound %2 - "
                                                               "refused \\(1 so far from this link\\)$")
                                                    .arg(qint64(index) + count)
                                                    .arg(bound > 0 ? bound : 65536)));
    rig.router.sendMessage(QnxRouterSimulator::dataMessage(id, pblid, index, count, 1, 0, QByteArray(count, '\x07')));
    // Data behind it shows that the message before was handled, and that the link stays.
    rig.router.sendMessage(QnxRouterSimulator::dataMessage(id, pblid, 0, 1, 1, 0, QByteArray(1, '\x09')));
    // The second message is valid in every row, so its 9 at index 0 marks the point where the
    // first has been dealt with.
    QTRY_COMPARE_WITH_TIMEOUT(follower.value(0), QVariant(9), kWait);
    // Accepted data makes the tag grow up to its end, for example from 4 to 100 elements. Refused
    // data leaves it at 4.
    QCOMPARE(follower.Count(), applied ? index + count : 4);
    // The last element sent is either the 7 or, when refused, an index the tag does not have,
    // which reads as an invalid value.
    QCOMPARE(follower.value(index + count - 1), applied ? QVariant(7) : QVariant());
    QCOMPARE(rig.router.connectionsSoFar(), 1);
}

void tst_QnxBridge::removeQnxClientDeletesOnlyThatLink()
{
    QnxSpur spur(nullptr);
    // No one listens there; the test is about bookkeeping and needs no connection.
    const QString nowhere = QString::number(freePort());
    // A QPointer turns null when its object is deleted, so the checks below can ask about a
    // deleted link without touching it.
    QPointer<QnxClient> a = new QnxClient(spur, QString(), 7, QStringLiteral("127.0.0.1"), nowhere);
    QPointer<QnxClient> b = new QnxClient(spur, QString(), 8, QStringLiteral("127.0.0.1"), nowhere);
    // Shares link id 7 with the first client, so removal has to cover clients and daemons alike.
    // Port 0 lets the system choose, and the two daemons do not compete for one port.
    QPointer<QnxDaemon> d = new QnxDaemon(spur, QString(), 7, QStringLiteral("0"));
    QPointer<QnxDaemon> e = new QnxDaemon(spur, QString(), 9, QStringLiteral("0"));
    spur.addQnxClient(a.data());
    spur.addQnxClient(b.data());
    spur.addQnxClient(d.data());
    spur.addQnxClient(e.data());
    spur.removeQnxClient(7);
    // Checked straight after the call, with no event loop in between: the links have to be deleted
    // by the time removeQnxClient() returns.
    QVERIFY(a.isNull());
    QVERIFY(d.isNull());
    QVERIFY(!b.isNull());
    QVERIFY(!e.isNull());
}

// Supplies main() with the application object whose event loop drives the sockets and timers. The
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_QnxBridge)
#include "tst_qnxbridge.moc"
