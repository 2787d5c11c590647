// Zone mapping of profiles, control output per optimisation and off-sheet
// mode, the adaption of the average position, and the position change into
// setpoints, also looped back through the harness as the instance does.

#include "cdcontrolharness.h"

#include <jorvlib/profilestatistics.h>

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::startEightZones;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;

namespace {


// The eight-zone start with set-points one above the feedbacks.
void setUp(EngineHarness &e)
{
    // The feedbacks are 40, 45, 50, 55, 60, 55, 50, 45 with a mean of 50, and the setpoints below
    // have a mean of 51. The difference shows which of the two a control mode builds on.
    startEightZones(e);
    e.m_actuatorSetpointArray = DoubleArray{41, 46, 51, 56, 61, 56, 51, 46};
    e.m_actuatorSetpointStats = statisticsOf(e.m_actuatorSetpointArray, 0);
    e.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
    // These statistics entries are zone numbers counted from 1, so 2 and 7 mean the array indices
    // 1 to 6. Zones 0 and 7 are off the sheet in the tests that keep this setting.
    e.m_mappedProfileStats[StatsFirst] = 2.0;
    e.m_mappedProfileStats[StatsLast] = 7.0;
    e.m_cdControlAdaptiveGain = 2.0;
    e.m_actuatorLinkStatus = 2;
    e.clearCalls();
}

// The error profile that the model expects from the zone moves.
DoubleArray modelled(const EngineHarness &e, const Vector &moves)
{
    // Uses the engine's present model matrix, so a test that changes the optimisation mode has to
    // recalculate the matrices before calling this.
    const Vector profile = e.m_modelMatrix * moves;
    return DoubleArray(profile.begin(), profile.end());
}

} // namespace

// Most tests set the error profile and the matrices directly and call one step, so a wrong figure
// points to that step. The last one lets the published result run on into the setpoints.
class TestCdControlOutput : public QObject
{
    Q_OBJECT

private slots:
    void mapFlatProfile();
    void mapKeepsTheAverage();
    void mapRefusesInconsistentLengths();
    void outputUndoesTheModelledError();
    void optimisationModes_data();
    void optimisationModes();
    void offSheetModes_data();
    void offSheetModes();
    void minimumModeWithoutOnSheetZones();
    void zeroGainRefused();
    void adaptPositionAverage_data();
    void adaptPositionAverage();
    void positionChange_data();
    void positionChange();
    void positionChangeGates_data();
    void positionChangeGates();
    void offSheetZonesParked();
    void loopedBackIntoSetpoints();
};

void TestCdControlOutput::mapFlatProfile()
{
    EngineHarness e;
    setUp(e);
    DoubleArray profile = Filled<DoubleArray>(40, 0.0);
    for (int k = 10; k < 30; ++k)
        profile[k] = 12.0;
    // The target starts at -1, so the zeros expected in the outer zones must have been written by
    // the mapping.
    DoubleArray zones = Filled<DoubleArray>(8, -1.0);
    QVERIFY(e.MapProfileToZones(profile, statisticsOf(profile), zones));
    // Zones whose response lies mostly off the sheet map to 0; the others see 12.
    QCOMPARE(zones.at(0), 0.0);
    QCOMPARE(zones.at(7), 0.0);
    for (int i = 1; i < 7; ++i)
        QVERIFY2(std::fabs(zones.at(i) - 12.0) < 1e-12, qPrintable(QString::number(zones.at(i))));
}

// The mean over the zones from the first to the last on the sheet has to equal the profile's own
// average, even for an uneven profile.
void TestCdControlOutput::mapKeepsTheAverage()
{
    EngineHarness e;
    setUp(e);
    DoubleArray profile = Filled<DoubleArray>(40, 0.0);
    // The values on the sheet are 11.8 or more, so an exact 0 can mark a zone off the sheet in the
    // loop below.
    for (int k = 4; k < 36; ++k)
        profile[k] = 10.0 + 0.3 * k + (k % 3);
    const DoubleArray stats = statisticsOf(profile);
    DoubleArray zones = Filled<DoubleArray>(8, 0.0);
    QVERIFY(e.MapProfileToZones(profile, stats, zones));
    int first = -1;
    int last = -1;
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        if (zones.at(i) != 0.0) {
            if (first < 0)
                first = i;
            last = i;
            sum += zones.at(i);
        }
    }
    QVERIFY(first >= 0 && last > first);
    // The sum is divided by the whole span from first to last, so a zero zone in between would
    // lower the mean and show up.
    QVERIFY(std::fabs(sum / (last - first + 1) - stats.at(StatsAverage)) < 1e-9);
}

