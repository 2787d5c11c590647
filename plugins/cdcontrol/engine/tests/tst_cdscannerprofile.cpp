// Scanner profile calculation: mixing of profiles #1 and #2, auto-centring,
// the limits with their texts, the hooks on acceptance, transport delay and
// flow ratio.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;

namespace {

// Values on databoxes first .. last (from 1), 0 elsewhere.
DoubleArray profile(int first, int last, double level, int databoxes = 100)
{
    DoubleArray out = Filled<DoubleArray>(databoxes, 0.0);
    // The level rises in steps of 0.5 over five databoxes and starts again, so values lie between
    // level and level + 2. This keeps the profile from being rejected as constant.
    for (int i = first - 1; i < last; ++i)
        out[i] = level + (i % 5) * 0.5;
    return out;
}

void setUp(EngineHarness &e)
{
    e.start(10, 100);
    // The profiles used here are 70 or 80 databoxes wide and pass this minimum with room to spare.
    e.m_scannerProfileMinWidth = 10.0;
}

} // namespace

// A raw array first goes through CheckScannerProfileRawArray, which stores it with its statistics;
// CalculateScannerProfile then mixes, centres and checks it. Only an accepted result replaces
// m_scannerProfileArray and sets off transport delay, flow ratio, adjusted profile, history and
// filter. A rejected one leaves a log entry and returns false, and a profile that still waits for
// its partner returns false silently.
class TestCdScannerProfile : public QObject
{
    Q_OBJECT

private slots:
    void singleProfileAccepted();
    void mixing_data();
    void mixing();
    void profileWithoutStatisticsWaits();
    void autoCentring();
    void autoCentringNeedsADataboxWidth();
    void rejections_data();
    void rejections();
    void filterDepth();
    void transportDelay_data();
    void transportDelay();
    void transportDelayOfAStandingMachine();
    void flowRatio_data();
    void flowRatio();
};

void TestCdScannerProfile::singleProfileAccepted()
{
    EngineHarness e;
    setUp(e);
    const DoubleArray raw = profile(11, 90, 50.0);
    // One target value differs from the rest, so the subtraction in the adjusted profile can be
    // seen at a single databox.
    e.m_cdControlTargetProfileArray[20] = 1.0;
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(raw), 0));
    QVERIFY(e.CalculateScannerProfile());
    // The order is part of the check: the statistics go out first, and the delay calculation that
    // follows reads the scan intervals from them.
    QCOMPARE(e.names(), QStringList({"UpdateChangesScannerProfileStats", "UpdateChangesScannerProfileArray",
                                     "UpdateChangesMachineTransportDelay", "UpdateChangesMachineFlowRatioPercent",
                                     "UpdateChangesScannerProfileAdjusted", "UpdateChangesScannerProfileHistory",
                                     "UpdateChangesFilteredProfileArray"}));
    QCOMPARE(e.m_scannerProfileArray, raw);
    QCOMPARE(e.m_scannerProfileStats.at(StatsFirst), 11.0);
    QCOMPARE(e.m_scannerProfileStats.at(StatsLast), 90.0);
    const DoubleArray adjusted = e.last("UpdateChangesScannerProfileAdjusted").doubles();
    QCOMPARE(adjusted.at(20), raw.at(20) - 1.0);
    // Databox 10 lies just before the profile, and it stays 0 in the adjusted profile.
    QCOMPARE(adjusted.at(9), 0.0);
    QCOMPARE(e.last("UpdateChangesScannerProfileHistory").doubles(), raw);
    // The first filtered profile is the profile itself.
    QCOMPARE(e.m_filteredProfileArray, raw);
    QVERIFY(e.logEntries.isEmpty());
}

// In mode 1 the mixing is a plain weighted mean. In mode 2 profile #1 is a moisture in percent
// that is taken off profile #2 before the weighting.
void TestCdScannerProfile::mixing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("mixing");
    QTest::newRow("plain 0.3") << 1 << 0.3;
    QTest::newRow("moisture 0") << 2 << 0.0;
    QTest::newRow("moisture 0.5") << 2 << 0.5;
    QTest::newRow("plain 1.0, profile #2 only") << 1 << 1.0;
}

