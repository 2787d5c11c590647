// The router simulator against a plain socket that plays the bridge: what it offers,
// how it answers a subscription, silence on demand, heartbeats, and dialling a listener.
#include <qnxroutersimulator.h>

#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using jvl::QnxRouterSimulator;

namespace {

// An upper limit in milliseconds; the QTRY macros go on as soon as their condition holds.
constexpr int kWait = 20000;

QByteArray int32(qint32 v)
{
    return QnxRouterSimulator::int32(v);
}

// The bridge's end: frames out, messages in.
class Bridge
{
public:
    explicit Bridge(QTcpSocket *socket) : m_socket(socket)
    {
        // Connected before the first read(), so bytes that arrive later raise the signal and those
        // already buffered are fetched at once.
        QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
        read(); // what arrived before this end was made
    }
    void send(const QByteArray &m) { m_socket->write(int32(m.size()) + m); }
    QList<QByteArray> of(char command) const
    {
        QList<QByteArray> out;
        for (const QByteArray &m : messages)
            if (m.startsWith(command))
                out << m;
        return out;
    }
    // Payloads in order of arrival, without their length prefix.
    QList<QByteArray> messages;

private:
    void read()
    {
        m_buffer += m_socket->readAll();
        while (m_buffer.size() >= 4) {
            const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData());
            // An incomplete frame stays in m_buffer until the next readyRead.
            if (m_buffer.size() < 4 + length)
                break;
            messages << m_buffer.mid(4, length);
            m_buffer.remove(0, 4 + length);
        }
    }

    QTcpSocket *m_socket;
    QByteArray m_buffer;
};

// The two zero fields fill the header to 17 bytes, where the router looks for the name. For
// "pm/speed" the message is 25 bytes long.
QByteArray subscribe(qint32 id, const QByteArray &name)
{
    return QByteArray(1, 'C') + int32(id) + int32(name.size()) + int32(0) + int32(0) + name;
}

} // namespace

// Each test makes its own router and lets the system choose the ports, so the tests share no state
// and run in any order.
class tst_QnxRouterSim : public QObject
{
    Q_OBJECT
private slots:
    void offersAndAnswersSubscriptions();
    void staysSilentOnDemand();
    void dialsAListeningBridge();
};

void tst_QnxRouterSim::offersAndAnswersSubscriptions()
{
    QnxRouterSimulator router;
    QVERIFY(router.listen());
    router.addArticle(QStringLiteral("pm/speed"), 4, 2);
    // Set before the subscribe, so the answer must carry the stored values and not the initial
    // zeros.
    router.setValues(QStringLiteral("pm/speed"), 0, {1.5, 2.5});
    router.addArticle(QStringLiteral("pm/flags"), 0, 1, QnxRouterSimulator::Offer::Plain);

    QTcpSocket socket;
    Bridge bridge(&socket);
    socket.connectToHost(QHostAddress::LocalHost, router.port());
    QTRY_COMPARE_WITH_TIMEOUT(bridge.messages.size(), 2, kWait);
    // The explicit length 10 keeps the closing NUL, which a plain C string would lose.
    QCOMPARE(bridge.of('A').first(), QByteArray("Apm/flags\0", 10));
    const QByteArray offer = bridge.of('a').first();
    // Command byte, then "pm/speed" with its NUL (9), then the fixed header block (275). The type
    // code comes straight after the name, at 10.
    QCOMPARE(offer.size(), 1 + 9 + 275);
    QCOMPARE(offer.at(10), char(4));                                   // type code
    QCOMPARE(qFromLittleEndian<qint32>(offer.constData() + 10 + 270), 2); // element count

    bridge.send(subscribe(100, "pm/speed"));
    // 'D' is the last of the three answers on the link, so 'G' and 'O' can be checked without
    // another wait.
    QTRY_COMPARE_WITH_TIMEOUT(bridge.of('D').size(), 1, kWait);
    QCOMPARE(bridge.of('G').first(), QByteArray(1, 'G') + int32(100) + int32(163) + router.pblId("pm/speed"));
    QCOMPARE(bridge.of('O').first(), QByteArray(1, 'O') + int32(100));
    // The expected bytes are built with Qt's endian helpers and not with encode(), so an error in
    // encode() cannot hide itself.
    QByteArray doubles(16, '\0');
    qToLittleEndian(1.5, doubles.data());
    qToLittleEndian(2.5, doubles.data() + 8);
    QCOMPARE(bridge.of('D').first(), QByteArray(1, 'D') + int32(100) + int32(163) + router.pblId("pm/speed")
                                         + int32(0) + int32(2) + int32(8) + char(4) + doubles);
    QCOMPARE(router.subscriptionId(QStringLiteral("pm/speed")), 100);

    // Recorded as received; unsubscribe ends the subscription.
    const QByteArray write = QnxRouterSimulator::dataMessage(100, router.pblId("pm/speed"), 1, 1, 8, 4, doubles.left(8));
    // The router has no branch for an incoming 'D': it is recorded and the article's values stay
    // as they are.
    bridge.send(write);
    bridge.send(QByteArray(1, 'K') + int32(100));
    // 'K' follows 'D' on the same link, so once the subscription is gone the 'D' is in the record
    // too.
    QTRY_VERIFY_WITH_TIMEOUT(router.subscriptions().isEmpty(), kWait);
    QCOMPARE(router.received('D'), QList<QByteArray> {write});

    router.removeArticle(QStringLiteral("pm/flags"));
    QTRY_COMPARE_WITH_TIMEOUT(bridge.of('X').size(), 1, kWait);
    QCOMPARE(bridge.of('X').first(), QByteArray("Xpm/flags\0", 10));
}

