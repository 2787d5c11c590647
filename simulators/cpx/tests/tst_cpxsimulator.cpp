// The CPX terminal simulator against libmodbus's TCP client: the output and input areas of
// each group's terminal, refusals outside them, faults on one terminal while the other
// answers, the request log, and the program's announcement.
#include "cpxsimulator.h"

#include <modbus.h>
#include <setpointwatch.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cerrno>

using jvl::CpxSimulator;
using jvl::ModbusSimulator;

// Each test starts with a new simulator of two terminals and one connected client per terminal, so
// registers, faults and log do not carry over. The set-point watch is the exception, being one per
// process.
class tst_CpxSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imagesOfEachGroup();
    void refusesOutsideItsAreas_data();
    void refusesOutsideItsAreas();
    void faultOfOneTerminal();
    void valvesFollow();
    void setpointsReadOut();
    void program();

private:
    // The caller owns the returned context; null means that it could not be made or connected.
    modbus_t *connectTo(int group);

    std::unique_ptr<CpxSimulator> m_sim;
    // Null marks a client that is not there, so cleanup can run after an init that stopped half
    // way.
    modbus_t *m_ctx[2] = {};
};

modbus_t *tst_CpxSimulator::connectTo(int group)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", m_sim->port(group));
    if (!ctx)
        return nullptr;
    modbus_set_response_timeout(ctx, 3, 0);  // a loaded machine may answer late
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

void tst_CpxSimulator::init()
{
    m_sim = std::make_unique<CpxSimulator>(2);
    QVERIFY2(m_sim->listen(), m_sim->errorString().c_str());
    QVERIFY(m_sim->port(0) != m_sim->port(1));
    for (int g = 0; g < 2; ++g) {
        m_ctx[g] = connectTo(g);
        QVERIFY(m_ctx[g]);
    }
}

void tst_CpxSimulator::cleanup()
{
    // Taken by reference so that the null lands in the array and the next cleanup does not free
    // the same context twice.
    for (modbus_t *&ctx : m_ctx) {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
            ctx = nullptr;
        }
    }
    m_sim.reset();
}

void tst_CpxSimulator::imagesOfEachGroup()
{
    // Word 2 is the converter at 1000 and word 3 opens zone 0's valve (bit 1).
    const uint16_t out[4] = {0, 0, 1000, 0x0002};
    QCOMPARE(modbus_write_registers(m_ctx[1], CpxSimulator::kOutputRegister, 4, out), 4);
    QCOMPARE(int(m_sim->output(1, 2)), 1000);
    QCOMPARE(int(m_sim->output(1, 3)), 2);
    // The same word of the other terminal is still 0, which shows that the groups do not share
    // registers.
    QCOMPARE(int(m_sim->output(0, 2)), 0);

    m_sim->setInput(0, 3, 1000);
    uint16_t in[11] = {};
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), 11);
    QCOMPARE(int(in[3]), 1000);
    // The outputs read back from their own area.
    QCOMPARE(modbus_read_registers(m_ctx[1], CpxSimulator::kOutputRegister, 4, in), 4);
    // The input read before it left 0 in this place, so the 1000 can only come from the outputs.
    QCOMPARE(int(in[2]), 1000);

    const std::vector<CpxSimulator::Request> log = m_sim->requests();
    // One write and two reads; setInput and output work on the simulator directly and leave no
    // entry.
    QCOMPARE(int(log.size()), 3);
    QCOMPARE(log[0].group, 1);
    QCOMPARE(log[0].function, 16);
    QCOMPARE(log[0].address, CpxSimulator::kOutputRegister);
    QCOMPARE(log[0].count, 4);
    QCOMPARE(log[1].group, 0);
    QCOMPARE(log[1].function, 3);
    QCOMPARE(log[1].address, CpxSimulator::kInputRegister);
    QCOMPARE(log[1].count, 11);
}

void tst_CpxSimulator::refusesOutsideItsAreas_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("error");

    QTest::newRow("read below the inputs") << 3 << 100 << 2 << int(EMBXILADD);
    // Starts inside the area but runs over its end: 500 + 20 > 512.
    QTest::newRow("read past the inputs") << 3 << CpxSimulator::kInputRegister + 500 << 20 << int(EMBXILADD);
    QTest::newRow("write to the inputs") << 16 << CpxSimulator::kInputRegister << 2 << int(EMBXILADD);
    // The address is a good one for function 3; it is function 4 that is refused, hence the other
    // error.
    QTest::newRow("input registers") << 4 << CpxSimulator::kInputRegister << 2 << int(EMBXILFUN);
}

void tst_CpxSimulator::refusesOutsideItsAreas()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    uint16_t words[32] = {};
    // Cleared so that an error left by an earlier call cannot pass for the expected one.
    errno = 0;
    int result = 0;
    if (function == 3)
        result = modbus_read_registers(m_ctx[0], address, count, words);
    else if (function == 4)
        result = modbus_read_input_registers(m_ctx[0], address, count, words);
    else
        result = modbus_write_registers(m_ctx[0], address, count, words);
    QCOMPARE(result, -1);
    QTEST(errno, "error");
}

