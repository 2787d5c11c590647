#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/peer/peerframecutter.h>
#include <jorvcore/peer/peerremote.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>

#include <QtCore/QSettings>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <jorvtestsupport/logcapture.h>
#include "peertestutil.h"

using namespace jvl;
using peertest::Wire;

namespace {

// A subscriber whose mark the far end's view of it is checked against.
class Follower : public peertest::Follower
{
public:
    explicit Follower(const QString &name)
        : peertest::Follower(name, QStringLiteral("conversation test"))
    {
    }
};

QVariant cloudValue(const QString &name)
{
    JorvVArray v;
    if (!PropagateCloudInstance(nullptr)->RequestData(v, name, 0, 0) || v.isEmpty())
        return QVariant();
    return v[0];
}

bool remoteNameFiled(const QString &name)
{
    QList<RemoteSper> list;
    PropagateCloudInstance(nullptr)->getRemotePublicationNameInfo(list);
    for (const RemoteSper &r : list)
        if (r.name == name)
            return true;
    return false;
}

// Names the connecting side files of one serving host.
const int kMaxOfferedNames = 50;

const UserDataProperty kGlobal(QStringLiteral("fake"), 1, 1, QVariant::Double, true);

JorvVArray one(const QVariant &v)
{
    JorvVArray a;
    a.append(v);
    return a;
}

} // namespace

class tst_PeerConversation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // Connecting side against a hand-played serving host.
    void attachesOnlyWantedNames();
    void repeatedPublishKeepsOneShadow();
    void writeWaitsForServerAnswer();
    void unknownHandlesChangeNothing();
    void joiningHostTakesOnlyWhatItAsked();
    void unaskedPublishIsRefusedUnread();
    void remoteErrorTextStaysOnOneLine();
    void badMessageClosesLinkAndWithdrawsNames();
    void scrambleKeyMismatchIsDropped();

    // Serving side against hand-played connecting hosts.
    void daemonOffersGlobalNamesOnly();
    void daemonAppliesWritesAndAnswersWriter();
    void connectionsTagFollowsLinks();
    void shrunkTagReachesPeersWhole();
    void daemonDropsBadFrame();

private:
    QTcpSocket *acceptFrom(QTcpServer &server);
    QTcpSocket *connectTo(quint16 port);

    QTemporaryDir m_home;
    QTcpServer m_fake;
    Wire *m_wire = nullptr;
    UNIQUID m_clientPoint = 0;
    QScopedPointer<Follower> m_a;

    quint16 m_daemonPort = 0;
    QScopedPointer<Publication> m_srvA, m_srvRO, m_srvLocal;
};

QTcpSocket *tst_PeerConversation::acceptFrom(QTcpServer &server)
{
    if (!server.waitForNewConnection(20000))
        return nullptr;
    return server.nextPendingConnection();
}

QTcpSocket *tst_PeerConversation::connectTo(quint16 port)
{
    return peertest::connectTo(port, this);
}

void tst_PeerConversation::initTestCase()
{
    logcapture::install();
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
    SetConfigurePath(m_home.path());

    QVERIFY(m_fake.listen(QHostAddress::LocalHost, 0));
    {
        JorvSettings ini(QString{});
        ini.scfg()->setValue(QStringLiteral("PeerLink/MaxOfferedNames"), kMaxOfferedNames);
    }
    m_a.reset(new Follower(QStringLiteral("Fake.A")));
    jvl::UCON::MultiPeer::InstallAsPeerPlugin(PropagateCloudInstance(nullptr));
    m_clientPoint = PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(
        QStringLiteral("DEST=127.0.0.1:%1").arg(m_fake.serverPort()));
    QTcpSocket *s = acceptFrom(m_fake);
    QVERIFY(s);
    m_wire = new Wire(s);
}

void tst_PeerConversation::cleanupTestCase()
{
    m_a.reset();
    m_srvA.reset();
    m_srvRO.reset();
    m_srvLocal.reset();
    PropagateCloudInstance(nullptr)->DisablePeerPossibilities();
    delete m_wire;
}

