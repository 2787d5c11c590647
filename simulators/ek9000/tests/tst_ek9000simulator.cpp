// The EK9000 coupler simulator against libmodbus's TCP client: the input image from input
// register 0, the output image written at 2048 and read back, the bounds of both images,
// faults on demand (an exception at a chosen register among them), the request log, the
// valves of the spray beams and the program as a demo starts it.
#include "ek9000simulator.h"
#include "sprayvalves.h"

#include <modbus.h>
#include <setpointwatch.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cerrno>
#include <memory>

using jvl::Ek9000Simulator;

namespace {

// Asks the program to end and kills it only after three seconds. The last wait collects the killed
// process, so the QProcess is not destroyed while its program still runs.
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

// Qt Test runs each private slot as a test, with init before and cleanup after every data row, and
// takes the rows from the slot of the same name ending in _data. Every row thus gets its own
// simulator on a free port and its own libmodbus client, and no fault, image or log carries over.
// connectClient is not a slot, so it is not run as a test.
class tst_Ek9000Simulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imagesAndReadBack();
    void imageBounds_data();
    void imageBounds();
    void faults_data();
    void faults();
    void requestLog();
    void sprayValves_data();
    void sprayValves();
    void program();

private:
    void connectClient();

    std::unique_ptr<Ek9000Simulator> m_sim;
    // Owned by hand, as libmodbus is a C library: null means no client, and anything else must be
    // closed and freed exactly once.
    modbus_t *m_ctx = nullptr;
};

void tst_Ek9000Simulator::init()
{
    m_sim = std::make_unique<Ek9000Simulator>();
    QVERIFY(m_sim->listen());
    connectClient();
}

// Replaces a client that exists already, so a test can also call it midway to reconnect to the
// same simulator with its images and faults untouched.
void tst_Ek9000Simulator::connectClient()
{
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
    m_ctx = modbus_new_tcp("127.0.0.1", m_sim->port());
    QVERIFY(m_ctx);
    modbus_set_slave(m_ctx, 0);
    // The timeout is 0 s plus 300000 µs. It bounds how long a silent simulator holds up a test,
    // yet leaves ample time for an answer over loopback.
    modbus_set_response_timeout(m_ctx, 0, 300000);
    QCOMPARE(modbus_connect(m_ctx), 0);
}

// Runs after failed tests too. The pointer is cleared because the next init goes through
// connectClient, which would otherwise free the same context again.
void tst_Ek9000Simulator::cleanup()
{
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    m_sim.reset();
}

void tst_Ek9000Simulator::imagesAndReadBack()
{
    // The watch is shared by the whole process, so set-points written by tests that ran earlier
    // would add to the count checked below.
    jvl::sim::SetpointWatch::process().reset();
    m_sim->setImageWords(16, 6);
    m_sim->setInputs(0, {0x0040, 1, 2, 3});
    m_sim->setInput(15, 32767);
    // A model of the terminals: input word 1 follows output word 1.
    m_sim->setProcess([](const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs) {
        // The process also runs once when it is set. The outputs are still zero then, so the 1
        // preset in input word 1 becomes 0 before the first read.
        inputs[1] = outputs[1];
    });

    uint16_t w[125] = {};
    QCOMPARE(modbus_read_input_registers(m_ctx, 0, 16, w), 16);
    QCOMPARE(int(w[0]), 0x40);
    QCOMPARE(int(w[3]), 3);
    QCOMPARE(int(w[15]), 32767);

    const uint16_t out[6] = {0x81, 16384, 0, 32767, 1, 2};
    QCOMPARE(modbus_write_registers(m_ctx, Ek9000Simulator::kOutputBase, 6, out), 6);
    QCOMPARE(m_sim->outputs(), (std::vector<uint16_t>{0x81, 16384, 0, 32767, 1, 2}));
    QCOMPARE(modbus_read_input_registers(m_ctx, 1, 1, w), 1);
    QCOMPARE(int(w[0]), 16384);
    // The read-back of a driver that reconnects: function 4 at 2048, function 3 the same.
    QCOMPARE(modbus_read_input_registers(m_ctx, Ek9000Simulator::kOutputBase, 6, w), 6);
    QCOMPARE(int(w[0]), 0x81);
    QCOMPARE(int(w[3]), 32767);
    // Starts at output word 3, so the first of the three words is the 32767 written there.
    QCOMPARE(modbus_read_registers(m_ctx, Ek9000Simulator::kOutputBase + 3, 3, w), 3);
    QCOMPARE(int(w[0]), 32767);
    // Uses function 6, the single-register write, where the block above used function 16.
    QCOMPARE(modbus_write_register(m_ctx, Ek9000Simulator::kOutputBase + 5, 9), 1);
    QCOMPARE(int(m_sim->output(5)), 9);
    // Every word written is a valve's set-point for the read-out; a read is none.
    QCOMPARE(jvl::sim::SetpointWatch::process().state(), std::string("count=7 zeros=1 low=0 high=32767"));

    // Outputs preset by a test are what a driver reads back.
    m_sim->setOutput(2, 777);
    QCOMPARE(modbus_read_input_registers(m_ctx, Ek9000Simulator::kOutputBase + 2, 1, w), 1);
    QCOMPARE(int(w[0]), 777);
}

