// Calculated actuator positions: the first-order lag of slow actuators with
// the real setpoints pushed ahead in acceleration mode, and the constant
// speed of actuators without real feedbacks.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

constexpr int kZones = 4;

// Slow actuators (time constant 100 s, cycle 10 s), one zone on its way from
// 0 to a real feedback of 100.
void setUpSlow(EngineHarness &e)
{
    // Must come before the assignments, which replace values of the started engine and index its
    // zone arrays.
    e.start(kZones, 40);
    e.m_actuatorType = 1;
    e.m_actuatorPositionMinimum = 0.0;
    e.m_actuatorPositionMaximum = 100.0;
    e.m_actuatorPositionDeadband = 0.1;
    e.m_actuatorStepsForFullRange = 0;
    e.m_actuatorTimeConstant = 100.0;
    e.m_actuatorSystemCycleTime = 10.0;
    e.m_actuatorNoRealFeedbacks = false;
    e.m_realFeedbacksInitialised = true;
    // Only zone 0 is given a way to go. Its real feedback of 100 differs from its setpoint of 50,
    // so a test can see which of the two the lag follows.
    e.m_actuatorFeedbackRealArray[0] = 100.0;
    e.m_actuatorSetpointArray[0] = 50.0;
    // Drops what was recorded so far, so the tests see only the calls of
    // CalculateVirtualPositions().
    e.clearCalls();
}

// The share of the remaining way covered in one cycle, 1 - exp(-10 / 100) = 0.095. The exponent is
// the cycle time over the time constant from setUpSlow() and must change with them.
const double kLag = 1.0 - std::exp(-0.1);

} // namespace

class TestCdCalculatedPositions : public QObject
{
    Q_OBJECT

private slots:
    void nothingBeforeTheRealFeedbacks();
    void slowLag_data();
    void slowLag();
    void slowWithoutMovePublishesFeedbacksOnly();
    void retracted_data();
    void retracted();
    void linearSpeed();
};

void TestCdCalculatedPositions::nothingBeforeTheRealFeedbacks()
{
    EngineHarness e;
    setUpSlow(e);
    // The flag alone holds everything back; the positions themselves would give a move.
    e.m_realFeedbacksInitialised = false;
    e.CalculateVirtualPositions();
    QVERIFY(e.calls.isEmpty());
}

void TestCdCalculatedPositions::slowLag_data()
{
    QTest::addColumn<bool>("acceleration");
    QTest::addColumn<int>("zoneMode");
    QTest::addColumn<double>("realSetpoint");
    QTest::newRow("lag") << false << 0 << 50.0;
    // The real setpoint is pushed past the wanted 50 and stops at the maximum position, 100.
    QTest::newRow("acceleration pushes beyond, limited") << true << 0 << 100.0;
    // Zone mode 2 takes the zone out of the push although acceleration is on.
    QTest::newRow("manual zone keeps its setpoint") << true << 2 << 50.0;
}

void TestCdCalculatedPositions::slowLag()
{
    QFETCH(bool, acceleration);
    QFETCH(int, zoneMode);
    QFETCH(double, realSetpoint);
    EngineHarness e;
    setUpSlow(e);
    e.m_actuatorAccelerationMode = acceleration;
    e.m_actuatorZoneMode[0] = zoneMode;
    e.CalculateVirtualPositions();
    const DoubleArray feedbacks = e.last("UpdateChangesActuatorFeedbackArray").doubles();
    // From 0 towards the real feedback: 100 * 0.095 = 9.5. Following the setpoint of 50 would give
    // only about 4.8. Acceleration changes the real setpoint but not this step, so all three rows
    // expect the same position.
    QVERIFY(std::fabs(feedbacks.at(0) - 100.0 * kLag) < 1e-9);
    QCOMPARE(feedbacks.at(0), e.last("UpdateChangesRemoteFeedbacks").doubles().at(0));
    QCOMPARE(e.last("UpdateChangesActuatorSetpointRealArray").doubles().at(0), realSetpoint);
    // The order is part of the check: real setpoints first, then the positions, then the zone
    // states.
    QCOMPARE(e.names(), (QStringList{"UpdateChangesActuatorSetpointRealArray", "UpdateChangesActuatorFeedbackArray",
                                     "UpdateChangesRemoteFeedbacks", "UpdateChangesActuatorZoneInLocal",
                                     "UpdateChangesActuatorZoneStatus", "UpdateChangesRemoteZoneStatus"}));
}

