// Scanner and actuator simulation: the simulated actuators at the start, the
// simulated profile (levels, edges, reversal, profile modes, walks, bumps,
// sheet width) and repeatable seeded runs.

#include "cdcontrolharness.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

const QString kRaw = QStringLiteral("UpdateChangesScannerProfileRawArray");
const QString kRaw2 = QStringLiteral("UpdateChangesScannerProfile2RawArray");

// 10 zones of 100 mm over 100 databoxes of 10 mm, bump-test zones 2 and 9 at
// databoxes 15.5 and 85.5; 3 databoxes off the sheet on each side; real
// actuators standing at 50 (so the simulation starts from them); no noise,
// walk or bump; a fixed seed.
void setUp(EngineHarness &e, int zones = 10)
{
    e.start(zones, 100);
    e.m_databoxPhysicalWidth = 10.0;
    e.m_bumpTestZones[0] = 2;
    // The second bump-test zone follows the zone count. With 10 zones the points are 7 zones and
    // 70 databoxes apart, or 10 databoxes per zone; with 4 zones they are neighbours.
    e.m_bumpTestZones[1] = zones - 1;
    e.m_bumpTestDataboxes[0] = 15.5;
    e.m_bumpTestDataboxes[1] = 85.5;
    // Needs the bump-test zones and databoxes set above, so it has to come after them.
    e.CalculateDataboxesPerZone();
    e.m_simulationEdgeDataboxes[0] = 3;
    e.m_simulationEdgeDataboxes[1] = 3;
    e.m_simulationRandomNoise = 0.0;
    e.m_simulationRandomWalk = 0.0;
    e.m_simulationRandomBump = 0.0;
    e.m_actuatorNoRealFeedbacks = false;
    // With real feedbacks in use, the initialisation copies these values into the simulated
    // feedbacks and their references. Both then stand at 50 and the first scan shows no response.
    jvl::FillArray(e.m_actuatorFeedbackRealArray, 50.0);
    e.m_random.seed(12345);
    e.InitScannerSimulation();
    // Drops whatever was published up to here, so the tests see only the calls they cause
    // themselves.
    e.clearCalls();
}

// Runs one simulated scan and returns its raw profile. The calls are cleared first, so names() and
// count() afterwards refer to this scan alone, even when a test scans many times.
DoubleArray scan(EngineHarness &e)
{
    e.clearCalls();
    e.CalculateScannerSimulation();
    return e.last(kRaw).doubles();
}

} // namespace

// The engines own their random generator and the tests create their own engines, so a fixed seed
// makes a result independent of the order of the tests. The initialisation tests do without setUp,
// which already runs the initialisation.
class TestCdSimulation : public QObject
{
    Q_OBJECT

private slots:
    void flatProfileIsExact();
    void responseToTheFeedbacks();
    void reversedProfile();
    void secondProfile_data();
    void secondProfile();
    void walkLoopEnds_data();
    void walkLoopEnds();
    void sheetWidth_data();
    void sheetWidth();
    void bumps();
    void seededRunsRepeat();
    void initialisationWithRealActuators();
    void initialisationOfSimulatedActuators_data();
    void initialisationOfSimulatedActuators();
    void noScanUntilInitialised();
    void noScanWithoutOnSheetDataboxes();
};

void TestCdSimulation::flatProfileIsExact()
{
    EngineHarness e;
    setUp(e);
    e.m_simulationProfileAverage = 45.0;
    const DoubleArray p = scan(e);
    QCOMPARE(p.size(), 100);
    // Three databoxes are off the sheet on either side, so indexes 0 to 2 and 97 to 99 read 0. The
    // other 94 must match exactly, as feedbacks equal references and all random parts are 0.
    for (int k = 0; k < 100; ++k)
        QCOMPARE(p[k], (k < 3 || k >= 97) ? 0.0 : 45.0);
    // In the default profile mode no second profile is published, and the sheet width follows the
    // raw profile.
    QCOMPARE(e.names(), (QStringList{kRaw, QStringLiteral("UpdateChangesScannerSheetWidth")}));
}

