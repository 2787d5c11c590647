#include <QtTest/QtTest>

#include <jorvcore/peer/jorvqtcpserver.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/peerframecutter.h>
#include <jorvcore/peer/tcptransportmedia.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

using jvl::MessageCodex;
using jvl::PeerFrameCutter;

namespace {

// A frame on the wire: uint32 N, then the N bytes of the message.
QByteArray frameOf(const QByteArray &message)
{
    QByteArray f;
    QDataStream s(&f, QIODevice::WriteOnly);
    s.setVersion(17);
    s.setByteOrder(QDataStream::LittleEndian);
    s << message;
    return f;
}

QByteArray le32(qint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QList<QByteArray> cut(PeerFrameCutter &c, PeerFrameCutter::Result *last = nullptr)
{
    QList<QByteArray> out;
    QByteArray body;
    PeerFrameCutter::Result r;
    while ((r = c.next(&body)) == PeerFrameCutter::Body)
        out.append(body);
    if (last)
        *last = r;
    return out;
}

// Keeps the descriptors of accepted connections, as the peer manager adopts them.
class DescriptorServer : public QTcpServer
{
public:
    QList<qintptr> descriptors;

protected:
    void incomingConnection(qintptr socketDescriptor) override { descriptors.append(socketDescriptor); }
};

} // namespace

class tst_PeerStream : public QObject
{
    Q_OBJECT
private slots:
    void oneByteAtATime();
    void manyMessagesInOneRead();
    void threeBytesOfALengthGiveNothing();
    void readInPlaceTakesOnlyWhatWasRead();
    void badFrames_data();
    void badFrames();
    void judgedFrames_data();
    void judgedFrames();
    void transportOverLoopback();
    void transportClosesOnBadFrame();
    void receiverClosingLinkKeepsItsBody();
    void disconnectMidFrameStartsCleanOnReconnect();
    void sendOnUnconnectedTransportWritesNothing();
    void destroyedWhileConnectedClosesWhole();
    void burstArrivesWholeAndInOrder_data();
    void burstArrivesWholeAndInOrder();
    void serverHandsOnAllowedPeer();
    void serverRefusesPeerOutsideAllowList();
    void allowListParsing();
};

void tst_PeerStream::oneByteAtATime()
{
    const QByteArray message = MessageCodex::ConstructNewName(QStringLiteral("Tag"), 3, jvl::UserDataProperty());
    const QByteArray frame = frameOf(message);
    PeerFrameCutter c;
    int bodies = 0;
    for (int i = 0; i < frame.size(); ++i) {
        c.append(frame.constData() + i, 1);
        const QList<QByteArray> got = cut(c);
        bodies += got.size();
        if (i + 1 < frame.size()) {
            QCOMPARE(got.size(), 0);
        } else {
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first(), message.mid(4));
        }
    }
    QCOMPARE(bodies, 1);
    QCOMPARE(c.buffered(), 0);
    QCOMPARE(c.pendingLength(), 0);
}

void tst_PeerStream::manyMessagesInOneRead()
{
    QByteArray stream;
    QList<QByteArray> messages;
    for (int i = 0; i < 500; ++i) {
        const QByteArray m = (i % 2) ? MessageCodex::ConstructAttachToGlobalPub(i)
                                     : MessageCodex::ConstructUpdate(i, 0, jvl::JorvVArray{double(i)}, QVariant(), 4);
        messages.append(m.mid(4));
        stream += frameOf(m);
    }
    // Everything at once, then split at an awkward place.
    for (int split : {int(stream.size()), 7, 4097}) {
        PeerFrameCutter c;
        c.append(stream.left(split));
        QList<QByteArray> got = cut(c);
        c.append(stream.mid(split));
        got += cut(c);
        QCOMPARE(got.size(), messages.size());
        QCOMPARE(got, messages);
    }
}

void tst_PeerStream::threeBytesOfALengthGiveNothing()
{
    const QByteArray frame = frameOf(MessageCodex::ConstructPublisherDown(2));
    PeerFrameCutter c;
    c.append(frame.left(3));
    QVERIFY(cut(c).isEmpty());
    QCOMPARE(c.pendingLength(), 0);
    c.append(frame.mid(3));
    QCOMPARE(cut(c).size(), 1);
}