void tst_PeerConversation::attachesOnlyWantedNames()
{
    // The connecting side speaks only after names arrive: the first thing it says is the
    // attach that answers them.
    m_wire->send(MessageCodex::ConstructNewName(QStringLiteral("Fake.A"), 5, kGlobal));
    m_wire->send(MessageCodex::ConstructNewName(QStringLiteral("Fake.B"), 6, kGlobal));
    QTRY_VERIFY_WITH_TIMEOUT(!m_wire->bodies.isEmpty(), 20000);
    QCOMPARE(MessageCodex::DecodeCMD(m_wire->bodies.first()), int(MessageCodex::CmdAttach));
    QCOMPARE(MessageCodex::DecodeHND(m_wire->take(MessageCodex::CmdAttach)), 5);
    QTRY_VERIFY(remoteNameFiled(QStringLiteral("Fake.B")));
    // Fake.B is wanted once someone subscribes; a second subscriber sends nothing more.
    Follower b(QStringLiteral("Fake.B"));
    QCOMPARE(MessageCodex::DecodeHND(m_wire->take(MessageCodex::CmdAttach)), 6);
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.B"), 6, kGlobal, one(0.5)));
    QTRY_COMPARE(b.value(), QVariant(0.5));
    Follower b2(QStringLiteral("Fake.B"));
    QCOMPARE(b2.value(), QVariant(0.5));
    QCOMPARE(m_wire->take(MessageCodex::CmdAttach, 200), QByteArray());

    QList<RemoteSper> list;
    PropagateCloudInstance(nullptr)->getRemotePublicationNameInfo(list);
    for (const RemoteSper &r : list)
        QVERIFY(!r.property.global);
}

void tst_PeerConversation::repeatedPublishKeepsOneShadow()
{
    JorvVArray three = one(1.0);
    three << QVariant(1.5) << QVariant(1.75);
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.A"), 5, kGlobal, three));
    QTRY_COMPARE(m_a->value(2), QVariant(1.75));
    // A publish carries the whole array: a shorter one replaces the shadow's.
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.A"), 5, kGlobal, one(2.0)));
    QTRY_COMPARE(m_a->value(), QVariant(2.0));
    JorvVArray held;
    QVERIFY(PropagateCloudInstance(nullptr)->RequestData(held, QStringLiteral("Fake.A"), 0, 0));
    QCOMPARE(held.size(), 1);

    // Publisher down takes the name away for good: no forgotten second shadow stays
    // behind as master of the name.
    m_wire->send(MessageCodex::ConstructPublisherDown(5));
    QTRY_VERIFY(m_a->statuses.contains(-1));
    QTRY_VERIFY(!remoteNameFiled(QStringLiteral("Fake.A")));
    QCOMPARE(cloudValue(QStringLiteral("Fake.A")), QVariant());

    // Offered again: attached again, comes back.
    m_wire->send(MessageCodex::ConstructNewName(QStringLiteral("Fake.A"), 7, kGlobal));
    QCOMPARE(MessageCodex::DecodeHND(m_wire->take(MessageCodex::CmdAttach)), 7);
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.A"), 7, kGlobal, one(3.0)));
    QTRY_COMPARE(m_a->value(), QVariant(3.0));
}

void tst_PeerConversation::writeWaitsForServerAnswer()
{
    m_a->RequestUpdate(QVariant(4.0), 0);
    const QByteArray request = m_wire->take(MessageCodex::CmdUpdateRequest);
    QVERIFY(!request.isEmpty());
    const UpdateEvent e = MessageCodex::DecodeUpdate(request);
    QCOMPARE(e.handle, 7);
    QCOMPARE(e.index, 0);
    QCOMPARE(e.values.size(), 1);
    QCOMPARE(e.values[0], QVariant(4.0));
    QCOMPARE(e.userData, QVariant(QStringLiteral("conversation test")));
    // Sent, not applied: the shadow still holds the serving host's value.
    QCOMPARE(cloudValue(QStringLiteral("Fake.A")), QVariant(3.0));
    QCOMPARE(m_a->value(), QVariant(3.0));

    m_wire->send(MessageCodex::ConstructUpdate(7, 0, one(4.0), QVariant(QStringLiteral("link")), MessageCodex::CmdUpdate));
    QTRY_COMPARE(m_a->value(), QVariant(4.0));
}

