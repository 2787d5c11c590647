#include <QtTest/QtTest>

#include <jorvtestsupport/faultcontrol.h>

#include <mxio.h>
#include <mxiostandin.h>

#include <memory>

// The MXIO stand-in: racks by address, the rack's modules and values, wired inputs, the call
// log, the injected results, and calls that wait for a late answer no longer than their
// handle's time-out.
class tst_MxioStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each test function and again before each data row, so racks, call
    // numbers and a test's clock do not carry over. It also drops the rack that initTestCase
    // brought in through the environment.
    void init() { mxiostandin::reset(); }
    void racksFromText_data();
    void racksFromText();
    void wiresFromText_data();
    void wiresFromText();
    void wiredInputFollowsItsRack();
    void connectsOnlyToConfiguredRacks();
    void modulesAndValues();
    void openInputReadsPattern();
    void injectedResults_data();
    void injectedResults();
    void safeStatusClearsBusError();
    void logOnGivenClock();
    void logKeepsTheLatestCalls();
    void lateAnswerTimesOut_data();
    void lateAnswerTimesOut();
    void eachHandleKeepsItsTimeout();

private:
    std::unique_ptr<jvl::test::FaultControl> m_control;
};

// Runs before anything touches the stand-in: the environment's racks and wires are there at
// its first use.
void tst_MxioStandIn::initTestCase()
{
    m_control.reset(new jvl::test::FaultControl("JORV_MXIO_CONTROL_PORT"));
    qputenv("JORV_MXIO_RACKS", "127.0.0.2=0x4402,0x3400");
    // Output channel 3 of slot 1 drives input channel 1 of slot 2. Slots count from 1 here because
    // slot 0 is the CPU, while channels count from 0.
    qputenv("JORV_MXIO_WIRES", "127.0.0.2=1.3>2.1");
    int handle = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.2", 502, 100, &handle), 0);
    uint16_t amount = 0, type = 0;
    QCOMPARE(E42_ReadSlotAmount(handle, &amount), 0);
    // The two modules named in the text; the CPU in slot 0 is not counted.
    QCOMPARE(int(amount), 2);
    QCOMPARE(MXIO_GetModuleType(handle, 2, &type), 0);
    QCOMPARE(int(type), 0x3400);
    const double out[1] = {12.5};
    QCOMPARE(E42_AO_Writes(handle, 1, 3, 1, out), 0);
    double in[2] = {};
    // Reads two channels from channel 0 on, so in[1] is channel 1, the wired one. The 12.5 written
    // to output 1.3 shows that the wire from the environment is in place.
    QCOMPARE(E42_AI_Reads(handle, 2, 0, 2, in), 0);
    QCOMPARE(in[1], 12.5);
    QCOMPARE(MXEIO_Disconnect(handle), 0);
    // The state has been built by now, so the variables have done their work.
    qunsetenv("JORV_MXIO_RACKS");
    qunsetenv("JORV_MXIO_WIRES");
    // The reply when no fault is switched on. The late-answer tests compare with the same text to
    // see that a fault is used up.
    QCOMPARE(m_control->command("status"), QByteArray("ok off"));
}

void tst_MxioStandIn::racksFromText_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("slots2");  // modules of the rack at 127.0.0.2, 0 when absent

    QTest::newRow("one rack") << "127.0.0.1=0x4402" << true << 0;
    // Types may be hexadecimal or decimal: 17408 is 0x4400. Blanks around the signs and a closing
    // semicolon are accepted, and the second rack ends up with two modules.
    QTest::newRow("two racks, decimal, blanks") << " 127.0.0.1 = 0x4402 ; 127.0.0.2=17408, 0x3400;" << true << 2;
    QTest::newRow("no address") << "=0x4402" << false << 0;
    QTest::newRow("no equals") << "127.0.0.1" << false << 0;
    // The first rack is well formed, yet the bad type in the second must keep both out.
    QTest::newRow("bad type") << "127.0.0.1=0x4402;127.0.0.2=AO" << false << 0;
}

