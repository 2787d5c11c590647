// Every simulator program takes the faults of its wire while it runs, through its control
// port: a request answered as ever, then with a byte changed, with its protocol's refusal
// where it has one, a connection refused, and as ever again once the fault is off.

#include <QtCore/QProcess>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A program started with --control, its ports read from its first lines.
struct Program
{
    QProcess process;
    quint16 port = 0;
    quint16 control = 0;

    bool start(const QString &path, QStringList arguments)
    {
        arguments << "--control";
        process.start(path, arguments);
        for (int i = 0; i < 500 && (port == 0 || control == 0); ++i) {
            if (!process.canReadLine() && !process.waitForReadyRead(20))
                continue;
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() >= 2 && words[0] == "LISTENING")
                port = quint16(words[1].toUInt());
            else if (words.size() == 2 && words[0] == "CONTROL")
                control = quint16(words[1].toUInt());
        }
        return port != 0 && control != 0;
    }
    ~Program()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

QByteArray Command(QTcpSocket &socket, const QByteArray &line)
{
    socket.write(line + "\n");
    QByteArray answer;
    for (int i = 0; i < 500 && !answer.endsWith('\n'); ++i) {
        socket.waitForReadyRead(20);
        answer += socket.readAll();
    }
    return answer.trimmed();
}

// The whole reply to a request on a new connection: what came until nothing more came for a
// while after the first bytes (or until the connection closed).
QByteArray Exchange(quint16 port, const QByteArray &request, bool *closed = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    socket.flush();
    QByteArray reply;
    for (int i = 0; i < 250 && reply.isEmpty() && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.waitForReadyRead(20);
        reply += socket.readAll();
    }
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(300))
        reply += socket.readAll();
    reply += socket.readAll();
    if (closed)
        *closed = socket.state() != QAbstractSocket::ConnectedState;
    return reply;
}

QByteArray Net2Registration()
{
    // Registration of one item (ID 12001, PATH 0): kind 100, 0, one item, its 25-byte descriptor.
    QByteArray payload = QByteArray::fromHex("64000000" "00000000" "01000000" "e12e0000") + QByteArray(21, '\0');
    return QByteArray(1, char(payload.size())) + QByteArray(3, '\0') + payload;
}

// A Modbus RTU frame: the bytes and their CRC-16 (polynomial 0xA001 reflected), low byte first.
QByteArray RtuFrame(const QByteArray &hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    quint16 crc = 0xFFFF;
    for (const char c : frame) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    frame.append(char(crc & 0xFF)).append(char(crc >> 8));
    return frame;
}

} // namespace

class tst_SimulatorFaults : public QObject
{
    Q_OBJECT

private slots:
    void faultsSwitchedWhileRunning_data();
    void faultsSwitchedWhileRunning();
    void setpointsReadOut();
};

void tst_SimulatorFaults::faultsSwitchedWhileRunning_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("refusal");
    // Read two holding registers from 0 (Modbus TCP), or from slave 1 (RTU over TCP).
    const QByteArray tcpRead = QByteArray::fromHex("000100000006010300000002");
    const QByteArray rtuRead = QByteArray::fromHex("010300000002c40b");
    QTest::newRow("modbussim") << QStringLiteral(MODBUSSIM_PROGRAM) << QStringList{"--tcp"} << tcpRead << true;
    QTest::newRow("cpxsim") << QStringLiteral(CPXSIM_PROGRAM) << QStringList() << tcpRead << true;
    QTest::newRow("ek9000sim") << QStringLiteral(EK9000SIM_PROGRAM) << QStringList()
                               << QByteArray::fromHex("000100000006010400000002") << true;
    QTest::newRow("steamboxrtusim") << QStringLiteral(STEAMBOXRTUSIM_PROGRAM) << QStringList() << rtuRead << true;
    QTest::newRow("tasowheelsim") << QStringLiteral(TASOWHEELSIM_PROGRAM) << QStringList() << rtuRead << true;
    QTest::newRow("desim") << QStringLiteral(DESIM_PROGRAM) << QStringList() << QByteArray("[1:VERSION]") << true;
    QTest::newRow("net2sim") << QStringLiteral(NET2SIM_PROGRAM) << QStringList() << Net2Registration() << false;
}

