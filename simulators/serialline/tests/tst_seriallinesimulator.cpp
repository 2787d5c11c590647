// The serial actuator line simulator against a plain client on loopback TCP: request frames
// against reply frames, motion toward a target on a frozen clock, both block checks, each
// fault, swapped actuators and lost ids, rack masters, a firmware download, and the program
// as a demo starts it.
#include "seriallinesimulator.h"

#include <jserialframe.h>

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QProcess>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using jvl::JSerialCheck;
using jvl::JSerialFrameAssembler;
using jvl::SerialLineSimulator;
// Plays the driver's side of the line against the simulator over real TCP sockets, so the driver's
// frame code and the simulator's own are held against each other. Apart from program(), which runs
// the finished executable, each test builds its own simulator, lets it listen, and only then
// creates a Client from its port. Tests compare what comes back on the wire with the state and
// request log read directly from the simulator object. The simulator's methods count actuators
// from 0, while bus addresses start at 1, so actuator 0 normally answers at address 01.
typedef jvl::ActuatorCommand C;

// Lets the enumerations travel through QVariant, which the data columns and QFETCH below need.
Q_DECLARE_METATYPE(jvl::JSerialCheck)
Q_DECLARE_METATYPE(SerialLineSimulator::Fault)

namespace {

// A client of the line: sends request frames and cuts what comes back into frames.
class Client
{
public:
    // Blocks for up to 5 s and reports no failure itself, so a test has to check connected()
    // before it sends. The simulator must already be listening, since its port is passed in.
    Client(uint16_t port, bool rack, JSerialCheck check)
        : m_check(check)
    {
        m_options.rack = rack;
        m_options.check = check;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Builds the bytes without sending them, so that a test can cut them in two or compare them
    // with the request log.
    QByteArray request(int code, int address, const QByteArray &parameter) const
    {
        return jvl::JSerialBuildFrame(code, address, parameter, m_options);
    }
    void send(const QByteArray &frame)
    {
        // write() only queues the bytes in the socket; the flush hands them to the system now,
        // without waiting for an event loop or the next read.
        m_socket.write(frame);
        m_socket.flush();
    }
    // The next frame that comes back, from STX to its last check digit; *result says
    // whether its check matched. Empty when nothing comes within 5 s.
    QByteArray next(JSerialFrameAssembler::Result *result = nullptr)
    {
        QElapsedTimer waited;
        waited.start();
        // The wait blocks without running an event loop, so the simulator has to answer without
        // help from this thread.
        while (waited.elapsed() < 5000) {
            // Bytes already received are used up before the socket is read again. The loop stops
            // at the last check digit, so the ETX and any further frame stay in m_pending for the
            // next call.
            while (!m_pending.isEmpty()) {
                const char byte = m_pending.at(0);
                m_pending.remove(0, 1);
                const JSerialFrameAssembler::Result r = m_assembler.push(byte, m_check);
                if (r == JSerialFrameAssembler::Result::Frame || r == JSerialFrameAssembler::Result::BadCheck) {
                    // Written only when a frame is returned; after a time-out *result keeps the
                    // value the caller gave it.
                    if (result)
                        *result = r;
                    return m_assembler.frame();
                }
            }
            // Bytes already buffered are taken at once, because waitForReadyRead() waits for new
            // ones. The 100 ms slices let the loop look at its 5 s limit.
            if (m_socket.bytesAvailable() || m_socket.waitForReadyRead(100))
                m_pending += m_socket.readAll();
        }
        return QByteArray();
    }
    // Returns the oldest unread frame, so an earlier answer that was never fetched would be taken
    // for this one. Requests that get no answer go through send(), or this would wait the full 5
    // s.
    QByteArray exchange(int code, int address, const QByteArray &parameter)
    {
        send(request(code, address, parameter));
        return next();
    }

private:
    QTcpSocket m_socket;
    jvl::JSerialFrameOptions m_options;
    JSerialCheck m_check;
    JSerialFrameAssembler m_assembler;
    // Bytes read from the socket but not yet given to the assembler; they outlive a call of
    // next().
    QByteArray m_pending;
};

// Keeps the STX out of the literals: in "\x02" followed directly by "02p", the hexadecimal escape
// would swallow the address digits as well.
QByteArray Stx(const char *text)
{
    return QByteArray(1, '\x02') + text;
}

// The head of a reply (STX to ":") with its check digits.
QByteArray Checked(const QByteArray &head, JSerialCheck check)
{
    // The check covers everything from STX through ':'. Padding matters for values below 0x10:
    // 0x0A has to become "0A", not "A".
    return head + QByteArray::number(jvl::JSerialBlockCheck(head, check), 16).toUpper().rightJustified(2, '0');
}

} // namespace

class tst_SerialLineSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a _data slot with the test of the same name and runs the test once for each
    // row.
    void replies_data();
    void replies();
    void positionMovesTowardTheTarget();
    void checks_data();
    void checks();
    void faults_data();
    void faults();
    void framesInPieces();
    void swappedActuatorsAndLostIds();
    void rackMasters();
    void firmwareDownload();
    void program();
};