void tst_MxioStandIn::racksFromText()
{
    QFETCH(QString, spec);
    QFETCH(bool, ok);
    QFETCH(int, slots2);
    QString error;
    QCOMPARE(mxiostandin::addRacks(spec, &error), ok);
    // The error text is filled exactly when the call fails, so callers may go by either.
    QCOMPARE(error.isEmpty(), ok);
    int handle = -1;
    // Nothing is added from a malformed text, not even its good racks.
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), ok ? 0 : 2001);
    const int connected = MXEIO_Connect("127.0.0.2", 502, 100, &handle);
    // 2001 is also what connecting to an address without a rack returns, so slots2 of 0 stands for
    // an absent rack.
    QCOMPARE(connected, slots2 ? 0 : 2001);
    if (slots2) {
        uint16_t amount = 0;
        QCOMPARE(E42_ReadSlotAmount(handle, &amount), 0);
        QCOMPARE(int(amount), slots2);
    }
}

void tst_MxioStandIn::wiresFromText_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVector<double>>("analog");  // what the four analog inputs read
    QTest::addColumn<int>("digital");             // what the eight digital inputs read

    // Analog outputs 1.0 and 1.1 drive 8 and 16 mA, digital output 3.2 is on; the inputs
    // stand at 1 mA and off.
    const QVector<double> unwired{1.0, 1.0, 1.0, 1.0};
    // Output 1.0 puts its 8 mA on input 2.3 and output 1.1 its 16 mA on 2.0, giving 16, 1, 1, 8.
    // Output 3.2 switches input 4.7 on, which is bit 7, 0x80. The address appears twice, and the
    // wires of both entries count.
    QTest::newRow("analog and digital, blanks")
        << " 127.0.0.1 = 1.0>2.3, 1.1 > 2.0 ;127.0.0.1=3.2>4.7;" << true << QVector<double>{16.0, 1.0, 1.0, 8.0} << 0x80;
    // Both wires end at input 2.0; the later one, from output 1.1, wins with 16 mA.
    QTest::newRow("a later wire to an input replaces") << "127.0.0.1=1.0>2.0,1.1>2.0" << true
                                                       << QVector<double>{16.0, 1.0, 1.0, 1.0} << 0;
    QTest::newRow("no address") << "=1.0>2.0" << false << unwired << 0;
    QTest::newRow("no arrow") << "127.0.0.1=1.0-2.0" << false << unwired << 0;
    QTest::newRow("no channel") << "127.0.0.1=1>2.0" << false << unwired << 0;
    QTest::newRow("no rack there") << "127.0.0.9=1.0>2.0" << false << unwired << 0;
    QTest::newRow("input to output") << "127.0.0.1=2.0>1.0" << false << unwired << 0;
    QTest::newRow("analog to digital") << "127.0.0.1=1.0>4.0" << false << unwired << 0;
    // The module has four channels, 0 to 3, so channel 4 is the first one beyond it.
    QTest::newRow("channel beyond the module") << "127.0.0.1=1.4>2.0" << false << unwired << 0;
    // The first wire would fit, but the second leads from a digital output to an analog input.
    // Input 2.3 must stay at 1 mA, so the wires are checked before the first is laid.
    QTest::newRow("one bad wire, nothing wired") << "127.0.0.1=1.0>2.3,3.2>2.1" << false << unwired << 0;
}

void tst_MxioStandIn::wiresFromText()
{
    QFETCH(QString, spec);
    QFETCH(bool, ok);
    QFETCH(QVector<double>, analog);
    QFETCH(int, digital);
    // Four analog outputs and inputs, eight digital outputs and inputs.
    mxiostandin::addRack("127.0.0.1", {0x4402, 0x3400, 0x2800, 0x1800});
    // 1 mA differs from both driven values, 8 and 16, so a wired input can be told from an unwired
    // one.
    for (int c = 0; c < 4; ++c)
        mxiostandin::setAnalogValue("127.0.0.1", 2, c, 1.0);
    QString error;
    QCOMPARE(mxiostandin::addWires(spec, &error), ok);
    QCOMPARE(error.isEmpty(), ok);

    int h = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &h), 0);
    const double out[2] = {8.0, 16.0};
    QCOMPARE(E42_AO_Writes(h, 1, 0, 2, out), 0);
    // Bit 2 of 0x04 switches on channel 2 of the eight channels written from channel 0.
    QCOMPARE(E42_DO_Writes(h, 3, 0, 8, 0x04), 0);
    double in[4] = {};
    // Starts with all eight bits set, so the rows that expect 0 fail if the read leaves the
    // variable alone.
    uint32_t bits = 0xFF;
    QCOMPARE(E42_AI_Reads(h, 2, 0, 4, in), 0);
    QCOMPARE(E42_DI_Reads(h, 4, 0, 8, &bits), 0);
    QCOMPARE(QVector<double>(in, in + 4), analog);
    QCOMPARE(int(bits), digital);
}

