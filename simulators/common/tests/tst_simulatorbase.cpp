// The simulator base: a fault switched on is what a client sees, on loopback TCP and on a
// pty; the programs built on it print their usage for --help and announce a free port.

#include "simulatorclient.h"

#include <faultschedule.h>
#include <simulatorcommandline.h>
#include <simulatortransport.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <algorithm>
#include <mutex>

using jvl::sim::Connection;
using jvl::sim::Transport;

namespace {

// take() gives None when no fault is due. The data table carries these as int and the test casts
// them back, so both ends must go on using this enum.
enum class Fault { None, Silence, Disconnect };

// Answers each line "<text>\n" with "echo <text>\n", subject to the fault in force.
class EchoDevice
{
public:
    EchoDevice() : m_transport([this](Connection &c) { serve(c); }) {}
    Transport &transport() { return m_transport; }
    // The fault meets the next count requests, one per line answered. The lock pairs with the one
    // in serve(), so a change never falls between a take() and the reply it decides.
    void setFault(Fault fault, int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.set(fault, 0, count);
    }

private:
    // One call answers as many whole lines as have arrived. "one\ntwo\n" gives two replies and two
    // take() calls, while a line without its end stays in the buffer for a later call. Silence
    // matches neither branch at the end: the request is used up and nothing is sent.
    void serve(Connection &c)
    {
        auto &in = c.received();
        // isOpen() is asked before each line, so once a dropped connection has closed, the lines
        // still buffered get no answer.
        for (auto end = std::find(in.begin(), in.end(), '\n'); c.isOpen() && end != in.end();
             end = std::find(in.begin(), in.end(), '\n')) {
            std::vector<uint8_t> reply{'e', 'c', 'h', 'o', ' '};
            // The line is copied, its newline included, before it is erased. Erasing invalidates
            // end, which is why the loop step searches again from the start.
            reply.insert(reply.end(), in.begin(), end + 1);
            in.erase(in.begin(), end + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            const Fault fault = m_faults.take();
            if (fault == Fault::None)
                c.send(reply);
            else if (fault == Fault::Disconnect)
                c.sendPartAndDrop(reply);
        }
    }

    std::mutex m_mutex;
    jvl::sim::FaultSchedule<Fault> m_faults;
    // Declared last, so it is built after the mutex and the schedule and destroyed before them;
    // its handler uses both.
    Transport m_transport;
};

typedef jvl::sim::TestClient Client;

} // namespace

// Each slot whose name ends in _data fills the table for the slot of the same name, which then
// runs once per row.
class tst_SimulatorBase : public QObject
{
    Q_OBJECT

private slots:
    void faultSeenByTheClient_data();
    void faultSeenByTheClient();
    void tickSpeaksUnasked();
    void helpPrintsTheUsage_data();
    void helpPrintsTheUsage();
    void freePortAnnounced_data();
    void freePortAnnounced();
    void rangeParsed_data();
    void rangeParsed();
};

void tst_SimulatorBase::faultSeenByTheClient_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("seen");
    QTest::addColumn<bool>("dropped");
    // The fault lasts for the first request; the second shows what followed it.
    for (const bool pty : {false, true}) {
        const char *on = pty ? "pty" : "tcp";
        QTest::addRow("%s, none", on) << pty << int(Fault::None) << QByteArray("echo one\necho two\n") << false;
        QTest::addRow("%s, silence", on) << pty << int(Fault::Silence) << QByteArray("echo two\n") << false;
    }
    // The reply "echo one\n" has nine bytes and the client gets the first four. On TCP the
    // connection then ends, so there is no second reply to expect.
    QTest::newRow("tcp, disconnect mid-frame") << false << int(Fault::Disconnect) << QByteArray("echo") << true;
    // The pty stays open after the partial reply, so the second reply follows straight on the four
    // bytes of the first.
    QTest::newRow("pty, disconnect mid-frame") << true << int(Fault::Disconnect) << QByteArray("echoecho two\n")
                                               << false;
}

void tst_SimulatorBase::faultSeenByTheClient()
{
    QFETCH(bool, pty);
    QFETCH(int, fault);
    QFETCH(QByteArray, seen);
    QFETCH(bool, dropped);

    EchoDevice device;
    if (pty)
        QVERIFY(!device.transport().openPty().empty());
    else
        QVERIFY(device.transport().listen());
    QVERIFY(QByteArray::fromStdString(device.transport().announcement()).startsWith(pty ? "PTY /" : "LISTENING "));
    // Set before the client opens and with a count of 1, so it is the first request that meets the
    // fault and the second is answered in full.
    device.setFault(Fault(fault), 1);
    Client client;
    QVERIFY(client.open(device.transport()));
    client.write("one\n");
    // After a drop there is nobody to send "two" to, so the end of the connection is what the test
    // waits for.
    if (dropped) {
        QTRY_VERIFY(client.disconnected());
    } else {
        client.write("two\n");
        // Replies come in the order of the requests. Once the second has arrived, whatever the
        // first was going to yield is already in front of it, and a silent first request needs no
        // waiting time of its own.
        QTRY_VERIFY(client.received().endsWith("two\n"));
    }
    // received() adds to what it read before and nothing was dropped, so this compares every byte
    // since the client opened.
    QCOMPARE(client.received(), seen);
}