// An error of 0 means the request succeeds; otherwise it is the errno libmodbus sets for the
// exception. With 300 words the last valid offset is 299, so 250 + 50 just fits and 250 + 51 does
// not. Modbus allows 125 registers in a read but only 123 in a write, hence the different largest
// blocks. The read-back row at 2048 + 299 has one register inside and one outside, which must fail
// as a whole.
void tst_Ek9000Simulator::imageBounds_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("error");

    // Images of 300 input and 300 output words, exchanged in the largest blocks.
    QTest::newRow("inputs, last block") << 4 << 250 << 50 << 0;
    QTest::newRow("inputs, past the end") << 4 << 250 << 51 << int(EMBXILADD);
    QTest::newRow("inputs, 125 words") << 4 << 0 << 125 << 0;
    QTest::newRow("read-back, last block") << 4 << 2048 + 250 << 50 << 0;
    QTest::newRow("read-back, past the end") << 4 << 2048 + 299 << 2 << int(EMBXILADD);
    QTest::newRow("outputs, 123 words") << 16 << 2048 + 123 << 123 << 0;
    QTest::newRow("outputs, last block") << 16 << 2048 + 246 << 54 << 0;
    QTest::newRow("outputs, past the end") << 16 << 2048 + 246 << 55 << int(EMBXILADD);
    QTest::newRow("outputs below 2048") << 16 << 2047 << 1 << int(EMBXILADD);
    QTest::newRow("holding registers below 2048") << 3 << 0 << 1 << int(EMBXILADD);
}

void tst_Ek9000Simulator::imageBounds()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(int, error);
    m_sim->setImageWords(300, 300);
    uint16_t w[125] = {};
    // Cleared so that an error left by an earlier call cannot pass for the expected one.
    errno = 0;
    int result = -1;
    if (function == 4)
        result = modbus_read_input_registers(m_ctx, address, count, w);
    else if (function == 3)
        result = modbus_read_registers(m_ctx, address, count, w);
    else
        result = modbus_write_registers(m_ctx, address, count, w);
    if (error == 0) {
        QCOMPARE(result, count);
    } else {
        QCOMPARE(result, -1);
        QCOMPARE(errno, error);
    }
}

