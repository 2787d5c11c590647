// The bounds that keep one peer from exhausting a serving host: how far its writes may
// grow a tag, how much a link and all links may hold unsent for peers that do not read,
// how many connections it may hold, how long a begun frame may take, that a link it
// ends with answers still waiting takes nothing else down, and that a flood of links it
// ends or refuses gives a handful of lines.

#include <QtTest/QtTest>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/peer/multipeerspur.h>
#include <jorvcore/peer/peerclient.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QSettings>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <jorvtestsupport/logcapture.h>
#include "peertestutil.h"

using namespace jvl;
using peertest::Wire;

namespace {

CloudInstance *cloud()
{
    return PropagateCloudInstance(nullptr);
}

// The daemon's connections tag: present once its Load has run (and listens).
QString connectionsTag(quint16 port)
{
    QList<Sper> names;
    cloud()->getAllPublicationNameInfo(names);
    for (const Sper &s : names)
        if (s.name.contains(QStringLiteral(".MultiPeerDaemon.connections.%1.").arg(port)))
            return s.name;
    return QString();
}

QStringList connections(quint16 port)
{
    JorvVArray v;
    cloud()->RequestData(v, connectionsTag(port), 0, 0);
    QStringList out;
    for (const QVariant &x : v)
        out.append(x.toString());
    return out;
}

// Serving links of the daemon, from its connections tag ("Waiting" while there is none).
int links(quint16 port)
{
    const QStringList list = connections(port);
    return list == QStringList{QStringLiteral("Waiting")} ? 0 : list.size();
}

int handleOf(Wire &wire, const QString &name)
{
    int handle = -1;
    (void)QTest::qWaitFor([&] {
        for (const QByteArray &b : wire.bodies) {
            const NewName n = MessageCodex::DecodeNewNames(b);
            if (MessageCodex::DecodeCMD(b) == MessageCodex::CmdNewName && n.name == name)
                handle = n.handle;
        }
        return handle >= 0;
    }, 20000);
    return handle;
}

JorvVArray doubles(int n, double v)
{
    JorvVArray a(n);
    for (QVariant &x : a)
        x = v;
    return a;
}

// A global tag of 10000 values: about 130 kB a publish.
std::unique_ptr<Publication> bigTag(const QString &name)
{
    std::unique_ptr<Publication> tag(new Publication(
        nullptr, name, UserDataProperty(QStringLiteral("big"), 10000, 1, QVariant::Double, true)));
    JorvVArray values = doubles(10000, 0.5);
    tag->Update(values, 0);
    return tag;
}

QByteArray frame(const QByteArray &message)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
    s << message;
    return out;
}

// An update whose value count lies far beyond its bytes, with its own length field.
QByteArray badMessage()
{
    QByteArray bad;
    QDataStream d(&bad, QIODevice::WriteOnly);
    d.setVersion(MessageCodex::StreamVersion);
    d.setByteOrder(QDataStream::LittleEndian);
    d << qint32(0) << qint32(4) << qint32(7) << qint32(0) << QVariant() << qint32(0x10000000);
    d.device()->seek(0);
    d << qint32(bad.size() - 4);
    return bad;
}

bool logged(int from, const QString &pattern)
{
    const QRegularExpression re(pattern);
    for (const QString &line : logcapture::lines(from))
        if (re.match(line).hasMatch())
            return true;
    return false;
}