void tst_PeerConversation::unknownHandlesChangeNothing()
{
    m_wire->send(MessageCodex::ConstructUpdate(99, 0, one(5.0), QVariant(), MessageCodex::CmdUpdate));
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.A"), 98, kGlobal, one(6.0)));
    m_wire->send(MessageCodex::ConstructPublisherDown(97));
    m_wire->send(QByteArray::fromHex("08000000e7030000" "00000000")); // unknown command 999
    // A known update afterwards shows the ones before it have been handled.
    m_wire->send(MessageCodex::ConstructUpdate(7, 0, one(4.5), QVariant(), MessageCodex::CmdUpdate));
    QTRY_COMPARE(m_a->value(), QVariant(4.5));
    QVERIFY(remoteNameFiled(QStringLiteral("Fake.A")));
}

// A serving host offers more names than the bound and publishes values nobody here asked
// for: the names past the bound and the publish are refused, with a line each.
void tst_PeerConversation::joiningHostTakesOnlyWhatItAsked()
{
    const int first = logcapture::count();
    for (int i = 0; i < kMaxOfferedNames + 10; ++i)
        m_wire->send(MessageCodex::ConstructNewName(QStringLiteral("Flood.%1").arg(i), 1000 + i, kGlobal));
    JorvVArray many(100000);
    for (QVariant &v : many)
        v = 1.0;
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Flood.0"), 1000, kGlobal, many));
    // A known update afterwards shows the ones before it have been handled.
    m_wire->send(MessageCodex::ConstructUpdate(7, 0, one(4.75), QVariant(), MessageCodex::CmdUpdate));
    QTRY_COMPARE(m_a->value(), QVariant(4.75));

    QList<RemoteSper> list;
    PropagateCloudInstance(nullptr)->getRemotePublicationNameInfo(list);
    int filed = 0;
    for (const RemoteSper &r : list)
        filed += r.name.startsWith(QLatin1String("Flood.")) ? 1 : 0;
    QVERIFY(filed > 0);
    QCOMPARE(filed + 2, kMaxOfferedNames);  // with Fake.A and Fake.B
    QVERIFY(!remoteNameFiled(QStringLiteral("Flood.%1").arg(kMaxOfferedNames + 9)));
    const QStringList lines = logcapture::lines(first);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Peer link: 127\\.0\\.0\\.1:\\d+ offers more than %1 "
                                                            "names - refusing Flood\\.48 \\(1 refused so far\\)$")
                                                 .arg(kMaxOfferedNames))).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Peer link: 127\\.0\\.0\\.1:\\d+ offers more than")))
                 .size(), 2);  // the 1st and the 10th
    QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral("^Peer link: publish of Flood\\.0 from 127\\.0\\.0\\.1:\\d+ that "
                                                             "no subscription here asked for - refused, its \\d+ bytes "
                                                             "dropped unread \\(1 refused so far\\)$"))) >= 0);
    QCOMPARE(cloudValue(QStringLiteral("Flood.0")), QVariant());

    // Once a subscriber asks, the publish that answers is taken.
    Follower wanted(QStringLiteral("Flood.0"));
    QCOMPARE(MessageCodex::DecodeHND(m_wire->take(MessageCodex::CmdAttach)), 1000);
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Flood.0"), 1000, kGlobal, one(8.0)));
    QTRY_COMPARE(wanted.value(), QVariant(8.0));
    for (int i = 0; i < kMaxOfferedNames + 10; ++i)
        m_wire->send(MessageCodex::ConstructPublisherDown(1000 + i));
    QTRY_VERIFY(!remoteNameFiled(QStringLiteral("Flood.1")));
}