// Tries a profile of 39 values for 40 databoxes, statistics of two entries, and a target of seven
// zones for eight. Each is refused, and the target keeps its old values.
void TestCdControlOutput::mapRefusesInconsistentLengths()
{
    EngineHarness e;
    setUp(e);
    DoubleArray zones = Filled<DoubleArray>(8, 5.0);
    const DoubleArray profile = Filled<DoubleArray>(39, 1.0);
    QVERIFY(!e.MapProfileToZones(profile, statisticsOf(profile), zones));
    QVERIFY(!e.MapProfileToZones(Filled<DoubleArray>(40, 1.0), DoubleArray{1, 2}, zones));
    DoubleArray seven = Filled<DoubleArray>(7, 5.0);
    QVERIFY(!e.MapProfileToZones(Filled<DoubleArray>(40, 1.0), statisticsOf(Filled<DoubleArray>(40, 1.0), 0), seven));
    QCOMPARE(zones, Filled<DoubleArray>(8, 5.0));
}

void TestCdControlOutput::outputUndoesTheModelledError()
{
    EngineHarness e;
    setUp(e);
    e.m_cdControlOptimizationMode = 0;
    e.m_actuatorOffsheetZonesMode = 2;
    // The matrices depend on the optimisation mode, and modelled() needs the result, so this call
    // stands between the two.
    e.CalculateControlMatrices();
    const Vector moves{1.0, -2.0, 0.5, 3.0, -1.0, 0.0, 2.0, -0.5};
    e.m_cdControlErrorProfileArray = modelled(e, moves);
    // The range 1 to 8 puts every zone on the sheet, so the off-sheet mode has nothing to replace.
    e.m_mappedProfileStats[StatsFirst] = 1.0;
    e.m_mappedProfileStats[StatsLast] = 8.0;
    e.CalculateControlOutput();

    QCOMPARE(e.names(), QStringList({"UpdateChangesCdControlPositionAverage", "UpdateChangesCdControlPositionDeltaStats",
                                     "UpdateChangesCdControlPositionDeltaArray"}));
    // K e = -moves; scaled by the gain and shifted so that the average stays 50.
    double mean = 0.0;
    for (double m : moves)
        mean += -m * 2.0 / 8.0;
    // The moves add up to 3, so their mean after sign and gain is -3 * 2 / 8 = -0.75. The
    // feedbacks already average 50, which makes the correction +0.75, and zone 0 gets -1 * 2 +
    // 0.75 = -1.25.
    const double correction = 50.0 - e.m_actuatorFeedbackStats.at(StatsAverage) - mean;
    const DoubleArray delta = e.last("UpdateChangesCdControlPositionDeltaArray").doubles();
    // The tolerance allows for the averages being taken from statistics with three decimals.
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(delta.at(i) - (-moves[std::size_t(i)] * 2.0 + correction)) < 2e-3,
                 qPrintable(QString::number(i)));
    QCOMPARE(e.m_cdControlPositionDeltaArray, delta);
}

// The reference is the position each mode pulls towards: the average of 50, or one of the range
// ends 5 and 95. NaN marks the mode without such a pull.
void TestCdControlOutput::optimisationModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("controlMode");
    QTest::addColumn<double>("reference");
    QTest::newRow("none") << 0 << 0 << qQNaN();
    QTest::newRow("average") << 1 << 0 << 50.0;
    QTest::newRow("minimise") << 2 << 0 << 5.0;
    QTest::newRow("maximise") << 3 << 0 << 95.0;
    QTest::newRow("average, integrating") << 1 << 1 << 50.0;
    QTest::newRow("average, manual") << 1 << 2 << 50.0;
}

