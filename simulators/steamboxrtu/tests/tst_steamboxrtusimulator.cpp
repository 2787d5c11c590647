// The steam-box slave simulator against the system's Modbus client: registers written and
// read per slave over RTU over TCP, silence for an id nobody has, refusals, a fault of one
// slave while the others answer, the request log, RTU over a socat pty pair, and the
// program's announcement.
#include "steamboxrtusimulator.h"

#include <jorvlib/jvmodbus.h>
#include <jorvtestsupport/ptypair.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cerrno>

using jvl::ModbusSimulator;
using jvl::SteamboxRtuSimulator;

namespace {

// Takes over ctx: it comes back connected, or is freed and null comes back, so a caller has only
// null to check for.
jvmodbus_t *Connected(jvmodbus_t *ctx)
{
    if (!ctx)
        return nullptr;
    jvmodbus_set_response_timeout(ctx, 2, 0);  // a loaded machine may answer late; silence waits it out
    if (jvmodbus_connect(ctx) != 0) {
        jvmodbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Sets the caller's pointer to null, so a second call, or one after a failed connect, does
// nothing.
void Release(jvmodbus_t *&ctx)
{
    if (ctx) {
        jvmodbus_close(ctx);
        jvmodbus_free(ctx);
        ctx = nullptr;
    }
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so a test starts with
// three fresh slaves and a connected client. The pty and program tests build their own line
// besides.
class tst_SteamboxRtuSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void registersOfEachSlave();
    void valvesFollowTheirSetpoints();
    void refusals_data();
    void refusals();
    void faultOfOneSlave();
    void rtuOverPtyPair();
    void program();

private:
    std::unique_ptr<SteamboxRtuSimulator> m_sim;
    jvmodbus_t *m_ctx = nullptr;
};

void tst_SteamboxRtuSimulator::init()
{
    m_sim = std::make_unique<SteamboxRtuSimulator>(3);
    // Without an argument listen takes a free port, which is read back for the client.
    QVERIFY2(m_sim->listen(), m_sim->errorString().c_str());
    m_ctx = Connected(modbus_new_rtu_tcp("127.0.0.1", m_sim->port()));
    QVERIFY(m_ctx);
}

void tst_SteamboxRtuSimulator::cleanup()
{
    // The client closes its connection before the simulator goes. After a failed init either
    // pointer may be null, which both lines accept.
    Release(m_ctx);
    m_sim.reset();
}

void tst_SteamboxRtuSimulator::registersOfEachSlave()
{
    const uint16_t out[3] = {5000, 1, 0xFFFF};
    QCOMPARE(jvmodbus_set_slave(m_ctx, 2), 0);
    QCOMPARE(jvmodbus_write_registers(m_ctx, 999, 3, out), 3);
    QCOMPARE(int(m_sim->registerValue(2, 999)), 5000);
    // The third word from 999 lands at 1001; slave 1 below must not see the write.
    QCOMPARE(int(m_sim->registerValue(2, 1001)), 0xFFFF);
    QCOMPARE(int(m_sim->registerValue(1, 999)), 0);

    // Register 2000 is the second word of a read from 1999, hence in[1].
    m_sim->setRegister(3, 2000, 0x0DAC);
    uint16_t in[125] = {};
    QCOMPARE(jvmodbus_set_slave(m_ctx, 3), 0);
    // 125 is the largest count the simulator accepts for a read.
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 125, in), 125);
    QCOMPARE(int(in[1]), 0x0DAC);

    // Nobody on the line has id 4.
    QCOMPARE(jvmodbus_set_slave(m_ctx, 4), 0);
    // The client waits out the two seconds set in Connected before it gives up.
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 2, in), -1);
    QCOMPARE(errno, int(ETIMEDOUT));

    const std::vector<SteamboxRtuSimulator::Request> log = m_sim->requests();
    // The write, the read and the unanswered read; setRegister and registerValue leave no entry.
    QCOMPARE(int(log.size()), 3);
    QCOMPARE(log[0].slave, 2);
    QCOMPARE(log[0].function, 16);
    QCOMPARE(log[0].address, 999);
    QCOMPARE(log[0].count, 3);
    QCOMPARE(log[0].words, (std::vector<uint16_t>{5000, 1, 0xFFFF}));
    QCOMPARE(log[1].slave, 3);
    QCOMPARE(log[1].function, 3);
    QCOMPARE(log[1].count, 125);
    QCOMPARE(log[2].slave, 4);
}

// With valves that move, a set-point block reaches the positions of that slave's eight
// valves and nothing beyond them; without, positions stay as they were.
void tst_SteamboxRtuSimulator::valvesFollowTheirSetpoints()
{
    uint16_t out[10];
    for (int k = 0; k < 10; ++k)
        out[k] = uint16_t(4000 + k);
    QCOMPARE(jvmodbus_set_slave(m_ctx, 2), 0);
    QCOMPARE(jvmodbus_write_registers(m_ctx, 999, 10, out), 10);
    // The set-points are stored, but following is off by default, so the position is still 0.
    QCOMPARE(int(m_sim->registerValue(2, 1999)), 0);

    m_sim->setValvesFollow(true);
    // Starts one register before the valves: out[1] = 4001 goes to 999 and so to 1999, out[8] =
    // 4008 to 1006 and so to 2006. out[9] goes to 1007, which belongs to no valve, so 2007 stays
    // 0.
    QCOMPARE(jvmodbus_write_registers(m_ctx, 998, 10, out), 10);
    QCOMPARE(int(m_sim->registerValue(2, 1999)), 4001);
    QCOMPARE(int(m_sim->registerValue(2, 2006)), 4008);
    QCOMPARE(int(m_sim->registerValue(2, 2007)), 0);
    QCOMPARE(int(m_sim->registerValue(1, 1999)), 0);
}

