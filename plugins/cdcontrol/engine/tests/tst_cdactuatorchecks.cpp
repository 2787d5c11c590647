// The four actuator array checks, the start-up initialisation of the
// setpoints, the bump-test wait, the retraction and return of the actuator
// system and the stored setpoint sets.

#include "cdcontrolharness.h"

#include <QtTest>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::toVariants;

namespace {

// Arrays are compared as a whole, so ramp(), the Filled() arrays and the started engine must all
// have this size.
constexpr int kZones = 10;

// The start comes first because it sets the counts and sizes the arrays that tests then fill.
// Clearing comes last, so that recorded calls belong to the test alone.
void setUp(EngineHarness &e)
{
    e.start(kZones, 100);
    e.m_actuatorNoRealFeedbacks = false;
    e.m_actuatorLinkStatus = 2;
    // The retraction test depends on this type reacting to the retracted signal; it switches to
    // type 9 for the opposite case.
    e.m_actuatorType = 1;
    e.clearCalls();
}

// ramp(10, 10) gives 10, 20 .. 100, and a step of 0 gives the same value in every zone.
DoubleArray ramp(double first, double step)
{
    DoubleArray values(kZones);
    for (int i = 0; i < kZones; ++i)
        values[i] = first + step * i;
    return values;
}

} // namespace

class TestCdActuatorChecks : public QObject
{
    Q_OBJECT

private slots:
    void realFeedbackTolerance();
    void startTakesTheActuatorPositions();
    void startWaitsForReadFeedbacks();
    void startWithoutRealFeedbacks();
    void setpointsLimited();
    // Qt Test does not run a slot ending in _data as a test. It calls it to fill the table and
    // then runs the slot of the same name once per row.
    void bumpTestWait_data();
    void bumpTestWait();
    void realSetpoints();
    void retraction();
    void storedSetWindow_data();
    void storedSetWindow();
    void storedSetCommands();
};

// Real feedbacks slightly above 100 are accepted as they are, without clipping: 100.9 passes and
// 101.1 does not. Accepted values are rounded, so 50.004 becomes 50.0.
void TestCdActuatorChecks::realFeedbackTolerance()
{
    EngineHarness e;
    setUp(e);
    e.verbose = 1;
    e.m_actuatorStepsForFullRange = 0;
    // Must be announced before the call. The two invalid values are 101.1 and the text.
    QTest::ignoreMessage(QtDebugMsg, "engine: received 2 invalid actuator real feedbacks..");
    e.CheckActuatorRealFeedbacks(JorvVArray{100.9, 101.1, 50.004, QStringLiteral("x")}, 0);
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(0), 100.9);
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(1), 0.0);
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(2), 50.0);
    // A value that does not convert is invalid too: 4 values, 2 valid.
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(3), 0.0);
}

void TestCdActuatorChecks::startTakesTheActuatorPositions()
{
    EngineHarness e;
    setUp(e);
    e.CheckActuatorRealFeedbacks(toVariants(ramp(10, 10)), 0);
    // Once set, this flag keeps later feedbacks from replacing the setpoints of all zones again.
    QVERIFY(e.m_realFeedbacksInitialised);
    QCOMPARE(e.m_actuatorSetpointArray, ramp(10, 10));
    QCOMPARE(e.m_actuatorSetpointRealArray, ramp(10, 10));
    QCOMPARE(e.m_remoteSetpoints, ramp(10, 10));
    // Compares the complete sequence, so an added, dropped or reordered hook call in the engine
    // fails here. The real feedbacks are the input and are not published back; only their
    // statistics are.
    QCOMPARE(e.names(), (QStringList{"UpdateChangesActuatorFeedbackRealStats", "UpdateChangesActuatorFeedbackArray",
                                     "UpdateChangesRemoteFeedbacks", "UpdateChangesActuatorSetpointArray",
                                     "UpdateChangesActuatorSetpointRealArray", "UpdateChangesRemoteSetpoints",
                                     "UpdateChangesActuatorSetpointStats", "UpdateChangesActuatorZoneInLocal",
                                     "UpdateChangesActuatorZoneStatus", "UpdateChangesRemoteZoneStatus"}));
    QCOMPARE(e.last("UpdateChangesActuatorSetpointArray").doubles(), ramp(10, 10));
    // The statistics the control integrates on (control mode 1) are the positions' own: the
    // first action must not move every zone by a stale average.
    QCOMPARE(e.m_actuatorSetpointStats.value(StatsAverage), 55.0);

    // Later only the zones out of control follow their actuators.
    e.m_actuatorZoneMode[1] = 3;
    e.m_actuatorZoneStatus[2] = 0x1;
    // The first half ran without handlers, so there the engine filled its arrays by itself. From
    // here on its publications come back to it.
    e.loopBackAsInstance();
    e.clearCalls();
    // The actuators now read 9, 19, 29, 39 and so on. Zones 1 and 2 follow to 19 and 29, while
    // zone 3 keeps its setpoint of 40 although its actuator reads 39.
    e.CheckActuatorRealFeedbacks(toVariants(ramp(9, 10)), 0);
    DoubleArray expected = ramp(10, 10);
    expected[1] = 19.0;
    expected[2] = 29.0;
    QCOMPARE(e.m_actuatorFeedbackRealArray, ramp(9, 10));
    QCOMPARE(e.m_actuatorFeedbackArray, ramp(9, 10));
    QCOMPARE(e.m_actuatorSetpointArray, expected);
}