// A large publish that no subscription here asked for is refused from its header: its
// values are dropped as they arrive, never kept whole nor decoded, and the link goes on.
void tst_PeerConversation::unaskedPublishIsRefusedUnread()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // A link of no manager, in this thread, so that its transport can be read.
    QTest::ignoreMessage(QtWarningMsg, "peer could not connect signal_DeadConnection(int)");
    UCON::PeerRemote link(nullptr, -1);
    link.transport()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QScopedPointer<QTcpSocket> socket(acceptFrom(server));
    QVERIFY(socket);
    Wire wire(socket.data());
    wire.send(MessageCodex::ConstructNewName(QStringLiteral("Big.A"), 11, kGlobal));

    // 1 Mi doubles: some 13 MB, two hundred times what the link reads at once.
    JorvVArray many(1 << 20);
    std::fill(many.begin(), many.end(), QVariant(1.0));
    const QByteArray publish = MessageCodex::ConstructPublishMessage(QStringLiteral("Big.A"), 11, kGlobal, many);
    const int first = logcapture::count();
    wire.send(publish);
    // A name offered afterwards shows the publish before it has been dealt with.
    wire.send(MessageCodex::ConstructNewName(QStringLiteral("Big.B"), 12, kGlobal));
    const auto filed = [&](const QString &name) {
        QList<RemoteSper> list;
        link.getRemotePublicationNameInfo(QString(), list);
        return std::any_of(list.begin(), list.end(), [&](const RemoteSper &r) { return r.name == name; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(filed(QStringLiteral("Big.B")), 30000);

    // Every byte of its frame dropped unread, none handed on.
    QCOMPARE(link.transport()->skippedBytes(), quint64(4 + publish.size()));
    QCOMPARE(link.shadowOf(QStringLiteral("Big.A")), nullptr);
    QCOMPARE(link.transport()->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(logcapture::lines(first)
                 .filter(QRegularExpression(QStringLiteral("^Peer link: publish of Big\\.A from 127\\.0\\.0\\.1:%1 that no "
                                                           "subscription here asked for - refused, its %2 bytes "
                                                           "dropped unread \\(1 refused so far\\)$")
                                                .arg(server.serverPort()).arg(publish.size() - 4)))
                 .size(),
             1);

    // Asked for, the same publish is taken whole.
    Follower wanted(QStringLiteral("Big.A"));
    QCOMPARE(MessageCodex::DecodeHND(wire.take(MessageCodex::CmdAttach)), 11);
    wire.send(publish);
    QTRY_VERIFY_WITH_TIMEOUT(link.shadowOf(QStringLiteral("Big.A")), 30000);
    QTRY_COMPARE(wanted.value((1 << 20) - 1), QVariant(1.0));
    QCOMPARE(link.transport()->skippedBytes(), quint64(4 + publish.size()));
}

// A peer's error text is logged with its control characters escaped: it cannot start a
// forged line of its own.
void tst_PeerConversation::remoteErrorTextStaysOnOneLine()
{
    QTest::ignoreMessage(QtWarningMsg,
                         "PeerD Remote Error  oops\\n2026-01-01 00:00:00 Fatal: forged\\r\\x1b[0m\\u2028end");
    m_wire->send(MessageCodex::ConstructProcedureError(
        QVariant(QStringLiteral("oops\n2026-01-01 00:00:00 Fatal: forged\r\x1b[0m") + QChar(0x2028)
                 + QStringLiteral("end"))));
    m_wire->send(MessageCodex::ConstructUpdate(7, 0, one(5.5), QVariant(), MessageCodex::CmdUpdate));
    QTRY_COMPARE(m_a->value(), QVariant(5.5));
}

void tst_PeerConversation::badMessageClosesLinkAndWithdrawsNames()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer link: bad message from 127\\.0\\.0\\.1:\\d+ - .*closing"));
    // A value count far beyond the bytes of the frame.
    QByteArray bad;
    {
        QDataStream s(&bad, QIODevice::WriteOnly);
        s.setVersion(17);
        s.setByteOrder(QDataStream::LittleEndian);
        s << qint32(0) << qint32(4) << qint32(7) << qint32(0) << QVariant() << qint32(0x10000000);
        s.device()->seek(0);
        s << qint32(bad.size() - 4);
    }
    m_wire->send(bad);
    QTRY_VERIFY(m_wire->closed);
    QTRY_VERIFY(m_a->statuses.contains(-1));
    QTRY_VERIFY(!remoteNameFiled(QStringLiteral("Fake.A")));
    QTRY_VERIFY(!remoteNameFiled(QStringLiteral("Fake.B")));

    // The connecting side comes back on its own and attaches again to what it wants.
    QTcpSocket *s = acceptFrom(m_fake);
    QVERIFY(s);
    delete m_wire;
    m_wire = new Wire(s);
    m_a->statuses.clear();
    m_wire->send(MessageCodex::ConstructNewName(QStringLiteral("Fake.A"), 1, kGlobal));
    QCOMPARE(MessageCodex::DecodeHND(m_wire->take(MessageCodex::CmdAttach)), 1);
    m_wire->send(MessageCodex::ConstructPublishMessage(QStringLiteral("Fake.A"), 1, kGlobal, one(8.0)));
    QTRY_COMPARE(m_a->value(), QVariant(8.0));
}

void tst_PeerConversation::scrambleKeyMismatchIsDropped()
{
    {
        JorvSettings ini(QString{});
        ini.scfg()->setValue(QStringLiteral("PeerLink/Scramble"), true);
        ini.scfg()->setValue(QStringLiteral("PeerLink/ScrambleKey"), QStringLiteral("S2V5T25l"));
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const UNIQUID id = PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(
        QStringLiteral("DEST=127.0.0.1:%1").arg(server.serverPort()));
    QTcpSocket *s = acceptFrom(server);
    QVERIFY(s);
    Wire wire(s);
    Follower wanted(QStringLiteral("Scrambled.Good"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invader Alert: frame from 127\\.0\\.0\\.1:\\d+ carries a wrong scramble key; dropped$"));
    wire.send(MessageCodex::WrapInEnvelope(QStringLiteral("V3JvbmdL"),
                                           MessageCodex::ConstructNewName(QStringLiteral("Scrambled.Bad"), 1, kGlobal)));
    wire.send(MessageCodex::WrapInEnvelope(QStringLiteral("S2V5T25l"),
                                           MessageCodex::ConstructNewName(QStringLiteral("Scrambled.Good"), 2, kGlobal)));
    QTRY_VERIFY(remoteNameFiled(QStringLiteral("Scrambled.Good")));
    QVERIFY(!remoteNameFiled(QStringLiteral("Scrambled.Bad")));
    // The attach comes back in an envelope with this host's key.
    QByteArray inner;
    QTRY_VERIFY(!wire.bodies.isEmpty());
    QCOMPARE(MessageCodex::UnwrapEnvelope(wire.bodies.first(), QStringLiteral("S2V5T25l"), &inner),
             MessageCodex::EnvelopeOk);
    QCOMPARE(MessageCodex::DecodeCMD(inner), int(MessageCodex::CmdAttach));
    QCOMPARE(MessageCodex::DecodeHND(inner), 2);

    // A peer that keeps sending them is closed out after a few, with one line more.
    const int first = logcapture::count();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invader Alert: 3 frames from 127\\.0\\.0\\.1:\\d+ carried a "
                                                          "wrong scramble key - closing the connection$"));
    for (int i = 0; i < 2; ++i)
        wire.send(MessageCodex::WrapInEnvelope(QStringLiteral("V3JvbmdL"),
                                               MessageCodex::ConstructNewName(QStringLiteral("Scrambled.Bad"), 1, kGlobal)));
    QTRY_VERIFY(wire.closed);
    QCOMPARE(logcapture::lines(first).filter(QRegularExpression("^Invader Alert")).size(), 1);

    PropagateCloudInstance(nullptr)->RemovePeerConnectionPoint(id);
    QTRY_VERIFY(!remoteNameFiled(QStringLiteral("Scrambled.Good")));
    JorvSettings ini(QString{});
    ini.scfg()->remove(QStringLiteral("PeerLink"));
}

void tst_PeerConversation::daemonOffersGlobalNamesOnly()
{
    m_srvA.reset(new Publication(nullptr, QStringLiteral("Srv.A"), kGlobal));
    m_srvA->Update(QVariant(1.25), 0);
    m_srvRO.reset(new Publication(false, nullptr, QStringLiteral("Srv.RO"), kGlobal));
    m_srvRO->Update(QVariant(2.5), 0);
    m_srvLocal.reset(new Publication(nullptr, QStringLiteral("Srv.Local"),
                                     UserDataProperty(QStringLiteral("local"), 1, 1, QVariant::Double, false)));

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_daemonPort = probe.serverPort();
    probe.close();
    PropagateCloudInstance(nullptr)->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(m_daemonPort));

    // The daemon listens once its thread has run Load.
    QTcpSocket *s = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (s = connectTo(m_daemonPort)) != nullptr; }, 20000));
    Wire wire(s);
    QTRY_VERIFY(wire.offeredNames().contains(QStringLiteral("Srv.RO")));
    const QStringList names = wire.offeredNames();
    QVERIFY(names.contains(QStringLiteral("Srv.A")));
    QVERIFY(!names.contains(QStringLiteral("Srv.Local")));
    // Shadows of names this host got from a peer are never offered onward.
    QVERIFY(!names.contains(QStringLiteral("Fake.A")));
    QVERIFY(!names.contains(QStringLiteral("Fake.B")));
    delete s;
}

