// Real setpoints: quantisation to the actuators' steps, the gate of slow
// systems, the walk of slice-lip setpoints within the bending limit, and the
// bending-limit bits of the zone status with their notices.

#include "cdcontrolharness.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// Zone count for the engine and for the arrays the tests build by hand, so both keep the same
// length.
constexpr int kZones = 10;

// Common start for the tests: a range of 0 to 100 with quantisation off, since 0 steps leave
// positions as they are. A test that needs steps, a bending limit or a stepping limit sets it
// afterwards.
void setUp(EngineHarness &e, int actuatorType)
{
    e.start(kZones, 100);
    e.m_actuatorType = actuatorType;
    e.m_actuatorPositionMinimum = 0.0;
    e.m_actuatorPositionMaximum = 100.0;
    e.m_actuatorStepsForFullRange = 0;
    e.m_actuatorPositionDeadband = 0.01;
    // Drops what start() may have recorded, so that exact comparisons with names() see just the
    // calls of the method under test.
    e.clearCalls();
}

} // namespace

// The tests set the engine's members directly, call one calculation and read back what it
// published through the harness, which records each call by name with its values.
// CalculateRealSetpoints either copies quantised setpoints (type 1) or walks them in passes (types
// 4 and 9). The bending found there ends up as bits in m_actuatorZoneStatus, which the later tests
// drive directly through SliceLipBendingChanged.
class TestCdRealSetpoints : public QObject
{
    Q_OBJECT

private slots:
    void quantisation_data();
    void quantisation();
    void plainActuatorsTakeQuantisedSetpoints();
    void slowSystemWithCyclePublishesNothing();
    void stepsWithoutBendingLimit();
    void bendingLimitHoldsAZoneBack();
    void bendingBits_data();
    void bendingBits();
    void bendingBitsPublished();
};

// The step count includes both ends of the range: 101 steps over 0 to 100 are spaced 100 / 100 = 1
// apart, and 11 steps over 5 to 105 are spaced 10 apart.
void TestCdRealSetpoints::quantisation_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("101 steps, half up") << 0.0 << 100.0 << 101 << 49.5 << 50.0;
    QTest::newRow("101 steps, down") << 0.0 << 100.0 << 101 << 49.49 << 49.0;
    QTest::newRow("off") << 0.0 << 100.0 << 0 << 49.49 << 49.49;
    // A single step defines no spacing, so the value passes through as with 0 steps.
    QTest::newRow("one step is off") << 0.0 << 100.0 << 1 << 49.49 << 49.49;
    // 14 / 10 rounds to 1, which gives 10. A grid starting at the minimum of 5 would have given
    // 15.
    QTest::newRow("grid from 0, not the minimum") << 5.0 << 105.0 << 11 << 14.0 << 10.0;
    // The limits come after the rounding: 110 is already on the grid and is cut to 105, although
    // 105 is not a multiple of 10.
    QTest::newRow("limited to the maximum") << 5.0 << 105.0 << 11 << 110.0 << 105.0;
    QTest::newRow("limited to the minimum") << 5.0 << 105.0 << 11 << 4.0 << 5.0;
    // With minimum equal to maximum there is no spacing either, and the value is not even limited
    // to 50.
    QTest::newRow("empty range") << 50.0 << 50.0 << 11 << 49.49 << 49.49;
}

// QuantizePositions changes the array in place and works on the length it is given, here one
// element although the engine has ten zones.
void TestCdRealSetpoints::quantisation()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, steps);
    QFETCH(double, value);
    QFETCH(double, expected);
    EngineHarness e;
    setUp(e, 1);
    e.m_actuatorPositionMinimum = minimum;
    e.m_actuatorPositionMaximum = maximum;
    e.m_actuatorStepsForFullRange = steps;
    DoubleArray positions{value};
    e.QuantizePositions(positions);
    QCOMPARE(positions.at(0), expected);
}

// With steps of 1, setpoints of 10.4, 20.4 and so on up to 100.4 lose their fraction and become
// 10, 20 and so on up to 100.
void TestCdRealSetpoints::plainActuatorsTakeQuantisedSetpoints()
{
    EngineHarness e;
    setUp(e, 1);
    e.m_actuatorStepsForFullRange = 101;
    for (int i = 0; i < kZones; ++i)
        e.m_actuatorSetpointArray[i] = 10.4 + 10.0 * i;
    e.CalculateRealSetpoints();
    // The full list is compared, so this actuator type must not publish slice-lip geometry or
    // bending.
    QCOMPARE(e.names(), QStringList{"UpdateChangesActuatorSetpointRealArray"});
    const DoubleArray real = e.last("UpdateChangesActuatorSetpointRealArray").doubles();
    for (int i = 0; i < kZones; ++i)
        QCOMPARE(real.at(i), 10.0 + 10.0 * i);
}

