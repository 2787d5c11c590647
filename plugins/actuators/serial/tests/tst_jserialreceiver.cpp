// The block protocol's receiver on its own: replies over a loopback echo server end the
// armed wait or not, the receive time-out, and the receiver's log lines.
#include "jserialcommon.h"
#include "jserialreceiver.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using jvl::JSerialReceiver;

namespace {

// Common data and host of a receiver; a reply is taken by its head alone.
class Bench : public jvl::JSerialCommon, public jvl::JSerialReceiverHost
{
public:
    Bench() : receiver(*this, *this)
    {
        SetZoneCount(4);
        linkConnected = true;
        linkTimeout = 1000;
    }

    bool ParseReply(const QByteArray &frame) override
    {
        jvl::JSerialReplyHead head;
        if (!jvl::JSerialParseHead(frame, IsRackSystem(), head))
            return false;
        replyActuator = ReplyZone(head.address);
        replyCommandChar = head.character;
        ++parsed;
        return true;
    }
    void PublishReceiveTimeout() override { ++timeouts; }
    void ReceiveLegacyByte(char byte) override { legacyBytes += byte; }
    void EventLog(int at, const QString &text) const override
    {
        if (level >= at)
            lines.append(text);
    }
    int TraceLevel() const override { return level; }

    JSerialReceiver receiver;
    int parsed = 0;
    int timeouts = 0;
    int level = 2;
    QByteArray legacyBytes;
    mutable QStringList lines;
};

QByteArray statusReply(int address)
{
    jvl::JSerialFrameOptions options;
    options.simulation = true;  // the request takes the reply's shape
    return jvl::JSerialBuildFrame(int(jvl::ActuatorCommand::ReadActuatorStatus), address, "00000004", options);
}

} // namespace

class tst_JSerialReceiver : public QObject
{
    Q_OBJECT

private slots:
    void echoedReplyEndsMatchingWait_data();
    void echoedReplyEndsMatchingWait();
    void waitOfZeroEndsAtOnce();
    void receiveTimeout_data();
    void receiveTimeout();
    void receivedBytesLogged_data();
    void receivedBytesLogged();
    void legacyLineBytesGoToHost();
};

void tst_JSerialReceiver::echoedReplyEndsMatchingWait_data()
{
    QTest::addColumn<int>("waitActuator");
    QTest::addColumn<int>("waitCharacter");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("ends");
    QTest::newRow("awaited actuator") << 2 << int('s') << 2 << true;
    QTest::newRow("any actuator") << -1 << int('s') << 3 << true;
    QTest::newRow("any reply") << -1 << 0 << 3 << true;
    QTest::newRow("other actuator") << 2 << int('s') << 3 << false;
    QTest::newRow("other character") << 2 << int('p') << 2 << false;
}

void tst_JSerialReceiver::echoedReplyEndsMatchingWait()
{
    QFETCH(int, waitActuator);
    QFETCH(int, waitCharacter);
    QFETCH(int, address);
    QFETCH(bool, ends);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
    });
    Bench bench;
    // Periods pass the tests' time scale: an hour keeps a loaded machine from reaching the
    // receive time-out, or the end of a wait that a reply should end, before the echo is back.
    constexpr int kHour = 3600000;
    bench.linkTimeout = kHour;
    QTcpSocket link;
    connect(&link, &QTcpSocket::readyRead, &link, [&] { bench.receiver.ReceiveBytes(link.readAll()); });
    link.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(link.waitForConnected(5000));

    // A reply that does not match leaves the wait to run out, whether it came before or not.
    bench.receiver.WaitForReply(ends ? kHour : 2000, uchar(waitCharacter), waitActuator);
    QVERIFY(!bench.receiver.WaitFinished());
    link.write(statusReply(address));
    QTRY_COMPARE_WITH_TIMEOUT(bench.parsed, 1, 30000);
    QCOMPARE(bench.replyActuator, address);
    QCOMPARE(int(bench.replyCommandChar), int('s'));
    // A reply that does not match is taken but leaves the wait to its time-out.
    QTRY_VERIFY_WITH_TIMEOUT(bench.receiver.WaitFinished(), 30000);
    QCOMPARE(bench.receiver.ReplyPending(), ends);
    QCOMPARE(bench.communicationOk, ends);
    QCOMPARE(bench.lines.contains(QStringLiteral("*** response wait timeout triggered, command char '%1', actuator #%2 ***")
                                      .arg(QChar(waitCharacter))
                                      .arg(waitActuator)),
             !ends);
    QCOMPARE(bench.timeouts, 0);
}