void tst_PeerConversation::daemonAppliesWritesAndAnswersWriter()
{
    QTcpSocket *s1 = connectTo(m_daemonPort);
    QTcpSocket *s2 = connectTo(m_daemonPort);
    QVERIFY(s1 && s2);
    Wire w1(s1), w2(s2);
    QTRY_VERIFY(w1.offeredNames().contains(QStringLiteral("Srv.RO")));
    QTRY_VERIFY(w2.offeredNames().contains(QStringLiteral("Srv.RO")));
    int hA = -1, hRO = -1;
    for (const QByteArray &b : w1.bodies) {
        const NewName n = MessageCodex::DecodeNewNames(b);
        if (n.name == QLatin1String("Srv.A"))
            hA = n.handle;
        if (n.name == QLatin1String("Srv.RO"))
            hRO = n.handle;
    }
    QVERIFY(hA >= 0 && hRO >= 0);

    for (Wire *w : {&w1, &w2}) {
        w->send(MessageCodex::ConstructAttachToGlobalPub(hA));
        const PublishThis p = MessageCodex::DecodePublishMessage(w->take(MessageCodex::CmdPublish));
        QCOMPARE(p.handle, hA);
        QCOMPARE(p.name, QStringLiteral("Srv.A"));
        QCOMPARE(p.values.size(), 1);
        QCOMPARE(p.values[0], QVariant(1.25));
    }

    // A write from link 1: applied by the publication, answered to both links; the
    // update names the writing link.
    w1.send(MessageCodex::ConstructUpdate(hA, 0, one(6.5), QVariant(QStringLiteral("ignored")), MessageCodex::CmdUpdateRequest));
    const UpdateEvent back = MessageCodex::DecodeUpdate(w1.take(MessageCodex::CmdUpdate));
    QCOMPARE(back.values.size(), 1);
    QCOMPARE(back.values[0], QVariant(6.5));
    QVERIFY(back.userData.toString().startsWith(QStringLiteral("127.0.0.1:")));
    const UpdateEvent other = MessageCodex::DecodeUpdate(w2.take(MessageCodex::CmdUpdate));
    QCOMPARE(other.values[0], QVariant(6.5));
    QCOMPARE(other.userData, back.userData);
    QCOMPARE(Publication::GetValue(m_srvA.data(), 0), QVariant(6.5));

    // A refused write changes nothing and is answered with nothing.
    QSignalSpy rejected(m_srvRO.data(), &Publication::RequestedUpdateRejected);
    w1.send(MessageCodex::ConstructAttachToGlobalPub(hRO));
    QVERIFY(!w1.take(MessageCodex::CmdPublish).isEmpty());
    w1.send(MessageCodex::ConstructUpdate(hRO, 0, one(9.0), QVariant(), MessageCodex::CmdUpdateRequest));
    QTRY_COMPARE(rejected.count(), 1);
    QCOMPARE(Publication::GetValue(m_srvRO.data(), 0), QVariant(2.5));
    m_srvRO->Update(QVariant(2.75), 0);
    QCOMPARE(MessageCodex::DecodeUpdate(w1.take(MessageCodex::CmdUpdate)).values[0], QVariant(2.75));

    // A publication that goes away is withdrawn from every attached link.
    m_srvA.reset();
    QCOMPARE(MessageCodex::DecodeHND(w1.take(MessageCodex::CmdPublisherDown)), hA);
    QCOMPARE(MessageCodex::DecodeHND(w2.take(MessageCodex::CmdPublisherDown)), hA);
    delete s1;
    delete s2;
}