// A cycle time above 0 together with acceleration mode holds the calculation back. The second half
// resets just the cycle time, which shows that acceleration mode alone does not close the gate.
void TestCdRealSetpoints::slowSystemWithCyclePublishesNothing()
{
    EngineHarness e;
    setUp(e, 1);
    e.m_actuatorSystemCycleTime = 10.0;
    e.m_actuatorAccelerationMode = true;
    jvl::FillArray(e.m_actuatorSetpointArray, 30.0);
    e.CalculateRealSetpoints();
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 0);
    // Without a cycle the real setpoints are calculated here again.
    e.m_actuatorSystemCycleTime = 0.0;
    e.CalculateRealSetpoints();
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 1);
}

// The number of passes is visible only in the debug output, so the test checks it through the
// expected messages.
void TestCdRealSetpoints::stepsWithoutBendingLimit()
{
    // Without either limit the first pass reaches every target; with a
    // stepping maximum of 1 a move of 5 takes 5 passes.
    for (const double stepping : {0.0, 1.0}) {
        EngineHarness e;
        setUp(e, 9);
        // The iteration messages are needed at this level: an expected message that never arrives
        // fails the test.
        e.verbose = 2;
        e.m_actuatorSteppingMaximum = stepping;
        jvl::FillArray(e.m_actuatorFeedbackArray, 50.0);
        jvl::FillArray(e.m_actuatorSetpointArray, 50.0);
        e.m_actuatorSetpointArray[4] = 55.0;
        // Zone 4 has to go from 50 to 55: one pass without a stepping limit, 5 / 1 = 5 passes with
        // a limit of 1.
        const QByteArray loops = stepping > 0.0 ? "5" : "1";
        // Expected messages have to be registered before the call that emits them.
        QTest::ignoreMessage(QtDebugMsg, "engine: starting iteration of actuator slice lip setpoints..");
        QTest::ignoreMessage(QtDebugMsg, "engine: finished iteration of actuator slice lip setpoints, loops: " + loops);
        e.CalculateRealSetpoints();
        QCOMPARE(e.last("UpdateChangesActuatorSetpointRealArray").doubles(), e.m_actuatorSetpointArray);
        // Geometry and bending are published once for the finished walk, not once per pass, even
        // when it takes five passes.
        QCOMPARE(e.count("UpdateChangesActuatorSliceLipGeometry"), 1);
        QCOMPARE(e.count("UpdateChangesActuatorSliceLipBending"), 1);
    }
}