// Zeros are what a driver shows before it has read its devices: taken as set-points they
// would drive every zone to 0. The set-points in force stay until real positions come.
void TestCdActuatorChecks::startWaitsForReadFeedbacks()
{
    EngineHarness e;
    setUp(e);
    // Values other than 0, so that kept setpoints can be told from setpoints overwritten with the
    // zeros.
    e.m_actuatorSetpointArray = ramp(40, 1);
    e.verbose = 1;
    QTest::ignoreMessage(QtDebugMsg, "engine: actuator real feedbacks not read from the devices yet, setpoints kept..");
    e.CheckActuatorRealFeedbacks(toVariants(ramp(0, 0)), 0);
    // Still false, so the next feedbacks get another chance to initialise the setpoints.
    QVERIFY(!e.m_realFeedbacksInitialised);
    QCOMPARE(e.m_actuatorSetpointArray, ramp(40, 1));
    QVERIFY(!e.names().contains("UpdateChangesActuatorSetpointArray"));

    QTest::ignoreMessage(QtDebugMsg, "engine: initializing actuator setpoint arrays with actuator real feedbacks..");
    e.CheckActuatorRealFeedbacks(toVariants(ramp(10, 10)), 0);
    QVERIFY(e.m_realFeedbacksInitialised);
    QCOMPARE(e.m_actuatorSetpointArray, ramp(10, 10));
    QCOMPARE(e.last("UpdateChangesActuatorSetpointArray").doubles(), ramp(10, 10));
}

void TestCdActuatorChecks::startWithoutRealFeedbacks()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorNoRealFeedbacks = true;
    e.m_actuatorSetpointArray = ramp(40, 1);
    // The input 10 .. 100 differs from the setpoints 40 .. 49, so the result shows which of the
    // two was used.
    e.CheckActuatorRealFeedbacks(toVariants(ramp(10, 10)), 0);
    // The setpoints stand in for the positions the system cannot report.
    QCOMPARE(e.m_actuatorFeedbackRealArray, ramp(40, 1));
    QCOMPARE(e.m_actuatorSetpointRealArray, ramp(40, 1));
    QCOMPARE(e.last("UpdateChangesActuatorFeedbackArray").doubles(), ramp(40, 1));
}

void TestCdActuatorChecks::setpointsLimited()
{
    EngineHarness e;
    setUp(e);
    // 101 positions from 0 to 100, both ends included, lie 1.0 apart, so 49.5 becomes 50.0.
    e.m_actuatorStepsForFullRange = 101;
    // The three values go to zones 4, 5 and 6. Unlike real feedbacks, setpoints outside the range
    // are clipped and not refused.
    e.CheckActuatorSetpoints(JorvVArray{120.0, -3.0, 49.5}, 4);
    QCOMPARE(e.m_actuatorSetpointArray.at(4), 100.0);
    QCOMPARE(e.m_actuatorSetpointArray.at(5), 0.0);
    QCOMPARE(e.m_actuatorSetpointArray.at(6), 49.5);
    // The real setpoints are the quantised setpoints.
    QCOMPARE(e.last("UpdateChangesActuatorSetpointRealArray").doubles().at(6), 50.0);
    QVERIFY(e.names().indexOf("UpdateChangesActuatorSetpointStats")
            < e.names().indexOf("UpdateChangesActuatorSetpointRealArray"));
}

