// The Modbus server window against hostile masters on loopback: who may connect and how
// many, requests that are late, idle or malformed, and the window host's listeners (the
// Modbus server's and the peer link's) when the process runs out of descriptors.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvguitest/guitesthost.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/plugininstance.h>
#include <jorvtestsupport/teststorage.h>

#include <QtCore/QSettings>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using jvl::JorvSettings;
using jvl::test::PluginInstance;

namespace {

const char kPlugin[] = "jorv3modbus-server";

quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool Logged(int first, const QString &pattern)
{
    const QRegularExpression re(pattern);
    for (const QString &line : logcapture::lines(first))
        if (re.match(line).hasMatch())
            return true;
    return false;
}

// Read holding register 0 of unit 1, transaction 1.
const QByteArray kReadRequest = QByteArray::fromHex("000100000006010300000001");

QTcpSocket *ConnectTo(quint16 port, QObject *parent, const QHostAddress &from = QHostAddress::LocalHost)
{
    auto *s = new QTcpSocket(parent);
    s->bind(from);
    s->connectToHost(QHostAddress::LocalHost, port);
    if (!s->waitForConnected(10000)) {
        delete s;
        return nullptr;
    }
    return s;
}

// Whether the server answers a read of holding register 0 on the socket.
bool Answers(QTcpSocket *s)
{
    s->write(kReadRequest);
    s->flush();
    QByteArray reply;
    (void)QTest::qWaitFor([&] {
        reply += s->readAll();
        return reply.size() >= 11 || s->state() != QAbstractSocket::ConnectedState;
    }, 20000);
    return reply.size() == 11 && reply.startsWith(QByteArray::fromHex("0001000000050103"));
}

// True once the server has closed the socket.
bool Closed(QTcpSocket *s)
{
    return QTest::qWaitFor([s] { return s->state() == QAbstractSocket::UnconnectedState; }, 20000);
}

// A raw loopback client: -1 when the process has no descriptor left for it.
int RawClient(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

} // namespace

class tst_ModbusServerBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void onlyAllowedPeers();
    void connectionsAreCapped();
    void badRequests_data();
    void badRequests();
    void lateOrIdleConnectionsClose();
    void listenersSurviveDescriptorExhaustion();

private:
    // Writes the keys into a group of the host's ini file.
    static void setIni(const QString &group, const QVariantMap &keys);
    // Loads an instance whose window serves Modbus TCP on a free loopback port; 0 on failure.
    quint16 startServer(const QString &name);

    std::unique_ptr<jvl::test::TestStorage> m_storage;
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<PluginInstance> m_instance;
    rlimit m_limit {};
};

void tst_ModbusServerBounds::initTestCase()
{
    m_storage = std::make_unique<jvl::test::TestStorage>();
    QVERIFY(m_storage->isValid());
    m_host = std::make_unique<guitest::TestHostWindow>();
    m_host->show();
    logcapture::install();
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &m_limit), 0);
}

void tst_ModbusServerBounds::cleanupTestCase()
{
    m_host.reset();
}

void tst_ModbusServerBounds::cleanup()
{
    ::setrlimit(RLIMIT_NOFILE, &m_limit);
    m_instance.reset();
    JorvSettings ini(QString{});
    ini.scfg()->remove(QStringLiteral("ModbusServer"));
    ini.scfg()->remove(QStringLiteral("PeerLink"));
}

void tst_ModbusServerBounds::setIni(const QString &group, const QVariantMap &keys)
{
    JorvSettings ini(QString{});
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        ini.scfg()->setValue(group + QLatin1Char('/') + it.key(), it.value());
}