// A raw socket on loopback that reads nothing: a small receive buffer, and the bytes
// given sent at once. -1 when it does not connect.
int nonReader(quint16 port, const QByteArray &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0
        || ::send(fd, bytes.constData(), size_t(bytes.size()), 0) != ssize_t(bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the far end of the raw socket has closed or reset it; reads what came before.
bool endedByHost(int fd)
{
    char sink[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, sink, sizeof(sink), MSG_DONTWAIT);
        if (got > 0)
            continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

} // namespace

class tst_PeerBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void writeGrowthIsBounded_data();
    void writeGrowthIsBounded();
    void nonReadingPeerIsDisconnected();
    void unsentBytesAreBoundedInAll();
    void begunFramesAreBoundedInAll();
    void badMessageNamesItsPeer();
    void connectionsAreCapped();
    void connectionsAreSharedFairly_data();
    void connectionsAreSharedFairly();
    void begunFrameTimesOut();
    void linkEndsWhileFramesWait_data();
    void linkEndsWhileFramesWait();
    void floodsAreSummarised_data();
    void floodsAreSummarised();

private:
    // Starts a daemon-role connection point that reads these [PeerLink] keys; returns its
    // port once it listens.
    quint16 startDaemon(const QVariantMap &keys);
    // Runs f on the manager of the last daemon started, in its thread.
    template <typename F>
    auto onDaemon(F f) -> decltype(f(nullptr));

    QTemporaryDir m_home;
    UCON::MultiPeer *m_peerPlugin = nullptr;
    QList<UNIQUID> m_points;
    quint16 m_writePort = 0;
    QScopedPointer<Publication> m_marker;
    int m_marks = 0;
};

quint16 tst_PeerBounds::startDaemon(const QVariantMap &keys)
{
    const quint16 port = peertest::freePort();
    {
        JorvSettings ini(QString{});
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            ini.scfg()->setValue(QStringLiteral("PeerLink/") + it.key(), it.value());
    }
    m_points.append(cloud()->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(port)));
    if (!QTest::qWaitFor([&] { return !connectionsTag(port).isEmpty(); }, 20000))
        return 0;
    JorvSettings ini(QString{});
    ini.scfg()->remove(QStringLiteral("PeerLink"));
    return port;
}

template <typename F>
auto tst_PeerBounds::onDaemon(F f) -> decltype(f(nullptr))
{
    decltype(f(nullptr)) result {};
    const UNIQUID id = m_points.last();
    QMetaObject::invokeMethod(m_peerPlugin, [&] { result = f(m_peerPlugin->manager(id)); },
                              Qt::BlockingQueuedConnection);
    return result;
}

void tst_PeerBounds::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
    SetConfigurePath(m_home.path());
    cloud()->SetPeerPluginFactory([this] { return m_peerPlugin = new UCON::MultiPeer(); });
    logcapture::install();

    m_marker.reset(new Publication(nullptr, QStringLiteral("Bound.Marker"),
                                   UserDataProperty(QStringLiteral("marker"), 1, 1, QVariant::Double, true)));
    m_marker->Update(QVariant(0.0), 0);
    m_writePort = startDaemon({{QStringLiteral("MaxWriteValues"), 1000}});
    QVERIFY(m_writePort);
}

void tst_PeerBounds::cleanupTestCase()
{
    m_marker.reset();
    for (UNIQUID id : qAsConst(m_points))
        cloud()->RemovePeerConnectionPoint(id);
}

void tst_PeerBounds::writeGrowthIsBounded_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("applied");
    // A 30-byte write to the last index the codec lets through.
    QTest::newRow("scalar, far index") << 1 << 1 << 1 << (MessageCodex::MaxWireIndex - 1) << 1 << false;
    QTest::newRow("scalar, in place") << 1 << 1 << 1 << 0 << 1 << true;
    QTest::newRow("row grows to its shape") << 10 << 1 << 1 << 9 << 1 << true;
    QTest::newRow("row past its shape") << 10 << 1 << 1 << 9 << 2 << false;
    QTest::newRow("matrix to its last cell") << 4 << 3 << 1 << 11 << 1 << true;
    QTest::newRow("matrix past its last cell") << 4 << 3 << 1 << 12 << 1 << false;
    // A tag longer than it declares keeps taking writes within its length.
    QTest::newRow("longer than declared, within") << 1 << 1 << 300 << 299 << 1 << true;
    QTest::newRow("longer than declared, past") << 1 << 1 << 300 << 299 << 2 << false;
    // No declared shape: the configured maximum (1000 here).
    QTest::newRow("no shape, to the maximum") << 0 << 0 << 1 << 999 << 1 << true;
    QTest::newRow("no shape, past the maximum") << 0 << 0 << 1 << 1000 << 1 << false;
}

