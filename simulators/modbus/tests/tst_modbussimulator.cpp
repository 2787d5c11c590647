// The Modbus slave simulator against clients that share none of its code: libmodbus for
// TCP, RTU and RTU over TCP (a libmodbus RTU client on a socat pty bridged to the
// simulator's port), pymodbus for ASCII.

#include <modbussimulator.h>

#include <modbus.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>

using jvl::ModbusSimulator;

namespace {

// Polls every 20 ms for at most 10 s. The result comes from a last look after the loop, so a file
// that appears during the final sleep still counts.
bool WaitForFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < 10000)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

// Asks politely first and kills after 3 s. The process has to be gone on return, because program()
// starts the same QProcess object again.
void Stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

class tst_ModbusSimulator : public QObject
{
    Q_OBJECT

private slots:
    void libmodbusClient_data();
    void libmodbusClient();
    void pymodbusAscii();
    void program();
};

// One row per framing that libmodbus can speak; it has no ASCII mode, so that framing is left to
// pymodbusAscii. The enum travels as an int, which QTest can store without a metatype declaration.
void tst_ModbusSimulator::libmodbusClient_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("tcp") << int(ModbusSimulator::Framing::Tcp);
    QTest::newRow("rtu on a pty") << int(ModbusSimulator::Framing::Rtu);
    QTest::newRow("rtu over tcp") << int(ModbusSimulator::Framing::RtuOverTcp);
}

