// Bump-test correlation: the coefficient models, a sensor delta synthesised
// from the model with known centre databoxes recovered by the scan over the
// event loop, refused starts and how a lasting refusal is logged, and the trends and
// filters it keeps.

#include "cdcontrolharness.h"

#include <jorvtestsupport/logcapture.h>

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;

namespace {

// Checks the search that finds where the two bump-test centres lie in the measured profile change.
// The deltas are built with the engine's own mapping and response functions, so the right answer
// is known beforehand: the model delta uses the expected centres, the sensor delta chosen ones.
// The weights are then computed from them, a start arms the scan, and the event loop carries it to
// a published matrix, a best pair, trends and filters. That order matters, and calls recorded by
// the harness show what was published. Engines are local to a test, so no state passes between
// tests.
constexpr int kZones = 30;
constexpr int kDataboxes = 320;
// Serves as the sign of a finished scan: waitForScan counts the calls of this hook, and the tests
// read the coefficients from its last recorded call.
const QString kCoeffMatrix = QStringLiteral("UpdateChangesCdControlCorrelationCoeffMatrix");

// 30 zones of 100 mm over 320 databoxes of 10 mm; bump test zones 5 and 26 at
// databoxes 50 and 260: 10 databoxes per zone, so the search half width is 30
// databoxes in steps of 3.
void setUp(EngineHarness &e)
{
    // Has to come first, because the element writes below need arrays already sized for the two
    // counts.
    e.start(kZones, kDataboxes);
    e.m_databoxPhysicalWidth = 10.0;
    e.m_bumpTestZones[0] = 5;
    e.m_bumpTestZones[1] = 26;
    e.m_bumpTestDataboxes[0] = 50.0;
    e.m_bumpTestDataboxes[1] = 260.0;
    // Reads the zones and databoxes set above, so it must follow them: (260 - 50) / (26 - 5) = 10.
    e.CalculateDataboxesPerZone();
    e.m_actuatorFeedbackStats = Filled<DoubleArray>(13, 0.0);
    e.m_feedbackSnapshotStats = Filled<DoubleArray>(13, 0.0);
    // Mixes a sine with a pattern that repeats every five zones; zone 1 gets 3 * 0.964 + (7 % 5 -
    // 2) = 2.89. An uneven shape is needed because a uniform one would look much alike when
    // shifted and give the scan no distinct maximum.
    for (int z = 0; z < kZones; ++z)
        e.m_feedbackShapeChange[z] = 3.0 * std::sin(1.3 * z) + ((7 * z) % 5 - 2);
}

// The profile change of the recorded zone moves when the bump-test centres lie at d0 and d1.
DoubleArray predicted(EngineHarness &e, double d0, double d1)
{
    DoubleArray mapping = Filled<DoubleArray>(kZones, 0.0);
    DoubleArray shrinkage = Filled<DoubleArray>(kZones, 0.0);
    // Takes the centres as arguments instead of reading m_bumpTestDataboxes, so the profile of a
    // shifted bump test can be built while the engine keeps its expected centres.
    e.CalculateMapping(e.m_cdControlMappingModel, mapping, e.m_bumpTestZones[0], e.m_bumpTestZones[1], d0, d1,
                       &shrinkage);
    DoubleArray s = Filled<DoubleArray>(kDataboxes, 0.0);
    for (int z = 0; z < kZones; ++z) {
        // Superposes the zones: each adds its response at every databox, scaled by its feedback
        // change over the adaptive gain, which therefore must not be 0. Response positions count
        // databoxes from 1, hence j + 1. Shrinkage is a percentage, so 5 gives a width factor of
        // 0.95.
        for (int j = 0; j < kDataboxes; ++j)
            s[j] += e.ActuatorResponseValue(j + 1 - mapping[z], 1.0 - shrinkage[z] / 100.0, 0.0, 1.0)
                    * e.m_feedbackShapeChange[z] / e.m_cdControlAdaptiveGain;
    }
    return s;
}

// Statistics of a delta over databoxes 11 to 310.
DoubleArray deltaStats(const DoubleArray &delta)
{
    DoubleArray stats = statisticsOf(delta, 0);
    // Narrows the range to 300 of the 320 databoxes, ten fewer at either end; the other statistics
    // stay as statisticsOf returned them.
    stats[StatsFirst] = 11.0;
    stats[StatsLast] = 310.0;
    return stats;
}

// The model expects the bump test as it is; the sensor saw the centres at d0, d1.
void measure(EngineHarness &e, double d0, double d1)
{
    // Uses the bump-test centres and the adaptive gain as they stand now, so a test that spoils
    // either one must do so after this call.
    e.m_cdControlModelDeltaArray = predicted(e, e.m_bumpTestDataboxes[0], e.m_bumpTestDataboxes[1]);
    e.m_cdControlModelDeltaStats = deltaStats(e.m_cdControlModelDeltaArray);
    e.m_cdControlSensorDeltaArray = predicted(e, d0, d1);
    e.m_cdControlSensorDeltaStats = deltaStats(e.m_cdControlSensorDeltaArray);
}

// Runs the event loop until the scan has published its coefficients. The scan
// takes one zero-interval timer shot per coefficient, so the loop turns
// without the pause that qWaitFor takes between its checks.
bool waitForScan(EngineHarness &e, int scans = 1)
{
    QElapsedTimer clock;
    clock.start();
    // The index is 0 both before the first pass and after the last, so the published count is what
    // tells a finished scan from one that has not begun. Calls recorded before the last clearCalls
    // no longer count.
    while (!(e.count(kCoeffMatrix) >= scans && e.m_correlationIndex == 0)) {
        // A scan that was never armed would otherwise loop here for good; the callers wrap the
        // result in QVERIFY, so the timeout fails the test.
        if (clock.hasExpired(60000))
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus _data, and those
// functions are not run as tests themselves.
class TestCdCorrelation : public QObject
{
    Q_OBJECT

private slots:
    void coefficient_data();
    void coefficient();
    void shiftRecovered_data();
    void shiftRecovered();
    void noValidMaximum();
    void refusedStart_data();
    void refusedStart();
    void lastingRefusalLogged();
    void startWhileScanning();
    void filtersAndTrendsReset();
};

void TestCdCorrelation::coefficient_data()
{
    QTest::addColumn<DoubleArray>("x");
    QTest::addColumn<DoubleArray>("y");
    QTest::addColumn<DoubleArray>("w");
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("expected");

    const DoubleArray ones{1, 1, 1};
    // This value solves a * a + 4 * a + 1 = 0, so 2 * a / (a * a + 1) = -0.536 / 1.072 = -0.5.
    const double a = std::sqrt(3.0) - 2.0;  // x = a, y = 1 gives d = -0.5
    QTest::newRow("Pearson, equal") << DoubleArray{1, 2, 3} << DoubleArray{1, 2, 3} << ones << 0 << 1.0;
    QTest::newRow("Pearson, opposite") << DoubleArray{1, -2, 3} << DoubleArray{-1, 2, -3} << ones << 0 << -1.0;
    QTest::newRow("difference, equal") << DoubleArray{1, 2, 3} << DoubleArray{1, 2, 3} << ones << 1 << 1.0;
    QTest::newRow("difference, d -0.5") << DoubleArray{a} << DoubleArray{1} << DoubleArray{1} << 1 << -0.5;
    // Squaring keeps the sign: -0.5 becomes -0.25, not 0.25, so a poor match cannot pass for a
    // fair one.
    QTest::newRow("squared, d -0.5") << DoubleArray{a} << DoubleArray{1} << DoubleArray{1} << 2 << -0.25;
    QTest::newRow("other positive model") << DoubleArray{a} << DoubleArray{1} << DoubleArray{1} << 5 << -0.5;
    // The second pair disagrees completely but has weight 0, so only the pair 1, 1 counts and the
    // result is a full 1.0.
    QTest::newRow("weighted out") << DoubleArray{1, 5} << DoubleArray{1, -5} << DoubleArray{1, 0} << 2 << 1.0;
    // With no weight left there is nothing to divide by; the expected result is 0, not NaN.
    // noValidMaximum relies on the same outcome for a whole scan.
    QTest::newRow("weights all 0") << DoubleArray{1, 2, 3} << DoubleArray{1, 2, 3} << DoubleArray{0, 0, 0} << 0
                                   << 0.0;
    QTest::newRow("unequal lengths") << DoubleArray{1, 2} << DoubleArray{1, 2, 3} << ones << 1 << 0.0;
    QTest::newRow("empty") << DoubleArray() << DoubleArray() << DoubleArray() << 1 << 0.0;
    // The vectors are equal, so the 0 can only come from the model number being refused.
    QTest::newRow("negative model") << DoubleArray{1, 2, 3} << DoubleArray{1, 2, 3} << ones << -1 << 0.0;
}

void TestCdCorrelation::coefficient()
{
    QFETCH(DoubleArray, x);
    QFETCH(DoubleArray, y);
    QFETCH(DoubleArray, w);
    QFETCH(int, model);
    QFETCH(double, expected);
    const double c = CorrelationCoefficient(x, y, w, model);
    // An absolute tolerance is used because several rows expect 0, where the relative comparison
    // of QCOMPARE is unsuitable. Seventeen digits identify the double exactly on failure.
    QVERIFY2(std::fabs(c - expected) < 1e-12, qPrintable(QString::number(c, 'g', 17)));
}

void TestCdCorrelation::shiftRecovered_data()
{
    QTest::addColumn<int>("lowerSteps");  // true centres against the bump test, in steps of 3
    QTest::addColumn<int>("upperSteps");
    QTest::addColumn<bool>("enable");
    // For two steps up and three down the centres are 56 and 251, and depth 10 gives (9 * 50 + 56)
    // / 10 = 50.6 and (9 * 260 + 251) / 10 = 259.1.
    QTest::addColumn<double>("lowerFiltered");
    QTest::addColumn<double>("upperFiltered");
    QTest::addColumn<bool>("bumpTestMoves");

    // The filters start full of the bump test at depth 10: one accepted pair
    // moves them a tenth of the way.
    QTest::newRow("enable off: trends only") << 2 << -3 << false << 50.6 << 259.1 << false;
    QTest::newRow("enable on: new bump test") << 2 << -3 << true << 50.6 << 259.1 << true;
    // The filtered centres equal the present bump test, so nothing is published for it even with
    // the correlation enabled.
    QTest::newRow("no shift") << 0 << 0 << true << 50.0 << 260.0 << false;
}

void TestCdCorrelation::shiftRecovered()
{
    QFETCH(int, lowerSteps);
    QFETCH(int, upperSteps);
    QFETCH(bool, enable);
    QFETCH(double, lowerFiltered);
    QFETCH(double, upperFiltered);
    QFETCH(bool, bumpTestMoves);
    EngineHarness e;
    setUp(e);
    e.m_correlationEnable = enable;
    const double d0 = 50.0 + 3.0 * lowerSteps;
    const double d1 = 260.0 + 3.0 * upperSteps;
    measure(e, d0, d1);
    // A flat 45 differs from the deltas, so the comparison below shows that the reference is taken
    // from the filtered profile.
    e.m_filteredProfileArray = Filled<DoubleArray>(kDataboxes, 45.0);
    e.m_filteredProfileStats = statisticsOf(e.m_filteredProfileArray);
    e.m_controlActionPending = true;
    // Drops the calls recorded during set-up, so the names and counts below belong to
    // SaveSensorReference and its scan.
    e.clearCalls();

    e.SaveSensorReference();
    // The reference is taken at once; the scan runs over the event loop.
    QCOMPARE(e.m_sensorReference, e.m_filteredProfileArray);
    QCOMPARE(e.m_sensorReferenceStats, e.m_filteredProfileStats);
    QVERIFY(!e.m_controlActionPending);
    QCOMPARE(e.names().mid(0, 3), (QStringList{QStringLiteral("UpdateChangesCdControlModelDeltaFiltered"),
                                               QStringLiteral("UpdateChangesCdControlSensorDeltaFiltered"),
                                               QStringLiteral("UpdateChangesCdControlCorrelationWeightArray")}));
    // Nothing is evaluated inside the call itself; the start has only scheduled the first pass.
    QVERIFY(e.m_correlationIndex == 0 && e.count(kCoeffMatrix) == 0);
    QVERIFY(waitForScan(e));

    QCOMPARE(e.m_correlationBest[0], d0);
    QCOMPARE(e.m_correlationBest[1], d1);
    // The scan reports its coefficient in percent, while CorrelationCoefficient gives 1.0 for a
    // perfect match.
    QVERIFY2(e.m_correlationBestCoefficient > 99.0, qPrintable(QString::number(e.m_correlationBestCoefficient)));
    // The lower centre varies fastest over 21 positions, and 10 is the unshifted one. Steps 2 and
    // -3 give 21 * 7 + 12 = 159; no shift gives 220, the middle of the 441.
    const int bestIndex = 21 * (10 + upperSteps) + 10 + lowerSteps;
    QCOMPARE(e.m_correlationBestIndex, bestIndex);
    const DoubleArray coefficients = e.last(kCoeffMatrix).doubles();
    QCOMPARE(coefficients.size(), 441);
    QCOMPARE(coefficients[bestIndex], e.m_correlationBestCoefficient);
    // The neighbour one step down in the lower centre must score strictly less, otherwise a flat
    // matrix could pass.
    QVERIFY(coefficients[bestIndex - 1] < coefficients[bestIndex]);

    QCOMPARE(e.m_correlationTrendCoeff[0], e.m_correlationBestCoefficient);
    QCOMPARE(e.m_correlationTrendLowerRaw[0], d0);
    QCOMPARE(e.m_correlationTrendUpperRaw[0], d1);
    QVERIFY(std::fabs(e.m_correlationTrendLower[0] - lowerFiltered) < 1e-9);
    QVERIFY(std::fabs(e.m_correlationTrendUpper[0] - upperFiltered) < 1e-9);
    QCOMPARE(e.m_correlationTrendGain[0], 1.0);
    // One accepted pair fills entry 0 alone; a valid time marks an entry as used.
    QVERIFY(e.m_correlationTrendTime[0].isValid());
    QVERIFY(!e.m_correlationTrendTime[1].isValid());
    QCOMPARE(e.count(QStringLiteral("UpdateChangesCdControlCorrelationTrendTime")), 1);

    QCOMPARE(e.count(QStringLiteral("UpdateChangesBumpTestDataboxes")), bumpTestMoves ? 1 : 0);
    if (bumpTestMoves) {
        // The bump test takes over the filtered centres, not the raw best pair 56 and 251.
        QCOMPARE(e.m_bumpTestDataboxes[0], 50.6);
        QCOMPARE(e.m_bumpTestDataboxes[1], 259.1);
    } else {
        QCOMPARE(e.m_bumpTestDataboxes[0], 50.0);
        QCOMPARE(e.m_bumpTestDataboxes[1], 260.0);
    }
}

void TestCdCorrelation::noValidMaximum()
{
    EngineHarness e;
    setUp(e);
    measure(e, 56.0, 251.0);
    e.m_correlationWeightLimit = 1.0;  // no databox agrees well enough: every weight 0
    e.clearCalls();
    e.SaveSensorReference();
    QVERIFY(waitForScan(e));
    // The scan still runs to its end and publishes, which is why waitForScan returns true here;
    // only the choice of a best pair fails.
    QCOMPARE(e.last(kCoeffMatrix).doubles(), Filled<DoubleArray>(441, 0.0));
    QCOMPARE(e.m_correlationBestIndex, -1);
    QCOMPARE(e.count(QStringLiteral("UpdateChangesCdControlCorrelationTrendCoeff")), 0);
    QVERIFY(!e.m_correlationTrendTime[0].isValid());
}

void TestCdCorrelation::refusedStart_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("centres closer than the search") << QStringLiteral("centres");
    QTest::newRow("adaptive gain below 0.001") << QStringLiteral("gain");
    QTest::newRow("sensor range reversed") << QStringLiteral("range");
    QTest::newRow("upper zone beyond the zones") << QStringLiteral("zone");
}

void TestCdCorrelation::refusedStart()
{
    QFETCH(QString, fault);
    EngineHarness e;
    setUp(e);
    measure(e, 50.0, 260.0);
    // StartCorrelation is called directly below, without SaveSensorReference, so the weights have
    // to be prepared here from the deltas.
    e.CalculateCorrelationWeights();
    if (fault == QLatin1String("centres")) {
        // Zones 5 and 10 at databoxes 20 and 40: 4 databoxes per zone, r = 12,
        // and c0 + r = 32 is not below c1 - r = 28.
        e.m_bumpTestZones[1] = 10;
        e.m_bumpTestDataboxes[0] = 20.0;
        e.m_bumpTestDataboxes[1] = 40.0;
    } else if (fault == QLatin1String("gain")) {
        e.m_cdControlAdaptiveGain = 0.0009;
    } else if (fault == QLatin1String("range")) {
        e.m_cdControlSensorDeltaStats[StatsFirst] = 200.0;
        e.m_cdControlSensorDeltaStats[StatsLast] = 100.0;
    } else {
        e.m_bumpTestZones[1] = kZones + 1;
    }
    // A marker value: the matrix must be all 0 afterwards, which proves that a refused start
    // clears old coefficients.
    e.m_cdControlCorrelationCoeffMatrix[5] = 12.0;
    e.clearCalls();
    // Qt Test also fails the test if this message does not arrive, so the line checks the log
    // entry as well as hiding it.
    QTest::ignoreMessage(QtDebugMsg, "engine: CD control correlation: invalid parameter(s) or out of range(s) !!!");
    e.StartCorrelation();
    QCOMPARE(e.m_cdControlCorrelationCoeffMatrix, Filled<DoubleArray>(441, 0.0));
    // Gives a wrongly armed timer the chance to fire; a running scan would then have moved the
    // index off 0, as startWhileScanning shows.
    QCoreApplication::processEvents();
    QCOMPARE(e.count(kCoeffMatrix), 0);
    QCOMPARE(e.m_correlationIndex, 0);
}

void TestCdCorrelation::lastingRefusalLogged()
{
    EngineHarness e;
    setUp(e);
    measure(e, 53.0, 257.0);
    e.CalculateCorrelationWeights();
    const QString text = QStringLiteral("CD control correlation: invalid parameter(s) or out of range(s) !!!");
    jvl::test::LogCapture log;
    const auto refusals = [&log, &text] {
        QStringList lines;
        // Cuts off whatever the logger puts before the text, so whole lines can be compared.
        for (const QString &line : log.matching(text))
            lines << line.mid(line.indexOf(text));
        return lines;
    };

    // Refused at every control action: the 1st and the 10th of ten write a line.
    e.m_cdControlAdaptiveGain = 0.0009;
    for (int action = 0; action < 10; ++action)
        e.StartCorrelation();
    QCOMPARE(refusals(), QStringList({text, text + QStringLiteral(" (10 so far)")}));

    // A start that goes through ends the run: the next refusal writes its line again.
    e.m_cdControlAdaptiveGain = 1.0;
    e.StartCorrelation();
    // Has to finish before the next start, since a start during a scan is ignored and would not
    // reach the refusal.
    QVERIFY(waitForScan(e));
    e.m_cdControlAdaptiveGain = 0.0009;
    e.StartCorrelation();
    QCOMPARE(refusals(), QStringList({text, text + QStringLiteral(" (10 so far)"), text}));
}

void TestCdCorrelation::startWhileScanning()
{
    EngineHarness e;
    setUp(e);
    measure(e, 53.0, 257.0);
    e.CalculateCorrelationWeights();
    e.StartCorrelation();
    e.StartCorrelation();  // before the first pass: ignored
    QCoreApplication::processEvents();
    QVERIFY(e.m_correlationIndex > 0);
    e.StartCorrelation();  // while scanning: ignored
    QVERIFY(waitForScan(e));
    // Three starts lead to one published matrix, so the ignored ones neither restart the scan nor
    // queue another.
    QCOMPARE(e.count(kCoeffMatrix), 1);
    QCOMPARE(e.m_correlationBest[0], 53.0);
}

void TestCdCorrelation::filtersAndTrendsReset()
{
    EngineHarness e;
    setUp(e);
    e.m_bumpTestDataboxes[0] = 50.4;
    e.m_bumpTestDataboxes[1] = 259.5;
    e.m_correlationFilteringDepth = 4;
    e.InitCorrelationFilters();
    // The filters start from whole databoxes: 50.4 rounds to 50 and 259.5 to 260.
    QCOMPARE(e.m_correlationLowerFiltered, 50.0);
    QCOMPARE(e.m_correlationUpperFiltered, 260.0);
    QCOMPARE(e.m_correlationLowerFilter.filterDepth(), 4);

    // Marks an entry other than the first, so clearing only the newest would be noticed.
    e.m_correlationTrendTime[3] = QDateTime::currentDateTime();
    e.m_correlationTrendLower[3] = 51.0;
    e.clearCalls();
    e.ClearCorrelationTrends();
    QCOMPARE(e.m_correlationTrendTime.size(), 480);
    QVERIFY(!e.m_correlationTrendTime[3].isValid());
    QCOMPARE(e.m_correlationTrendLower, Filled<DoubleArray>(480, 0.0));
    // Compares the complete list, so clearing must publish these eight trends once each, in this
    // order, and call no other recorded hook.
    QCOMPARE(e.names(), (QStringList{QStringLiteral("UpdateChangesCdControlCorrelationTrendTime"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendCoeff"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendLowerRaw"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendLower"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendUpperRaw"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendUpper"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendGainRaw"),
                                     QStringLiteral("UpdateChangesCdControlCorrelationTrendGain")}));
}

// Creates a QCoreApplication without a GUI, which the timers of the scan need for their event
// loop.
QTEST_GUILESS_MAIN(TestCdCorrelation)
#include "tst_cdcorrelation.moc"