void tst_MxioStandIn::wiredInputFollowsItsRack()
{
    // A wired input reads its output at every read, the test's reads too; what is set on it
    // lasts only until then, and a rack put in its place has no wires.
    mxiostandin::addRack("127.0.0.1", {0x4402, 0x3400});
    QVERIFY(mxiostandin::addWires("127.0.0.1=1.2>2.1"));
    int h = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &h), 0);
    double v[1] = {12.0};
    QCOMPARE(E42_AO_Writes(h, 1, 2, 1, v), 0);
    // Reading through the test's own function follows the wire too, with no MXIO read before it.
    QCOMPARE(mxiostandin::analogValue("127.0.0.1", 2, 1), 12.0);
    // The 3.0 is overwritten at the next read, when the input takes the 20.0 its output drives by
    // then.
    mxiostandin::setAnalogValue("127.0.0.1", 2, 1, 3.0);
    v[0] = 20.0;
    QCOMPARE(E42_AO_Writes(h, 1, 2, 1, v), 0);
    QCOMPARE(E42_AI_Reads(h, 2, 1, 1, v), 0);
    QCOMPARE(v[0], 20.0);

    mxiostandin::addRack("127.0.0.1", {0x4402, 0x3400});
    // Sets the same output channel as before on the new rack. Had the old wire survived, input 2.1
    // would read 12.0 instead of its initial 0.0.
    mxiostandin::setAnalogValue("127.0.0.1", 1, 2, 12.0);
    QCOMPARE(mxiostandin::analogValue("127.0.0.1", 2, 1), 0.0);
}

void tst_MxioStandIn::connectsOnlyToConfiguredRacks()
{
    int handle = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 2001);
    mxiostandin::addRack("127.0.0.1", {0x4402});
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 0);
    QCOMPARE(mxiostandin::openHandles("127.0.0.1"), 1);
    mxiostandin::setReachable("127.0.0.1", false);
    uint16_t w1 = 0, w2 = 0;
    // The handle outlives the loss of its rack: calls on it return 2001, and it can still be
    // closed below.
    QCOMPARE(E42_ReadStatus(handle, &w1, &w2), 2001);
    QCOMPARE(MXEIO_Disconnect(handle), 0);
    QCOMPARE(mxiostandin::openHandles("127.0.0.1"), 0);
    // The rack is still unreachable, yet the result is the handle error, so a closed handle is
    // noticed before the rack is asked.
    QCOMPARE(E42_ReadStatus(handle, &w1, &w2), int(MXIO_HANDLE_ERROR));

    const QVector<mxiostandin::Call> log = mxiostandin::calls();
    // Two connects, two status reads and one disconnect. Failed calls are logged as well; the
    // test's own functions, such as addRack and openHandles, are not.
    QCOMPARE(log.size(), 5);
    QCOMPARE(log.first().function, QStringLiteral("MXEIO_Connect"));
    QVERIFY(log.first().msecs > 0);
    QVERIFY(log.last().msecs >= log.first().msecs);
}

