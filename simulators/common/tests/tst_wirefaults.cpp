// The faults of the wire switched on and off while a simulator runs: what each leaves of a
// reply as a client sees it, refused connections, counted faults, the protocol's refusal
// through a simulator's schedule, and the commands of the control port.

#include "simulatorclient.h"

#include <controlport.h>
#include <faultschedule.h>
#include <simulatortransport.h>
#include <wirefaults.h>

#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <algorithm>
#include <atomic>

using jvl::sim::Connection;
using jvl::sim::Transport;
using jvl::sim::WireFaults;

namespace {

// Answers each line "<text>\n" with "echo <text>\n".
class EchoDevice
{
public:
    EchoDevice() : m_transport([this](Connection &c) { serve(c); }) {}
    Transport &transport() { return m_transport; }
    // Requests answered so far (whatever a fault then made of the answer).
    int answered() const { return m_answered; }

private:
    // The device knows of no fault itself: it hands the full reply to send(), and the tests look
    // at what the client gets. An unfinished line stays buffered until its newline comes.
    void serve(Connection &c)
    {
        auto &in = c.received();
        for (auto end = std::find(in.begin(), in.end(), '\n'); c.isOpen() && end != in.end();
             end = std::find(in.begin(), in.end(), '\n')) {
            std::vector<uint8_t> reply{'e', 'c', 'h', 'o', ' '};
            reply.insert(reply.end(), in.begin(), end + 1);
            // Done after the copy into reply, because it invalidates end; the loop step then
            // searches the shortened buffer.
            in.erase(in.begin(), end + 1);
            c.send(reply);
            // Counted after send() has returned, so a test that sees the count rise knows the
            // reply has been through it, even when nothing reached the client.
            ++m_answered;
        }
    }
    // Atomic because a test reads it while serve() may be counting. It stands before m_transport
    // so that it outlives the handler that uses it.
    std::atomic<int> m_answered{0};
    Transport m_transport;
};

typedef jvl::sim::TestClient Client;

// The length is given because the bytes include a zero, where the constructor without a length
// would stop. They must equal those that WireFaults::shape() appends.
const QByteArray Garbage("\xA5\x5A\x00\xFF\x13\x7E", 6);

} // namespace

class tst_WireFaults : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row. The faults belong to the whole process,
    // so one left on by a failed row would otherwise spoil the next.
    void cleanup() { WireFaults::process().clear(); }
    void faultShapesTheReply_data();
    void faultShapesTheReply();
    void refuseClosesOpenAndNewConnections();
    void countedFaultEndsByItself();
    void refusalAnswersThroughTheSchedule();
    void commandsAnswered_data();
    void commandsAnswered();
    void controlPortSwitchesWhileServing();
};

void tst_WireFaults::faultShapesTheReply_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("seen");
    QTest::addColumn<bool>("closed");
    // The first request meets the fault; the second, after it is switched off, shows whether
    // the connection is still served.
    const QByteArray second("echo two\n");
    for (const bool pty : {false, true}) {
        const char *on = pty ? "pty" : "tcp";
        QTest::addRow("%s, off", on) << pty << "off" << "echo one\n" + second << false;
        QTest::addRow("%s, silence", on) << pty << "silence" << second << false;
        // "echo one\n" has nine bytes, so the middle is index 9 / 2 = 4, the space. Flipping all
        // bits of 0x20 gives 0xDF; the drop row loses that same space, and the truncate row keeps
        // the four bytes before it.
        QTest::addRow("%s, corrupt", on) << pty << "corrupt" << QByteArray("echo\xDFone\n") + second << false;
        QTest::addRow("%s, drop", on) << pty << "drop" << "echoone\n" + second << false;
        QTest::addRow("%s, truncate", on) << pty << "truncate" << "echo" + second << false;
        QTest::addRow("%s, delay", on) << pty << "delay:50" << "echo one\n" + second << false;
        QTest::addRow("%s, garbage", on) << pty << "garbage" << "echo one\n" + Garbage + second << false;
    }
    QTest::newRow("tcp, cut") << false << "cut" << QByteArray("echo") << true;
    // A terminal cannot be closed from this side: the rest of the frame just never comes.
    QTest::newRow("pty, cut") << true << "cut" << "echo" + second << false;
    // Refuse concerns connections only. shape() returns early for it, so on a terminal both
    // replies arrive whole.
    QTest::newRow("pty, refuse") << true << "refuse" << "echo one\n" + second << false;
}