// One zone is asked to rise 20 above its neighbours, which a bending maximum of 1 does not permit.
// The walk in steps of 0.1 must therefore end by itself before the target is reached.
void TestCdRealSetpoints::bendingLimitHoldsAZoneBack()
{
    EngineHarness e;
    setUp(e, 4);
    e.m_actuatorBendingMaximum = 1.0;
    e.m_actuatorSteppingMaximum = 0.1;
    jvl::FillArray(e.m_actuatorFeedbackArray, 50.0);
    jvl::FillArray(e.m_actuatorSetpointArray, 50.0);
    e.m_actuatorSetpointArray[4] = 70.0;
    e.CalculateRealSetpoints();
    const DoubleArray real = e.last("UpdateChangesActuatorSetpointRealArray").doubles();
    QCOMPARE(real.size(), kZones);
    // Above 50 proves that the zone moved at all, below 60 that it stopped well short of 70.
    QVERIFY2(real.at(4) > 50.0 && real.at(4) < 60.0, qPrintable(QString::number(real.at(4))));
    // The zone stops near its bending limit and says so.
    const DoubleArray bending = e.last("UpdateChangesActuatorSliceLipBending").doubles();
    // Bending has a sign, so the comparison uses magnitudes, while the element found keeps its
    // sign for the failure text.
    const double most = *std::max_element(bending.begin(), bending.end(),
                                           [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    // The upper bound leaves a tenth of slack over the maximum of 1, and the lower one proves that
    // the limit, not something earlier, stopped the walk.
    QVERIFY2(std::fabs(most) > 0.9 && std::fabs(most) <= 1.1, qPrintable(QString::number(most)));
    // 0x300 joins the upper bit 0x100 and the lower bit 0x200, so a zone at either side counts.
    QVERIFY(std::any_of(e.m_actuatorZoneStatus.begin(), e.m_actuatorZoneStatus.end(),
                        [](int s) { return s & 0x300; }));
    QVERIFY(!e.logEntries.isEmpty());
}

// The rows show a threshold at nine tenths of the maximum: with 10, a bending of 9.5 sets a bit,
// 5.0 clears it, and exactly 9.0 leaves the state as it was. An empty notice stands for no log
// entry.
void TestCdRealSetpoints::bendingBits_data()
{
    QTest::addColumn<double>("bendingMaximum");
    QTest::addColumn<int>("before");
    QTest::addColumn<double>("bending");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("notice");
    QTest::newRow("upper") << 10.0 << 0 << 9.5 << 0x100 << "+++ actuator zone #2 at upper bending limit +++";
    // Bit 0x1 belongs to something else and has to survive: 0x1 | 0x200 = 0x201.
    QTest::newRow("lower") << 10.0 << 0x1 << -9.5 << 0x201 << "+++ actuator zone #2 at lower bending limit +++";
    // A jump from one side to the other sets the new bit without clearing the old one, because the
    // bending was never seen within the limit.
    QTest::newRow("straight through keeps lower") << 10.0 << 0x200 << 9.5 << 0x300
                                                  << "+++ actuator zone #2 at upper bending limit +++";
    QTest::newRow("within") << 10.0 << 0x101 << 5.0 << 0x1 << "+++ actuator zone #2 within bending limit +++";
    QTest::newRow("exactly at the limit keeps") << 10.0 << 0x200 << 9.0 << 0x200 << "";
    // A maximum of 0 switches the check off, so an old bit is cleared even at a bending of 50.
    QTest::newRow("no limit clears") << 0.0 << 0x200 << 50.0 << 0 << "+++ actuator zone #2 within bending limit +++";
    QTest::newRow("still upper") << 10.0 << 0x100 << 9.8 << 0x100 << "";
}

// Zone index 1 is named #2 in the notices, since they count from 1. The second argument decides
// whether the bending is evaluated: 2 does so, 1 has no effect.
void TestCdRealSetpoints::bendingBits()
{
    QFETCH(double, bendingMaximum);
    QFETCH(int, before);
    QFETCH(double, bending);
    QFETCH(int, after);
    QFETCH(QString, notice);
    EngineHarness e;
    setUp(e, 4);
    e.m_actuatorBendingMaximum = bendingMaximum;
    e.m_actuatorZoneStatus[1] = before;
    DoubleArray values = Filled<DoubleArray>(kZones, 0.0);
    values[1] = bending;
    e.SliceLipBendingChanged(values, 2);
    QCOMPARE(e.m_actuatorZoneStatus.at(1), after);
    QCOMPARE(e.logEntries, notice.isEmpty() ? QStringList() : QStringList{notice});
    // Other modes leave everything alone.
    e.clearCalls();
    // The opposite sign would set the other bit in the rows beyond the threshold, so an evaluation
    // by mistake would show.
    values[1] = -bending;
    e.SliceLipBendingChanged(values, 1);
    QCOMPARE(e.m_actuatorZoneStatus.at(1), after);
    QVERIFY(e.calls.isEmpty());
}

// The status is published along with the bending even when no bit changes: all values are zero
// here, and the three calls still appear.
void TestCdRealSetpoints::bendingBitsPublished()
{
    EngineHarness e;
    setUp(e, 4);
    e.m_actuatorBendingMaximum = 10.0;
    e.SliceLipBendingChanged(Filled<DoubleArray>(kZones, 0.0), 2);
    QCOMPARE(e.names(), (QStringList{"UpdateChangesActuatorSliceLipBending", "UpdateChangesActuatorZoneStatus",
                                     "UpdateChangesRemoteZoneStatus"}));
    e.SliceLipGeometryChanged(Filled<DoubleArray>(kZones, 1.0), 2);
    // The call with 0 must add nothing, which is why the count below stays at 1.
    e.SliceLipGeometryChanged(Filled<DoubleArray>(kZones, 2.0), 0);
    QCOMPARE(e.count("UpdateChangesActuatorSliceLipGeometry"), 1);
}

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it;
// without that the build lacks its meta-object code.
QTEST_GUILESS_MAIN(TestCdRealSetpoints)
#include "tst_cdrealsetpoints.moc"