void tst_PeerBounds::writeGrowthIsBounded()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, length);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, applied);

    const QString name = QStringLiteral("Bound.") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    Publication tag(nullptr, name, UserDataProperty(QStringLiteral("bounded"), columns, rows, QVariant::Double, true));
    JorvVArray initial = doubles(length, 1.0);
    tag.Update(initial, 0);
    // A link of its own, so that its first refusal is logged.
    QTcpSocket *s = peertest::connectTo(m_writePort, this);
    QVERIFY(s);
    Wire writer(s);
    const int handle = handleOf(writer, name);
    const int marker = handleOf(writer, m_marker->getName());
    QVERIFY(handle >= 0 && marker >= 0);

    const int first = logcapture::count();
    writer.send(MessageCodex::ConstructUpdate(handle, index, doubles(count, 2.0), QVariant(),
                                              MessageCodex::CmdUpdateRequest));
    // Writes are applied in order: once a later one is, the one before has been handled.
    const double mark = ++m_marks;
    writer.send(MessageCodex::ConstructUpdate(marker, 0, doubles(1, mark), QVariant(), MessageCodex::CmdUpdateRequest));
    QTRY_COMPARE(Publication::GetValue(m_marker.data(), 0), QVariant(mark));

    if (applied) {
        QCOMPARE(tag.getCount(), qMax(length, index + count));
        QCOMPARE(Publication::GetValue(&tag, index + count - 1), QVariant(2.0));
    } else {
        QCOMPARE(tag.getCount(), length);
        QCOMPARE(Publication::GetValue(&tag, length - 1), QVariant(1.0));
        QVERIFY(logged(first, QStringLiteral("^Peer link: write from 127\\.0\\.0\\.1:\\d+ to '%1' ends at %2, "
                                             "beyond the tag's bound \\d+ - refused")
                                  .arg(QRegularExpression::escape(name)).arg(qint64(index) + count)));
    }
    delete s;
}

void tst_PeerBounds::nonReadingPeerIsDisconnected()
{
    const quint16 port = startDaemon({{QStringLiteral("MaxUnsentBytes"), 1024 * 1024}});
    QVERIFY(port);
    const std::unique_ptr<Publication> big = bigTag(QStringLiteral("Bound.Big"));

    // A reader may take more than the bound in all, one publish after another.
    QTcpSocket *s = peertest::connectTo(port, this);
    QVERIFY(s);
    Wire reader(s);
    const int handle = handleOf(reader, QStringLiteral("Bound.Big"));
    QVERIFY(handle >= 0);
    for (int i = 0; i < 12; ++i) {
        reader.send(MessageCodex::ConstructAttachToGlobalPub(handle));
        QCOMPARE(MessageCodex::DecodePublishMessage(reader.take(MessageCodex::CmdPublish)).values.size(), 10000);
    }
    QVERIFY(!reader.closed);

    // A peer that asks for the tag again and again and reads nothing.
    const int first = logcapture::count();
    QByteArray requests;
    for (int i = 0; i < 400; ++i)
        requests += frame(MessageCodex::ConstructAttachToGlobalPub(handle));
    const int fd = nonReader(port, requests);
    QVERIFY(fd >= 0);

    QTRY_VERIFY_WITH_TIMEOUT(logged(first, QStringLiteral("^Peer link: 127\\.0\\.0\\.1:\\d+ does not read: \\d+ "
                                                          "bytes unsent, bound 1048576 - closing the connection$")),
                             20000);
    // The link goes once the requests already received are handled.
    QTRY_COMPARE_WITH_TIMEOUT(links(port), 1, 20000);
    ::close(fd);
    // The reader is served on.
    reader.send(MessageCodex::ConstructAttachToGlobalPub(handle));
    QVERIFY(!reader.take(MessageCodex::CmdPublish).isEmpty());
    delete s;
}