void tst_SerialLineSimulator::replies_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QByteArray>("reply");   // STX to ":"
    QTest::addColumn<int>("etx");

    // Polling fields hold flags on top of '@' (0x40), so a field of 63 '@' has no flag set.
    const QByteArray empty63(63, '@');
    // replies() puts actuator 1, at address 2, to position -1. As 24-bit two's complement that is
    // FFFFFF, widened with zeros to the eight characters of the parameter.
    QTest::newRow("position, 24-bit") << int(C::ReadActuatorPosition) << 2 << QByteArray("?")
                                      << Stx("02p00FFFFFF:") << 2;
    // An actuator at rest reports 8; other conditions are added to it, as the motion and check
    // tests show.
    QTest::newRow("status") << int(C::ReadActuatorStatus) << 2 << QByteArray("?") << Stx("02s00000008:") << 2;
    // The reply repeats the parameter and fills it with blanks to eight characters, here "R" and
    // seven blanks.
    QTest::newRow("status reset") << int(C::ResetActuatorStatus) << 2 << QByteArray("R") << Stx("02sR       :")
                                  << 10;
    QTest::newRow("go to position") << int(C::GoToPosition) << 1 << QByteArray("000400") << Stx("01a000400  :")
                                    << 10;
    QTest::newRow("speed") << int(C::ReadActuatorSpeed) << 3 << QByteArray("?") << Stx("03g00000000:") << 2;
    QTest::newRow("voltage") << int(C::ReadActuatorVoltage) << 3 << QByteArray("?") << Stx("03u2EC0000 :") << 2;
    QTest::newRow("version") << int(C::ReadVersionInfo) << 2 << QByteArray("?") << Stx("02v01230456:") << 2;
    // 321002 is 0x4E5EA.
    QTest::newRow("serial number") << int(C::ReadSerialNumber) << 2 << QByteArray("R01") << Stx("02kR01E5EA :")
                                   << 20;
    // The upper half of the same number: 4 * 65536 + 0xE5EA (58858) = 321002. Both halves come
    // back behind the register name that was asked for.
    QTest::newRow("serial high word") << int(C::ReadSerialNbrHighWord) << 2 << QByteArray("R11")
                                      << Stx("02kR110004 :") << 20;
    QTest::newRow("register write") << int(C::WriteTemperatureLimit) << 1 << QByteArray("W0600F0")
                                    << Stx("01kW0600F0 :") << 60;
    QTest::newRow("time-out reset, broadcast") << int(C::ResetActuatorTimeout) << 0xFF << QByteArray("R")
                                               << Stx("FFT        :") << 2;
    // A broadcast gets a single reply, under the broadcast address. Its two fields are as wide as
    // an address and both read 03 with three actuators on the line.
    QTest::newRow("count, broadcast") << int(C::CountAllActuators) << 0xFF << QByteArray("0003")
                                      << Stx("FFC0303    :") << 10;
    // 'G' is 0x47, that is 0x40 + 1 + 2 + 4: ids 1, 2 and 3 are present. The other 62 characters
    // stay '@'.
    QTest::newRow("presence, broadcast") << int(C::QueryActuatorsPresent) << 0xFF << QByteArray()
                                         << Stx("FF#G") + empty63.mid(1) + ':' << 10;
    // Asked at a single address, the actuator answers under its own address, yet the field still
    // describes the whole line.
    QTest::newRow("presence, one asked") << int(C::QueryActuatorsPresent) << 2 << QByteArray()
                                         << Stx("02#G") + empty63.mid(1) + ':' << 10;
    QTest::newRow("motors running, broadcast") << int(C::RequestMotorsRunning) << 0xFF << QByteArray()
                                               << Stx("FF$") + empty63 + ':' << 2;
}