void TestCdControlOutput::optimisationModes()
{
    QFETCH(int, mode);
    QFETCH(int, controlMode);
    QFETCH(double, reference);
    EngineHarness e;
    setUp(e);
    e.m_cdControlOptimizationMode = mode;
    e.m_controlMode = controlMode;
    e.m_actuatorOffsheetZonesMode = 5;  // off-sheet zones as computed
    // Recalculated after the mode is set, because the penalty differs between mode 0 and the
    // others.
    e.CalculateControlMatrices();
    e.m_cdControlErrorProfileArray = modelled(e, Vector{0.5, 0, 0, 1, 0, 0, -1, 0});
    e.CalculateControlOutput();

    // u = K e - r - P r with r = (basis - reference) / gain.
    const DoubleArray basis = controlMode == 1 ? e.m_actuatorSetpointArray
                              : controlMode == 2 ? Filled<DoubleArray>(8, 0.0) : e.m_actuatorFeedbackArray;
    Vector r(8, 0.0);
    if (!qIsNaN(reference))
        for (int i = 0; i < 8; ++i)
            r[std::size_t(i)] = (basis.at(i) - reference) / 2.0;
    const Vector error(e.m_cdControlErrorProfileArray.begin(), e.m_cdControlErrorProfileArray.end());
    const Vector u = e.m_controlMatrix * error - r - e.m_positionMatrix * r;
    DoubleArray expected;
    double mean = 0.0;
    for (int i = 0; i < 8; ++i) {
        expected.append(u[std::size_t(i)] * 2.0);
        mean += expected.last() / 8.0;
    }
    // In manual the change itself is the new position, so the basis average is 0 and the shift has
    // to supply the whole 50.
    const double basisAverage = controlMode == 2 ? 0.0 : statisticsOf(basis, 0).at(StatsAverage);
    const DoubleArray delta = e.last("UpdateChangesCdControlPositionDeltaArray").doubles();
    for (int i = 0; i < 8; ++i)
        QVERIFY(std::fabs(delta.at(i) - (expected.at(i) + 50.0 - basisAverage - mean)) < 1e-3);
}

void TestCdControlOutput::offSheetModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0 actuator minimum") << 0;
    QTest::newRow("1 CD control minimum") << 1;
    QTest::newRow("2 no movement") << 2;
    QTest::newRow("3 to the neighbour") << 3;
    QTest::newRow("4 parallel to the neighbour") << 4;
    QTest::newRow("5 as computed") << 5;
}

// Uses one error profile for all modes and checks the rule for the two zones off the sheet, then
// the average where the mode defines one.
void TestCdControlOutput::offSheetModes()
{
    QFETCH(int, mode);
    EngineHarness e;
    setUp(e);  // on-sheet zones 2 to 7 (0-based 1 to 6)
    e.m_actuatorOffsheetZonesMode = mode;
    e.m_cdControlErrorProfileArray = modelled(e, Vector{1, 2, -1, 0.5, 0, 1, -2, 3});
    e.CalculateControlOutput();
    const DoubleArray d = e.m_cdControlPositionDeltaArray;
    const DoubleArray &basis = e.m_actuatorFeedbackArray;
    switch (mode) {
    case 0:  // minimum mode: the off-sheet zones keep their exact move
        // The change leads to position 0: from a feedback of 40 it is -40. Mode 1 below goes to 5
        // instead, a change of -35.
        QCOMPARE(d.at(0), 0.0 - basis.at(0));
        QCOMPARE(d.at(7), 0.0 - basis.at(7));
        break;
    case 1:
        QCOMPARE(d.at(0), 5.0 - basis.at(0));
        QCOMPARE(d.at(7), 5.0 - basis.at(7));
        break;
    case 2: {  // the average correction moves every zone alike
        const double c = d.at(0);
        QVERIFY(std::fabs(d.at(7) - c) < 1e-12);
        break;
    }
    case 3:
        // Mode 3 makes the new positions equal, so the bases are added to the changes. Mode 4
        // below compares the changes alone, and the positions keep their distance.
        QVERIFY(std::fabs(basis.at(0) + d.at(0) - (basis.at(1) + d.at(1))) < 1e-9);
        QVERIFY(std::fabs(basis.at(7) + d.at(7) - (basis.at(6) + d.at(6))) < 1e-9);
        break;
    case 4:
        QVERIFY(std::fabs(d.at(0) - d.at(1)) < 1e-9);
        QVERIFY(std::fabs(d.at(7) - d.at(6)) < 1e-9);
        break;
    default: {
        // Computed like the on-sheet zones: the new positions average to 50.
        double sum = 0.0;
        for (int i = 0; i < 8; ++i)
            sum += basis.at(i) + d.at(i);
        QVERIFY(std::fabs(sum / 8.0 - 50.0) < 2e-3);  // statistics carry 3 decimals
    }
    }
    if (mode == 0 || mode == 1) {
        // Minimum mode corrects and averages the on-sheet zones only.
        double sum = 0.0;
        for (int i = 1; i <= 6; ++i)
            sum += d.at(i);
        const double basisAverage = e.m_actuatorFeedbackStats.at(StatsAverage);
        QVERIFY(std::fabs(sum / 6.0 - (50.0 - basisAverage)) < 2e-3);
        // The published statistics carry the on-sheet range along, again counted from 1.
        QCOMPARE(e.m_cdControlPositionDeltaStats.at(StatsFirst), 2.0);
        QCOMPARE(e.m_cdControlPositionDeltaStats.at(StatsLast), 7.0);
    }
}