// The expected profile is calculated again here, databox by databox, and compared over the full
// width, including the zeros outside.
void TestCdScannerProfile::mixing()
{
    QFETCH(int, mode);
    QFETCH(double, mixing);
    EngineHarness e;
    setUp(e);
    e.m_scannerProfileMode = mode;
    e.m_scannerProfileMixing = mixing;
    DoubleArray r1 = profile(11, 90, 8.0);   // moisture in percent in mode 2
    const DoubleArray r2 = profile(21, 100, 100.0);
    // From this value on profile #1 has no weight, and the test leaves it out entirely: the
    // calculation must not wait for it.
    const bool only2 = mixing >= 0.999999;
    if (!only2)
        QVERIFY(e.CheckScannerProfileRawArray(toVariants(r1), 0));
    QVERIFY(e.CheckScannerProfile2RawArray(toVariants(r2), 0));
    QVERIFY(e.CalculateScannerProfile());

    const int first = only2 ? 21 : 21;
    // Mixed profiles exist where both inputs do: 11 to 90 and 21 to 100 overlap on 21 to 90.
    // Profile #2 alone keeps its full range up to 100.
    const int last = only2 ? 100 : 90;
    for (int i = 0; i < 100; ++i) {
        double expected = 0.0;
        if (i >= first - 1 && i <= last - 1) {
            const double a = only2 ? 0.0 : r1.at(i);
            const double b = r2.at(i);
            // With a = 8 and b = 100 in mode 2, the dry value is 92; a mixing of 0.5 gives 0.5 x
            // 92 + 0.5 x 100 = 96.
            expected = mode == 1 ? (1 - mixing) * a + mixing * b : (1 - mixing) * (b - a * b / 100.0) + mixing * b;
        }
        QVERIFY2(std::fabs(e.m_scannerProfileArray.at(i) - expected) < 1e-12, qPrintable(QString::number(i)));
    }
    if (mode == 2 && mixing == 0.0)
        QCOMPARE(e.m_scannerProfileArray.at(20), 92.0);  // 8 % moisture of 100
}

void TestCdScannerProfile::profileWithoutStatisticsWaits()
{
    EngineHarness e;
    setUp(e);
    e.m_scannerProfileMode = 1;
    e.m_scannerProfileMixing = 0.5;
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(profile(11, 90, 50.0)), 0));
    QVERIFY(!e.CalculateScannerProfile());  // profile #2 has no statistics yet
    // Waiting is not a rejection, so neither zeroed statistics nor a log entry may appear.
    QVERIFY(e.calls.isEmpty());
    QVERIFY(e.logEntries.isEmpty());
}

// The offset is negative when values move towards higher databoxes. It is worked out afresh from
// the free space on both sides and the trim offsets.
void TestCdScannerProfile::autoCentring()
{
    EngineHarness e;
    setUp(e);
    e.m_scannerProfileAutoCenter = true;
    e.m_databoxPhysicalWidth = 10.0;
    // Equal offsets cancel out, so the first part of the test depends on the profile's position
    // alone.
    e.m_machineEdgesTrimOffset = DoubleArray{30.0, 30.0};
    const DoubleArray raw = profile(11, 80, 50.0);
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(raw), 0));
    QVERIFY(e.CalculateScannerProfile());
    // (100 - 80 - 11) / 2 = 4: the values move up by four databoxes.
    QCOMPARE(e.names().first(), QStringLiteral("UpdateChangesScannerProfileOffset"));
    // The exact half is 4.5 and the fraction is dropped. The profile then covers 15 to 84, with 14
    // free databoxes before it and 16 after it.
    QCOMPARE(e.m_scannerProfileOffset, -4);
    QCOMPARE(e.last("UpdateChangesScannerProfileOffset").values.at(0).toInt(), -4);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(e.m_scannerProfileArray.at(i), i >= 4 ? raw.at(i - 4) : 0.0);
    // Unequal trim offsets add half their difference in databoxes.
    e.m_machineEdgesTrimOffset = DoubleArray{70.0, 30.0};
    // Cleared so that the next offset cannot be a leftover of the first run.
    e.m_scannerProfileOffset = 0;
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(profile(11, 80, 60.0)), 0));
    QVERIFY(e.CalculateScannerProfile());
    // (70 - 30) / 10 is 4 databoxes, half of it is 2, and together with the 4 from before this
    // makes 6.
    QCOMPARE(e.m_scannerProfileOffset, -6);
}