void TestCdCalculatedPositions::slowWithoutMovePublishesFeedbacksOnly()
{
    EngineHarness e;
    setUpSlow(e);
    // With the setpoint and the real feedback of zone 0 both at 0, no zone has anywhere to go.
    e.m_actuatorSetpointArray[0] = 0.0;
    e.m_actuatorFeedbackRealArray[0] = 0.0;
    // Two runs show that the feedbacks are published every time, even when unchanged, while the
    // real setpoints are not published at all.
    for (int run = 0; run < 2; ++run)
        e.CalculateVirtualPositions();
    QCOMPARE(e.count("UpdateChangesActuatorSetpointRealArray"), 0);
    QCOMPARE(e.count("UpdateChangesActuatorFeedbackArray"), 2);
    QCOMPARE(e.count("UpdateChangesRemoteFeedbacks"), 2);
}

void TestCdCalculatedPositions::retracted_data()
{
    QTest::addColumn<int>("actuatorType");
    QTest::addColumn<double>("realSetpoint");
    QTest::newRow("retracted to the minimum") << 1 << 5.0;
    // Type 9 is exempt from the retraction and gets its wanted setpoint of 50.
    QTest::newRow("slice lip keeps its setpoint") << 9 << 50.0;
}

void TestCdCalculatedPositions::retracted()
{
    QFETCH(int, actuatorType);
    QFETCH(double, realSetpoint);
    EngineHarness e;
    setUpSlow(e);
    e.m_actuatorPositionMinimum = 5.0;
    // Neither 5 nor 50, so both rows have to change the real setpoint and therefore publish it.
    jvl::FillArray(e.m_actuatorSetpointRealArray, 40.0);
    e.m_actuatorType = actuatorType;
    e.m_actuatorSystemRetracted = 1;
    e.CalculateVirtualPositions();
    const DoubleArray real = e.last("UpdateChangesActuatorSetpointRealArray").doubles();
    QCOMPARE(real.at(0), realSetpoint);
    // The retraction applies to all four zones, not just to the one that was moving.
    if (actuatorType == 1)
        QCOMPARE(real, Filled<DoubleArray>(kZones, 5.0));
}

void TestCdCalculatedPositions::linearSpeed()
{
    // 2 units per second over cycles of 5 s; the published real feedbacks come
    // back through the real-feedback check as in the instance.
    EngineHarness e;
    setUpSlow(e);
    // Without real feedbacks this member is used as a speed in units per second, so one cycle
    // covers 2 * 5 = 10 units.
    e.m_actuatorTimeConstant = 2.0;
    e.m_actuatorSystemCycleTime = 5.0;
    e.m_actuatorNoRealFeedbacks = true;
    // All zones start at rest at 10; only zone 0 then gets a target, 30.
    jvl::FillArray(e.m_actuatorFeedbackRealArray, 10.0);
    jvl::FillArray(e.m_actuatorSetpointRealArray, 10.0);
    jvl::FillArray(e.m_actuatorSetpointArray, 10.0);
    e.m_actuatorSetpointRealArray[0] = 30.0;
    e.m_actuatorSetpointArray[0] = 30.0;
    // The checks below read the real feedbacks from the engine's member, which takes on the
    // published positions through this loop. The second run continues from there.
    e.loopBackAsInstance();
    e.clearCalls();
    e.CalculateVirtualPositions();
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(0), 20.0);
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(1), 10.0);
    e.CalculateVirtualPositions();
    // The second step of 10 lands exactly on the setpoint: 10, 20, 30.
    QCOMPARE(e.m_actuatorFeedbackRealArray.at(0), 30.0);
    QCOMPARE(e.count("UpdateChangesActuatorFeedbackRealArray"), 2);
    // At the setpoint nothing moves and nothing is published.
    e.CalculateVirtualPositions();
    QCOMPARE(e.count("UpdateChangesActuatorFeedbackRealArray"), 2);
    // The zone status is published in each run, including the last one without a move.
    QCOMPARE(e.count("UpdateChangesActuatorZoneStatus") >= 3, true);
}

QTEST_GUILESS_MAIN(TestCdCalculatedPositions)
#include "tst_cdcalculatedpositions.moc"