void tst_SerialLineSimulator::replies()
{
    QFETCH(int, code);
    QFETCH(int, address);
    QFETCH(QByteArray, parameter);
    QFETCH(QByteArray, reply);
    QFETCH(int, etx);

    SerialLineSimulator sim(3);
    // Only the position row depends on this; the value is negative so that the sign handling
    // shows.
    sim.setPosition(1, -1);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(client.connected());
    const QByteArray request = client.request(code, address, parameter);
    client.send(request);
    const QByteArray expected = Checked(reply, JSerialCheck::Crc8);
    QCOMPARE(client.next(), expected);

    // The test counts on the request being in the log, reply included, by the time the client has
    // its answer.
    const std::vector<SerialLineSimulator::Request> log = sim.requests();
    QCOMPARE(int(log.size()), 1);
    // The log keeps a request up to its last check digit: the index of ':' plus 3 takes in the
    // colon and two digits and leaves the ETX out.
    QCOMPARE(log[0].frame, request.left(request.indexOf(':') + 3));
    QCOMPARE(log[0].code, code);
    QCOMPARE(log[0].address, address);
    // The logged reply does include its ETX. This is the one place where their number can be
    // checked, since the client's frames end before them.
    QCOMPARE(log[0].reply, expected + QByteArray(etx, '\x03'));
}

void tst_SerialLineSimulator::positionMovesTowardTheTarget()
{
    SerialLineSimulator sim(2);
    // With the clock frozen, actuators move only through advanceClock(), so the positions below
    // are exact whatever the speed of the machine.
    sim.setClockFrozen(true);
    sim.setSpeed(100);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(client.connected());

    QVERIFY(!client.exchange(int(C::GoToPosition), 1, "0003E8").isEmpty());   // 1000
    QCOMPARE(sim.target(0), 1000);
    QVERIFY(sim.moving(0));
    QCOMPARE(sim.position(0), 0);
    // 2 s at a speed of 100 make 200 of the 1000 steps.
    sim.advanceClock(2.0);
    QCOMPARE(sim.position(0), 200);
    // The parameter starts at index 4, behind STX, two address digits and the reply character. 200
    // is 0xC8.
    QCOMPARE(client.exchange(int(C::ReadActuatorPosition), 1, "?").mid(4, 8), QByteArray("000000C8"));
    // 0x18 is the 8 of an actuator at rest plus 0x10 while it moves.
    QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 1, "?").mid(4, 8), QByteArray("00000018"));
    // 'A' is 0x41: the lowest bit of the first character stands for id 1, the only one running.
    QCOMPARE(client.exchange(int(C::RequestMotorsRunning), 0xFF, QByteArray()).mid(4, 1), QByteArray("A"));
    // Far longer than the 8 s still needed, which shows that the run ends on its target and does
    // not overshoot.
    sim.advanceClock(100.0);
    QCOMPARE(sim.position(0), 1000);
    QVERIFY(!sim.moving(0));
    QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 1, "?").mid(4, 8), QByteArray("00000008"));

    // Backwards, relative: 24-bit two's complement of -300.
    QVERIFY(!client.exchange(int(C::GoRelative), 1, "FFFED4").isEmpty());
    // The offset counts from where the actuator stands: 1000 - 300 = 700. One second later it has
    // come back by 100, to 900.
    QCOMPARE(sim.target(0), 700);
    sim.advanceClock(1.0);
    QCOMPARE(sim.position(0), 900);
    // Stopped 200 short of its target, the actuator has to stay at 900 however far the clock moves
    // on.
    QVERIFY(!client.exchange(int(C::StopPositioning), 1, QByteArray()).isEmpty());
    sim.advanceClock(10.0);
    QCOMPARE(sim.position(0), 900);
    QCOMPARE(sim.position(1), 0);   // the other one never moved

    // A restart stops a run and is reported until the status is reset.
    QVERIFY(!client.exchange(int(C::GoToPosition), 1, "000000").isEmpty());
    sim.reboot(0);
    sim.advanceClock(10.0);
    QCOMPARE(sim.position(0), 900);
    // 0x0A is the usual 8 plus 2 for the restart; the 0x10 of a running motor is gone.
    QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 1, "?").mid(4, 8), QByteArray("0000000A"));
}