// The trim offsets are converted by dividing by the databox width, so a width of 0 skips the
// centring. The profile itself is still accepted, unmoved.
void TestCdScannerProfile::autoCentringNeedsADataboxWidth()
{
    EngineHarness e;
    setUp(e);
    e.m_scannerProfileAutoCenter = true;
    e.m_databoxPhysicalWidth = 0.0;
    const DoubleArray raw = profile(11, 80, 50.0);
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(raw), 0));
    QTest::ignoreMessage(QtDebugMsg, "engine: auto centring skipped: databox physical width 0 below 1e-6");
    QVERIFY(e.CalculateScannerProfile());
    QCOMPARE(e.m_scannerProfileOffset, 0);
    QCOMPARE(e.count("UpdateChangesScannerProfileOffset"), 0);
    QCOMPARE(e.m_scannerProfileArray, raw);
}

// An empty text marks the row that has to be accepted: a maximum equal to its limit is allowed.
void TestCdScannerProfile::rejections_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("text");
    QTest::newRow("statistics") << "statistics" << "*** invalid scanner profile statistics data ***";
    QTest::newRow("constant") << "constant" << "*** scanner profile constant value ***";
    QTest::newRow("width") << "width" << "*** scanner profile width too small ***";
    QTest::newRow("identical") << "identical" << "*** scanner profile identical ***";
    QTest::newRow("maximum") << "maximum" << "*** scanner profile maximum too high ***";
    QTest::newRow("maximum equal") << "maximum equal" << QString();
    QTest::newRow("minimum") << "minimum" << "*** scanner profile minimum too low ***";
    QTest::newRow("2-sigma") << "2-sigma" << "*** scanner profile 2-sigma too high ***";
}

// Every row starts from a raw profile that passes the first check, then spoils one thing, so the
// message must come from CalculateScannerProfile.
void TestCdScannerProfile::rejections()
{
    QFETCH(QString, problem);
    QFETCH(QString, text);
    EngineHarness e;
    setUp(e);
    DoubleArray raw = profile(11, 90, 50.0);  // maximum 52, minimum 50
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(raw), 0));
    if (problem == QLatin1String("statistics")) {
        e.m_scannerProfileMode = 7;  // an unknown mode composes nothing
    } else if (problem == QLatin1String("constant")) {
        // Written straight into the stored raw profile, after the raw check has already accepted
        // it.
        for (int i = 10; i < 90; ++i)
            e.m_scannerRawProfile[i] = 50.0;
    } else if (problem == QLatin1String("width")) {
        // The profile covers 90 - 11 + 1 = 80 databoxes, one fewer than this minimum.
        e.m_scannerProfileMinWidth = 81.0;
    } else if (problem == QLatin1String("identical")) {
        // The first run has to be accepted; the second run further down then meets the same values
        // again.
        QVERIFY(e.CalculateScannerProfile());
        e.clearCalls();
    } else if (problem == QLatin1String("maximum")) {
        e.m_scannerProfileMaximum = 51.999;
    } else if (problem == QLatin1String("maximum equal")) {
        e.m_scannerProfileMaximum = 52.0;
    } else if (problem == QLatin1String("minimum")) {
        e.m_scannerProfileMinimum = 50.001;
    } else {
        // Values from 50 to 52 in even steps of 0.5 have a sigma of about 0.71, so 2-sigma is
        // about 1.41 and exceeds 1.
        e.m_scannerProfileMax2Sigma = 1.0;
    }
    // Taken after the preparation, because in the identical case the first run has already
    // replaced the array.
    const DoubleArray before = e.m_scannerProfileArray;
    const bool accepted = e.CalculateScannerProfile();
    QCOMPARE(accepted, text.isEmpty());
    QCOMPARE(e.logEntries, text.isEmpty() ? QStringList() : QStringList{text});
    if (accepted)
        return;
    QCOMPARE(e.m_scannerProfileArray, before);
    // Only the statistics failure publishes the zeroed statistics.
    if (problem == QLatin1String("statistics")) {
        QCOMPARE(e.names(), QStringList({"UpdateChangesScannerProfileStats", "AddLogEntry"}));
        QCOMPARE(e.last("UpdateChangesScannerProfileStats").doubles(), Filled<DoubleArray>(13, 0.0));
    } else {
        QCOMPARE(e.names(), QStringList({"AddLogEntry"}));
    }
}