// A chosenFunction of -1 selects a fault for whole requests, 0 an exception at the register for
// any function, and 16 one for block writes only. An error of -1 leaves errno unchecked: after a
// disconnect it depends on how the client notices the broken connection.
void tst_Ek9000Simulator::faults_data()
{
    // The enum travels as an int, which spares it a registration with Qt's meta-type system.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("chosenFunction");
    QTest::addColumn<int>("error");

    QTest::newRow("exception at 2171") << int(Ek9000Simulator::Fault::None) << 16 << int(EMBXSFAIL);
    QTest::newRow("exception at 2171, any function") << int(Ek9000Simulator::Fault::None) << 0 << int(EMBXSFAIL);
    QTest::newRow("exception for all") << int(Ek9000Simulator::Fault::Exception) << -1 << int(EMBXSFAIL);
    QTest::newRow("silent") << int(Ek9000Simulator::Fault::Silent) << -1 << int(ETIMEDOUT);
    QTest::newRow("disconnect") << int(Ek9000Simulator::Fault::Disconnect) << -1 << -1;
}

void tst_Ek9000Simulator::faults()
{
    QFETCH(int, fault);
    QFETCH(int, chosenFunction);
    QFETCH(int, error);
    m_sim->setImageWords(300, 300);
    uint16_t w[123] = {};
    // Register 2048 + 123 = 2171 is the first of the second block, so the write of 2048 to 2170
    // must not touch it. Both kinds of fault get a count of 1 and have to be used up by a single
    // request.
    if (chosenFunction >= 0)
        m_sim->setExceptionAt(chosenFunction, 2048 + 123, 4, 1);
    else
        m_sim->setFault(Ek9000Simulator::Fault(fault), 4, 1);

    // The output image in three blocks: with a chosen register only the block that holds it
    // fails; a fault for one request hits the first.
    const int failing = chosenFunction >= 0 ? 1 : 0;
    // The blocks of 123, 123 and 54 words add up to the 300 of the image and start at 2048, 2171
    // and 2294.
    for (int block = 0; block < 3; ++block) {
        const int count = block < 2 ? 123 : 54;
        errno = 0;
        const int result = modbus_write_registers(m_ctx, 2048 + 123 * block, count, w);
        if (block != failing) {
            QCOMPARE(result, count);
            continue;
        }
        QCOMPARE(result, -1);
        if (error > 0)
            QCOMPARE(errno, error);
        // An exception is a complete answer and leaves the connection usable, so only these two
        // faults need a new client. errno is compared before this, since the calls made while
        // reconnecting may change it.
        if (fault == int(Ek9000Simulator::Fault::Disconnect) || fault == int(Ek9000Simulator::Fault::Silent))
            connectClient();  // as a driver does after a failed block
    }
    // Each fault was for one request: the next ones are answered.
    QCOMPARE(modbus_read_input_registers(m_ctx, 2048 + 123, 123, w), 123);
    QCOMPARE(modbus_read_input_registers(m_ctx, 0, 1, w), 1);
}

void tst_Ek9000Simulator::requestLog()
{
    // The callback keeps a reference to this local, so no request may follow once the test has
    // returned.
    std::vector<Ek9000Simulator::Request> seen;
    m_sim->setRequestLog([&seen](const Ek9000Simulator::Request &r) { seen.push_back(r); });
    // A unit other than the client's usual 0 shows that the log records what was sent and that the
    // simulator answers it all the same.
    modbus_set_slave(m_ctx, 7);
    uint16_t w[4] = {5, 6, 7, 8};
    QCOMPARE(modbus_write_registers(m_ctx, 2050, 4, w), 4);
    QCOMPARE(modbus_read_input_registers(m_ctx, 0, 2, w), 2);
    // The read of registers 0 and 1 fails because it includes register 1, and so does the read of
    // register 1 alone. With a count of -1 the exception stays until clearFaults. Code 6 reaches
    // the client as EMBXSBUSY.
    m_sim->setExceptionAt(4, 1, 6, -1);
    QCOMPARE(modbus_read_input_registers(m_ctx, 0, 2, w), -1);
    QCOMPARE(errno, int(EMBXSBUSY));
    QCOMPARE(modbus_read_input_registers(m_ctx, 1, 1, w), -1);
    m_sim->clearFaults();
    QCOMPARE(modbus_read_input_registers(m_ctx, 1, 1, w), 1);

    const auto log = m_sim->requests();
    QCOMPARE(int(log.size()), 5);
    QCOMPARE(m_sim->requestCount(), 5);
    QCOMPARE(log[0].unit, 7);
    QCOMPARE(log[0].function, 16);
    QCOMPARE(log[0].address, 2050);
    QCOMPARE(log[0].count, 4);
    QCOMPARE(log[0].words, (std::vector<uint16_t>{5, 6, 7, 8}));
    QCOMPARE(log[1].function, 4);
    QCOMPARE(log[1].exception, 0);
    QCOMPARE(log[2].exception, 6);
    // A request refused with an exception still counts as answered; only one left without a reply
    // does not.
    QVERIFY(log[2].answered);
    QCOMPARE(log[3].exception, 6);
    QCOMPARE(log[4].exception, 0);
    QCOMPARE(int(seen.size()), 5);
    m_sim->clearRequests();
    QVERIFY(m_sim->requests().empty());
    // The count goes on over the whole run, so emptying the log does not set it back.
    QCOMPARE(m_sim->requestCount(), 5);
}