void tst_PeerStream::readInPlaceTakesOnlyWhatWasRead()
{
    QByteArray stream;
    QList<QByteArray> messages;
    for (int i = 0; i < 300; ++i) {
        const QByteArray m = MessageCodex::ConstructUpdate(i, 0, jvl::JorvVArray{double(i)}, QVariant(), 4);
        messages.append(m.mid(4));
        stream += frameOf(m);
    }
    // As a socket read does: room for more than arrives, short reads, an empty one, and
    // the bodies cut between reads (so that consumed bytes are dropped on the way).
    PeerFrameCutter c;
    QList<QByteArray> got;
    int at = 0;
    int piece = 1;
    while (at < stream.size()) {
        const int n = qMin(piece, int(stream.size()) - at);
        char *room = c.reserve(n + 100);
        QVERIFY(room);
        memcpy(room, stream.constData() + at, size_t(n));
        c.commit(n);
        at += n;
        got += cut(c);
        QVERIFY(c.reserve(64));
        c.commit(0);
        piece = piece * 3 % 4099 + 1;
    }
    QCOMPARE(got, messages);
    QCOMPARE(c.buffered(), 0);

    // A bad cutter gives no room until it is cleared.
    c.append(le32(-5));
    QVERIFY(cut(c).isEmpty());
    QVERIFY(c.isBad());
    QVERIFY(!c.reserve(16));
    c.clear();
    QVERIFY(c.reserve(16));
    c.commit(0);
    QCOMPARE(c.buffered(), 0);
}

void tst_PeerStream::badFrames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("negative length") << le32(-5) + QByteArray(16, 0);
    QTest::newRow("length below a message") << le32(4) + le32(0);
    QTest::newRow("length above the limit") << le32(PeerFrameCutter::MaxFrameLength + 1);
    QTest::newRow("null byte array") << le32(-1);
    QTest::newRow("lengths disagree") << le32(12) + le32(100) + le32(1) + le32(7);
    QTest::newRow("good frame, then a bad one")
        << frameOf(MessageCodex::ConstructAttachToGlobalPub(1)) + le32(3) + le32(0);
}

void tst_PeerStream::badFrames()
{
    QFETCH(QByteArray, stream);
    PeerFrameCutter c;
    c.append(stream);
    PeerFrameCutter::Result last;
    cut(c, &last);
    QCOMPARE(last, PeerFrameCutter::Bad);
    QVERIFY(c.isBad());
    // Stays bad: nothing finds the next boundary again.
    c.append(frameOf(MessageCodex::ConstructAttachToGlobalPub(1)));
    QByteArray body;
    QCOMPARE(c.next(&body), PeerFrameCutter::Bad);
    c.clear();
    c.append(frameOf(MessageCodex::ConstructAttachToGlobalPub(1)));
    QCOMPARE(c.next(&body), PeerFrameCutter::Body);
}

void tst_PeerStream::judgedFrames_data()
{
    QTest::addColumn<int>("verdict");   // what the judge answers once it sees a handle
    QTest::addColumn<int>("piece");     // bytes fed at a time
    QTest::newRow("refused, fed in reads") << int(PeerFrameCutter::Skip) << 65536;
    QTest::newRow("refused, fed a byte at a time at first") << int(PeerFrameCutter::Skip) << 1;
    QTest::newRow("taken") << int(PeerFrameCutter::Take) << 65536;
    QTest::newRow("undecided to the end: taken") << int(PeerFrameCutter::Undecided) << 65536;
}