// One parameter selects between two filters: 0.5 acts as an exponential factor, while 4.0 selects
// a mean over the latest profiles.
void TestCdScannerProfile::filterDepth()
{
    EngineHarness e;
    setUp(e);
    e.m_filteredProfileParameter = 0.5;  // exponential factor
    const DoubleArray a = profile(11, 90, 50.0);
    const DoubleArray b = profile(11, 90, 60.0);
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(a), 0));
    QVERIFY(e.CalculateScannerProfile());
    QVERIFY(e.CheckScannerProfileRawArray(toVariants(b), 0));
    QVERIFY(e.CalculateScannerProfile());
    // At index 20 the profiles are 50 and 60, so the filtered value is 55.
    QCOMPARE(e.m_filteredProfileArray.at(20), 0.5 * a.at(20) + 0.5 * b.at(20));

    // A second engine keeps the history of the first half out of the window.
    EngineHarness w;
    setUp(w);
    w.m_filteredProfileParameter = 4.0;  // a window of the current adaptive depth
    w.m_adaptiveDepth = 2;
    const DoubleArray c = profile(11, 90, 70.0);
    for (const DoubleArray &p : {a, b, c}) {
        QVERIFY(w.CheckScannerProfileRawArray(toVariants(p), 0));
        QVERIFY(w.CalculateScannerProfile());
    }
    // The depth of 2 decides, not the parameter of 4: the mean of 60 and 70 is 65, whereas
    // including the first profile would give 60.
    QCOMPARE(w.m_filteredProfileArray.at(20), (b.at(20) + c.at(20)) / 2.0);
}

// The base is web length / reel speed in seconds, for example 100 / 400 x 60 = 15, kept between 5
// and 1200.
void TestCdScannerProfile::transportDelay_data()
{
    QTest::addColumn<double>("webLength");
    QTest::addColumn<double>("reelSpeed");
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("previousInterval");
    QTest::addColumn<double>("delay");
    QTest::newRow("clamped up to 5") << 50.0 << 1000.0 << 0.0 << 0.0 << 5.0;
    QTest::newRow("15 s") << 100.0 << 400.0 << 0.0 << 0.0 << 15.0;
    // Scans of 21 and 20 count as steady, so half the latest one is added: 15 + 10.5 = 25.5, which
    // becomes 26.
    QTest::newRow("plus half a steady scan") << 100.0 << 400.0 << 21.0 << 20.0 << 26.0;
    // 6000 after 20 is too uneven, and the base stays without an addition.
    QTest::newRow("unsteady scans") << 100.0 << 400.0 << 6000.0 << 20.0 << 15.0;
    QTest::newRow("clamped down to 1200") << 10000.0 << 1.0 << 0.0 << 0.0 << 1200.0;
}