void tst_WireFaults::faultShapesTheReply()
{
    QFETCH(bool, pty);
    QFETCH(QString, fault);
    QFETCH(QByteArray, seen);
    QFETCH(bool, closed);

    EchoDevice device;
    QVERIFY(pty ? !device.transport().openPty().empty() : device.transport().listen());
    Client client;
    QVERIFY(client.open(device.transport()));
    // Given after the client has opened, so the fault meets the first request and not the opening.
    const std::string answer = WireFaults::process().command(fault.toStdString());
    QVERIFY2(answer.compare(0, 3, "ok ") == 0, answer.c_str());
    client.write("one\n");
    // After a cut no second request is possible, so seen holds only the half reply.
    if (closed) {
        QTRY_VERIFY(client.disconnected());
        QCOMPARE(client.received(), seen);
        return;
    }
    // What the fault left arrives before the second request goes out.
    const int firstPart = seen.size() - 9;
    // The second reply, "echo two\n", takes nine bytes of seen and the rest belongs to the first.
    // Truncate has 13 bytes, so 4 must arrive first; silence has 9, so none.
    if (firstPart > 0)
        QTRY_COMPARE(client.received().size(), firstPart);
    else  // nothing arrives: the request must have met the fault before it is switched off
        QTRY_COMPARE(device.answered(), 1);
    QCOMPARE(WireFaults::process().command("off"), std::string("ok off"));
    client.write("two\n");
    QTRY_VERIFY(client.received().endsWith("two\n"));
    QCOMPARE(client.received(), seen);
}

void tst_WireFaults::refuseClosesOpenAndNewConnections()
{
    EchoDevice device;
    QVERIFY(device.transport().listen());
    Client open;
    QVERIFY(open.open(device.transport()));
    // A client can be connected before the simulator has accepted it. Waiting for the count makes
    // sure that Refuse meets a connection already being served.
    QTRY_COMPARE(device.transport().connectionCount(), 1);
    WireFaults::process().set(WireFaults::Refuse);
    QTRY_VERIFY(open.disconnected());
    {
        Client refused;
        // The result is ignored on purpose: the connection may succeed for a moment before it is
        // closed, and only its end matters.
        refused.connectTo(device.transport().port());
        QTRY_VERIFY(refused.disconnected());
        // A refused connection must leave nothing behind in the count.
        QCOMPARE(device.transport().connectionCount(), 0);
    }
    WireFaults::process().clear();
    Client later;
    QVERIFY(later.open(device.transport()));
    later.write("back\n");
    QTRY_COMPARE(later.received(), QByteArray("echo back\n"));
}

void tst_WireFaults::countedFaultEndsByItself()
{
    EchoDevice device;
    QVERIFY(device.transport().listen());
    Client client;
    QVERIFY(client.open(device.transport()));
    QCOMPARE(WireFaults::process().command("drop 2"), std::string("ok drop 2"));
    // Three requests in one write still make three replies, and each reply uses the count once.
    // "echo a\n" has seven bytes, so index 3, the "o", is dropped; the count goes 2, 1, 0 and the
    // third reply is whole.
    client.write("a\nb\nc\n");
    QTRY_COMPARE(client.received(), QByteArray("ech a\nech b\necho c\n"));
    // The last use switches the fault off by itself, with no command.
    QCOMPARE(WireFaults::process().state(), std::string("off"));

    // One refused connection, then they are served again.
    WireFaults::process().set(WireFaults::Refuse, 0, 1);
    Client refused;
    // This connection uses up the single refusal, so the next client must not open before it has
    // been closed.
    refused.connectTo(device.transport().port());
    QTRY_VERIFY(refused.disconnected());
    Client next;
    QVERIFY(next.open(device.transport()));
    next.write("d\n");
    QTRY_COMPARE(next.received(), QByteArray("echo d\n"));
}