void TestCdSimulation::responseToTheFeedbacks()
{
    EngineHarness e;
    setUp(e);
    // Rows are databoxes and columns are zones, both from 0. Zone 5 maps to 15.5 + 3 x 10 = 45.5,
    // so the entry must be positive or the rest of the test would prove nothing.
    QVERIFY(e.m_simulationModelMatrix.at(44, 4) > 0.0);  // zone 5 seen around databox 45
    e.m_actuatorFeedbackArray[4] = 60.0;  // zone 5 up by 10 from its reference
    e.m_cdControlAdaptiveGain = 2.0;
    const DoubleArray p = scan(e);
    // The response (0.7 / gain of the model's) sits on a profile of the set average.
    double sum = 0.0;
    for (int k = 3; k < 97; ++k)
        sum += p[k];
    // The response is placed so that the mean over the 94 on-sheet databoxes stays at 45. A local
    // peak therefore goes with slightly lower values elsewhere.
    QVERIFY(std::fabs(sum / 94 - 45.0) < 0.01);
    const double peak = *std::max_element(p.begin(), p.end());
    const int at = int(std::max_element(p.begin(), p.end()) - p.begin());
    QVERIFY2(at >= 42 && at <= 47, qPrintable(QString::number(at)));
    QVERIFY(peak - 45.0 > 1.0);

    // While a control action travels, the profile keeps the earlier moves.
    e.m_controlActionPending = true;
    // The zone is back at its reference, but the pending flag holds the old response, so the scan
    // must equal the previous one in full.
    e.m_actuatorFeedbackArray[4] = 50.0;
    QCOMPARE(scan(e), p);
    // With the flag cleared the next scan uses the present feedbacks, which equal the references
    // again, and the peak disappears.
    e.m_controlActionPending = false;
    QCOMPARE(scan(e)[at], 45.0);
}

void TestCdSimulation::reversedProfile()
{
    EngineHarness forward;
    EngineHarness reversed;
    for (EngineHarness *e : {&forward, &reversed}) {
        setUp(*e);
        // Unequal moves in neighbouring zones make the profile differ from its own mirror image. A
        // symmetrical one would pass even if the reversal did nothing, which the check for p != r
        // also rules out.
        e->m_actuatorFeedbackArray[1] = 70.0;
        e->m_actuatorFeedbackArray[2] = 40.0;
    }
    reversed.m_scannerProfileReversed = true;
    const DoubleArray p = scan(forward);
    const DoubleArray r = scan(reversed);
    QVERIFY(p != r);
    for (int k = 0; k < 100; ++k)
        QCOMPARE(r[k], p[99 - k]);
}

void TestCdSimulation::secondProfile_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("plain profiles") << 1;
    QTest::newRow("moisture") << 2;
}

void TestCdSimulation::secondProfile()
{
    QFETCH(int, mode);
    EngineHarness e;
    setUp(e);
    e.m_simulationProfileAverage = 10.0;
    e.m_scannerProfileMode = mode;
    e.CalculateScannerSimulation();
    // The second raw profile follows directly after the first in both modes.
    QCOMPARE(e.names().mid(0, 2), (QStringList{kRaw, kRaw2}));
    const DoubleArray p = e.last(kRaw).doubles();
    const DoubleArray q = e.last(kRaw2).doubles();
    for (int k = 0; k < 100; ++k) {
        if (k < 3 || k >= 97) {
            QCOMPARE(p[k], 0.0);
            QCOMPARE(q[k], 0.0);
            continue;
        }
        // Q = P / 0.915 with a small spread of its own.
        QVERIFY(std::fabs(q[k] / 10.0 - 1.0928961748633879) < 0.03);
        // Mode 1 passes P on as it is, while mode 2 publishes the share of Q that P lacks, in
        // percent. With P = 10 and Q = 10.929 this is 0.929 / 10.929 x 100 = 8.5.
        QCOMPARE(p[k], mode == 1 ? 10.0 : (q[k] - 10.0) / q[k] * 100.0);
    }
    if (mode == 2)
        QVERIFY(std::fabs(p[50] - 8.5) < 2.0);  // about 8.5 % for Q = P / 0.915
}

void TestCdSimulation::walkLoopEnds_data()
{
    QTest::addColumn<double>("walk");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("bound");

    // Both looped for ever: no step can bring the walk back within its bound.
    QTest::newRow("walk set to 0") << 0.0 << 5.0 << 0.0;
    QTest::newRow("steps round to 0") << 0.001 << 3.0 << 0.00225;
    // The bound is 2.25 times the walk setting: 1.0 gives 2.25, 0.001 gives 0.00225 and 0 gives 0.
    // This row starts inside its bound, the two above far outside.
    QTest::newRow("within its bound") << 1.0 << 0.5 << 2.25;
}