// A judge sees each frame's head as it arrives; a refused frame is dropped as it comes,
// never held whole, and the frames around it arrive as they were.
void tst_PeerStream::judgedFrames()
{
    QFETCH(int, verdict);
    QFETCH(int, piece);
    const QByteArray before = MessageCodex::ConstructAttachToGlobalPub(1);
    jvl::JorvVArray values(200000);
    std::fill(values.begin(), values.end(), QVariant(1.0));
    const QByteArray big = MessageCodex::ConstructPublishMessage(QStringLiteral("Big"), 2, jvl::UserDataProperty(), values);
    const QByteArray after = MessageCodex::ConstructPublisherDown(3);
    const QByteArray stream = frameOf(before) + frameOf(big) + frameOf(after);

    PeerFrameCutter c;
    int asked = 0;
    c.setJudge([&](const char *head, int size, int whole) {
        ++asked;
        qint32 command = 0, handle = 0;
        if (!MessageCodex::DecodeHead(head, size, &command, &handle))
            return size < whole ? PeerFrameCutter::Undecided : PeerFrameCutter::Take;
        return handle == 2 ? PeerFrameCutter::Verdict(verdict) : PeerFrameCutter::Take;
    });
    QList<QByteArray> got;
    qint64 mostHeld = 0;
    for (int at = 0; at < stream.size();) {
        const int n = qMin(at < 64 ? piece : 65536, int(stream.size()) - at);
        c.append(stream.constData() + at, n);
        at += n;
        mostHeld = qMax(mostHeld, c.buffered());
        got += cut(c);
    }
    QCOMPARE(c.buffered(), 0);
    QCOMPARE(c.pendingLength(), 0);
    if (verdict == PeerFrameCutter::Skip) {
        QCOMPARE(got, (QList<QByteArray>{before.mid(4), after.mid(4)}));
        QCOMPARE(c.skippedFrames(), quint64(1));
        QCOMPARE(c.skippedBytes(), quint64(4 + big.size()));
        // Never more than one read held: the refused frame's bytes went as they came.
        QVERIFY2(mostHeld <= 65536, qPrintable(QString::number(mostHeld)));
    } else {
        QCOMPARE(got, (QList<QByteArray>{before.mid(4), big.mid(4), after.mid(4)}));
        QCOMPARE(c.skippedBytes(), quint64(0));
    }
    // A judge that decided is not asked again for the frame (its 40 reads); one that does
    // not decide is asked with each of them.
    QVERIFY2(verdict == PeerFrameCutter::Undecided ? asked > 40 : asked < 20, qPrintable(QString::number(asked)));
}

void tst_PeerStream::transportOverLoopback()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    jvl::TcpTransportMedia transport;
    QSignalSpy bodies(&transport, &jvl::TcpTransportMedia::signal_ReceiveStream);
    transport.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(transport.state(), QAbstractSocket::ConnectedState);

    // Two frames in one segment, then one frame byte by byte.
    const QByteArray a = MessageCodex::ConstructAttachToGlobalPub(1);
    const QByteArray b = MessageCodex::ConstructPublisherDown(2);
    peer->write(frameOf(a) + frameOf(b));
    QTRY_COMPARE(bodies.count(), 2);
    QCOMPARE(bodies.at(0).at(0).toByteArray(), a.mid(4));
    QCOMPARE(bodies.at(1).at(0).toByteArray(), b.mid(4));

    // Each byte is read on its own before the next is sent.
    const QByteArray slow = frameOf(MessageCodex::ConstructAttachToGlobalPub(3));
    QSignalSpy arrived(&transport, &QIODevice::readyRead);
    for (char ch : slow) {
        arrived.clear();
        peer->write(&ch, 1);
        peer->flush();
        QVERIFY(arrived.wait(10000));
    }
    QTRY_COMPARE(bodies.count(), 3);
    QCOMPARE(MessageCodex::DecodeHND(bodies.at(2).at(0).toByteArray()), 3);

    // And the other way: slot_Send writes exactly one frame.
    transport.slot_Send(a);
    QTRY_COMPARE(peer->bytesAvailable(), qint64(frameOf(a).size()));
    QCOMPARE(peer->readAll(), frameOf(a));
}

void tst_PeerStream::transportClosesOnBadFrame()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    jvl::TcpTransportMedia transport;
    QSignalSpy bodies(&transport, &jvl::TcpTransportMedia::signal_ReceiveStream);
    QSignalSpy gone(&transport, &QAbstractSocket::disconnected);
    transport.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(transport.state(), QAbstractSocket::ConnectedState);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer link: bad frame from 127\\.0\\.0\\.1:\\d+ .*closing"));
    peer->write(frameOf(MessageCodex::ConstructAttachToGlobalPub(1)) + le32(0x7fffffff));
    QTRY_VERIFY(gone.count() >= 1);
    QCOMPARE(bodies.count(), 1);
    QCOMPARE(transport.pendingLength(), 0);
}