void tst_PeerConversation::connectionsTagFollowsLinks()
{
    QString tagName;
    QTRY_VERIFY([&] {
        QList<Sper> names;
        PropagateCloudInstance(nullptr)->getAllPublicationNameInfo(names);
        for (const Sper &s : names)
            if (s.name.contains(QStringLiteral(".MultiPeerDaemon.connections.%1.").arg(m_daemonPort)))
                tagName = s.name;
        return !tagName.isEmpty();
    }());
    QVERIFY(tagName.startsWith(QStringLiteral("Peer.")));
    // The whole list as the publication holds it now.
    const auto list = [&] {
        JorvVArray v;
        PropagateCloudInstance(nullptr)->RequestData(v, tagName, 0, 0);
        QStringList out;
        for (const QVariant &x : v)
            out.append(x.toString());
        return out;
    };
    QTRY_COMPARE(list(), QStringList{QStringLiteral("Waiting")});

    QTcpSocket *s1 = connectTo(m_daemonPort);
    QTcpSocket *s2 = connectTo(m_daemonPort);
    QVERIFY(s1 && s2);
    QTRY_COMPARE(list().size(), 2);
    for (const QString &id : list())
        QVERIFY2(QRegularExpression("^127\\.0\\.0\\.1:\\d+:\\d+$").match(id).hasMatch(), qPrintable(id));
    // Each id names the connecting host's address and port.
    const QString tail = QStringLiteral("127.0.0.1:%1:").arg(s2->localPort());
    delete s1;
    QTRY_COMPARE(list().size(), 1);
    QVERIFY2(list().first().startsWith(tail), qPrintable(list().first()));
    delete s2;
    QTRY_COMPARE(list(), QStringList{QStringLiteral("Waiting")});
}