void tst_MxioStandIn::modulesAndValues()
{
    mxiostandin::addRack("::1", {0x1800, 0x2800, 0x3400, 0x4402, 0x7001});
    int h = -1;
    QCOMPARE(MXEIO_Connect("::1", 502, 100, &h), 0);
    uint16_t amount = 0, type = 0;
    QCOMPARE(E42_ReadSlotAmount(h, &amount), 0);
    QCOMPARE(int(amount), 5);
    QCOMPARE(MXIO_GetModuleType(h, 0, &type), 0);
    // Slot 0 reports the CPU's own type, which the list given to addRack does not contain.
    QCOMPARE(int(type), 0x4200);
    QCOMPARE(MXIO_GetModuleType(h, 4, &type), 0);
    QCOMPARE(int(type), 0x4402);

    // Arguments are slot, first channel, count and bits, with bit 0 for the first channel written.
    // 0x5 from channel 2 on switches channels 2 and 4 on, so the module's bits become 0x04 + 0x10
    // = 0x14.
    QCOMPARE(E42_DO_Writes(h, 2, 2, 3, 0x5), 0);
    QCOMPARE(mxiostandin::digitalBits("::1", 2), quint32(0x14));
    uint32_t bits = 0;
    QCOMPARE(E42_DO_Reads(h, 2, 0, 8, &bits), 0);
    QCOMPARE(bits, uint32_t(0x14));

    const double out[2] = {12.0, 20.0};
    // Starts at channel 1, so 12.0 goes to channel 1 and 20.0 to channel 2.
    QCOMPARE(E42_AO_Writes(h, 4, 1, 2, out), 0);
    QCOMPARE(mxiostandin::analogValue("::1", 4, 2), 20.0);
    // The three refusals differ: channels 3 and 4 run past the last channel, 3; slot 3 holds an
    // input module; slot 9 lies beyond the five modules.
    QCOMPARE(E42_AO_Writes(h, 4, 3, 2, out), int(MXIO_CHANNEL_OUT_OF_RANGE));
    QCOMPARE(E42_AO_Writes(h, 3, 0, 1, out), int(MXIO_FUNCTION_NOT_SUPPORT));
    QCOMPARE(E42_AO_Writes(h, 9, 0, 1, out), int(MXIO_SLOT_OUT_OF_RANGE));

    mxiostandin::setAnalogValue("::1", 3, 0, 7.5);
    double in[4] = {};
    QCOMPARE(E42_AI_Reads(h, 3, 0, 4, in), 0);
    QCOMPARE(in[0], 7.5);
    const QVector<mxiostandin::Call> writes = mxiostandin::calls("E42_AO_Writes");
    // One write that succeeded and three that were refused: the log keeps both kinds.
    QCOMPARE(writes.size(), 4);
    QCOMPARE(writes.first().values, (QVector<double>{12.0, 20.0}));
    QCOMPARE(writes.first().slot, 4);
}

void tst_MxioStandIn::openInputReadsPattern()
{
    mxiostandin::addRack("127.0.0.1", {0x3400});
    int h = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &h), 0);
    mxiostandin::setAnalogValue("127.0.0.1", 1, 1, 4.0);
    mxiostandin::setOpenInput("127.0.0.1", 1, 1, true);
    double v[1] = {};
    QCOMPARE(E42_AI_Reads(h, 1, 1, 1, v), 0);
    // The mask keeps the low 16 bits, so the pattern is recognised whether the double holds 32768
    // or -32768.
    QCOMPARE(int(v[0]) & 0xFFFF, 0x8000);
    mxiostandin::setOpenInput("127.0.0.1", 1, 1, false);
    QCOMPARE(E42_AI_Reads(h, 1, 1, 1, v), 0);
    // Opening the input hid the 4.0 without losing it; closing it brings the value back.
    QCOMPARE(v[0], 4.0);
}

void tst_MxioStandIn::injectedResults_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("code");
    // Result 2005 also closes the handle, so the next call on it gets the handle error. After 2001
    // and 1004 the handle stays open and the next call succeeds.
    QTest::addColumn<bool>("handleKept");
    QTest::newRow("time-out on the call named") << "E42_ReadStatus" << 2001 << true;
    QTest::newRow("lost socket on any call") << "" << 2005 << false;
    QTest::newRow("device failure") << "E42_ReadStatus" << 1004 << true;
}

void tst_MxioStandIn::injectedResults()
{
    QFETCH(QString, function);
    QFETCH(int, code);
    QFETCH(bool, handleKept);
    mxiostandin::addRack("127.0.0.1", {});
    int h = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &h), 0);
    // Injected after the connect, so that the connect does not use it up. It holds for one call,
    // which leaves the second status read with its normal result.
    mxiostandin::injectResult(function, code, 1, "127.0.0.1");
    uint16_t w1 = 0, w2 = 0;
    QCOMPARE(E42_ReadStatus(h, &w1, &w2), code);
    QCOMPARE(mxiostandin::openHandles("127.0.0.1"), handleKept ? 1 : 0);
    QCOMPARE(E42_ReadStatus(h, &w1, &w2), handleKept ? 0 : int(MXIO_HANDLE_ERROR));
    QCOMPARE(mxiostandin::calls("E42_ReadStatus").first().result, code);
}