// A body receiver reads the body in the link's buffer; closing the link while it does
// clears that buffer, and the body must stay whole until the receiver returns. Nothing
// after it is handed on.
void tst_PeerStream::receiverClosingLinkKeepsItsBody()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    jvl::TcpTransportMedia transport;
    transport.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(transport.state(), QAbstractSocket::ConnectedState);

    QList<QByteArray> sent;
    QByteArray stream;
    for (int i = 0; i < 3; ++i) {
        jvl::JorvVArray array;
        for (int k = 0; k < 2000; ++k)
            array.append(double(i * 10000 + k));
        const QByteArray m = MessageCodex::ConstructUpdate(i, 0, array, QVariant(QStringLiteral("w")), 4);
        sent.append(m.mid(4));
        stream += frameOf(m);
    }
    int seen = 0;
    bool keptWhole = false;
    transport.setBodyReceiver([&](const QByteArray &body) {
        if (++seen == 2) {
            transport.abort();
            keptWhole = body == sent.at(1);
        }
    });
    // All three in the buffer before the first is cut.
    peer->write(stream);
    peer->flush();
    QTRY_COMPARE(seen, 2);
    QVERIFY(keptWhole);
    QCOMPARE(transport.state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(50);
    QCOMPARE(seen, 2);
}

void tst_PeerStream::disconnectMidFrameStartsCleanOnReconnect()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    jvl::TcpTransportMedia transport;
    QSignalSpy bodies(&transport, &jvl::TcpTransportMedia::signal_ReceiveStream);
    transport.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *first = server.nextPendingConnection();
    QTRY_COMPARE(transport.state(), QAbstractSocket::ConnectedState);

    const QByteArray frame = frameOf(MessageCodex::ConstructAttachToGlobalPub(5));
    first->write(frame.left(6));
    QTRY_VERIFY(transport.pendingLength() != 0);
    first->disconnectFromHost();
    QTRY_COMPARE(transport.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(transport.pendingLength(), 0);

    // The same transport reconnects, as a connecting link does.
    transport.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *second = server.nextPendingConnection();
    QTRY_COMPARE(transport.state(), QAbstractSocket::ConnectedState);
    second->write(frame);
    QTRY_COMPARE(bodies.count(), 1);
    QCOMPARE(MessageCodex::DecodeHND(bodies.at(0).at(0).toByteArray()), 5);
}

void tst_PeerStream::sendOnUnconnectedTransportWritesNothing()
{
    jvl::TcpTransportMedia transport;
    QVERIFY(!transport.canProcessOutStream());
    transport.slot_Send(MessageCodex::ConstructAttachToGlobalPub(1));
    QCOMPARE(transport.bytesToWrite(), 0);
}

// The transport closes itself while it is still a transport: whoever hears of the loss
// sees the whole object, and the peer sees the connection end.
void tst_PeerStream::destroyedWhileConnectedClosesWhole()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    auto *transport = new jvl::TcpTransportMedia;
    transport->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(transport->state(), QAbstractSocket::ConnectedState);
    QSignalSpy peerGone(peer, &QAbstractSocket::disconnected);

    int losses = 0;
    bool whole = false;
    QObject listener;
    QObject::connect(transport, &QAbstractSocket::disconnected, &listener, [&losses, &whole, transport] {
        ++losses;
        whole = qobject_cast<jvl::TcpTransportMedia *>(transport) != nullptr;
    });
    delete transport;
    QCOMPARE(losses, 1);
    QVERIFY(whole);
    QTRY_COMPARE(peerGone.count(), 1);
}

void tst_PeerStream::burstArrivesWholeAndInOrder_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("values");
    // Bodies through the signal, or read in place by a body receiver (as a peer link does).
    QTest::addColumn<bool>("inPlace");
    // Many small frames go out in several writes of many frames each; large ones arrive
    // over many reads.
    QTest::newRow("many small") << 20000 << 1 << false;
    QTest::newRow("few larger than a read") << 6 << 20000 << false;
    QTest::newRow("mixed") << 3000 << 0 << false;
    QTest::newRow("many small, in place") << 20000 << 1 << true;
    QTest::newRow("few larger than a read, in place") << 6 << 20000 << true;
    QTest::newRow("mixed, in place") << 3000 << 0 << true;
}