// The second column is the check the simulator is not set to, so each row tries both a matching
// and a mismatched client.
void tst_SerialLineSimulator::checks_data()
{
    QTest::addColumn<JSerialCheck>("check");
    QTest::addColumn<JSerialCheck>("other");
    QTest::newRow("crc-8") << JSerialCheck::Crc8 << JSerialCheck::Lrc;
    QTest::newRow("lrc") << JSerialCheck::Lrc << JSerialCheck::Crc8;
}

void tst_SerialLineSimulator::checks()
{
    QFETCH(JSerialCheck, check);
    QFETCH(JSerialCheck, other);
    SerialLineSimulator::Options options;
    // The driver and the simulator have separate enumerations for the check, so the value has to
    // be translated.
    options.check = check == JSerialCheck::Lrc ? jvl::serialwire::Check::Lrc : jvl::serialwire::Check::Crc8;
    SerialLineSimulator sim(2, options);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, check);
    QVERIFY(client.connected());
    JSerialFrameAssembler::Result result = JSerialFrameAssembler::Result::None;
    client.send(client.request(int(C::ReadActuatorStatus), 2, "?"));
    QCOMPARE(client.next(&result), Checked(Stx("02s00000008:"), check));
    QCOMPARE(result, JSerialFrameAssembler::Result::Frame);

    // A frame under the other check is not taken: no answer, no motion, and the actuator
    // reports the broken frame until its status is reset.
    Client wrong(sim.port(), false, other);
    QVERIFY(wrong.connected());
    wrong.send(wrong.request(int(C::GoToPosition), 2, "000100"));
    // No answer will come, so the log is polled instead of next(). The count is 2 because the
    // status request came first, and a frame with a wrong check is logged too.
    QTRY_COMPARE(sim.requestCount(), 2);
    QVERIFY(sim.requests().back().badCheck);
    QVERIFY(sim.requests().back().reply.isEmpty());
    QVERIFY(!sim.moving(1));
    // 0x00020008 is the resting 8 plus 0x20000 for the broken frame.
    QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 2, "?"), Checked(Stx("02s00020008:"), check));
    // The answer itself is not examined, but waiting for it makes sure that the reset is done
    // before the status word is read.
    client.exchange(int(C::ResetActuatorStatus), 2, "R");
    QCOMPARE(sim.statusWord(1), SerialLineSimulator::kEncoder);
}

void tst_SerialLineSimulator::faults_data()
{
    QTest::addColumn<SerialLineSimulator::Fault>("fault");
    // Chooses between a fault of the whole line and one of actuator 0 alone.
    QTest::addColumn<bool>("line");
    QTest::addColumn<QByteArray>("reply");   // to "A000100" at 01; empty: none
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("badCheck");

    QTest::newRow("silence") << SerialLineSimulator::Fault::Silence << false << QByteArray() << false << false;
    QTest::newRow("silent line") << SerialLineSimulator::Fault::Silence << true << QByteArray() << false << false;
    // Only the answer is spoiled: the command has been carried out, so the actuator moves although
    // the client gets no valid confirmation.
    QTest::newRow("bad check") << SerialLineSimulator::Fault::BadCheck << false << Stx("01a000100  :") << true
                               << true;
    // A refusal comes back with the command character 'A' where an accepted command gets the reply
    // character 'a', and nothing moves.
    QTest::newRow("refused") << SerialLineSimulator::Fault::Nak << false << Stx("01A000100  :") << false << false;
}

void tst_SerialLineSimulator::faults()
{
    QFETCH(SerialLineSimulator::Fault, fault);
    QFETCH(bool, line);
    QFETCH(QByteArray, reply);
    QFETCH(bool, moves);
    QFETCH(bool, badCheck);

    SerialLineSimulator sim(2);
    // Keeps a started run from finishing before moving() is read.
    sim.setClockFrozen(true);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(client.connected());
    // For one frame only.
    if (line)
        sim.setLineFault(fault, 1);
    else
        sim.setFault(0, fault, 1);
    client.send(client.request(int(C::GoToPosition), 1, "000100"));
    // Waits until the command has been handled, since a silent row gives the client nothing to
    // wait for.
    QTRY_COMPARE(sim.requestCount(), 1);
    QCOMPARE(sim.moving(0), moves);
    // What comes back first: the faulty answer or the next one.
    JSerialFrameAssembler::Result result = JSerialFrameAssembler::Result::None;
    // Sent before anything is read: if the first request was met with silence, this answer is the
    // first frame back, and no 5 s time-out has to pass.
    client.send(client.request(int(C::ReadVersionInfo), 1, "?"));
    const QByteArray first = client.next(&result);
    if (reply.isEmpty()) {
        QCOMPARE(first, Checked(Stx("01v01230456:"), JSerialCheck::Crc8));
        QVERIFY(sim.requests().front().reply.isEmpty());
        return;
    }
    // The check digits are cut off because in the bad-check row they are wrong on purpose; result
    // tells about them separately.
    QCOMPARE(first.left(first.size() - 2), reply);
    QCOMPARE(result, badCheck ? JSerialFrameAssembler::Result::BadCheck : JSerialFrameAssembler::Result::Frame);
    // An intact second answer shows that the fault was used up by one frame.
    QCOMPARE(client.next(&result), Checked(Stx("01v01230456:"), JSerialCheck::Crc8));
    QCOMPARE(result, JSerialFrameAssembler::Result::Frame);
}