// For solids, output 28 is 3 x 9 + 1, valve 1 of zone 9, whose sensor is channel 8 + 4 x 9 + 1 =
// 45. Output 8 is valve 2 of zone 2, on channel 18; half the flow causes a quarter of the 0.5 bar
// drop, so it reads 6 - 0.125 = 5.875. For water, half open is 154.95 l/min, and (154.95 +
// 24.8611)² less 618.076, over 37158.3, plus 1 gives 1.8535 bar. Words outside the scale are
// clamped to 0 or 100 %.
void tst_Ek9000Simulator::sprayValves_data()
{
    QTest::addColumn<bool>("solids");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("bar");

    // PWM words: 0 % at 13107, 50 % at 18022, 100 % at 22937. Ten solids zones, eight water
    // zones; the valve written is the only one open.
    QTest::newRow("solids, feed line") << true << 0 << 22937 << 2 << 6.0;
    QTest::newRow("solids, shut valve reads the feed line") << true << 3 << 13107 << 12 << 6.0;
    QTest::newRow("solids, word below the scale shuts") << true << 4 << 0 << 13 << 6.0;
    QTest::newRow("solids, dosage air open drops 0.5 bar") << true << 28 << 22937 << 45 << 5.5;
    QTest::newRow("solids, atomizing air half open") << true << 8 << 18022 << 18 << 5.875;
    QTest::newRow("water, shut valve reads the counter pressure") << false << 0 << 13107 << 0 << 1.0;
    QTest::newRow("water, half open") << false << 3 << 18022 << 3 << 1.8535;
    QTest::newRow("water, open valve reads the usable pressure") << false << 7 << 22937 << 7 << 4.0;
    QTest::newRow("water, word above the scale opens fully") << false << 7 << 32767 << 7 << 4.0;
}

// Rounding the maximum flow is what the tolerance has to cover: a solids valve passes 85.7 l/min
// instead of 85.749, so it drops 0.4994 bar and not quite 0.5.
void tst_Ek9000Simulator::sprayValves()
{
    QFETCH(bool, solids);
    QFETCH(int, output);
    QFETCH(int, word);
    QFETCH(int, channel);
    QFETCH(double, bar);
    using jvl::SprayValves;
    const SprayValves valves(solids ? SprayValves::Beam::Solids : SprayValves::Beam::Water, solids ? 10 : 8);
    // Ten solids zones end at channel 8 + 4 x 9 + 3 = 47, so 48 channels of two words need 96
    // inputs, and three valves a zone need 30 outputs. Eight water zones use 16 input words, one
    // less than given here.
    m_sim->setImageWords(solids ? 96 : 17, solids ? 30 : 8);
    valves.attach(*m_sim);
    const uint16_t w = uint16_t(word);
    QCOMPARE(modbus_write_registers(m_ctx, Ek9000Simulator::kOutputBase + output, 1, &w), 1);
    uint16_t sensor[2] = {};
    // Reads the channel's status word and value word together.
    QCOMPARE(modbus_read_input_registers(m_ctx, 2 * channel, 2, sensor), 2);
    QCOMPARE(int(sensor[0]), 0);
    // 3276.7 words a bar; the valves' flows are given to a tenth of a l/min.
    QVERIFY2(qAbs(sensor[1] / 3276.7 - bar) < 0.002, qPrintable(QString::number(sensor[1] / 3276.7)));
    // The words above are the ones the model gives those openings.
    QCOMPARE(int(valves.word(0.0)), 13107);
    QCOMPARE(int(valves.word(50.0)), 18022);
    QCOMPARE(int(valves.word(100.0)), 22937);
}