void tst_JSerialReceiver::waitOfZeroEndsAtOnce()
{
    Bench bench;
    bench.receiver.WaitForReply(10000, 's', 1);
    QVERIFY(!bench.receiver.WaitFinished());
    bench.receiver.WaitForReply(0, 0, -1);
    QVERIFY(bench.receiver.WaitFinished());
    QVERIFY(bench.receiver.ReplyPending());
    QVERIFY(bench.lines.contains(QStringLiteral("wait timeout: 10000, wait command: 's', wait actuator: 1")));
}

void tst_JSerialReceiver::receiveTimeout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("alarm");
    QTest::newRow("silence") << QByteArray() << 0x10;
    QTest::newRow("partial frame") << QByteArray("\x02" "01s0000") << 0x30;
    QTest::newRow("whole frame") << statusReply(1) << 0x10;
}

void tst_JSerialReceiver::receiveTimeout()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, alarm);
    Bench bench;
    bench.sequencerState = 5;
    bench.configurationStep = 0;
    bench.zoneCursor = 3;
    bench.present[0] = true;
    bench.assignedPresentCount = 1;
    bench.communicationOk = true;
    bench.receiver.Start();
    bench.receiver.ReceiveBytes(bytes);
    // At the tests' time scale the time-out is 50 ms: a loaded machine may see it twice
    // before the first look.
    QTRY_VERIFY_WITH_TIMEOUT(bench.timeouts >= 1, 30000);
    QCOMPARE(bench.alarmData[0], alarm);
    for (int status : bench.statuses)
        QCOMPARE(status, int(jvl::ActuatorStatus::NoResponse));
    QCOMPARE(bench.sequencerState, 1);
    QCOMPARE(bench.configurationStep, 1);
    QCOMPARE(bench.zoneCursor, 1);
    QVERIFY(!bench.present[0]);
    QCOMPARE(bench.assignedPresentCount, 0);
    QVERIFY(!bench.communicationOk);
    QVERIFY(!bench.receiver.FrameStarted());
    QCOMPARE(bench.receiver.WaitActuator(), -1);
    QVERIFY(bench.lines.contains(QStringLiteral("*** receive timeout occurred ***")));
    QVERIFY(bench.lines.contains(QStringLiteral("*** communication failed, disabling all actuators ***")));
    // It repeats while the line stays silent.
    const int seen = bench.timeouts;
    QTRY_VERIFY_WITH_TIMEOUT(bench.timeouts > seen, 30000);
    QCOMPARE(bench.alarmData[0], alarm);
}

void tst_JSerialReceiver::receivedBytesLogged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");  // empty: no line at verbose level 1
    QTest::newRow("bad check") << QByteArray("\x02" "01s00000004:2F") << "########## invalid block check (2e/2f): \\x0201s00000004:2F";
    QTest::newRow("unreadable check") << QByteArray("\x02" "01s00000004:X1") << "########## invalid block check (2e/X1): \\x0201s00000004:X1";
    QTest::newRow("stray byte") << QByteArray("x") << "########## new byte received out of sequence: x";
    QTest::newRow("trailer") << QByteArray("\x03\x03") << QString();
    QTest::newRow("short frame") << QByteArray("\x02" "01s0:2E") << QString();
    QTest::newRow("good frame") << statusReply(1) << QString();
    QTest::newRow("runaway frame") << QByteArray("\x02") + QByteArray(250, 'A')
                                   << "########## no frame end within 200 chars, 200 chars dropped";
}

void tst_JSerialReceiver::receivedBytesLogged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    Bench bench;
    bench.level = 1;
    bench.receiver.ReceiveBytes(bytes);
    QCOMPARE(bench.lines.isEmpty(), line.isEmpty());
    if (!line.isEmpty())
        QCOMPARE(bench.lines.first(), line);
}

void tst_JSerialReceiver::legacyLineBytesGoToHost()
{
    Bench bench;
    bench.actuatorSystem = 15;
    bench.receiver.Start();
    bench.receiver.ReceiveBytes(statusReply(1));
    QCOMPARE(bench.legacyBytes, statusReply(1));
    QCOMPARE(bench.parsed, 0);
    // The line reader times the legacy line's silence: no second time-out from here.
    QVERIFY(!bench.receiver.ReceiveTimerActive());
    QCOMPARE(bench.alarmData[0], 0);
    QCOMPARE(bench.statuses[0], int(jvl::ActuatorStatus::Ok));
}

QTEST_MAIN(tst_JSerialReceiver)
#include "tst_jserialreceiver.moc"