void tst_SerialLineSimulator::framesInPieces()
{
    SerialLineSimulator sim(2);
    QVERIFY(sim.listen());
    Client first(sim.port(), false, JSerialCheck::Crc8);
    Client second(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(first.connected() && second.connected());
    // Noise and ETX before it, then half a frame; another connection is served meanwhile.
    const QByteArray frame = first.request(int(C::ReadVersionInfo), 1, "?");
    // The first 7 bytes end inside the parameter: STX, two address digits, the command character
    // and three parameter characters.
    first.send("\x03\x03zz" + frame.left(7));
    // The simulator has to keep the unfinished frame per connection. With one shared buffer these
    // bytes would be joined to the other client's half frame.
    QCOMPARE(second.exchange(int(C::ReadVersionInfo), 2, "?"), Checked(Stx("02v01230456:"), JSerialCheck::Crc8));
    first.send(frame.mid(7));
    QCOMPARE(first.next(), Checked(Stx("01v01230456:"), JSerialCheck::Crc8));
    // One frame from each connection; the noise is not logged as a request.
    QCOMPARE(sim.requestCount(), 2);
}

void tst_SerialLineSimulator::swappedActuatorsAndLostIds()
{
    SerialLineSimulator sim(3);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(client.connected());

    // Actuators 0 and 1 change places: each answers at the other's address.
    sim.swapActuators(0, 1);
    // The id changes hands, but the serial number stays with the actuator: 321001 belongs to
    // actuator 0 and is now read at address 2.
    QCOMPARE(sim.id(0), 2);
    QCOMPARE(sim.id(1), 1);
    QCOMPARE(client.exchange(int(C::ReadSerialNumber), 2, "R01").mid(4, 7), QByteArray("R01E5E9"));   // 321001
    QCOMPARE(client.exchange(int(C::ReadSerialNumber), 1, "R01").mid(4, 7), QByteArray("R01E5EA"));   // 321002

    // Ids reset and counted anew follow the line's order.
    client.send(client.request(int(C::ResetActuatorIdToZero), 0xFF, "NULL"));
    // Two serial number requests and this reset make 3. Polling the count makes sure the ids are
    // cleared before they are looked at.
    QTRY_COMPARE(sim.requestCount(), 3);
    QCOMPARE(sim.id(2), 0);
    // After the swap the order along the line is actuator 1, 0, 2, and they get the ids 1, 2 and 3
    // in that order.
    QCOMPARE(client.exchange(int(C::CountAllActuators), 0xFF, "0003").mid(4, 4), QByteArray("0303"));
    QCOMPARE(sim.id(1), 1);
    QCOMPARE(sim.id(0), 2);
    QCOMPARE(sim.id(2), 3);

    // One actuator reset at its address answers from there, then has no id: absent from the
    // presence field, deaf to its address, until a count with its range gives it one.
    QCOMPARE(client.exchange(int(C::ResetActuatorIdToZero), 2, "NULL").left(4), Stx("02X"));
    QCOMPARE(sim.id(0), 0);
    // 'E' is 0x45, that is 0x40 + 1 + 4: ids 1 and 3 are present and 2 is missing.
    QCOMPARE(client.exchange(int(C::QueryActuatorsPresent), 0xFF, QByteArray()).mid(4, 1), QByteArray("E"));
    // Only the actuator without an id takes one; the others keep theirs, which is how id 1 comes
    // to be held twice.
    QCOMPARE(client.exchange(int(C::CountAllActuators), 0xFF, "0001").mid(4, 4), QByteArray("0303"));
    QCOMPARE(sim.id(0), 1);   // the first id of the range, though actuator 1 holds it too
    // Both take a command to 1; the first on the line answers.
    QCOMPARE(client.exchange(int(C::ResetActuatorIdToZero), 1, "NULL").left(4), Stx("01X"));
    QCOMPARE(sim.id(0), 0);
    QCOMPARE(sim.id(1), 0);
    QCOMPARE(client.exchange(int(C::CountAllActuators), 0xFF, "0002").mid(4, 4), QByteArray("0303"));
    QCOMPARE(sim.id(1), 1);   // line order: actuator 1 first
    QCOMPARE(sim.id(0), 2);

    // A lost id: the actuator drops out until counted again.
    sim.loseId(2);
    // 'C' is 0x43, that is 0x40 + 1 + 2: id 3 is the missing one.
    QCOMPARE(client.exchange(int(C::QueryActuatorsPresent), 0xFF, QByteArray()).mid(4, 1), QByteArray("C"));
    QCOMPARE(client.exchange(int(C::CountAllActuators), 0xFF, "0203").mid(4, 4), QByteArray("0303"));
    QCOMPARE(sim.id(2), 3);
    QCOMPARE(client.exchange(int(C::QueryActuatorsPresent), 0xFF, QByteArray()).mid(4, 1), QByteArray("G"));
}

void tst_SerialLineSimulator::rackMasters()
{
    SerialLineSimulator::Options options;
    options.rack = true;
    options.actuatorsPerRack = 2;
    options.rackType = "TL";
    SerialLineSimulator sim(3, options);
    // Three actuators at two to a rack need a second, half-filled rack. The masters answer at
    // 0xF00 and 0xF01, and actuator 3 belongs to the second.
    QCOMPARE(sim.rackCount(), 2);
    QVERIFY(sim.listen());
    Client client(sim.port(), true, JSerialCheck::Crc8);
    QVERIFY(client.connected());
    const JSerialCheck crc = JSerialCheck::Crc8;

    QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 3, "?"), Checked(Stx("003s00000020:"), crc));
    QCOMPARE(client.exchange(int(C::ReadActuatorVoltage), 3, "?"), Checked(Stx("003u005DC0  :"), crc));
    QCOMPARE(client.exchange(int(C::ReadMasterConfiguration), 0xF01, "T?"), Checked(Stx("F01mTL      :"), crc));
    QCOMPARE(client.exchange(int(C::ReadMasterVersion), 0xF00, "V?"), Checked(Stx("F00mV432    :"), crc));
    // An actuator answers a master request for its rack.
    QCOMPARE(client.exchange(int(C::ReadMasterConfiguration), 3, "T?"), Checked(Stx("003mTL      :"), crc));
    // 428161 + 0xF00 = 432001 = 0x69781.
    QCOMPARE(client.exchange(int(C::ReadMasterSerialNbrLowWord), 0xF00, "R13"), Checked(Stx("F00kR139781 :"), crc));
    // The field has one character for each master: 'L' is 0x40 + 0x0C, the value set here for
    // master 1, while the 'M' before it is master 0, left as it was.
    sim.setMasterStatus(1, 0x0C);
    QCOMPARE(client.exchange(int(C::ReadMasterStatus), 0xFFF, QByteArray()),
             Checked(Stx("FFF%ML") + QByteArray(61, '@') + ':', crc));
    // Rack-wide settings by broadcast: the masters take them and one answers.
    QCOMPARE(client.exchange(int(C::WriteOperationMode), 0xFFF, "N2"), Checked(Stx("FFFmN2      :"), crc));
    // Reading it back from a single master shows that the broadcast was stored there and not
    // merely answered.
    QCOMPARE(client.exchange(int(C::ReadOperationMode), 0xF01, "N?"), Checked(Stx("F01mN2      :"), crc));
    // The reply keeps the command character 'G' because a rack master's address is used for a
    // speed setting; an actuator's own reply has 'g', as in replies_data().
    QCOMPARE(client.exchange(int(C::WriteActuatorSpeed), 0xFFF, "000123"), Checked(Stx("FFFG00000123:"), crc));
    // Again the command character comes back. The literal below is split after \xD6 because the
    // digits that follow would otherwise be read as part of the escape.
    QCOMPARE(client.exchange(int(C::ReadSupplyFrequency), 0xF00, "?"),
             Checked(Stx("F00\xD6" "00320FA0:"), crc));
    // With three-digit addresses both count fields are three digits wide as well: 003 and 003,
    // then two blanks.
    QCOMPARE(client.exchange(int(C::CountAllActuators), 0xFFF, "000004"), Checked(Stx("FFFC003003  :"), crc));
}