// The wait starts only when the global mode is not 0 and the counter has run down to 0; each of
// the last two rows breaks one of these conditions.
void TestCdActuatorChecks::bumpTestWait_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("starts");
    QTest::newRow("manual, counter 0") << 2 << 0 << true;
    QTest::newRow("remote, counter 0") << 1 << 0 << true;
    QTest::newRow("manual, counter 2") << 2 << 2 << false;
    QTest::newRow("auto, counter 0") << 0 << 0 << false;
}

void TestCdActuatorChecks::bumpTestWait()
{
    QFETCH(int, global);
    QFETCH(int, counter);
    QFETCH(bool, starts);
    EngineHarness e;
    setUp(e);
    e.m_actuatorGlobalMode = global;
    e.m_cdControlCounter = counter;
    e.m_adaptiveDepth = 6;
    e.m_actuatorFeedbackArray = ramp(30, 2);
    // A one-element window: only zone 3 changes.
    e.CheckActuatorSetpoints(JorvVArray{60.0}, 3);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), global != 0 && counter <= 0 ? 1 : 0);
    QCOMPARE(e.m_controlActionPending, starts);
    QCOMPARE(e.m_cdControlCounter, starts ? 6 : counter);
    // The snapshot holds the feedbacks 30, 32 .. 48 from the moment of the start, or stays at its
    // zeros when nothing starts.
    QCOMPARE(e.m_feedbackSnapshot, starts ? ramp(30, 2) : Filled<DoubleArray>(kZones, 0.0));
    if (starts) {
        // The counter is above 0 now: a second change starts nothing.
        e.CheckActuatorSetpoints(JorvVArray{61.0}, 3);
        QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 1);
    }
}

void TestCdActuatorChecks::realSetpoints()
{
    EngineHarness e;
    setUp(e);
    e.verbose = 1;
    QTest::ignoreMessage(QtDebugMsg, "engine: received 1 invalid actuator real setpoints..");
    // 100.5 is refused here, although a real feedback of 100.9 passes: real setpoints do not get
    // that tolerance.
    e.CheckActuatorRealSetpoints(JorvVArray{20.0, 100.5}, 0);
    QCOMPARE(e.m_actuatorSetpointRealArray.at(0), 20.0);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealStats"), 0);

    // Slow systems without real feedbacks get them from the real setpoints,
    // the actuator minimum while retracted.
    e.m_actuatorNoRealFeedbacks = true;
    e.m_actuatorAccelerationMode = true;
    e.m_actuatorPositionMinimum = 5.0;
    e.CheckActuatorRealSetpoints(toVariants(ramp(20, 1)), 0);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealStats"), 1);
    QCOMPARE(e.last("UpdateChangesActuatorFeedbackRealArray").doubles(), ramp(20, 1));
    e.m_actuatorSystemRetracted = 1;
    // The ramp is shifted by 1 so that the input is a real change. The feedbacks still become 5.0
    // everywhere, because the retracted state outweighs the setpoints received.
    e.CheckActuatorRealSetpoints(toVariants(ramp(21, 1)), 0);
    QCOMPARE(e.last("UpdateChangesActuatorFeedbackRealArray").doubles(), Filled<DoubleArray>(kZones, 5.0));
}

void TestCdActuatorChecks::retraction()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorSetpointArray = ramp(30, 1);
    e.m_adaptiveDepthMinimum = 3;
    e.m_adaptiveDepth = 8;
    e.m_actuatorSystemRetracted = 1;
    // The result is true only on the step into retraction. The return to operation further down
    // gives false, although it publishes the real setpoints.
    QVERIFY(e.CheckActuatorSystemRetracted());
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 1);
    QCOMPARE(e.last("UpdateChangesActuatorSetpointRealArray").doubles(), Filled<DoubleArray>(kZones, 0.0));
    // In AUTO both the counter and the adaptive depth drop from 8 to the minimum of 3, so control
    // restarts with the shortest wait.
    QCOMPARE(e.m_cdControlCounter, 3);
    QCOMPARE(e.m_adaptiveDepth, 3);
    QCOMPARE(e.last("UpdateChangesCdControlCounter").values.at(0).toInt(), 3);
    // Set on retraction too, so positions read from a retracted system are not taken as first
    // setpoints.
    QVERIFY(e.m_realFeedbacksInitialised);

    // Once per edge.
    QVERIFY(!e.CheckActuatorSystemRetracted());
    // Feedbacks that arrive while retracted must not publish the real setpoints again, so the
    // count stays at 1.
    e.CheckActuatorFeedbacks(toVariants(ramp(30, 1)), 0);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 1);

    // Back in operation: the setpoints are the real setpoints again.
    e.m_actuatorSystemRetracted = 0;
    QVERIFY(!e.CheckActuatorSystemRetracted());
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 2);
    QCOMPARE(e.last("UpdateChangesActuatorSetpointRealArray").doubles(), ramp(30, 1));

    // Outside AUTO the counter goes to 0; slice-lip types are never retracted.
    e.m_actuatorGlobalMode = 2;
    e.m_actuatorSystemRetracted = 1;
    QVERIFY(e.CheckActuatorSystemRetracted());
    QCOMPARE(e.m_cdControlCounter, 0);
    EngineHarness lip;
    setUp(lip);
    lip.m_actuatorType = 9;
    lip.m_actuatorSystemRetracted = 1;
    QVERIFY(!lip.CheckActuatorSystemRetracted());
    QVERIFY(lip.calls.isEmpty());
}