void TestCdSimulation::walkLoopEnds()
{
    QFETCH(double, walk);
    QFETCH(double, left);
    QFETCH(double, bound);
    EngineHarness e;
    setUp(e);
    e.m_simulationProfileAverage = 45.0;
    e.m_simulationRandomWalk = walk;
    // Plays a walk left over from an earlier, larger setting. It is set after setUp, directly
    // before the scan that has to bring it back.
    e.m_simulationWalk = left;
    scan(e);
    QVERIFY(std::fabs(e.m_simulationWalk) <= bound + 1e-12);
    QCOMPARE(e.count(kRaw), 1);
    // With the walk switched off nothing of the leftover 5.0 may reach the profile level.
    if (walk == 0.0)
        QCOMPARE(e.last(kRaw).doubles()[50], 45.0);
}

void TestCdSimulation::sheetWidth_data()
{
    QTest::addColumn<bool>("sheetBreak");
    QTest::addColumn<int>("tracking");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("low");   // expected range
    QTest::addColumn<double>("high");

    QTest::newRow("sheet break") << true << 0 << 900.0 << 0.0 << 0.0;
    QTest::newRow("random step") << false << 0 << 900.0 << 890.0 << 910.0;
    // 2000 lies so far above the maximum of 1000 that no single random step can bring it into
    // range, so the result is exact. The same holds for 0 and the minimum in the next row.
    QTest::newRow("clamped to the maximum") << false << 0 << 2000.0 << 1000.0 << 1000.0;
    QTest::newRow("clamped to the minimum") << false << 0 << 0.0 << 800.0 << 800.0;
    QTest::newRow("from the databoxes") << false << 4 << 0.0 << 790.0 << 810.0;
}

void TestCdSimulation::sheetWidth()
{
    QFETCH(bool, sheetBreak);
    QFETCH(int, tracking);
    QFETCH(double, current);
    QFETCH(double, low);
    QFETCH(double, high);
    EngineHarness e;
    setUp(e);
    e.m_machineSheetBreak = sheetBreak;
    e.m_scannerSheetWidthTracking = tracking;
    e.m_scannerSheetWidth = current;
    // Tracking 4 takes 90 - 11 + 1 = 80 databoxes x 10 mm = 800 mm and adds a random step. A
    // minimum of 800 would cut off the steps downwards, so it is lowered to 0 for that row.
    e.m_scannerSheetWidthMinimum = tracking == 4 ? 0.0 : 800.0;
    e.m_scannerProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_scannerProfileStats[StatsFirst] = 11.0;
    e.m_scannerProfileStats[StatsLast] = 90.0;  // 80 databoxes of 10 mm
    scan(e);
    const double width = e.last(QStringLiteral("UpdateChangesScannerSheetWidth")).values.at(0).toDouble();
    QVERIFY2(width >= low && width <= high, qPrintable(QString::number(width)));
    // The published width is a whole number of millimetres.
    QCOMPARE(width, std::floor(width));
}