// Runs one sequence of requests over each framing. The steps build on each other: the
// write-and-read expects the preset registers around address 100, and the recovery check near the
// end needs register 100 still at 0x100, so no step in between may write it.
void tst_ModbusSimulator::libmodbusClient()
{
    QFETCH(int, framing);
    const auto f = ModbusSimulator::Framing(framing);

    // Slave 5 with addresses 0 to 299, the bound that the illegal-address check below runs into.
    // The tables get different patterns (0x100 + i, 0x200 + i, odd addresses set), so an answer
    // from the wrong table shows.
    ModbusSimulator sim(5, 300);
    for (int i = 0; i < 10; ++i) {
        sim.setValue(ModbusSimulator::HoldingRegisters, 100 + i, uint16_t(0x100 + i));
        sim.setValue(ModbusSimulator::InputRegisters, i, uint16_t(0x200 + i));
        sim.setValue(ModbusSimulator::DiscreteInputs, i, i % 2);
    }

    // Declared before socat, so that on an early return the process is destroyed, and thereby
    // killed, before the directory holding its link is removed.
    QTemporaryDir dir;
    QProcess socat;
    modbus_t *ctx = nullptr;
    if (f == ModbusSimulator::Framing::Tcp) {
        QVERIFY(sim.listenTcp(f));
        ctx = modbus_new_tcp("127.0.0.1", sim.port());
    } else if (f == ModbusSimulator::Framing::Rtu) {
        const std::string pty = sim.openPty(f);
        QVERIFY(!pty.empty());
        ctx = modbus_new_rtu(pty.c_str(), 19200, 'N', 8, 1);
    } else {
        QVERIFY(sim.listenTcp(f));
        const QString link = dir.path() + "/rtu";
        // The client sees a serial line while the simulator sees a TCP connection carrying RTU
        // frames. raw and echo=0 keep the terminal from altering binary bytes or returning the
        // client's own requests to it.
        socat.start("socat", {QString("PTY,link=%1,raw,echo=0").arg(link),
                              QString("TCP:127.0.0.1:%1").arg(sim.port())});
        // The link exists once socat has created its pty; opening the path before that would fail.
        QVERIFY(WaitForFile(link));
        ctx = modbus_new_rtu(QFile::encodeName(link).constData(), 19200, 'N', 8, 1);
    }
    QVERIFY(ctx);
    modbus_set_slave(ctx, 5);
    modbus_set_response_timeout(ctx, 2, 0);  // a loaded machine may answer late; silence waits it out
    QCOMPARE(modbus_connect(ctx), 0);

    uint16_t regs[130] = {};
    QCOMPARE(modbus_read_registers(ctx, 100, 10, regs), 10);
    QCOMPARE(regs[9], uint16_t(0x109));
    QCOMPARE(modbus_read_input_registers(ctx, 2, 2, regs), 2);
    QCOMPARE(regs[1], uint16_t(0x203));
    uint8_t bits[16] = {};
    // Nine bits need a second data byte, so bits[8] checks the step across the byte boundary.
    // Address 1 is odd and reads 1, address 8 is even and reads 0.
    QCOMPARE(modbus_read_input_bits(ctx, 0, 9, bits), 9);
    QCOMPARE(int(bits[1]), 1);
    QCOMPARE(int(bits[8]), 0);

    QCOMPARE(modbus_write_register(ctx, 7, 0xCAFE), 1);
    // Read straight from the register map: once the client has its answer, the write must already
    // be visible there.
    QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, 7), uint16_t(0xCAFE));
    const uint16_t values[3] = {9, 8, 7};
    QCOMPARE(modbus_write_registers(ctx, 20, 3, values), 3);
    QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, 22), uint16_t(7));
    QCOMPARE(modbus_write_bit(ctx, 3, 1), 1);
    QCOMPARE(sim.value(ModbusSimulator::Coils, 3), uint16_t(1));
    const uint8_t pattern[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    QCOMPARE(modbus_write_bits(ctx, 50, 10, pattern), 10);
    QCOMPARE(modbus_read_bits(ctx, 50, 10, bits), 10);
    QVERIFY(memcmp(bits, pattern, sizeof pattern) == 0);
    const uint16_t wr[1] = {0x7777};
    // The write must take effect before the read. Registers 100 to 102 come back, so regs[1] is
    // address 101 and has to show 0x7777, not its preset 0x101.
    QCOMPARE(modbus_write_and_read_registers(ctx, 101, 1, wr, 100, 3, regs), 3);
    QCOMPARE(regs[1], uint16_t(0x7777));
    // 125 registers is the protocol's limit for one read. The request PDU is function 3, address 0
    // and count 125, each of the last two as a high and a low byte.
    QCOMPARE(modbus_read_registers(ctx, 0, 125, regs), 125);
    QCOMPARE(sim.lastRequestPdu(), (std::vector<uint8_t>{3, 0, 0, 0, 125}));

    // Named failure modes, each for one request.
    errno = 0;
    // Addresses 299 and 300 are asked for and the table ends at 299, so this exception comes from
    // the range check with no failure mode set.
    QCOMPARE(modbus_read_registers(ctx, 299, 2, regs), -1);
    QCOMPARE(errno, int(EMBXILADD));
    sim.setFailure(ModbusSimulator::Failure::Exception, 6, 1);
    QCOMPARE(modbus_read_registers(ctx, 0, 1, regs), -1);
    QCOMPARE(errno, int(EMBXSBUSY));
    sim.setFailure(ModbusSimulator::Failure::NoAnswer, 0, 1);
    // The client gives up after the 2 s response timeout set above.
    QCOMPARE(modbus_read_registers(ctx, 0, 1, regs), -1);
    QCOMPARE(errno, int(ETIMEDOUT));
    // Modbus TCP carries no checksum, and the simulator answers normally there in the BadChecksum
    // mode, so the expected errors cannot occur.
    if (f != ModbusSimulator::Framing::Tcp) {
        sim.setFailure(ModbusSimulator::Failure::BadChecksum, 0, 1);
        QCOMPARE(modbus_read_registers(ctx, 0, 1, regs), -1);
        QCOMPARE(errno, int(EMBBADCRC));
        sim.setFailure(ModbusSimulator::Failure::WrongSlave, 0, 1);
        QCOMPARE(modbus_read_registers(ctx, 0, 1, regs), -1);
        // The frame is valid but comes from slave 6. Either reaction of the client is accepted:
        // rejecting it at once, or ignoring it and timing out.
        QVERIFY2(errno == EMBBADSLAVE || errno == ETIMEDOUT, modbus_strerror(errno));
    }
    // Each failure was set for one request, so the mode must have fallen back to None by itself.
    QCOMPARE(sim.failure(), ModbusSimulator::Failure::None);
    // Discards input left over from the failed exchanges, which the next read could take for its
    // answer.
    modbus_flush(ctx);
    QCOMPARE(modbus_read_registers(ctx, 100, 1, regs), 1);
    QCOMPARE(regs[0], uint16_t(0x100));

    // Another slave's requests go unanswered.
    const int before = sim.requestCount();
    modbus_set_slave(ctx, 6);
    if (f != ModbusSimulator::Framing::Tcp) {
        QCOMPARE(modbus_read_registers(ctx, 100, 1, regs), -1);
        QCOMPARE(errno, int(ETIMEDOUT));
        // The count covers requests addressed to slave 5, so the one for slave 6 must leave it
        // unchanged.
        QCOMPARE(sim.requestCount(), before);
    }

    modbus_close(ctx);
    modbus_free(ctx);
    Stop(socat);
}