// Windows are given in tag positions. Set 2 with 10 zones occupies 20 to 29, so the first row
// overlaps it on both sides and the last ends just before it.
void TestCdActuatorChecks::storedSetWindow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("firstStored");  // first stored element replaced, -1: none
    QTest::newRow("15 to 34: the whole set") << 15 << 34 << 0;
    QTest::newRow("25 to 29: elements 5 to 9") << 25 << 29 << 5;
    QTest::newRow("0 to 19: another set") << 0 << 19 << -1;
}

void TestCdActuatorChecks::storedSetWindow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, firstStored);
    EngineHarness e;
    setUp(e);
    e.m_actuatorStoredSetpointIndex = 2;
    JorvVArray values;
    // Each value equals its own tag position, so a correct cut puts 20 + k into element k.
    for (int i = from; i <= to; ++i)
        values.append(double(i));
    e.CheckActuatorStoredSetpoints(values, from);
    DoubleArray expected = Filled<DoubleArray>(kZones, 0.0);
    // For 25 to 29, k runs from 5 to 9 and gives 25 .. 29. With -1 the start becomes 0, but the
    // check on firstStored ends the loop at once.
    for (int k = std::max(firstStored, 0); firstStored >= 0 && k < kZones && 20 + k <= to; ++k)
        expected[k] = 20.0 + k;
    QCOMPARE(e.m_actuatorStoredSetpointArray, expected);
    QCOMPARE(e.count("UpdateChangesActuatorStoredSetpointStats"), firstStored >= 0 ? 1 : 0);
}

void TestCdActuatorChecks::storedSetCommands()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorStoredSetpointIndex = 1;
    e.m_actuatorSetpointArray = ramp(40, 1);
    e.m_actuatorStoredSetpointArray = ramp(70, 1);
    // Loading takes the stored value only for zone 0 in mode 2, which gets 70. Zone 2 in mode 3
    // keeps 42, like the zones left in their initial mode.
    e.m_actuatorZoneMode[0] = 2;
    e.m_actuatorZoneMode[2] = 3;
    e.LoadStoredSetpoints();
    DoubleArray loaded = ramp(40, 1);
    loaded[0] = 70.0;
    QCOMPARE(e.last("UpdateChangesActuatorSetpointArray").doubles(), loaded);
    QCOMPARE(e.m_actuatorSetpointArray, loaded);

    // Saving writes the setpoints at the selected set's place; the engine's
    // set follows when the write comes back.
    e.loopBackAsInstance();
    e.SaveStoredSetpoints();
    // Set 1 starts at position 10, so the tag grows to two sets and zone 0 is found at 10.
    QCOMPARE(e.tag("UpdateChangesActuatorStoredSetpointArray").size(), 2 * kZones);
    QCOMPARE(e.tag("UpdateChangesActuatorStoredSetpointArray").at(kZones).toDouble(), 70.0);
    QCOMPARE(e.m_actuatorStoredSetpointArray, loaded);
    e.ClearStoredSetpoints();
    QCOMPARE(e.m_actuatorStoredSetpointArray, Filled<DoubleArray>(kZones, 0.0));
    QCOMPARE(e.last("UpdateChangesActuatorStoredSetpointStats").doubles().at(StatsAverage), 0.0);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCdActuatorChecks)
#include "tst_cdactuatorchecks.moc"