void TestCdSimulation::bumps()
{
    // 4 zones: zones / 5 is 0, no bump ever.
    EngineHarness few;
    setUp(few, 4);
    // The bump size is not 0, so the zone count alone is what prevents a bump.
    few.m_simulationRandomBump = 5.0;
    const DoubleArray before = few.m_simulationReferenceFeedbacks;
    for (int n = 0; n < 10; ++n)
        scan(few);
    QCOMPARE(few.m_simulationReferenceFeedbacks, before);

    // 10 zones in AUTO at the start of a countdown: two tries per scan, each
    // moving a reference by -a, 0 or +a (a = 90 x 5 % = 4.5).
    EngineHarness e;
    setUp(e);
    e.m_simulationRandomBump = 5.0;
    e.m_cdControlCounter = e.m_adaptiveDepth;
    for (int n = 0; n < 10; ++n)
        scan(e);
    int moved = 0;
    for (int z = 0; z < 10; ++z) {
        // Expresses the distance from the start value 50 in bump steps. It must be a whole number,
        // for example 59.0 gives 2; the small tolerance covers floating-point error from repeated
        // additions.
        const double steps = (e.m_simulationReferenceFeedbacks[z] - 50.0) / 4.5;
        QVERIFY(std::fabs(steps - std::round(steps)) < 1e-9);
        moved += steps != 0.0 ? 1 : 0;
    }
    // Opposite bumps can cancel out in a zone, so only some zone has to have moved over the ten
    // scans. The fixed seed makes the outcome the same in every run.
    QVERIFY(moved > 0);

    // Counting down, or outside AUTO: no bumps.
    for (int variant = 0; variant < 2; ++variant) {
        EngineHarness quiet;
        setUp(quiet);
        quiet.m_simulationRandomBump = 5.0;
        // The two variants break one condition at a time: the first is in AUTO but near the end of
        // the countdown, the second is at its start but in global mode 2.
        quiet.m_cdControlCounter = variant == 0 ? 1 : quiet.m_adaptiveDepth;
        quiet.m_actuatorGlobalMode = variant == 0 ? 0 : 2;
        for (int n = 0; n < 10; ++n)
            scan(quiet);
        QCOMPARE(quiet.m_simulationReferenceFeedbacks, Filled<DoubleArray>(10, 50.0));
    }
}

void TestCdSimulation::seededRunsRepeat()
{
    auto run = [](quint32 seed) {
        EngineHarness e;
        setUp(e);
        e.m_simulationRandomNoise = 0.5;
        e.m_simulationRandomWalk = 0.3;
        // Seeds again after setUp, so the draws of both scans depend on the given seed. The second
        // scan is returned, which also covers the state carried over from the first.
        e.m_random.seed(seed);
        scan(e);
        return scan(e);
    };
    const DoubleArray a = run(7);
    QCOMPARE(run(7), a);
    QVERIFY(run(8) != a);
    // Noise and walk reach the profile.
    QVERIFY(std::any_of(a.begin() + 3, a.end() - 3, [](double v) { return v != 45.0; }));
}

void TestCdSimulation::initialisationWithRealActuators()
{
    EngineHarness e;
    e.start(10, 100);
    e.m_actuatorNoRealFeedbacks = false;
    // Different values in all zones show that the copy keeps the zone order.
    e.m_actuatorFeedbackRealArray = DoubleArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    e.m_simulationEdgeOffsets[0] = 1.5;
    e.m_bumpTestDataboxes[0] = 10.0;
    e.clearCalls();
    e.InitScannerSimulation();
    QCOMPARE(e.m_simulationBumpTestDataboxes[0], 11.5);
    QCOMPARE(e.m_actuatorFeedbackArray, e.m_actuatorFeedbackRealArray);
    QCOMPARE(e.m_simulationReferenceFeedbacks, e.m_actuatorFeedbackRealArray);
    // Taking over real actuators changes only internal state; nothing is published, unlike with
    // simulated ones.
    QVERIFY(e.calls.isEmpty());
}

void TestCdSimulation::initialisationOfSimulatedActuators_data()
{
    QTest::addColumn<int>("controlMode");
    QTest::addColumn<int>("retracted");
    QTest::addColumn<int>("offsheetMode");

    QTest::newRow("static control, off-sheet zones to the actuator minimum") << 0 << 0 << 0;
    QTest::newRow("static control, off-sheet zones to the CD minimum") << 0 << 0 << 1;
    QTest::newRow("manual control") << 2 << 0 << 0;
    QTest::newRow("retracted to the CD minimum") << 0 << 1 << 1;
}