// Peers that ask for much and read nothing, each below the bound of a link: what all
// links hold is bounded, and given back once they are gone.
void tst_PeerBounds::unsentBytesAreBoundedInAll()
{
    const qint64 bound = 2 * 1024 * 1024;
    const quint16 port = startDaemon({{QStringLiteral("MaxUnsentBytes"), 256 * 1024 * 1024},
                                      {QStringLiteral("MaxUnsentBytesInAll"), bound}});
    QVERIFY(port);
    const std::unique_ptr<Publication> bulk = bigTag(QStringLiteral("Bound.Bulk"));
    QTcpSocket *s = peertest::connectTo(port, this);
    QVERIFY(s);
    Wire reader(s);
    const int handle = handleOf(reader, QStringLiteral("Bound.Bulk"));
    QVERIFY(handle >= 0);

    const int first = logcapture::count();
    QByteArray requests;
    for (int i = 0; i < 400; ++i)
        requests += frame(MessageCodex::ConstructAttachToGlobalPub(handle));
    const int peers = 4;
    QList<int> fds;
    for (int i = 0; i < peers; ++i) {
        const int fd = nonReader(port, requests);
        QVERIFY(fd >= 0);
        fds.append(fd);
    }
    // Each publish may pass the bound by one frame on its own link.
    const qint64 slack = (peers + 1) * 140 * 1024;
    qint64 most = 0;
    QVERIFY(QTest::qWaitFor([&] {
        most = qMax(most, onDaemon([](UCON::MultiPeerSpur *m) { return m->unsentBytes(); }));
        for (int fd : fds)
            if (!endedByHost(fd))
                return false;
        return true;
    }, 20000));
    QVERIFY2(most <= bound + slack, qPrintable(QString::number(most)));
    QVERIFY(logged(first, QStringLiteral("^Peer link: 127\\.0\\.0\\.1:\\d+ does not read: \\d+ bytes unsent, "
                                         "more than its share while all links hold \\d+, bound in all %1 - "
                                         "closing the connection$").arg(bound)));
    for (int fd : fds)
        ::close(fd);

    // Their links are gone, objects and bytes; the reader is served on.
    QTRY_COMPARE_WITH_TIMEOUT(links(port), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(onDaemon([](UCON::MultiPeerSpur *m) {
                                  return m->findChildren<UCON::PeerClient *>().size();
                              }), 1, 20000);
    QCOMPARE(onDaemon([](UCON::MultiPeerSpur *m) { return m->unsentBytes(); }), qint64(0));
    reader.bodies.clear();
    reader.send(MessageCodex::ConstructAttachToGlobalPub(handle));
    QCOMPARE(MessageCodex::DecodePublishMessage(reader.take(MessageCodex::CmdPublish)).values.size(), 10000);
    delete s;
}

// Peers that begin large frames and never end them, each below the largest frame: what
// all links hold of them is bounded, and a peer that sends whole frames is served on.
void tst_PeerBounds::begunFramesAreBoundedInAll()
{
    const qint64 bound = 4 * 1024 * 1024;
    const quint16 port = startDaemon({{QStringLiteral("MaxReceiveBytesInAll"), bound},
                                      {QStringLiteral("FrameTimeoutMs"), 100000000}});
    QVERIFY(port);
    QTcpSocket *s = peertest::connectTo(port, this);
    QVERIFY(s);
    Wire reader(s);
    const int handle = handleOf(reader, QStringLiteral("Bound.Marker"));
    QVERIFY(handle >= 0);

    // The head of a 60 MiB frame and 2 MiB of it, from each of four peers.
    QByteArray head(4, '\0');
    qToLittleEndian(quint32(60 * 1024 * 1024), head.data());
    const QByteArray begun = head + QByteArray(2 * 1024 * 1024, 'x');
    const int first = logcapture::count();
    const int peers = 4;
    QList<int> fds;
    for (int i = 0; i < peers; ++i) {
        const int fd = nonReader(port, QByteArray());
        QVERIFY(fd >= 0);
        fds.append(fd);
    }
    QTRY_COMPARE_WITH_TIMEOUT(links(port), peers + 1, 20000);
    for (int fd : qAsConst(fds))
        QVERIFY(::send(fd, begun.constData(), size_t(begun.size()), MSG_NOSIGNAL) > 0);
    // A link may pass its share by one read of 64 KiB.
    const qint64 slack = (peers + 1) * 64 * 1024;
    qint64 most = 0;
    int ended = 0;
    QVERIFY(QTest::qWaitFor([&] {
        most = qMax(most, onDaemon([](UCON::MultiPeerSpur *m) { return m->receivedBytes(); }));
        ended = 0;
        for (int fd : qAsConst(fds))
            ended += endedByHost(fd) ? 1 : 0;
        return ended >= peers / 2;
    }, 20000));
    QVERIFY2(most <= bound + slack, qPrintable(QString::number(most)));
    QVERIFY(logged(first, QStringLiteral("^Peer link: 127\\.0\\.0\\.1:\\d+ holds \\d+ bytes of a begun frame, more than "
                                         "its share while all links hold \\d+ - bound in all %1 - closing the "
                                         "connection$").arg(bound)));
    QVERIFY(onDaemon([](UCON::MultiPeerSpur *m) { return m->receivedBytes(); }) <= bound);
    for (int fd : qAsConst(fds))
        ::close(fd);

    // The reader is served on.
    reader.bodies.clear();
    reader.send(MessageCodex::ConstructAttachToGlobalPub(handle));
    QVERIFY(!reader.take(MessageCodex::CmdPublish).isEmpty());
    delete s;
}

// A peer that sends a malformed message and goes at once is named in the line, though the
// socket has forgotten its address by the time the message is judged.
void tst_PeerBounds::badMessageNamesItsPeer()
{
    const QByteArray bad = frame(badMessage());
    const quint16 daemon = startDaemon({});
    QVERIFY(daemon);
    const int first = logcapture::count();
    QTcpSocket *s = peertest::connectTo(daemon, this);
    QVERIFY(s);
    const quint16 port = s->localPort();
    s->write(bad);
    QVERIFY(s->waitForBytesWritten(10000));
    s->disconnectFromHost();
    delete s;
    QVERIFY(QTest::qWaitFor([&] { return logged(first, QStringLiteral("^Peer link: bad message from ")); }, 20000));
    QVERIFY2(logged(first, QStringLiteral("^Peer link: bad message from 127\\.0\\.0\\.1:%1 - ").arg(port)),
             qPrintable(logcapture::lines(first).join(QLatin1Char('\n'))));
}

void tst_PeerBounds::connectionsAreCapped()
{
    const quint16 port = startDaemon({{QStringLiteral("MaxConnectionsPerPeer"), 2},
                                      {QStringLiteral("MaxConnections"), 3}});
    QVERIFY(port);
    const QHostAddress one(QStringLiteral("127.0.0.1")), two(QStringLiteral("127.0.0.2"));
    // Each step: a connection from an address, and whether the daemon keeps it.
    struct Step { const QHostAddress *from; bool kept; };
    const Step steps[] = {{&one, true}, {&one, true}, {&one, false},  // two per address
                          {&two, true}, {&two, false}};               // three in all
    QList<QTcpSocket *> kept;
    int refused = 0;
    for (const Step &step : steps) {
        const int first = logcapture::count();
        QTcpSocket *s = peertest::connectTo(port, this, *step.from);
        QVERIFY(s);
        if (step.kept) {
            QTRY_COMPARE(links(port), kept.size() + 1);
            kept.append(s);
        } else {
            QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
            // A flood of refusals is summarised: the first is logged, with its reason.
            if (++refused == 1)
                QVERIFY(logged(first, QStringLiteral("^Peer link: refused connection from 127\\.0\\.0\\.1:\\d+ \\(2 "
                                                     "connections from that address, bound 2; 1 refused so far\\)$")));
            delete s;
        }
    }
    QCOMPARE(links(port), 3);
    // A place that comes free is taken again.
    delete kept.takeFirst();
    QTRY_COMPARE(links(port), 2);
    QTcpSocket *again = peertest::connectTo(port, this, two);
    QVERIFY(again);
    QTRY_COMPARE(links(port), 3);
    kept.append(again);
    qDeleteAll(kept);
}

void tst_PeerBounds::connectionsAreSharedFairly_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QString>("kept");
    // Four places, and each address may take them all: one address takes half.
    const QStringList loopback{QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")};
    const QStringList one{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
    QTest::newRow("one address") << loopback << one << QStringLiteral("yyn");
    // While only this host may connect, its loopback addresses are as many hosts.
    const QStringList two{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    QTest::newRow("this host only") << loopback << two << QStringLiteral("yyyyn");
    // When other hosts may, this host holds half the places through all of them.
    QTest::newRow("other hosts too") << (loopback + QStringList{QStringLiteral("10.0.0.0/8")}) << two
                                     << QStringLiteral("yynnn");
}

void tst_PeerBounds::connectionsAreSharedFairly()
{
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, from);
    QFETCH(QString, kept);
    const quint16 port = startDaemon({{QStringLiteral("AllowedPeers"), allowed},
                                      {QStringLiteral("MaxConnectionsPerPeer"), 4},
                                      {QStringLiteral("MaxConnections"), 4}});
    QVERIFY(port);
    QList<QTcpSocket *> sockets;
    int served = 0;
    for (int i = 0; i < from.size(); ++i) {
        QTcpSocket *s = peertest::connectTo(port, this, QHostAddress(from[i]));
        QVERIFY(s);
        sockets.append(s);
        if (kept[i] == QLatin1Char('y')) {
            ++served;
            QTRY_COMPARE(links(port), served);
        } else {
            QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
        }
    }
    QCOMPARE(links(port), served);
    qDeleteAll(sockets);
}

// 2000 ms at the tests' time scale of 0.05: 100 ms.
void tst_PeerBounds::begunFrameTimesOut()
{
    const quint16 port = startDaemon({{QStringLiteral("FrameTimeoutMs"), 2000}});
    QVERIFY(port);
    QTcpSocket *idle = peertest::connectTo(port, this);
    QTcpSocket *whole = peertest::connectTo(port, this);
    QTcpSocket *slow = peertest::connectTo(port, this);
    QVERIFY(idle && whole && slow);
    QTRY_COMPARE(links(port), 3);
    QSignalSpy slowGone(slow, &QAbstractSocket::disconnected);
    const quint16 slowPort = slow->localPort();

    // A whole frame, then silence; then three bytes of a length field, and no more.
    const int first = logcapture::count();
    whole->write(frame(MessageCodex::ConstructAttachToGlobalPub(12345)));
    whole->flush();
    slow->write(QByteArray::fromHex("0c0000"));
    QTRY_COMPARE(slowGone.count(), 1);
    QVERIFY(logged(first, QStringLiteral("^Peer link: frame from 127\\.0\\.0\\.1:%1 not complete within 2000 ms - "
                                         "closing the connection$").arg(slowPort)));
    // Time between frames is not bounded.
    QCOMPARE(idle->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(whole->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(links(port), 2);
    delete idle;
    delete whole;
    delete slow;
}

enum class Ending { BadFrame, BadMessage, BegunFrame, WrongKey, Reset };
Q_DECLARE_METATYPE(Ending)

void tst_PeerBounds::linkEndsWhileFramesWait_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("bad frame") << Ending::BadFrame;
    QTest::newRow("bad message") << Ending::BadMessage;
    QTest::newRow("begun frame times out") << Ending::BegunFrame;
    QTest::newRow("wrong scramble key") << Ending::WrongKey;
    QTest::newRow("reset at once") << Ending::Reset;
}

// A request that queues an answer and, in the same write, what ends the link: the host
// closes the link with the answer still waiting and serves on.
void tst_PeerBounds::linkEndsWhileFramesWait()
{
    QFETCH(Ending, ending);
    const QString key = QStringLiteral("S2V5T25l");
    const bool scrambled = ending == Ending::WrongKey;
    QVariantMap keys{{QStringLiteral("FrameTimeoutMs"), 2000}};
    if (scrambled) {
        keys.insert(QStringLiteral("Scramble"), true);
        keys.insert(QStringLiteral("ScrambleKey"), key);
    }
    const quint16 port = startDaemon(keys);
    QVERIFY(port);
    const auto wrap = [&](const QByteArray &message, const QString &with) {
        return scrambled ? MessageCodex::WrapInEnvelope(with, message) : message;
    };

    // A peer that stays, and learns the marker's handle.
    QTcpSocket *s = peertest::connectTo(port, this);
    QVERIFY(s);
    Wire reader(s);
    int handle = -1;
    QVERIFY(QTest::qWaitFor([&] {
        for (const QByteArray &b : reader.bodies) {
            QByteArray body = b;
            if (scrambled && MessageCodex::UnwrapEnvelope(b, key, &body) != MessageCodex::EnvelopeOk)
                continue;
            if (MessageCodex::DecodeCMD(body) == MessageCodex::CmdNewName
                && MessageCodex::DecodeNewNames(body).name == m_marker->getName())
                handle = MessageCodex::DecodeNewNames(body).handle;
        }
        return handle >= 0;
    }, 20000));

    QByteArray bytes = frame(wrap(MessageCodex::ConstructAttachToGlobalPub(handle), key));
    switch (ending) {
    case Ending::BadFrame:
        bytes += QByteArray::fromHex("ffffffff");
        break;
    case Ending::BadMessage:
        bytes += frame(badMessage());
        break;
    case Ending::BegunFrame:
        bytes += QByteArray::fromHex("0c0000");
        break;
    case Ending::WrongKey:
        for (int i = 0; i < 3; ++i)
            bytes += frame(wrap(MessageCodex::ConstructAttachToGlobalPub(handle), QStringLiteral("wrong")));
        break;
    case Ending::Reset:
        break;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
    QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    if (ending == Ending::Reset) {
        const linger reset {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        ::close(fd);
    } else {
        // The host ends the link: what it sent before, then the end.
        QTRY_VERIFY_WITH_TIMEOUT(endedByHost(fd), 20000);
        ::close(fd);
    }
    QTRY_COMPARE_WITH_TIMEOUT(links(port), 1, 20000);

    // The staying peer is served on.
    reader.bodies.clear();
    reader.send(wrap(MessageCodex::ConstructAttachToGlobalPub(handle), key));
    QVERIFY(QTest::qWaitFor([&] {
        for (const QByteArray &b : reader.bodies) {
            QByteArray body = b;
            if (scrambled && MessageCodex::UnwrapEnvelope(b, key, &body) != MessageCodex::EnvelopeOk)
                continue;
            if (MessageCodex::DecodeCMD(body) == MessageCodex::CmdPublish)
                return true;
        }
        return false;
    }, 20000));
    delete s;
}

void tst_PeerBounds::floodsAreSummarised_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tenth");
    QTest::addColumn<int>("linesPerLink");
    const QString links = QStringLiteral("\\(10 such links so far\\)$");
    QTest::newRow("bad frame") << QVariantMap() << QByteArray::fromHex("ffffffff")
                               << QStringLiteral("^Peer link: bad frame from ") << links << 1;
    // A new name (200) with nothing after its command.
    QTest::newRow("bad message") << QVariantMap() << QByteArray::fromHex("0800000004000000c8000000")
                                 << QStringLiteral("^Peer link: bad message from ") << links << 1;
    QTest::newRow("begun frame") << QVariantMap{{QStringLiteral("FrameTimeoutMs"), 2000}}
                                 << QByteArray::fromHex("0c0000")
                                 << QStringLiteral("^Peer link: frame from .* not complete") << links << 1;
    QByteArray wrongKey;
    for (int i = 0; i < UCON::PeerClient::MaxWrongKeyFrames; ++i)
        wrongKey += frame(MessageCodex::WrapInEnvelope(QStringLiteral("wrong"),
                                                       MessageCodex::ConstructAttachToGlobalPub(0)));
    QTest::newRow("wrong scramble key")
        << QVariantMap{{QStringLiteral("Scramble"), true}, {QStringLiteral("ScrambleKey"), QStringLiteral("S2V5T25l")}}
        << wrongKey << QStringLiteral("^Invader Alert: ") << links << 2;  // its first frame, its end
    QTest::newRow("not allowed") << QVariantMap{{QStringLiteral("AllowedPeers"), QStringLiteral("10.0.0.0/8")}}
                                 << QByteArray() << QStringLiteral("^Peer link: refused connection from ")
                                 << QStringLiteral("\\(not in the allowed peers; 10 refused so far\\)$") << 1;
}

// Twelve connections that each end the same way: the first and the tenth are logged.
void tst_PeerBounds::floodsAreSummarised()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QFETCH(QString, tenth);
    QFETCH(int, linesPerLink);
    const quint16 port = startDaemon(keys);
    QVERIFY(port);
    const int first = logcapture::count();
    QList<int> fds;
    for (int i = 0; i < 12; ++i) {
        const int fd = nonReader(port, bytes);
        QVERIFY(fd >= 0);
        fds.append(fd);
    }
    QVERIFY(QTest::qWaitFor([&] {
        for (int fd : fds)
            if (!endedByHost(fd))
                return false;
        return true;
    }, 20000));
    for (int fd : fds)
        ::close(fd);
    QTRY_COMPARE(links(port), 0);
    const QStringList lines = logcapture::lines(first).filter(QRegularExpression(line));
    QCOMPARE(lines.size(), 2 * linesPerLink);
    QVERIFY2(!lines.first().contains(QLatin1String("so far")), qPrintable(lines.first()));
    QVERIFY2(QRegularExpression(tenth).match(lines.last()).hasMatch(), qPrintable(lines.last()));
}

QTEST_GUILESS_MAIN(tst_PeerBounds)
#include "tst_peerbounds.moc"