void tst_ModbusSimulator::pymodbusAscii()
{
    // The default size of 1000 puts address 5000 outside the table, which gives exception code 2
    // in the script's last request.
    ModbusSimulator sim(3);
    sim.setValue(ModbusSimulator::HoldingRegisters, 10, 4321);
    const std::string pty = sim.openPty(ModbusSimulator::Framing::Ascii);
    QVERIFY(!pty.empty());

    // Register 11 is read before it is written, hence 4321 and 0 in the first line. The third
    // argument of each call is the slave number. A failed assert ends Python with a non-zero exit
    // code.
    const QString script = QStringLiteral(
        "import sys\n"
        "from pymodbus.client import ModbusSerialClient\n"
        "from pymodbus.transaction import ModbusAsciiFramer\n"
        "c = ModbusSerialClient(port=sys.argv[1], framer=ModbusAsciiFramer, baudrate=9600,\n"
        "                       timeout=2)\n"
        "assert c.connect()\n"
        "r = c.read_holding_registers(10, 2, 3)\n"
        "print('READ', r.registers[0], r.registers[1])\n"
        "w = c.write_register(11, 77, 3)\n"
        "print('WROTE', not w.isError())\n"
        "e = c.read_holding_registers(5000, 1, 3)\n"
        "print('EXCEPTION', e.isError(), getattr(e, 'exception_code', None))\n"
        "c.close()\n");
    QProcess python;
    // Puts Python's traceback into the output that the checks below print on failure.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c", script, QString::fromStdString(pty)});
    // Blocks this thread while the simulator goes on answering in its own.
    QVERIFY(python.waitForFinished(60000));
    const QByteArray out = python.readAll();
    QVERIFY2(python.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("READ 4321 0"), out.constData());
    QVERIFY2(out.contains("WROTE True"), out.constData());
    QVERIFY2(out.contains("EXCEPTION True 2"), out.constData());
    QCOMPARE(sim.value(ModbusSimulator::HoldingRegisters, 11), uint16_t(77));
}

// Tests the command-line program as a separate process: a lasting failure mode, a register preset,
// and the refusal of an unknown failure name.
void tst_ModbusSimulator::program()
{
    QProcess sim;
    sim.start(MODBUSSIM_PROGRAM, {"--tcp", "--slave", "2", "--set", "hr:4=1234",
                                  "--failure", "exception:3"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QByteArray line = sim.readLine().trimmed();
    QVERIFY2(line.startsWith("LISTENING "), line.constData());
    // "LISTENING " is ten characters long, so the port starts at index 10.
    const int port = line.mid(10).toInt();
    QVERIFY(port > 0);

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 2);
    QCOMPARE(modbus_connect(ctx), 0);
    uint16_t reg = 0;
    // Register 4 exists and holds 1234, yet the configured exception 3 must win over the normal
    // answer.
    QCOMPARE(modbus_read_registers(ctx, 4, 1, &reg), -1);
    QCOMPARE(errno, int(EMBXILVAL));
    modbus_close(ctx);
    modbus_free(ctx);
    Stop(sim);

    sim.start(MODBUSSIM_PROGRAM, {"--tcp", "--set", "hr:4=1234"});
    QVERIFY(sim.waitForReadyRead(10000));
    const int port2 = sim.readLine().trimmed().mid(10).toInt();
    ctx = modbus_new_tcp("127.0.0.1", port2);
    // No slave is set here, so the request carries libmodbus's default unit id for TCP and is
    // still expected to be answered.
    QCOMPARE(modbus_connect(ctx), 0);
    QCOMPARE(modbus_read_registers(ctx, 4, 1, &reg), 1);
    QCOMPARE(reg, uint16_t(1234));
    modbus_close(ctx);
    modbus_free(ctx);
    Stop(sim);

    QProcess bad;
    bad.start(MODBUSSIM_PROGRAM, {"--failure", "sometimes"});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_ModbusSimulator)
#include "tst_modbussimulator.moc"