// A burst sent in one pass of the event loop reaches the other end whole, each body once
// and in the order sent, between two transports that send small frames without delay.
void tst_PeerStream::burstArrivesWholeAndInOrder()
{
    QFETCH(int, messages);
    QFETCH(int, values);
    QFETCH(bool, inPlace);
    DescriptorServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    jvl::TcpTransportMedia sender;
    sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(server.descriptors.size(), 1);
    jvl::TcpTransportMedia receiver;
    QVERIFY(receiver.setSocketDescriptor(server.descriptors.first()));
    receiver.setLowDelay();
    QTRY_COMPARE(sender.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(sender.socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QCOMPARE(receiver.socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);

    QList<QByteArray> bodies;
    if (inPlace) {
        // The body lies in the link's buffer: what is kept is copied.
        receiver.setBodyReceiver([&bodies](const QByteArray &body) {
            bodies.append(QByteArray(body.constData(), body.size()));
        });
    } else {
        connect(&receiver, &jvl::TcpTransportMedia::signal_ReceiveStream, this,
                [&bodies](const QByteArray &body) { bodies.append(body); });
    }
    QList<QByteArray> sent;
    for (int i = 0; i < messages; ++i) {
        // values 0: sizes that vary from frame to frame, some beyond a read.
        const int n = values > 0 ? values : (i % 97 == 0 ? 9000 + i : i % 13);
        jvl::JorvVArray array;
        for (int k = 0; k < n; ++k)
            array.append(double(i) + k / 1000.0);
        const QByteArray m = MessageCodex::ConstructUpdate(i, 0, array, QVariant(QStringLiteral("w")), 4);
        sender.slot_Send(m);
        sent.append(m.mid(4));
    }
    QTRY_COMPARE_WITH_TIMEOUT(bodies.size(), sent.size(), 60000);
    QCOMPARE(bodies, sent);
    QCOMPARE(receiver.pendingLength(), 0);
}

void tst_PeerStream::serverHandsOnAllowedPeer()
{
    jvl::JorvQTcpServer server;
    QSignalSpy spy(&server, &jvl::JorvQTcpServer::newSocketDescription);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(spy.count(), 1);
    const QVariant d = spy.at(0).at(0);
    QCOMPARE(d.userType(), int(QMetaType::Int));
    QVERIFY(d.toInt() > 0);
    QVERIFY(!server.hasPendingConnections());

    jvl::TcpTransportMedia served;
    QVERIFY(served.setSocketDescriptor(d.toInt()));
    QSignalSpy bodies(&served, &jvl::TcpTransportMedia::signal_ReceiveStream);
    client.write(frameOf(MessageCodex::ConstructAttachToGlobalPub(9)));
    QTRY_COMPARE(bodies.count(), 1);
}

void tst_PeerStream::serverRefusesPeerOutsideAllowList()
{
    jvl::JorvQTcpServer server;
    server.setAllowedPeers(jvl::JorvQTcpServer::parseAllowedPeers({QStringLiteral("10.0.0.0/8")}));
    QSignalSpy spy(&server, &jvl::JorvQTcpServer::newSocketDescription);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer link: refused connection from 127\\.0\\.0\\.1:\\d+"));
    QTcpSocket client;
    QSignalSpy closed(&client, &QAbstractSocket::disconnected);
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(spy.count(), 0);
}

void tst_PeerStream::allowListParsing()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable allowed peer.*nonsense"));
    const auto list = jvl::JorvQTcpServer::parseAllowedPeers(
        {QStringLiteral("192.168.1.7"), QStringLiteral(" 10.1.0.0/16 "), QStringLiteral("nonsense"), QString()});
    QCOMPARE(list.size(), 2);
    QVERIFY(jvl::JorvQTcpServer::isAllowed(QHostAddress("192.168.1.7"), list));
    QVERIFY(!jvl::JorvQTcpServer::isAllowed(QHostAddress("192.168.1.8"), list));
    QVERIFY(jvl::JorvQTcpServer::isAllowed(QHostAddress("10.1.200.3"), list));
    const auto loop = jvl::JorvQTcpServer::loopbackOnly();
    QVERIFY(jvl::JorvQTcpServer::isAllowed(QHostAddress("127.0.0.1"), loop));
    QVERIFY(jvl::JorvQTcpServer::isAllowed(QHostAddress("::ffff:127.0.0.1"), loop));
    QVERIFY(jvl::JorvQTcpServer::isAllowed(QHostAddress::LocalHostIPv6, loop));
    QVERIFY(!jvl::JorvQTcpServer::isAllowed(QHostAddress("192.168.0.1"), loop));
}

QTEST_GUILESS_MAIN(tst_PeerStream)
#include "tst_peerstream.moc"