void tst_QnxRouterSim::staysSilentOnDemand()
{
    QnxRouterSimulator router;
    QVERIFY(router.listen());
    router.addArticle(QStringLiteral("quiet"), 2, 1, QnxRouterSimulator::Offer::ShortHeader);
    router.setAnswerSubscriptions(false);
    QTcpSocket socket;
    Bridge bridge(&socket);
    socket.connectToHost(QHostAddress::LocalHost, router.port());
    QTRY_COMPARE_WITH_TIMEOUT(bridge.of('r').size(), 1, kWait);
    bridge.send(subscribe(7, "quiet"));
    // The subscription is registered even though no answer is sent; waiting for it shows that the
    // router has handled the message.
    QTRY_COMPARE_WITH_TIMEOUT(router.subscriptionId(QStringLiteral("quiet")), 7, kWait);

    // Heartbeats on demand; anything said to the subscription would have come first.
    router.setHeartbeatPeriod(10);
    QTRY_VERIFY_WITH_TIMEOUT(bridge.of('Z').size() >= 2, kWait);
    router.setHeartbeatPeriod(0);
    QVERIFY(bridge.of('G').isEmpty() && bridge.of('D').isEmpty());
}

void tst_QnxRouterSim::dialsAListeningBridge()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QnxRouterSimulator router;
    // No link exists yet, so the offer goes out when the dialled connection is adopted.
    router.addArticle(QStringLiteral("dialled"), 1, 3);
    // From a loopback address of its choice, so that a bridge sees several routers.
    const QHostAddress from(QStringLiteral("127.0.0.2"));
    router.connectTo(listener.serverPort(), from);
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), kWait);
    QTcpSocket *socket = listener.nextPendingConnection();
    QCOMPARE(socket->peerAddress(), from);
    // The offer may have arrived before this point; the constructor's own read() picks it up.
    Bridge bridge(socket);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.of('a').size(), 1, kWait);
    QCOMPARE(router.connectionCount(), 1);
    // Closing the far end must make the router drop the link by itself.
    socket->abort();
    QTRY_COMPARE_WITH_TIMEOUT(router.connectionCount(), 0, kWait);
}

QTEST_MAIN(tst_QnxRouterSim)
#include "tst_qnxroutersim.moc"