quint16 tst_ModbusServerBounds::startServer(const QString &name)
{
    m_instance = std::make_unique<PluginInstance>(QString::fromLatin1(kPlugin), name);
    if (!m_instance->isLoaded())
        return 0;
    QWidget *page = m_host->findChild<QWidget *>(QStringLiteral("tabmodbus-server%1%2").arg(name).arg(m_instance->id()));
    QWidget *w = page ? page->findChild<QWidget *>(QStringLiteral("ModbusServer")) : nullptr;
    if (!w)
        return 0;
    const quint16 port = FreePort();
    w->findChild<QComboBox *>(QStringLiteral("connectType"))->setCurrentIndex(1);
    w->findChild<QLineEdit *>(QStringLiteral("portEdit"))->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    w->findChild<QPushButton *>(QStringLiteral("connectButton"))->click();
    return QTest::qWaitFor([w] {
        return w->findChild<QPushButton *>(QStringLiteral("connectButton"))->text() == QLatin1String("Disconnect");
    }, 20000) ? port : 0;
}

// Loopback only by default; another allow-list lets in only its own.
void tst_ModbusServerBounds::onlyAllowedPeers()
{
    setIni(QStringLiteral("ModbusServer"), {{QStringLiteral("AllowedPeers"), QStringLiteral("127.0.0.2")}});
    const quint16 port = startServer(QStringLiteral("MBB1"));
    QVERIFY(port);
    const int first = logcapture::count();
    std::unique_ptr<QTcpSocket> stranger(ConnectTo(port, nullptr));
    QVERIFY(stranger);
    QVERIFY(Closed(stranger.get()));
    QVERIFY(Logged(first, QStringLiteral("^modbus-server <MBB1>: refused connection from 127\\.0\\.0\\.1:\\d+ "
                                         "\\(not in the allowed peers\\)$")));
    std::unique_ptr<QTcpSocket> allowed(ConnectTo(port, nullptr, QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(allowed);
    QVERIFY(Answers(allowed.get()));
}

void tst_ModbusServerBounds::connectionsAreCapped()
{
    setIni(QStringLiteral("ModbusServer"), {{QStringLiteral("MaxConnections"), 3},
                                            {QStringLiteral("MaxConnectionsPerPeer"), 2}});
    const quint16 port = startServer(QStringLiteral("MBB2"));
    QVERIFY(port);
    const QHostAddress one(QStringLiteral("127.0.0.1")), two(QStringLiteral("127.0.0.2"));
    struct Step { const QHostAddress *from; bool kept; };
    const Step steps[] = {{&one, true}, {&one, true}, {&one, false},  // two per address
                          {&two, true}, {&two, false}};               // three in all
    std::vector<std::unique_ptr<QTcpSocket>> kept;
    const int first = logcapture::count();
    for (const Step &step : steps) {
        std::unique_ptr<QTcpSocket> s(ConnectTo(port, nullptr, *step.from));
        QVERIFY(s);
        if (step.kept) {
            QVERIFY(Answers(s.get()));
            kept.push_back(std::move(s));
        } else {
            QVERIFY(Closed(s.get()));
        }
    }
    QVERIFY(Logged(first, QStringLiteral("^modbus-server <MBB2>: refused connection from 127\\.0\\.0\\.1:\\d+ \\(2 "
                                         "connections from that address, bound 2; 1 refused so far\\)$")));
    // A place that comes free is taken again.
    kept.erase(kept.begin());
    std::unique_ptr<QTcpSocket> again;
    QVERIFY(QTest::qWaitFor([&] {
        again.reset(ConnectTo(port, nullptr, two));
        return again && Answers(again.get());
    }, 20000));
}

void tst_ModbusServerBounds::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("why");
    QTest::newRow("protocol id 1") << QByteArray::fromHex("000100010006010300000001")
                                   << QStringLiteral("protocol id 1, not 0");
    QTest::newRow("length 0") << QByteArray::fromHex("0001000000000103") << QStringLiteral("length field 0 outside 2..254");
    QTest::newRow("length 300") << QByteArray::fromHex("00010000012c0103")
                                << QStringLiteral("length field 300 outside 2..254");
    QTest::newRow("length 65535") << QByteArray::fromHex("00010000ffff0103")
                                  << QStringLiteral("length field 65535 outside 2..254");
    QTest::newRow("length above the request") << QByteArray::fromHex("00010000000801030000000100ff")
                                              << QStringLiteral("length field 8 where function 3 takes 6 bytes");
    QTest::newRow("length below the request") << QByteArray::fromHex("00010000000401030000")
                                              << QStringLiteral("length field 4 where function 3 takes 6 bytes");
}

// Qt's server would answer these or wait for ever: each closes its connection unanswered,
// with a line; a well-formed master on another connection is served on.
void tst_ModbusServerBounds::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, why);
    const quint16 port = startServer(QStringLiteral("MBB3"));
    QVERIFY(port);
    std::unique_ptr<QTcpSocket> good(ConnectTo(port, nullptr));
    std::unique_ptr<QTcpSocket> bad(ConnectTo(port, nullptr));
    QVERIFY(good && bad);
    const int first = logcapture::count();
    bad->write(request);
    bad->flush();
    QVERIFY(Closed(bad.get()));
    QCOMPARE(bad->readAll(), QByteArray());
    QVERIFY(Logged(first, QStringLiteral("^modbus-server <MBB3>: bad request \\(%1\\) from 127\\.0\\.0\\.1:\\d+ - "
                                         "closing the connection").arg(QRegularExpression::escape(why))));
    QVERIFY(Answers(good.get()));
}