void TestCdSimulation::initialisationOfSimulatedActuators()
{
    QFETCH(int, controlMode);
    QFETCH(int, retracted);
    QFETCH(int, offsheetMode);
    EngineHarness e;
    e.start(10, 100);
    e.m_random.seed(99);
    e.m_controlMode = controlMode;
    e.m_actuatorSystemRetracted = retracted;
    e.m_actuatorOffsheetZonesMode = offsheetMode;
    e.m_adaptiveDepth = 6;
    e.m_actuatorZoneInLocal[4] = true;
    e.m_actuatorSetpointRealArray[4] = 33.0;
    e.m_actuatorZoneMode[9] = 2;
    e.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
    // Zones 2 to 8 are on the sheet, which is index 1 to 7. Index 0, 8 and 9 are off it, index 4
    // is in local with its own setpoint, and index 9 is in manual.
    e.m_mappedProfileStats[StatsFirst] = 2.0;
    e.m_mappedProfileStats[StatsLast] = 8.0;
    // A leftover value that the initialisation has to clear along with the rest of the filtered
    // profile.
    e.m_filteredProfileArray[7] = 44.0;
    e.clearCalls();
    e.InitScannerSimulation();

    QCOMPARE(e.names(), (QStringList{QStringLiteral("UpdateChangesActuatorSetpointArray"),
                                     QStringLiteral("UpdateChangesActuatorSetpointRealArray"),
                                     QStringLiteral("UpdateChangesActuatorFeedbackArray"),
                                     QStringLiteral("UpdateChangesActuatorFeedbackRealArray"),
                                     QStringLiteral("UpdateChangesRemoteFeedbacks"),
                                     QStringLiteral("UpdateChangesCdControlCounter")}));
    QCOMPARE(e.m_cdControlCounter, 6);
    QCOMPARE(e.m_filteredProfileArray, Filled<DoubleArray>(100, 0.0));
    const DoubleArray setpoints = e.m_actuatorSetpointArray;
    QCOMPARE(setpoints, e.m_actuatorSetpointRealArray);
    if (controlMode == 2) {
        // Under manual control the zones share one setpoint, so neither the sheet edges nor the
        // local zone make a difference.
        QCOMPARE(setpoints, Filled<DoubleArray>(10, setpoints[0]));
    } else {
        const double parked = offsheetMode == 0 ? e.m_actuatorPositionMinimum : e.m_cdControlPositionMinimum;
        QCOMPARE(setpoints[0], parked);   // off the sheet
        QCOMPARE(setpoints[8], parked);
        QCOMPARE(setpoints[4], 33.0);     // in local
        QVERIFY(setpoints[9] != parked);  // off the sheet but in manual
        for (int z : {1, 2, 3, 5, 6, 7})  // around the CD average of 50, spread 4.5
            QVERIFY2(std::fabs(setpoints[z] - 50.0) < 30.0 && setpoints[z] != 50.0,
                     qPrintable(QString::number(setpoints[z])));
    }
    const DoubleArray feedbacks = e.m_actuatorFeedbackArray;
    // Retraction acts on the feedbacks only: they all go to the CD minimum while the setpoints
    // keep the values checked above. Otherwise the simulated actuators stand at their setpoints
    // from the start.
    if (retracted)
        QCOMPARE(feedbacks, Filled<DoubleArray>(10, e.m_cdControlPositionMinimum));
    else
        QCOMPARE(feedbacks, setpoints);
    // References and snapshot start equal to the feedbacks, so the first scan sees no actuator
    // move and no response to one.
    QCOMPARE(e.m_simulationReferenceFeedbacks, feedbacks);
    QCOMPARE(e.m_feedbackSnapshot, feedbacks);
    QCOMPARE(e.m_feedbackSnapshotStats, e.m_actuatorFeedbackStats);
    QCOMPARE(e.last(QStringLiteral("UpdateChangesRemoteFeedbacks")).doubles(), feedbacks);
}

void TestCdSimulation::noScanUntilInitialised()
{
    EngineHarness e;
    setUp(e);
    // Cleared after setUp, since the harness has started the engine by then. The scan has to
    // return before its first publication, the sheet width included.
    e.m_initialised = false;
    e.CalculateScannerSimulation();
    QVERIFY(e.calls.isEmpty());
}

void TestCdSimulation::noScanWithoutOnSheetDataboxes()
{
    // 60 + 40 edge databoxes of 100 leave none to average the profile over.
    EngineHarness e;
    setUp(e);
    e.m_simulationEdgeDataboxes[0] = 60;
    e.m_simulationEdgeDataboxes[1] = 40;
    // Must come before the call. QtTest fails the test if this exact message does not appear, so
    // the line also checks that the skipped scan is reported.
    QTest::ignoreMessage(QtDebugMsg,
                         "engine: CD control simulation: no scan, edge databoxes 60 and 40 cover all 100 databoxes");
    e.CalculateScannerSimulation();
    QCOMPARE(e.count(kRaw), 0);
    QCOMPARE(e.count(QStringLiteral("UpdateChangesScannerSheetWidth")), 0);
}

QTEST_GUILESS_MAIN(TestCdSimulation)
#include "tst_cdsimulation.moc"