void tst_SteamboxRtuSimulator::refusals_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("error");

    // 4092 + 8 = 4100 runs past the 4096 registers, though the first four exist.
    QTest::newRow("read past the map") << 3 << SteamboxRtuSimulator::kRegisters - 4 << 8 << int(EMBXILADD);
    // Starts on the last register, 4095, so only the second word is outside.
    QTest::newRow("write past the map") << 16 << SteamboxRtuSimulator::kRegisters - 1 << 2 << int(EMBXILADD);
    // The address is valid; it is function 4 that the simulator refuses, with code 1.
    QTest::newRow("input registers") << 4 << 1999 << 2 << int(EMBXILFUN);
}

void tst_SteamboxRtuSimulator::refusals()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    // Must hold the largest count among the rows.
    uint16_t words[32] = {};
    QCOMPARE(jvmodbus_set_slave(m_ctx, 1), 0);
    // Cleared so that a value left by an earlier call cannot pass for the expected error.
    errno = 0;
    int result = 0;
    if (function == 3)
        result = jvmodbus_read_registers(m_ctx, address, count, words);
    else if (function == 4)
        result = jvmodbus_read_input_registers(m_ctx, address, count, words);
    else
        result = jvmodbus_write_registers(m_ctx, address, count, words);
    QCOMPARE(result, -1);
    QTEST(errno, "error");
}

void tst_SteamboxRtuSimulator::faultOfOneSlave()
{
    uint16_t in[8] = {};
    // Code 4 for one request; the client reports it as EMBXSFAIL.
    m_sim->setFailure(1, ModbusSimulator::Failure::Exception, 4, 1);
    QCOMPARE(jvmodbus_set_slave(m_ctx, 1), 0);
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), -1);
    QCOMPARE(errno, int(EMBXSFAIL));
    // The counted fault is over.
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), 8);

    // With the default count of -1 the fault stays, so both reads time out while slave 2 still
    // answers.
    m_sim->setFailure(1, ModbusSimulator::Failure::NoAnswer);
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), -1);
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), -1);
    QCOMPARE(jvmodbus_set_slave(m_ctx, 2), 0);
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), 8);

    // The reply does arrive, but with a wrong check sum, so the client fails with EMBBADCRC and
    // not with a timeout.
    m_sim->setFailure(2, ModbusSimulator::Failure::BadChecksum, 0, 1);
    QCOMPARE(jvmodbus_read_registers(m_ctx, 1999, 8, in), -1);
    QCOMPARE(errno, int(EMBBADCRC));
}

void tst_SteamboxRtuSimulator::rtuOverPtyPair()
{
    jvl::test::PtyPair pty;
    // The pair must exist before either end is opened: the simulator takes the second, the client
    // the first.
    QVERIFY(pty.start());
    SteamboxRtuSimulator sim(2);
    QVERIFY2(sim.openSerial(pty.second().toStdString()), sim.errorString().c_str());
    jvmodbus_t *ctx = Connected(jvmodbus_new_rtu(pty.first().toLatin1().constData(), 38400, 'N', 8, 1));
    QVERIFY(ctx);
    const uint16_t out[2] = {4200, 7};
    QCOMPARE(jvmodbus_set_slave(ctx, 2), 0);
    QCOMPARE(jvmodbus_write_registers(ctx, 1120, 2, out), 2);
    // The second word of a write from 1120 lands at 1121.
    QCOMPARE(int(sim.registerValue(2, 1121)), 7);
    sim.setRegister(2, 2127, 0xFF38);
    uint16_t in[40] = {};
    QCOMPARE(jvmodbus_read_registers(ctx, 2127, 40, in), 40);
    QCOMPARE(int(in[0]), 0xFF38);
    // One write and one read; the direct register calls are not requests.
    QCOMPARE(sim.requestCount(), 2);
    Release(ctx);
}

void tst_SteamboxRtuSimulator::program()
{
    QProcess sim;
    sim.start(QStringLiteral(STEAMBOXRTUSIM_PROGRAM), {"--slaves", "2", "--set", "2:1999=5000", "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    // The client needs the port from this line, so it is read before anything connects.
    const QByteArray first = sim.readLine().trimmed();
    const QList<QByteArray> words = first.split(' ');
    QVERIFY2(words.size() == 2 && words[0] == "LISTENING", first.constData());
    jvmodbus_t *ctx = Connected(modbus_new_rtu_tcp("127.0.0.1", words[1].toInt()));
    QVERIFY(ctx);
    QCOMPARE(jvmodbus_set_slave(ctx, 2), 0);
    uint16_t in[4] = {};
    QCOMPARE(jvmodbus_read_registers(ctx, 1999, 4, in), 4);
    QCOMPARE(int(in[0]), 5000);
    Release(ctx);
    QByteArray output;
    // The log line may arrive in pieces, so the output is gathered over repeated tries until it
    // holds the whole text.
    QTRY_VERIFY((output += sim.readAllStandardOutput()).contains("REQUEST slave=2 function=3 address=1999 count=4"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // Being asked to terminate has to end in a normal exit with code 0.
    QCOMPARE(sim.exitCode(), 0);

    QProcess help;
    help.start(QStringLiteral(STEAMBOXRTUSIM_PROGRAM), {"--help"});
    // With --help the program ends by itself and prints its options to standard output.
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("--slaves"));
}

QTEST_MAIN(tst_SteamboxRtuSimulator)
#include "tst_steamboxrtusimulator.moc"