void tst_WireFaults::refusalAnswersThroughTheSchedule()
{
    enum class Fault { None, Silence, Nak };
    jvl::sim::FaultSchedule<Fault> schedule;
    // Not known yet as a refusal of this protocol: refused.
    QVERIFY(WireFaults::process().command("refusal").compare(0, 6, "error ") == 0);
    schedule.setRefusal(Fault::Nak, "a NAK", 21);
    // No code is given, so the answer shows the default 21 from setRefusal(). The count of 2
    // covers the next two take() calls and the third gives None.
    QCOMPARE(WireFaults::process().command("refusal 2"), std::string("ok refusal:21 2"));
    int code = 0;
    QCOMPARE(schedule.take(&code), Fault::Nak);
    QCOMPARE(code, 21);
    QCOMPARE(schedule.take(&code), Fault::Nak);
    QCOMPARE(schedule.take(&code), Fault::None);
    // A fault set on the simulator itself goes first; the run-time one waits.
    QCOMPARE(WireFaults::process().command("refusal:7"), std::string("ok refusal:7"));
    // The schedule's own fault is set second and still comes out first. The run-time refusal is
    // not used up meanwhile: the following take() yields it with code 7.
    schedule.set(Fault::Silence, 0, 1);
    QCOMPARE(schedule.take(&code), Fault::Silence);
    QCOMPARE(schedule.take(&code), Fault::Nak);
    QCOMPARE(code, 7);
    // Byte faults leave the refusal alone, and the refusal leaves the bytes alone.
    std::vector<uint8_t> bytes{1, 2, 3};
    int delay = 0;
    bool close = false;
    // The refusal without a count is still in force here, and shape() must pass the bytes through
    // untouched.
    WireFaults::process().shape(&bytes, &delay, &close);
    QCOMPARE(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

void tst_WireFaults::commandsAnswered_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::newRow("off") << "off" << "ok off";
    QTest::newRow("with the word fault") << "fault corrupt" << "ok corrupt";
    QTest::newRow("counted") << "truncate 3" << "ok truncate 3";
    QTest::newRow("delay") << "delay:1500" << "ok delay:1500";
    // The carriage return checks that line ends of a terminal client are stripped before parsing.
    QTest::newRow("delay counted") << "delay:20 4\r" << "ok delay:20 4";
    QTest::newRow("status") << "status" << "ok off";
    QTest::newRow("unknown") << "melt" << "error not a fault: 'melt' (help lists them)";
    // parse() accepts a bare "delay" with argument 0; command() then turns it down with a message
    // of its own.
    QTest::newRow("delay without ms") << "delay" << "error a delay needs its ms (delay:500)";
    QTest::newRow("argument where none goes") << "silence:3" << "error not a fault: 'silence:3' (help lists them)";
    QTest::newRow("count zero") << "cut 0" << "error not a fault: 'cut 0' (help lists them)";
    QTest::newRow("count not a number") << "cut x" << "error not a fault: 'cut x' (help lists them)";
    // A count is meaningful for a fault only, so "off" refuses one.
    QTest::newRow("off counted") << "off 2" << "error not a fault: 'off 2' (help lists them)";
    QTest::newRow("negative delay") << "delay:-5" << "error not a fault: 'delay:-5' (help lists them)";
    QTest::newRow("trailing words") << "drop 2 3" << "error not a fault: 'drop 2 3' (help lists them)";
}

void tst_WireFaults::commandsAnswered()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QCOMPARE(QString::fromStdString(WireFaults::process().command(command.toStdString())), answer);
    // An accepted command answers with "ok " and the state, so the text after those three
    // characters must equal state(). Each row starts from "off" thanks to cleanup().
    if (answer.startsWith("ok "))
        QCOMPARE(QString::fromStdString(WireFaults::process().state()), answer.mid(3));
}

void tst_WireFaults::controlPortSwitchesWhileServing()
{
    EchoDevice device;
    QVERIFY(device.transport().listen());
    jvl::sim::ControlPort control(WireFaults::process());
    QVERIFY(control.listen());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, control.port());
    QVERIFY(socket.waitForConnected(5000));
    // Sends one command and collects the answer until it ends in a newline, giving up after 500
    // waits of at most 20 ms, about ten seconds.
    auto command = [&socket](const QByteArray &line) {
        socket.write(line + "\n");
        QByteArray answer;
        for (int i = 0; i < 500 && !answer.endsWith('\n'); ++i) {
            socket.waitForReadyRead(20);
            answer += socket.readAll();
        }
        return answer.trimmed();
    };
    Client client;
    QVERIFY(client.open(device.transport()));
    QCOMPARE(command("corrupt"), QByteArray("ok corrupt"));
    client.write("x\n");
    // "echo x\n" has seven bytes, so index 3, the "o" (0x6F), is flipped to 0x90.
    QTRY_COMPARE(client.received(), QByteArray("ech\x90 x\n"));
    QCOMPARE(command("off"), QByteArray("ok off"));
    client.write("y\n");
    // The client keeps what it received, so the corrupted first reply still stands before the
    // clean second one.
    QTRY_COMPARE(client.received(), QByteArray("ech\x90 x\necho y\n"));
    const QByteArray help = command("help");
    QVERIFY2(help.contains("refusal[:code]") && help.endsWith("ok off"), help.constData());
    // A line without end is not kept for ever.
    socket.write(QByteArray(1000, 'x'));
    // The control port is expected to close the connection once too much has come without a
    // newline.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(tst_WireFaults)
#include "tst_wirefaults.moc"