void TestCdScannerProfile::transportDelay()
{
    QFETCH(double, webLength);
    QFETCH(double, reelSpeed);
    QFETCH(double, interval);
    QFETCH(double, previousInterval);
    QFETCH(double, delay);
    EngineHarness e;
    setUp(e);
    e.m_machineWebLength = webLength;
    e.m_machineReelSpeed = reelSpeed;
    // The statistics are filled by hand, since the delay is calculated here without a scanner
    // profile before it.
    e.m_scannerProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_scannerProfileStats[StatsInterval] = interval;
    e.m_scannerProfileStats[StatsPreviousInterval] = previousInterval;
    e.CalculateTransportDelay();
    QCOMPARE(e.m_machineTransportDelay, delay);
    QCOMPARE(e.last("UpdateChangesMachineTransportDelay").values.at(0).toDouble(), delay);
}

// The base from the reel speed is remembered apart from the published delay. If the delay itself
// were the base, each scan at standstill would add another 10 s.
void TestCdScannerProfile::transportDelayOfAStandingMachine()
{
    EngineHarness e;
    setUp(e);
    e.m_scannerProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_scannerProfileStats[StatsInterval] = 20.0;
    e.m_scannerProfileStats[StatsPreviousInterval] = 20.0;
    e.CalculateTransportDelay();                 // 100 m at 400 m/min: 15 s + 10 s
    QCOMPARE(e.m_machineTransportDelay, 25.0);
    // Standing still, the half scan is added to the last base once, not once per scan.
    e.m_machineReelSpeed = 0.0;
    for (int scan = 0; scan < 3; ++scan) {
        e.CalculateTransportDelay();
        QCOMPARE(e.m_machineTransportDelay, 25.0);
    }
    // Without any base from the reel speed the delay at hand is the base.
    EngineHarness fresh;
    setUp(fresh);
    fresh.m_machineReelSpeed = 0.0;
    fresh.m_scannerProfileStats = e.m_scannerProfileStats;
    fresh.CalculateTransportDelay();
    // The repeat is the point of this part: 30 + 10 must stay 40 and not grow to 50.
    fresh.CalculateTransportDelay();
    QCOMPARE(fresh.m_machineTransportDelay, 40.0);  // 30 + 10
}

// The ratio is a percentage kept between 3 and 30. Inputs out of range leave the old ratio of 10
// in place, which differs from clamping a calculated result.
void TestCdScannerProfile::flowRatio_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("actuatorFlow");
    QTest::addColumn<double>("totalFlow");
    QTest::addColumn<double>("ratio");
    QTest::newRow("1: actuator / total") << 1 << 10.0 << 80.0 << 12.5;
    QTest::newRow("2: actuator / remainder") << 2 << 10.0 << 90.0 << 10.0;
    QTest::newRow("3: the ratio itself") << 3 << 12.5 << 0.0 << 12.5;
    // 2.5 is below 3 but is not raised to 3: a ratio given directly is refused when out of range.
    QTest::newRow("3: out of range") << 3 << 2.5 << 0.0 << 10.0;
    QTest::newRow("0: kept") << 0 << 10.0 << 20.0 << 10.0;
    QTest::newRow("1: total out of range") << 1 << 10.0 << 0.05 << 10.0;
    QTest::newRow("1: clamped to 3") << 1 << 1.0 << 100.0 << 3.0;
    QTest::newRow("1: clamped to 30") << 1 << 50.0 << 100.0 << 30.0;
    // 100 / 7 = 14.2857, rounded to two decimals.
    QTest::newRow("1: rounded") << 1 << 1.0 << 7.0 << 14.29;
}

void TestCdScannerProfile::flowRatio()
{
    QFETCH(int, mode);
    QFETCH(double, actuatorFlow);
    QFETCH(double, totalFlow);
    QFETCH(double, ratio);
    EngineHarness e;
    setUp(e);
    e.m_machineFlowRatioCalcMode = mode;
    e.m_machineActuatorFlow = actuatorFlow;
    e.m_machineTotalFlow = totalFlow;
    e.CalculateFlowRatio();
    QCOMPARE(e.m_machineFlowRatioPercent, ratio);
    // The ratio is published in each row, also where the old value was kept.
    QCOMPARE(e.names(), QStringList{"UpdateChangesMachineFlowRatioPercent"});
}

QTEST_GUILESS_MAIN(TestCdScannerProfile)
#include "tst_cdscannerprofile.moc"