void tst_MxioStandIn::safeStatusClearsBusError()
{
    mxiostandin::addRack("127.0.0.1", {});
    mxiostandin::setStatusWords("127.0.0.1", 3, 7);
    int h = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &h), 0);
    uint16_t w1 = 0, w2 = 0;
    QCOMPARE(E42_ReadStatus(h, &w1, &w2), 0);
    QCOMPARE(int(w1), 3);
    QCOMPARE(int(w2), 7);
    QCOMPARE(E42_ClearSafeStatus(h), 0);
    // Word 1 goes from 3 back to 1, the value a new rack starts with.
    QCOMPARE(mxiostandin::statusWord1("127.0.0.1"), quint16(1));
}

void tst_MxioStandIn::logOnGivenClock()
{
    // The log reads on the clock a test drives; reset returns to the wall clock.
    qint64 now = 40;
    // The clock reads the local variable by reference, so it must be gone before this function
    // ends; the reset below takes care of that.
    mxiostandin::setClock([&now]() { return now; });
    mxiostandin::addRack("127.0.0.1", {0x2600});
    int handle = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 0);
    now = 1296;
    QCOMPARE(E42_DO_Writes(handle, 1, 0, 1, 1), 0);
    QCOMPARE(mxiostandin::calls(QStringLiteral("MXEIO_Connect")).first().msecs, 40);
    QCOMPARE(mxiostandin::calls(QStringLiteral("E42_DO_Writes")).first().msecs, 1296);
    mxiostandin::reset();
    mxiostandin::addRack("127.0.0.1", {0x2600});
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 0);
    // Wall-clock milliseconds are counted from the epoch and lie above 10^12, far from the 40 and
    // 1296 of the test's clock.
    QVERIFY(mxiostandin::calls().first().msecs > 1000000000000);
}

void tst_MxioStandIn::logKeepsTheLatestCalls()
{
    // A daemon calls for days: the log keeps the latest calls, numbered on, the oldest dropped.
    mxiostandin::addRack("127.0.0.1", {0x2600});
    int handle = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 0);
    // With the connect this makes kCallsKept + 6 calls, so the six oldest drop out and the first
    // one kept is number 7.
    const int writes = mxiostandin::kCallsKept + 5;
    for (int i = 0; i < writes; ++i)
        QCOMPARE(E42_DO_Writes(handle, 1, 0, 16, uint32_t(i & 0xFFFF)), 0);
    const QVector<mxiostandin::Call> kept = mxiostandin::calls();
    QCOMPARE(kept.size(), mxiostandin::kCallsKept);
    QCOMPARE(mxiostandin::callCount(), quint64(writes + 1));
    QCOMPARE(kept.first().number, quint64(7));
    QCOMPARE(kept.last().number, quint64(writes + 1));
    // The loop's last value is writes - 1, cut to the module's 16 bits, so the newest write is the
    // one at the end.
    QCOMPARE(kept.last().bits, quint32((writes - 1) & 0xFFFF));
    for (int i = 1; i < kept.size(); ++i)
        QCOMPARE(kept.at(i).number, kept.at(i - 1).number + 1);

    // Clearing empties the log but numbers on; a reset starts again from 1.
    mxiostandin::clearCalls();
    QVERIFY(mxiostandin::calls().isEmpty());
    uint32_t bits = 0;
    QCOMPARE(E42_DO_Reads(handle, 1, 0, 16, &bits), 0);
    // Numbers up to writes + 1 were given out before the clearing, and the read takes the next
    // one.
    QCOMPARE(mxiostandin::calls().first().number, quint64(writes + 2));
    mxiostandin::reset();
    QCOMPARE(mxiostandin::callCount(), quint64(0));
    mxiostandin::addRack("127.0.0.1", {0x2600});
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &handle), 0);
    QCOMPARE(mxiostandin::calls().first().number, quint64(1));
}