void tst_SerialLineSimulator::firmwareDownload()
{
    SerialLineSimulator sim(2);
    QVERIFY(sim.listen());
    Client client(sim.port(), false, JSerialCheck::Crc8);
    QVERIFY(client.connected());
    // Multiples of 7 up to 31 * 7 = 217 fit in a byte and are all different, so a lost, repeated
    // or misplaced block changes the comparison below.
    QByteArray image(32, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);

    QCOMPARE(client.exchange(int(C::ActivateEPROMProgram), 0xFF, "PEPROM").left(4), Stx("FFX"));
    // The download commands that follow are sent with both actuators in program mode, entered by
    // one broadcast.
    QVERIFY(sim.programMode(0) && sim.programMode(1));
    // 80000020 gives the start 0x8000 and the length 0x20, the 32 bytes of the image; the block
    // addresses below count from the same start.
    for (int address = 1; address <= 2; ++address)
        QCOMPARE(client.exchange(int(C::SetNumberOfBytes), address, "80000020").mid(3, 1), QByteArray("n"));
    // The blocks go to all at once, unanswered.
    for (int offset = 0; offset < image.size(); offset += 16)
        client.send(client.request(int(C::DownLoadFirmware), 0xFF,
                                   QByteArray::number(0x8000 + offset, 16).toUpper() + image.mid(offset, 16).toHex().toUpper()));
    // The blocks bring no answer, so progress is read from the simulator: 32 bytes in blocks of 16
    // make 2. Polling one actuator and reading the other shows that the broadcast reached both.
    QTRY_COMPARE(sim.blocksLoaded(1), 2);
    QCOMPARE(sim.firmware(0), image);
    QCOMPARE(client.exchange(int(C::VerifyDownLoad), 1, "L").mid(3, 5), QByteArray("kL OK"));
    // An actuator whose image is short of a block says so.
    client.exchange(int(C::SetNumberOfBytes), 2, "80000030");
    // 0x30 announces 48 bytes, one block more than the 32 that were sent, so the verification
    // fails.
    QCOMPARE(client.exchange(int(C::VerifyDownLoad), 2, "L").mid(3, 5), QByteArray("kL ER"));
    QCOMPARE(client.exchange(int(C::ActivateRAMProgram), 0xFF, "PRAM").left(4), Stx("FFX"));
    QVERIFY(!sim.programMode(0));
    // Checked in the log because a stray answer to a block could be overlooked on the wire.
    for (const SerialLineSimulator::Request &r : sim.requests()) {
        if (r.code == int(C::DownLoadFirmware))
            QVERIFY(r.reply.isEmpty());
    }
}