// Covers the two ends of the on-sheet range: no zone at all, which leaves nothing to average over,
// and a range that runs past the last zone.
void TestCdControlOutput::minimumModeWithoutOnSheetZones()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorOffsheetZonesMode = 0;
    e.m_mappedProfileStats[StatsFirst] = 0.0;
    e.m_mappedProfileStats[StatsLast] = 0.0;
    e.m_cdControlErrorProfileArray = Filled<DoubleArray>(40, 1.0);
    QTest::ignoreMessage(QtDebugMsg, "engine: CD control output minimum mode: no on-sheet zone, no average correction");
    e.CalculateControlOutput();
    // Without an average correction the position change is still published.
    QCOMPARE(e.count("UpdateChangesCdControlPositionDeltaArray"), 1);

    // A range beyond the zones is cut to them.
    EngineHarness wide;
    setUp(wide);
    wide.m_actuatorOffsheetZonesMode = 1;
    wide.m_mappedProfileStats[StatsFirst] = 1.0;
    // Cut to the eight zones, the range covers every zone. None is then parked at the minimum, and
    // the mean over all eight is 50 again.
    wide.m_mappedProfileStats[StatsLast] = 20.0;
    wide.m_cdControlErrorProfileArray = Filled<DoubleArray>(40, 1.0);
    wide.CalculateControlOutput();
    double sum = 0.0;
    for (int i = 0; i < 8; ++i)
        sum += wide.m_actuatorFeedbackArray.at(i) + wide.m_cdControlPositionDeltaArray.at(i);
    QVERIFY(std::fabs(sum / 8.0 - 50.0) < 2e-3);
}

// The reference term is divided by the gain, so a gain of 0 has no usable result. The calculation
// stops before anything is published.
void TestCdControlOutput::zeroGainRefused()
{
    EngineHarness e;
    setUp(e);
    e.m_cdControlAdaptiveGain = 0.0;
    e.m_cdControlErrorProfileArray = Filled<DoubleArray>(40, 1.0);
    QTest::ignoreMessage(QtDebugMsg, "engine: CD control output refused: adaptive gain 0");
    e.CalculateControlOutput();
    QVERIFY(e.calls.isEmpty());
}

void TestCdControlOutput::adaptPositionAverage_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<DoubleArray>("positions");
    QTest::addColumn<double>("average");
    // The average starts at 50, and the limits are 5 and 95. The highest position of 90 leaves
    // room for 5, but a step is limited to 4, giving 54. With 93 the room is 2, giving 52. When
    // minimising, a lowest position of 2 needs +3, giving 53, and one of 8 allows -3, giving 47.
    QTest::newRow("maximised, limited step") << 3 << DoubleArray{60, 90, 70} << 54.0;
    QTest::newRow("maximised, small step") << 3 << DoubleArray{60, 93, 70} << 52.0;
    QTest::newRow("minimised") << 2 << DoubleArray{2, 30, 40} << 53.0;
    QTest::newRow("minimised, lowered") << 2 << DoubleArray{8, 30, 40} << 47.0;
    QTest::newRow("fixed") << 1 << DoubleArray{2, 30, 40} << 50.0;
    QTest::newRow("none") << 0 << DoubleArray{2, 30, 40} << 50.0;
}

void TestCdControlOutput::adaptPositionAverage()
{
    QFETCH(int, mode);
    QFETCH(DoubleArray, positions);
    QFETCH(double, average);
    EngineHarness e;
    e.start(3, 30);
    e.m_cdControlAveragingMode = mode;
    e.m_cdControlAveragingDepth = 1.0;   // the filter passes the input on
    e.m_cdControlAveragingMaximum = 100.0;
    e.m_cdControlAveragingMinimum = 0.0;
    e.m_cdControlPositionDeltaArray = Filled<DoubleArray>(3, 0.0);
    // Each run gets a fresh copy, so the second starts from the same positions whatever the first
    // did to its array.
    DoubleArray work = positions;
    e.AdaptPositionAverage(work, 0, 2);
    QCOMPARE(e.m_cdControlPositionAverage, average);
    // The filter's output is limited to the averaging range.
    e.m_cdControlAveragingMaximum = 51.0;
    // The first run has changed the average, so it is set back to 50. With the maximum at 51 the
    // row that gave 54 now ends at 51, while 47 stays as it is.
    e.m_cdControlPositionAverage = 50.0;
    work = positions;
    e.AdaptPositionAverage(work, 0, 2);
    QCOMPARE(e.m_cdControlPositionAverage, std::min(average, 51.0));
}