void tst_SimulatorBase::tickSpeaksUnasked()
{
    // The handler does nothing, so whatever a client receives can only come from the tick.
    Transport transport([](Connection &) {});
    transport.setTick(10, [] { return std::vector<uint8_t>{'t', 'i', 'c', 'k', '\n'}; });
    QVERIFY(transport.listen());
    // Every connection hears it, without a request.
    Client first;
    Client second;
    QVERIFY(first.open(transport));
    QVERIFY(second.open(transport));
    // More ticks may have come by the time the test looks, so only the beginning is compared.
    QTRY_VERIFY(first.received().startsWith("tick\n") && second.received().startsWith("tick\n"));
}

// The program paths are macros set by the build. They must expand to string literals, as
// QStringLiteral takes nothing else.
void tst_SimulatorBase::helpPrintsTheUsage_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("modbussim") << QStringLiteral(MODBUSSIM_PROGRAM);
    QTest::newRow("tasowheelsim") << QStringLiteral(TASOWHEELSIM_PROGRAM);
    QTest::newRow("qnxroutersim") << QStringLiteral(QNXROUTERSIM_PROGRAM);
    QTest::newRow("wylandsim") << QStringLiteral(WYLANDSIM_PROGRAM);
}

void tst_SimulatorBase::helpPrintsTheUsage()
{
    QFETCH(QString, program);
    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(10000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // The usage must name the program by its file name, followed by a space, so a renamed binary
    // has to change its usage text too.
    QVERIFY2(out.startsWith("usage: " + QFileInfo(program).fileName().toLatin1() + " "), out.constData());
    QVERIFY2(out.contains("LISTENING <port>"), out.constData());
}

// modbussim and qnxroutersim are given a switch to listen on TCP; the other two are started
// without arguments.
void tst_SimulatorBase::freePortAnnounced_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("modbussim") << QStringLiteral(MODBUSSIM_PROGRAM) << QStringList{"--tcp"};
    QTest::newRow("tasowheelsim") << QStringLiteral(TASOWHEELSIM_PROGRAM) << QStringList();
    QTest::newRow("qnxroutersim") << QStringLiteral(QNXROUTERSIM_PROGRAM) << QStringList{"--listen"};
    QTest::newRow("wylandsim") << QStringLiteral(WYLANDSIM_PROGRAM) << QStringList();
}

void tst_SimulatorBase::freePortAnnounced()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForReadyRead(10000));
    const QByteArray line = process.readLine().trimmed();
    QVERIFY2(line.startsWith("LISTENING "), line.constData());
    // "LISTENING " is ten characters long, so "LISTENING 40123" leaves 40123. toInt() gives 0 for
    // text that is no number, and the range check then fails.
    const int port = line.mid(10).toInt();
    QVERIFY(port > 0 && port < 65536);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(socket.waitForConnected(5000));
    // The program is asked to end rather than killed, and it must do so within five seconds with
    // exit code 0.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
}

void tst_SimulatorBase::rangeParsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("rising") << "44-56" << true << 44.0 << 56.0;
    // A falling range is valid and keeps its order: from stays 56 and to stays 44.
    QTest::newRow("falling") << "56-44" << true << 56.0 << 44.0;
    QTest::newRow("decimals") << "0.5-99.5" << true << 0.5 << 99.5;
    QTest::newRow("no dash") << "44" << false << 0.0 << 0.0;
    // The dash here has no number before it, so the text is refused and not read as minus 44.
    QTest::newRow("leading dash") << "-44" << false << 0.0 << 0.0;
    QTest::newRow("above the limit") << "44-101" << false << 0.0 << 0.0;
    QTest::newRow("not a number") << "44-x" << false << 0.0 << 0.0;
}

void tst_SimulatorBase::rangeParsed()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, from);
    QFETCH(double, to);
    double parsedFrom = 0.0;
    double parsedTo = 0.0;
    // The limits are 0 and 100, which is why 101 fails. The parsed values are compared only on
    // success, so the zeros in the failing rows state nothing about the outputs.
    QCOMPARE(jvl::sim::CommandLine::parseRange(text.toStdString(), 0, 100, &parsedFrom, &parsedTo), ok);
    if (ok) {
        QCOMPARE(parsedFrom, from);
        QCOMPARE(parsedTo, to);
    }
}

QTEST_GUILESS_MAIN(tst_SimulatorBase)
#include "tst_simulatorbase.moc"