void tst_SerialLineSimulator::program()
{
    QProcess help;
    help.start(QStringLiteral(SERIALLINESIM_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("--lrc"));

    QProcess sim;
    sim.start(QStringLiteral(SERIALLINESIM_PROGRAM),
              {QStringLiteral("--zones"), QStringLiteral("2"), QStringLiteral("--lrc"), QStringLiteral("--log")});
    QVERIFY(sim.waitForStarted(10000));
    // Waits with the event loop running, so that the program's output can come in; the port is
    // known only from this line.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    const QByteArray first = sim.readLine().trimmed();
    QVERIFY2(first.startsWith("LISTENING "), first.constData());
    // "LISTENING " is 10 characters long, and the port follows it.
    const uint16_t port = uint16_t(first.mid(10).toUInt());
    {
        // The client lives only in this block, so its connection is closed before the program is
        // asked to stop.
        Client client(port, false, JSerialCheck::Lrc);
        QVERIFY(client.connected());
        QCOMPARE(client.exchange(int(C::ReadActuatorStatus), 2, "?"), Checked(Stx("02s00000008:"), JSerialCheck::Lrc));
    }
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    // The logged request shows address 02, the command character 'S' and the parameter '?'.
    QVERIFY(sim.readLine().contains("02S?"));
    // On Unix this sends SIGTERM; exit code 0 requires the program to catch it and end in its own
    // way.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_MAIN(tst_SerialLineSimulator)
#include "tst_seriallinesimulator.moc"