void tst_SimulatorFaults::faultsSwitchedWhileRunning()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, request);
    QFETCH(bool, refusal);

    Program sim;
    QVERIFY2(sim.start(program, arguments), "no LISTENING and CONTROL lines");
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, sim.control);
    QVERIFY(control.waitForConnected(5000));

    const QByteArray normal = Exchange(sim.port, request);
    QVERIFY2(normal.size() >= 4, normal.toHex().constData());

    QCOMPARE(Command(control, "corrupt"), QByteArray("ok corrupt"));
    const QByteArray corrupt = Exchange(sim.port, request);
    QCOMPARE(corrupt.size(), normal.size());
    int changed = 0;
    for (int i = 0; i < normal.size(); ++i)
        changed += corrupt.at(i) != normal.at(i);
    QCOMPARE(changed, 1);

    QCOMPARE(Command(control, "garbage 1"), QByteArray("ok garbage 1"));
    QVERIFY(Exchange(sim.port, request).startsWith(normal));
    QCOMPARE(Command(control, "status"), QByteArray("ok off"));

    const QByteArray refused = Command(control, "refusal");
    QCOMPARE(refused.startsWith("ok refusal"), refusal);
    if (refusal) {
        const QByteArray answer = Exchange(sim.port, request);
        QVERIFY(!answer.isEmpty());
        QVERIFY(answer != normal);
    }

    QCOMPARE(Command(control, "refuse"), QByteArray("ok refuse"));
    bool closed = false;
    QCOMPARE(Exchange(sim.port, request, &closed), QByteArray());
    QVERIFY(closed);

    QCOMPARE(Command(control, "off"), QByteArray("ok off"));
    QCOMPARE(Exchange(sim.port, request), normal);
}

// The control port reads out the set-points the device took, however briefly each stood:
// how many, how many were zero, the lowest and the highest.
void tst_SimulatorFaults::setpointsReadOut()
{
    Program sim;
    QVERIFY2(sim.start(QStringLiteral(STEAMBOXRTUSIM_PROGRAM), {}), "no LISTENING and CONTROL lines");
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, sim.control);
    QVERIFY(control.waitForConnected(5000));
    QCOMPARE(Command(control, "setpoints"), QByteArray("ok count=0 zeros=0 low=- high=-"));

    // Valves 1 and 2 of slave 1 to 0 and 44 %, then valve 1 to 52.5 %; register 1999 is a
    // position, no set-point.
    QVERIFY(!Exchange(sim.port, RtuFrame("011003e700020400001130")).isEmpty());
    QVERIFY(!Exchange(sim.port, RtuFrame("011003e70001021482")).isEmpty());
    QVERIFY(!Exchange(sim.port, RtuFrame("011007cf0001020001")).isEmpty());
    QCOMPARE(Command(control, "setpoints"), QByteArray("ok count=3 zeros=1 low=0 high=5250"));
    QCOMPARE(Command(control, "setpoints reset"), QByteArray("ok count=0 zeros=0 low=- high=-"));
    // A device this back end never named has taken nothing.
    QCOMPARE(Command(control, "setpoints 127.0.0.9"), QByteArray("ok count=0 zeros=0 low=- high=-"));
    QCOMPARE(Command(control, "setpoints now then"),
             QByteArray("error setpoints takes nothing, \"reset\" or a device"));
    QCOMPARE(Command(control, "status"), QByteArray("ok off"));
}

QTEST_GUILESS_MAIN(tst_SimulatorFaults)
#include "tst_simulatorfaults.moc"