void tst_CpxSimulator::faultOfOneTerminal()
{
    uint16_t in[11] = {};
    // Exception code 4 for one request: the first read uses it up, and libmodbus reports it as
    // EMBXSFAIL.
    m_sim->setFailure(0, ModbusSimulator::Failure::Exception, 4, 1);
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), -1);
    QCOMPARE(errno, int(EMBXSFAIL));
    QCOMPARE(modbus_read_registers(m_ctx[1], CpxSimulator::kInputRegister, 11, in), 11);
    // The counted fault is over.
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), 11);

    // A terminal that goes away and comes back on its port.
    m_sim->stop(0);
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), -1);
    QCOMPARE(modbus_read_registers(m_ctx[1], CpxSimulator::kInputRegister, 11, in), 11);
    QVERIFY(m_sim->restart(0));
    // The old connection went with the listener. The context keeps its address and port, so
    // connecting again works only if restart took the same port.
    modbus_close(m_ctx[0]);
    QCOMPARE(modbus_connect(m_ctx[0]), 0);
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), 11);
}

void tst_CpxSimulator::valvesFollow()
{
    // Zone 1's valve open with the converter at 1000, then closed with it at 600.
    const uint16_t open[4] = {0, 0, 1000, 0x0008};
    // The converter moves to 600 in the same write that closes the valve, so a position of 600
    // would mean that a closed valve had followed.
    const uint16_t closed[4] = {0, 0, 600, 0};
    QCOMPARE(modbus_write_registers(m_ctx[0], CpxSimulator::kOutputRegister, 4, open), 4);
    QCOMPARE(int(m_sim->input(0, CpxSimulator::kPositionWord + 1)), 0);  // off by default
    // Switching it on moves nothing by itself; the next write of the outputs does, so the same
    // words are sent again.
    m_sim->setValvesFollow(true);
    QCOMPARE(modbus_write_registers(m_ctx[0], CpxSimulator::kOutputRegister, 4, open), 4);
    QCOMPARE(modbus_write_registers(m_ctx[0], CpxSimulator::kOutputRegister, 4, closed), 4);
    uint16_t in[11] = {};
    QCOMPARE(modbus_read_registers(m_ctx[0], CpxSimulator::kInputRegister, 11, in), 11);
    QCOMPARE(int(in[CpxSimulator::kPositionWord + 1]), 1000);
    // Zones 0 and 2 had their valves closed throughout; a wrong bit or word offset would show up
    // here.
    QCOMPARE(int(in[CpxSimulator::kPositionWord]), 0);
    QCOMPARE(int(in[CpxSimulator::kPositionWord + 2]), 0);
    // The other terminal's valves stay where they were.
    QCOMPARE(int(m_sim->input(1, CpxSimulator::kPositionWord + 1)), 0);
}

// The converter's word is a set-point only while a zone's valve is open.
void tst_CpxSimulator::setpointsReadOut()
{
    // The watch belongs to the process and still holds what the writes of earlier tests left.
    jvl::sim::SetpointWatch::process().reset();
    const uint16_t open[4] = {0, 0, 1000, 0x0008};
    const uint16_t closed[4] = {0, 0, 600, 0};
    const uint16_t other[4] = {0, 0, 700, 0x0002};
    for (const uint16_t *words : {open, closed, other})
        QCOMPARE(modbus_write_registers(m_ctx[1], CpxSimulator::kOutputRegister, 4, words), 4);
    // 1000 and 700 were written with a valve open and count; 600 came with the valves closed, so
    // it is neither counted nor the low.
    QCOMPARE(jvl::sim::SetpointWatch::process().state(), std::string("count=2 zeros=0 low=700 high=1000"));
}

// Runs the real program to check what a caller sees: the announcement, a preset, the log line and
// the exit codes.
void tst_CpxSimulator::program()
{
    QProcess sim;
    sim.start(QStringLiteral(CPXSIM_PROGRAM), {"--groups", "2", "--set", "1:3=1000", "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QByteArray first = sim.readLine().trimmed();
    const QList<QByteArray> words = first.split(' ');
    QVERIFY2(words.size() == 3 && words[0] == "LISTENING", first.constData());
    // The first word is LISTENING, so the third is the port of group 1, the one that was given the
    // preset.
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", words[2].toInt());
    QVERIFY(ctx);
    modbus_set_response_timeout(ctx, 1, 0);
    QCOMPARE(modbus_connect(ctx), 0);
    uint16_t in[4] = {};
    QCOMPARE(modbus_read_registers(ctx, CpxSimulator::kInputRegister, 4, in), 4);
    QCOMPARE(int(in[3]), 1000);
    modbus_close(ctx);
    modbus_free(ctx);
    QByteArray output;
    // The output may come in pieces, so it is gathered until the line is complete. Unit 255 is
    // what libmodbus sends over TCP when no slave is set.
    QTRY_VERIFY((output += sim.readAllStandardOutput()).contains("REQUEST group=1 unit=255 function=3 address=45392 "
                                                                  "count=4"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);

    QProcess help;
    help.start(QStringLiteral(CPXSIM_PROGRAM), {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("--groups"));
}

QTEST_MAIN(tst_CpxSimulator)
#include "tst_cpxsimulator.moc"