void TestCdControlOutput::positionChange_data()
{
    QTest::addColumn<int>("controlMode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("zoneMode");
    QTest::addColumn<QVariant>("change");
    QTest::addColumn<double>("setpoint");
    // Zone 3: feedback 50, setpoint 51, real feedback 49.
    QTest::newRow("auto") << 0 << 4 << 0 << 0 << QVariant(2.345) << 52.35;
    QTest::newRow("limited to the CD range") << 0 << 4 << 0 << 0 << QVariant(60.0) << 95.0;
    // Integrating adds to the setpoint, 51 + 1 = 52, and manual control takes the value itself as
    // the position.
    QTest::newRow("integrating") << 1 << 4 << 0 << 0 << QVariant(1.0) << 52.0;
    QTest::newRow("manual control") << 2 << 4 << 0 << 0 << QVariant(7.5) << 7.5;
    QTest::newRow("remote keeps") << 0 << 4 << 0 << 1 << QVariant(2.0) << 51.0;
    QTest::newRow("failure keeps") << 0 << 4 << 2 << 0 << QVariant(2.0) << 51.0;
    // A disabled zone takes over its real feedback of 49. Type 10 is the exception in the next
    // rows: it is given 50 + 2 = 52 both when disabled and in local mode.
    QTest::newRow("disabled follows") << 0 << 4 << 1 << 0 << QVariant(2.0) << 49.0;
    QTest::newRow("disabled diebolt") << 0 << 10 << 1 << 0 << QVariant(2.0) << 52.0;
    QTest::newRow("local diebolt follows the control") << 0 << 10 << 0 << 3 << QVariant(2.0) << 52.0;
    QTest::newRow("local keeps") << 0 << 4 << 0 << 3 << QVariant(2.0) << 51.0;
    // Text that is not a number leaves the setpoint at 51, and the array is still published.
    QTest::newRow("not a number") << 0 << 4 << 0 << 0 << QVariant(QStringLiteral("x")) << 51.0;
}

void TestCdControlOutput::positionChange()
{
    QFETCH(int, controlMode);
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(int, zoneMode);
    QFETCH(QVariant, change);
    QFETCH(double, setpoint);
    EngineHarness e;
    setUp(e);
    e.m_controlMode = controlMode;
    e.m_actuatorType = type;
    // This mode leaves the zones off the sheet where they are, so no parking mixes with the single
    // change under test.
    e.m_actuatorOffsheetZonesMode = 2;
    e.m_actuatorFeedbackArray[2] = 50.0;
    e.m_actuatorSetpointArray[2] = 51.0;
    e.m_actuatorFeedbackRealArray[2] = 49.0;
    e.m_actuatorZoneStatus[2] = status;
    e.m_actuatorZoneMode[2] = zoneMode;
    JorvVArray v;
    v << change;
    // The index is where the first value goes, so this one value reaches array index 2. The array
    // is published whole, with the stored setpoints for the zones outside the update.
    e.CheckPositionChange(v, 2);
    QCOMPARE(e.names(), QStringList{"UpdateChangesActuatorSetpointArray"});
    const DoubleArray published = e.last("UpdateChangesActuatorSetpointArray").doubles();
    QCOMPARE(published.at(2), setpoint);
    QCOMPARE(published.at(1), e.m_actuatorSetpointArray.at(1));  // outside the update
}

// Each row breaks one condition in a state that would otherwise publish, so every gate has to stop
// the change on its own.
void TestCdControlOutput::positionChangeGates_data()
{
    QTest::addColumn<QString>("gate");
    QTest::newRow("remote global mode") << "global";
    QTest::newRow("no actuator link") << "link";
    QTest::newRow("breaker tripped") << "breaker";
    QTest::newRow("retracted") << "retracted";
    QTest::newRow("negative index") << "index";
    QTest::newRow("not initialised") << "initialised";
}

// The values are the same in all rows; what differs is the one member or the start index set here.
void TestCdControlOutput::positionChangeGates()
{
    QFETCH(QString, gate);
    EngineHarness e;
    setUp(e);
    int index = 0;
    if (gate == QLatin1String("global"))
        e.m_actuatorGlobalMode = 1;
    else if (gate == QLatin1String("link"))
        e.m_actuatorLinkStatus = 0;
    else if (gate == QLatin1String("breaker"))
        e.m_actuatorBreakerTripped = 1;
    else if (gate == QLatin1String("retracted"))
        e.m_actuatorSystemRetracted = 1;
    else if (gate == QLatin1String("index"))
        index = -1;
    else
        e.m_initialised = false;
    e.CheckPositionChange(toVariants(Filled<DoubleArray>(8, 1.0)), index);
    QVERIFY(e.calls.isEmpty());
}

// The minimum replaces the change for a zone off the sheet: zone 0 goes to 5 and not to 40 + 1.
// Zone 1 is on the sheet and gets 45 + 1 = 46, and zone 7 stays at 46 because its own mode takes
// precedence over parking.
void TestCdControlOutput::offSheetZonesParked()
{
    EngineHarness e;
    setUp(e);  // on-sheet zones 1 to 6 (0-based)
    e.m_actuatorOffsheetZonesMode = 1;
    e.m_actuatorZoneMode[7] = 2;  // MANUAL keeps its setpoint
    e.CheckPositionChange(toVariants(Filled<DoubleArray>(8, 1.0)), 0);
    const DoubleArray published = e.last("UpdateChangesActuatorSetpointArray").doubles();
    QCOMPARE(published.at(0), 5.0);
    QCOMPARE(published.at(1), 46.0);
    QCOMPARE(published.at(7), 46.0);
    // Mode 0 parks at position 0, which lies below the lower limit of 5 that applies to computed
    // setpoints.
    e.m_actuatorOffsheetZonesMode = 0;
    e.CheckPositionChange(toVariants(Filled<DoubleArray>(8, 1.0)), 0);
    QCOMPARE(e.last("UpdateChangesActuatorSetpointArray").doubles().at(0), 0.0);
}

void TestCdControlOutput::loopedBackIntoSetpoints()
{
    EngineHarness e;
    setUp(e);
    e.loopBackAsInstance();
    // In mode 4 the zones off the sheet get a computed change and are not parked, so the formula
    // below holds for all eight zones.
    e.m_actuatorOffsheetZonesMode = 4;
    e.m_cdControlErrorProfileArray = modelled(e, Vector{1, 2, -1, 0.5, 0, 1, -2, 3});
    e.CalculateControlOutput();
    // The instance hands the published delta to the position change, nested
    // inside the hook, which publishes the new setpoints; their check derives
    // the real setpoints, which the real-setpoint check takes in.
    QCOMPARE(e.names(), QStringList({"UpdateChangesCdControlPositionAverage", "UpdateChangesCdControlPositionDeltaStats",
                                     "UpdateChangesCdControlPositionDeltaArray",
                                     "UpdateChangesActuatorSetpointArray", "UpdateChangesActuatorSetpointStats",
                                     "UpdateChangesActuatorSliceLipGeometry", "UpdateChangesActuatorSliceLipBending",
                                     "UpdateChangesActuatorZoneStatus", "UpdateChangesRemoteZoneStatus",
                                     "UpdateChangesActuatorSetpointRealArray",
                                     "UpdateChangesActuatorSetpointRealStats"}));
    const DoubleArray setpoints = e.last("UpdateChangesActuatorSetpointArray").doubles();
    for (int i = 0; i < 8; ++i) {
        // Rounding to two decimals comes before the limits 5 and 95, in the same way as in the
        // rows of positionChange.
        const double expected = std::round((e.m_actuatorFeedbackArray.at(i) + e.m_cdControlPositionDeltaArray.at(i)) * 100.0) / 100.0;
        QCOMPARE(setpoints.at(i), std::max(std::min(expected, 95.0), 5.0));
    }
    // The same delta again changes no tag, so nothing is handed back.
    e.clearCalls();
    e.UpdateChangesCdControlPositionDeltaArray(e.m_cdControlPositionDeltaArray, 0, 0);
    QCOMPARE(e.names(), QStringList{"UpdateChangesCdControlPositionDeltaArray"});
    QCOMPARE(e.last("UpdateChangesCdControlPositionDeltaArray").sent, 0);
}

QTEST_GUILESS_MAIN(TestCdControlOutput)
#include "tst_cdcontroloutput.moc"