// 2000 ms for a request and 40000 ms of silence at the test's time scale of 0.05: the idle
// bound is well apart from the request's, so a loaded machine does not close the busy master.
void tst_ModbusServerBounds::lateOrIdleConnectionsClose()
{
    setIni(QStringLiteral("ModbusServer"), {{QStringLiteral("FrameTimeoutMs"), 2000},
                                            {QStringLiteral("IdleTimeoutMs"), 40000}});
    const quint16 port = startServer(QStringLiteral("MBB4"));
    QVERIFY(port);
    std::unique_ptr<QTcpSocket> slow(ConnectTo(port, nullptr));
    std::unique_ptr<QTcpSocket> idle(ConnectTo(port, nullptr));
    std::unique_ptr<QTcpSocket> busy(ConnectTo(port, nullptr));
    QVERIFY(slow && idle && busy);
    QVERIFY(Answers(busy.get()));
    const int first = logcapture::count();
    slow->write(kReadRequest.left(9));
    slow->flush();
    QVERIFY(Closed(slow.get()));
    QVERIFY(Logged(first, QStringLiteral("^modbus-server <MBB4>: request not complete within 2000 ms from "
                                         "127\\.0\\.0\\.1:\\d+ - closing the connection$")));
    // A master that asks now and then stays; one that says nothing goes.
    QElapsedTimer clock;
    clock.start();
    while (idle->state() == QAbstractSocket::ConnectedState && clock.elapsed() < 60000)
        QVERIFY(Answers(busy.get()));
    QCOMPARE(idle->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(Logged(first, QStringLiteral("^modbus-server <MBB4>: nothing received for 40000 ms from "
                                         "127\\.0\\.0\\.1:\\d+ - closing the connection$")));
    QVERIFY(Answers(busy.get()));
}

// Connections held up to a lowered descriptor limit stop both listeners of the host; the
// links they serve go on, and once descriptors are free both accept again.
void tst_ModbusServerBounds::listenersSurviveDescriptorExhaustion()
{
    const QVariantMap many{{QStringLiteral("MaxConnections"), 1000}, {QStringLiteral("MaxConnectionsPerPeer"), 1000}};
    setIni(QStringLiteral("ModbusServer"), many);
    setIni(QStringLiteral("ModbusServer"), {{QStringLiteral("IdleTimeoutMs"), 100000000}});
    setIni(QStringLiteral("PeerLink"), many);
    setIni(QStringLiteral("PeerLink"), {{QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1")}});
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
    if (!cloud->HasPeerPluginFactory())
        jvl::UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    const quint16 peerPort = FreePort();
    // Something to offer a peer that connects.
    jvl::Publication marker(nullptr, QStringLiteral("Bounds.Marker"),
                            UserDataProperty(QStringLiteral("marker"), 1, 1, QVariant::Double, true));
    marker.Update(QVariant(1.0), 0);
    const UNIQUID point = cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(peerPort));
    std::unique_ptr<QTcpSocket> peer;
    QVERIFY(QTest::qWaitFor([&] {
        peer.reset(ConnectTo(peerPort, nullptr));
        return peer != nullptr;
    }, 20000));
    const quint16 modbusPort = startServer(QStringLiteral("MBB5"));
    QVERIFY(modbusPort);
    std::unique_ptr<QTcpSocket> master(ConnectTo(modbusPort, nullptr));
    QVERIFY(master);
    QVERIFY(Answers(master.get()));

    // Room for a few dozen connections, then none.
    const int first = logcapture::count();
    rlimit lowered = m_limit;
    lowered.rlim_cur = rlim_t(OpenDescriptors() + 48);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Two descriptors kept back for the last connections.
    int spare[2] = {::dup(0), ::dup(0)};
    QVERIFY(spare[0] >= 0 && spare[1] >= 0);
    QList<int> held;
    for (int i = 0;; ++i) {
        const int fd = RawClient(i % 2 ? peerPort : modbusPort);
        if (fd < 0)
            break;
        held.append(fd);
        QTest::qWait(1);  // the listeners take what they can
    }
    QVERIFY(held.size() > 4);
    // The last descriptors go to a connection to each listener, which cannot take it.
    for (int i : {0, 1}) {
        ::close(spare[i]);
        const int fd = RawClient(i == 0 ? modbusPort : peerPort);
        QVERIFY(fd >= 0);
        held.append(fd);
    }
    QVERIFY(QTest::qWaitFor([&] {
        return Logged(first, QStringLiteral("^Peer link: cannot accept connections on port %1 \\(no "
                                            "descriptor left, limit \\d+\\), \\d+ waiting - ").arg(peerPort))
               && Logged(first, QStringLiteral("^modbus-server <MBB5>: cannot accept connections on port %1 \\(no "
                                               "descriptor left, limit \\d+\\), \\d+ waiting - ")
                                    .arg(modbusPort));
    }, 20000));
    // One line for the spell, however many attempts fail.
    QTest::qWait(300);
    QCOMPARE(logcapture::lines(first).filter(QStringLiteral("cannot accept")).size(), 2);
    // The links served go on.
    QVERIFY(Answers(master.get()));
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);

    for (int fd : qAsConst(held))
        ::close(fd);
    QVERIFY(QTest::qWaitFor([&] {
        return Logged(first, QStringLiteral("^Peer link: accepting connections on port %1 again, after \\d+ ms$").arg(peerPort))
               && Logged(first, QStringLiteral("^modbus-server <MBB5>: accepting connections on port %1 again, "
                                               "after \\d+ ms$").arg(modbusPort));
    }, 20000));
    ::setrlimit(RLIMIT_NOFILE, &m_limit);
    std::unique_ptr<QTcpSocket> newMaster(ConnectTo(modbusPort, nullptr));
    QVERIFY(newMaster);
    QVERIFY(Answers(newMaster.get()));
    // A new peer is served: the daemon offers it the names it serves.
    std::unique_ptr<QTcpSocket> newPeer(ConnectTo(peerPort, nullptr));
    QVERIFY(newPeer);
    QVERIFY(QTest::qWaitFor([&] { return newPeer->bytesAvailable() > 0; }, 20000));
    cloud->RemovePeerConnectionPoint(point);
}

QTEST_MAIN(tst_ModbusServerBounds)
#include "tst_modbusserverbounds.moc"
