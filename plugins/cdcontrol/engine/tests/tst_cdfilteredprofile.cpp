// The filtered profile check: adjusted, mapped and error profiles on the valid
// databoxes, history rows, the adaptive gain, the model delta and the sensor
// delta against a stored reference.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;

namespace {

// Drives a fresh engine harness in each test and compares what the engine publishes through its
// recorded hooks with values worked out here. setUp clears the calls recorded during start-up, so
// name lists and counts cover just the step under test. CheckFilteredProfile runs the whole chain,
// while CalculateAdaptiveGain and CalculateModelDelta are called directly and need their
// statistics members filled first. Ranges are named by databoxes from 1 but indexed from 0, so 11
// to 90 means indexes 10 to 89.
constexpr int kZones = 10;
constexpr int kDataboxes = 100;

void setUp(EngineHarness &e)
{
    e.startWithModel(kZones, kDataboxes);
    // Without this the hooks fired by the start would stand in front of the ones the tests compare
    // by position and count.
    e.clearCalls();
}

// Values on databoxes first to last (from 1), 0 elsewhere.
DoubleArray profileOn(int first, int last, double base, double phase = 0.0)
{
    DoubleArray profile = Filled<DoubleArray>(kDataboxes, 0.0);
    // The sine keeps the profile from being constant, and phase shifts its shape without moving
    // the base.
    for (int k = first - 1; k <= last - 1; ++k)
        profile[k] = base + 2.0 * std::sin(0.2 * k + phase);
    return profile;
}

// Looks only outside first to last (from 1) and compares with exactly 0.0, so even a tiny leftover
// fails. Values inside the range are not examined.
bool zeroOutside(const DoubleArray &values, int first, int last)
{
    for (int k = 0; k < values.size(); ++k) {
        if ((k < first - 1 || k > last - 1) && values.at(k) != 0.0)
            return false;
    }
    return true;
}

} // namespace

class TestCdFilteredProfile : public QObject
{
    Q_OBJECT

private slots:
    void errorProfileOnValidDataboxes();
    void flatProfile();
    void invalidStatistics();
    void adaptiveGain_data();
    void adaptiveGain();
    void modelDelta();
    void sensorDelta_data();
    void sensorDelta();
};