void tst_MxioStandIn::lateAnswerTimesOut_data()
{
    QTest::addColumn<QByteArray>("fault");    // meets the next two calls
    QTest::addColumn<int>("timeout");         // the handle's, ms
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("reachesRack");    // the request is carried out there
    QTest::newRow("answer within the time-out") << QByteArray("delay:50") << 5000 << 0 << true;
    // MXIO gives up on the answer at the time-out; the rack did what was asked all the same.
    QTest::newRow("answer later than the time-out") << QByteArray("delay:3000") << 100 << 2001 << true;
    QTest::newRow("no time-out: the answer is waited for") << QByteArray("delay:150") << 0 << 0 << true;
    QTest::newRow("silence: no answer by the time-out") << QByteArray("silence") << 100 << 2001 << false;
}

void tst_MxioStandIn::lateAnswerTimesOut()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, timeout);
    QFETCH(int, result);
    QFETCH(bool, reachesRack);
    mxiostandin::addRack("127.0.0.1", {0x4402});
    mxiostandin::setAnalogValue("127.0.0.1", 1, 0, 12.0);
    int h = -1;
    // Connects before the fault is switched on, so the fault's two calls are the read and the
    // write below.
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, uint32_t(timeout), &h), 0);
    QCOMPARE(m_control->command(fault + " 2"), "ok " + fault + " 2");

    QElapsedTimer waited;
    waited.start();
    // A value the rack does not hold, so a read that timed out can be seen to leave the caller's
    // variable alone.
    double read = -1.0;
    QCOMPARE(E42_AO_Reads(h, 1, 0, 1, &read), result);
    // A call that timed out waited its time-out; its answer's data is not handed back.
    QVERIFY(result == 0 || waited.elapsed() >= timeout);
    QCOMPARE(read, result == 0 ? 12.0 : -1.0);
    const double written = 7.5;
    QCOMPARE(E42_AO_Writes(h, 1, 0, 1, &written), result);
    // Read through the test's function, which shows what the rack holds whatever the client was
    // told. A delayed write has changed it to 7.5 even when the call returned 2001; with silence
    // it stays at 12.0.
    QCOMPARE(mxiostandin::analogValue("127.0.0.1", 1, 0), reachesRack ? 7.5 : 12.0);
    QCOMPARE(mxiostandin::calls("E42_AO_Writes").last().result, result);

    // The fault used up: the next call gets its own answer, none left over from before.
    QCOMPARE(m_control->command("status"), QByteArray("ok off"));
    // 13.0 differs from the earlier 12.0 and 7.5, so a late answer handed to the wrong call would
    // show.
    mxiostandin::setAnalogValue("127.0.0.1", 1, 0, 13.0);
    QCOMPARE(E42_AO_Reads(h, 1, 0, 1, &read), 0);
    QCOMPARE(read, 13.0);
    // A time-out does not close the handle.
    QCOMPARE(mxiostandin::openHandles("127.0.0.1"), 1);
}

void tst_MxioStandIn::eachHandleKeepsItsTimeout()
{
    mxiostandin::addRack("127.0.0.1", {0x4402});
    int quick = -1, patient = -1;
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 100, &quick), 0);
    QCOMPARE(MXEIO_Connect("127.0.0.1", 502, 60000, &patient), 0);
    // Covers three calls: the two reads and the connection check. The 600 ms lie between the two
    // handles' time-outs, 100 and 60000, so the same delay fails one read and not the other.
    QCOMPARE(m_control->command("delay:600 3"), QByteArray("ok delay:600 3"));
    double read = 0.0;
    QCOMPARE(E42_AO_Reads(quick, 1, 0, 1, &read), 2001);
    QCOMPARE(E42_AO_Reads(patient, 1, 0, 1, &read), 0);
    // The connection check waits as long as it is told to.
    uint8_t state = 9;
    // The handle would wait 60000 ms, but the 100 given here counts for this call, and 600 is
    // beyond it.
    QCOMPARE(MXEIO_CheckConnection(patient, 100, &state), 2001);
    // The state is filled in although the call returns 2001; it held 9 before.
    QCOMPARE(int(state), 1);
    QCOMPARE(m_control->command("status"), QByteArray("ok off"));
}

QTEST_GUILESS_MAIN(tst_MxioStandIn)
#include "tst_mxiostandin.moc"