void tst_Ek9000Simulator::program()
{
    QProcess sim;
    // Register 2053 is the last of the six outputs, so a write of five words passes and one of six
    // fails, with the default code 4.
    sim.start(EK9000SIM_PROGRAM, {"--inputs", "16", "--outputs", "6", "--set", "3=77", "--exception-at", "16:2053",
                                  "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QByteArray line = sim.readLine().trimmed();
    QVERIFY2(line.startsWith("LISTENING "), line.constData());
    const int port = line.mid(10).toInt();
    QVERIFY(port > 0);

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    QCOMPARE(modbus_connect(ctx), 0);
    uint16_t w[16] = {};
    QCOMPARE(modbus_read_input_registers(ctx, 0, 16, w), 16);
    QCOMPARE(int(w[3]), 77);
    QCOMPARE(modbus_write_registers(ctx, 2048, 5, w), 5);
    QCOMPARE(modbus_write_registers(ctx, 2048, 6, w), -1);
    QCOMPARE(errno, int(EMBXSFAIL));
    modbus_close(ctx);
    modbus_free(ctx);
    // The log line comes through a pipe from another process and may arrive after the Modbus
    // answer, so the check is repeated for a while.
    QTRY_VERIFY(sim.canReadLine());
    QVERIFY(sim.readLine().startsWith("unit "));
    Stop(sim);

    // An unknown fault, a size above 2048, a register missing after the function and an unknown
    // beam must each end the program with exit code 2 before it serves.
    for (const QStringList &bad : {QStringList{"--fault", "sometimes"}, QStringList{"--inputs", "4000"},
                                   QStringList{"--exception-at", "16"},
                                   QStringList{"--valves", "steam"}}) {
        QProcess refused;
        refused.start(EK9000SIM_PROGRAM, bad);
        QVERIFY(refused.waitForFinished(10000));
        QCOMPARE(refused.exitCode(), 2);
    }
    QProcess help;
    help.start(EK9000SIM_PROGRAM, {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAll().contains("--exception-at"));

    // With the valves of a solids beam the feed line stands before anything is written.
    QProcess valves;
    valves.start(EK9000SIM_PROGRAM, {"--inputs", "96", "--outputs", "30", "--valves", "solids"});
    QVERIFY(valves.waitForReadyRead(10000));
    const QByteArray announced = valves.readLine().trimmed();
    QVERIFY2(announced.startsWith("LISTENING "), announced.constData());
    ctx = modbus_new_tcp("127.0.0.1", announced.mid(10).toInt());
    QCOMPARE(modbus_connect(ctx), 0);
    QCOMPARE(modbus_read_input_registers(ctx, 0, 6, w), 6);
    // 6 bar x 3276.7 rounds to 19660. Words 1 and 5 are the values of channels 0 and 2, filled
    // when the valves were attached.
    QCOMPARE(int(w[1]), 19660);
    QCOMPARE(int(w[5]), 19660);
    modbus_close(ctx);
    modbus_free(ctx);
    Stop(valves);
}

// The guiless main gives QProcess its event loop without needing a display.
QTEST_GUILESS_MAIN(tst_Ek9000Simulator)
#include "tst_ek9000simulator.moc"