// Follows one valid profile through the full chain and checks the order of the hooks, the error
// formula and the history rows.
void TestCdFilteredProfile::errorProfileOnValidDataboxes()
{
    EngineHarness e;
    setUp(e);
    jvl::FillArray(e.m_cdControlTargetProfileArray, 3.0);
    // One target databox differs, since a constant target would cancel against its own average and
    // drop out of the error. Over the 80 valid databoxes the target average becomes (79 x 3 + 4) /
    // 80 = 3.0125.
    e.m_cdControlTargetProfileArray[50] = 4.0;
    e.m_actuatorZoneMode[2] = 2;
    e.m_actuatorGlobalMode = 1;
    e.m_actuatorZoneStatus[4] = 0x2;
    const DoubleArray profile = profileOn(11, 90, 40.0);
    e.CheckFilteredProfile(toVariants(profile), 0);

    const QStringList expected{"UpdateChangesFilteredProfileStats", "UpdateChangesMappedProfileStats",
                               "UpdateChangesMappedProfileArray", "UpdateChangesMappedProfileAdjusted",
                               "UpdateChangesActuatorStatusHistory", "UpdateChangesActuatorModeHistory",
                               "UpdateChangesActuatorFeedbackHistory", "UpdateChangesMappedProfileHistory",
                               "UpdateChangesCdControlAdaptiveGain", "UpdateChangesCdControlErrorProfileArray"};
    // The first ten hooks are compared in order and the last two separately below, so hooks in
    // between may change without failing the test.
    QCOMPARE(e.names().mid(0, expected.size()), expected);
    QCOMPARE(e.names().mid(e.names().size() - 2),
             (QStringList{"UpdateChangesCdControlTargetProfileStats", "UpdateChangesMappedTargetProfileStats"}));

    const DoubleArray error = e.last("UpdateChangesCdControlErrorProfileArray").doubles();
    QCOMPARE(error.size(), kDataboxes);
    QVERIFY(zeroOutside(error, 11, 90));
    const double average = e.m_filteredProfileStats.at(StatsAverage);
    // The target average must cover the same databoxes as the profile average, indexes 10 to 89,
    // or the two deviations would not be comparable.
    DoubleArray window(e.m_cdControlTargetProfileArray.begin() + 10, e.m_cdControlTargetProfileArray.begin() + 90);
    const double targetAverage = statisticsOf(window, 0).at(StatsAverage);
    // First valid, changed target and last valid databox. The error is the profile's deviation
    // from its average minus the target's: the target part is 4 - 3.0125 = 0.9875 at index 50 and
    // -0.0125 at the other two.
    for (int k : {10, 50, 89})
        QVERIFY(std::fabs(error.at(k) - ((profile.at(k) - average) - (e.m_cdControlTargetProfileArray.at(k) - targetAverage))) < 1e-12);

    // The zone at index 2 shows its own mode 2, the others show 1.
    QCOMPARE(e.last("UpdateChangesActuatorModeHistory").ints(), (IntArray{1, 1, 2, 1, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(e.last("UpdateChangesActuatorStatusHistory").ints().at(4), 0x2);
    QCOMPARE(e.last("UpdateChangesMappedProfileHistory").doubles(), e.m_mappedProfileArray);
}

// A constant profile is still published and mapped, but yields no error profile, deltas or gain.
void TestCdFilteredProfile::flatProfile()
{
    EngineHarness e;
    setUp(e);
    // Sensor reference and feedback statistics are supplied, so a missing reference is not what
    // keeps the delta hooks silent.
    e.m_sensorReference = profileOn(5, 95, 40.0);
    e.m_sensorReferenceStats = statisticsOf(e.m_sensorReference);
    e.m_feedbackSnapshotStats = statisticsOf(Filled<DoubleArray>(kZones, 50.0), 0);
    e.m_actuatorFeedbackStats = e.m_feedbackSnapshotStats;
    DoubleArray flat = Filled<DoubleArray>(kDataboxes, 0.0);
    for (int k = 10; k < 90; ++k)
        flat[k] = 40.0;
    e.CheckFilteredProfile(toVariants(flat), 0);
    for (const char *hook : {"UpdateChangesFilteredProfileStats", "UpdateChangesMappedProfileArray",
                             "UpdateChangesMappedProfileAdjusted", "UpdateChangesMappedProfileHistory"})
        QCOMPARE(e.count(hook), 1);
    for (const char *hook : {"UpdateChangesCdControlErrorProfileArray", "UpdateChangesCdControlModelDeltaArray",
                             "UpdateChangesCdControlSensorDeltaArray", "UpdateChangesCdControlAdaptiveGain"})
        QCOMPARE(e.count(hook), 0);
}

// An all-zero profile ends the chain at the statistics step.
void TestCdFilteredProfile::invalidStatistics()
{
    EngineHarness e;
    setUp(e);
    e.CheckFilteredProfile(toVariants(Filled<DoubleArray>(kDataboxes, 0.0)), 0);
    // The whole call list is compared, so no mapping or error hook may follow the log entry. The
    // zeroed statistics are published before it.
    QCOMPARE(e.names(), (QStringList{"UpdateChangesFilteredProfileStats", "AddLogEntry"}));
    QCOMPARE(e.last("UpdateChangesFilteredProfileStats").doubles(), Filled<DoubleArray>(StatsCount, 0.0));
    QCOMPARE(e.logEntries, QStringList{"*** invalid filtered profile statistics data ***"});

    // Nothing happens before the instance has its tags.
    e.clearCalls();
    e.m_initialised = false;
    // This profile passes in errorProfileOnValidDataboxes, so only the cleared flag can stop it
    // here.
    e.CheckFilteredProfile(toVariants(profileOn(11, 90, 40.0)), 0);
    QVERIFY(e.calls.isEmpty());
}

void TestCdFilteredProfile::adaptiveGain_data()
{
    QTest::addColumn<double>("average");
    QTest::addColumn<double>("profileMinimum");
    QTest::addColumn<bool>("updateReference");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("reference");
    // Gain is relative gain x reference / average: 2 x 50 / 40 = 2.5.
    QTest::newRow("relative 2, reference 50, average 40") << 40.0 << 10.0 << false << 2.5 << 50.0;
    // The reference is replaced before the division, so the gain becomes 2 x 40 / 40 = 2.
    QTest::newRow("reference taken from the average") << 40.0 << 10.0 << true << 2.0 << 40.0;
    // An average of 8 under the minimum of 10 gives the neutral gain 1, and the reference stays at
    // 50 although an update was asked for.
    QTest::newRow("average below the profile minimum") << 8.0 << 10.0 << true << 1.0 << 50.0;
    // A minimum of -5 lets the average 0 pass that comparison, so the zero divisor has to be
    // caught separately.
    QTest::newRow("zero average let through refused") << 0.0 << -5.0 << true << 1.0 << 50.0;
    // 2 x 50 / 30 = 3.333..., kept as 3.33.
    QTest::newRow("rounded to 2 decimals") << 30.0 << 10.0 << false << 3.33 << 50.0;
}

void TestCdFilteredProfile::adaptiveGain()
{
    QFETCH(double, average);
    QFETCH(double, profileMinimum);
    QFETCH(bool, updateReference);
    QFETCH(double, gain);
    QFETCH(double, reference);
    EngineHarness e;
    setUp(e);
    e.m_actuatorRelativeGain = 2.0;
    e.m_actuatorGainReference = 50.0;
    e.m_scannerProfileMinimum = profileMinimum;
    e.m_filteredProfileStats = Filled<DoubleArray>(StatsCount, 0.0);
    e.m_filteredProfileStats[StatsAverage] = average;
    e.CalculateAdaptiveGain(updateReference);
    QCOMPARE(e.m_cdControlAdaptiveGain, gain);
    QCOMPARE(e.m_actuatorGainReference, reference);
    // Published in any case; the reference only when it was taken.
    QCOMPARE(e.count("UpdateChangesCdControlAdaptiveGain"), 1);
    // The expected count is derived from the data: the reference equals the average only in the
    // row where it was taken, 40 and 40.
    QCOMPARE(e.count("UpdateChangesActuatorGainReference"), reference == average ? 1 : 0);
}

// Checks that the moves since the snapshot, divided by the adaptive gain, go through the model
// matrix, and that the result is added to the error profile.
void TestCdFilteredProfile::modelDelta()
{
    EngineHarness e;
    setUp(e);
    e.m_cdControlAdaptiveGain = 2.0;
    e.m_feedbackSnapshot = Filled<DoubleArray>(kZones, 50.0);
    e.m_feedbackSnapshotStats = statisticsOf(e.m_feedbackSnapshot, 0);
    // The moves of +4 and -4 cancel, so the average stays at 50 and only the two zones count as
    // moved.
    e.m_actuatorFeedbackArray = DoubleArray{50, 50, 50, 54, 50, 46, 50, 50, 50, 50};
    e.m_actuatorFeedbackStats = statisticsOf(e.m_actuatorFeedbackArray, 0);
    // The error is set on every databox, also outside the valid range, so the zero check on the
    // remaining error shows that the range is applied to it.
    for (int k = 0; k < kDataboxes; ++k)
        e.m_cdControlErrorProfileArray[k] = 0.5;
    // The filtered profile covers 11 to 90 and the reference the wider 5 to 95; results are
    // expected on 11 to 90, which both cover.
    e.m_filteredProfileStats = statisticsOf(profileOn(11, 90, 40.0));
    e.m_sensorReferenceStats = statisticsOf(profileOn(5, 95, 40.0));
    e.CalculateModelDelta();

    Vector moves(kZones, 0.0);
    moves[3] = 2.0;   // (54 - 50) / gain
    moves[5] = -2.0;
    const Vector expected = e.m_modelMatrix * moves;
    const DoubleArray model = e.last("UpdateChangesCdControlModelDeltaArray").doubles();
    const DoubleArray remaining = e.last("UpdateChangesCdControlRemainingErrorArray").doubles();
    QVERIFY(zeroOutside(model, 11, 90));
    QVERIFY(zeroOutside(remaining, 11, 90));
    for (int k = 10; k < 90; ++k) {
        QVERIFY(std::fabs(model.at(k) - expected[std::size_t(k)]) < 1e-12);
        // The model delta is added to the error: where the model gives 0.3, the remaining error is
        // 0.8.
        QVERIFY(std::fabs(remaining.at(k) - (0.5 + expected[std::size_t(k)])) < 1e-12);
    }
    QCOMPARE(e.names(), (QStringList{"UpdateChangesCdControlModelDeltaStats", "UpdateChangesCdControlModelDeltaArray",
                                     "UpdateChangesCdControlRemainingErrorStats",
                                     "UpdateChangesCdControlRemainingErrorArray"}));

    // No gain, no model.
    e.clearCalls();
    // The gain divides the moves, so at zero the calculation must leave without publishing.
    e.m_cdControlAdaptiveGain = 0.0;
    e.CalculateModelDelta();
    QVERIFY(e.calls.isEmpty());
}

void TestCdFilteredProfile::sensorDelta_data()
{
    QTest::addColumn<double>("filter");
    QTest::addColumn<bool>("pending");
    QTest::newRow("unsmoothed") << 0.0 << false;
    // The filter counts zones: 1 means 100 / 10 = 10 databoxes to either side.
    QTest::newRow("one zone either side, action pending") << 1.0 << true;
}

// Checks the sensor delta through the full chain, plain and smoothed, and whether the model delta
// follows it.
void TestCdFilteredProfile::sensorDelta()
{
    QFETCH(double, filter);
    QFETCH(bool, pending);
    EngineHarness e;
    setUp(e);
    e.m_cdControlSensorDeltaFilter = filter;
    e.m_controlActionPending = pending;
    // The base of 41 against 40 is removed with the averages; the phase of 0.3 leaves a difference
    // in shape to measure.
    e.m_sensorReference = profileOn(5, 95, 41.0, 0.3);
    e.m_sensorReferenceStats = statisticsOf(e.m_sensorReference);
    e.m_feedbackSnapshotStats = statisticsOf(Filled<DoubleArray>(kZones, 50.0), 0);
    e.m_feedbackSnapshot = Filled<DoubleArray>(kZones, 50.0);
    // One moved zone gives the model delta something to work on when it is not held back.
    e.m_actuatorFeedbackArray = DoubleArray{50, 50, 50, 51, 50, 50, 50, 50, 50, 50};
    e.m_actuatorFeedbackStats = statisticsOf(e.m_actuatorFeedbackArray, 0);
    const DoubleArray profile = profileOn(11, 90, 40.0);
    e.CheckFilteredProfile(toVariants(profile), 0);

    const DoubleArray delta = e.last("UpdateChangesCdControlSensorDeltaArray").doubles();
    QCOMPARE(delta.size(), kDataboxes);
    QVERIFY(zeroOutside(delta, 11, 90));
    const double average = e.m_filteredProfileStats.at(StatsAverage);
    const double referenceAverage = e.m_sensorReferenceStats.at(StatsAverage);
    // The expected delta before smoothing: each profile is taken as its deviation from its own
    // average, so a level shift alone gives no delta.
    auto difference = [&](int j) { return (profile.at(j) - average) - (e.m_sensorReference.at(j) - referenceAverage); };
    if (filter == 0.0) {
        for (int k = 10; k < 90; ++k)
            QVERIFY(std::fabs(delta.at(k) - difference(k)) < 1e-12);
    } else {
        // h = 10 databoxes, the window cut at the valid range.
        double sum = 0.0;
        // At index 10 the window 0 to 20 loses its part below the valid range. The mean is over
        // the 11 databoxes left, not over 21.
        for (int j = 10; j <= 20; ++j)
            sum += difference(j);
        QVERIFY(std::fabs(delta.at(10) - sum / 11.0) < 1e-12);
        sum = 0.0;
        // Index 50 is far enough from both ends for the full window, 40 to 60, which is 21
        // databoxes.
        for (int j = 40; j <= 60; ++j)
            sum += difference(j);
        QVERIFY(std::fabs(delta.at(50) - sum / 21.0) < 1e-12);
    }
    QCOMPARE(e.count("UpdateChangesCdControlSensorDeltaStats"), 1);
    // The model delta waits while a control action is pending.
    QCOMPARE(e.count("UpdateChangesCdControlModelDeltaArray"), pending ? 0 : 1);
    // While pending, the hook has no recorded call to read back.
    if (!pending)
        QVERIFY(zeroOutside(e.last("UpdateChangesCdControlModelDeltaArray").doubles(), 11, 90));
}

QTEST_GUILESS_MAIN(TestCdFilteredProfile)
#include "tst_cdfilteredprofile.moc"