// A tag that shrinks (cleared, then updated with fewer values) is offered as it is now,
// to the links attached already and to those that attach later.
void tst_PeerConversation::shrunkTagReachesPeersWhole()
{
    Publication tag(nullptr, QStringLiteral("Srv.Shrinks"), kGlobal);
    JorvVArray five;
    for (int i = 1; i <= 5; ++i)
        five.append(QVariant(double(i)));
    tag.Update(five, 0);
    QTcpSocket *s = connectTo(m_daemonPort);
    QVERIFY(s);
    Wire early(s);
    QTRY_VERIFY(early.offeredNames().contains(QStringLiteral("Srv.Shrinks")));
    int handle = -1;
    for (const QByteArray &b : early.bodies)
        if (MessageCodex::DecodeNewNames(b).name == QLatin1String("Srv.Shrinks"))
            handle = MessageCodex::DecodeNewNames(b).handle;
    early.send(MessageCodex::ConstructAttachToGlobalPub(handle));
    QCOMPARE(MessageCodex::DecodePublishMessage(early.take(MessageCodex::CmdPublish)).values.size(), 5);

    tag.Clear();
    tag.Update(QVariant(9.0), 0);
    const PublishThis whole = MessageCodex::DecodePublishMessage(early.take(MessageCodex::CmdPublish));
    QCOMPARE(whole.handle, handle);
    QCOMPARE(whole.values.size(), 1);
    QCOMPARE(whole.values[0], QVariant(9.0));
    // Later updates within the tag go out as updates again.
    tag.Update(QVariant(9.5), 0);
    QCOMPARE(MessageCodex::DecodeUpdate(early.take(MessageCodex::CmdUpdate)).values[0], QVariant(9.5));

    QTcpSocket *s2 = connectTo(m_daemonPort);
    QVERIFY(s2);
    Wire late(s2);
    QTRY_VERIFY(late.offeredNames().contains(QStringLiteral("Srv.Shrinks")));
    late.send(MessageCodex::ConstructAttachToGlobalPub(handle));
    const PublishThis offered = MessageCodex::DecodePublishMessage(late.take(MessageCodex::CmdPublish));
    QCOMPARE(offered.values.size(), 1);
    QCOMPARE(offered.values[0], QVariant(9.5));
    delete s;
    delete s2;
}

void tst_PeerConversation::daemonDropsBadFrame()
{
    QTcpSocket *s = connectTo(m_daemonPort);
    QVERIFY(s);
    Wire wire(s);
    QTRY_VERIFY(wire.offeredNames().contains(QStringLiteral("Srv.RO")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer link: bad frame from 127\\.0\\.0\\.1:\\d+ - .*closing"));
    s->write(QByteArray::fromHex("ffffff7f00000000"));
    QTRY_VERIFY(wire.closed);
    // Still serving.
    QTcpSocket *again = connectTo(m_daemonPort);
    QVERIFY(again);
    Wire w2(again);
    QTRY_VERIFY(w2.offeredNames().contains(QStringLiteral("Srv.RO")));
    delete again;
    delete s;
}

QTEST_GUILESS_MAIN(tst_PeerConversation)
#include "tst_peerconversation.moc"
