// Actuator response model: the four shapes, their areas, the response array
// with its statistics, and the sum and difference of all zones' responses.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// An engine with 4 databoxes per zone and a response three zones wide.
void setUp(EngineHarness &e, double mode, int zones = 10, int databoxes = 100)
{
    e.start(zones, databoxes);
    // Set by hand, because 100 databoxes over 10 zones would make 10 per zone, while the expected
    // values rest on 4.
    e.m_databoxesPerZone = 4.0;
    e.m_actuatorResponseWidth = 3.0;
    e.m_actuatorResponseMode = mode;
}

} // namespace

// ActuatorResponseValue gives the height of one zone's response at a distance x in databoxes from
// its centre; its further arguments are the shrinkage, an explicit width (0 takes it from the
// settings) and the divisor. CalculateActuatorResponse samples that curve into an array with
// statistics and then has the sum and difference published as well. The tests check single points,
// then the area, then the published arrays.
class TestCdResponseModel : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void areaIsDataboxesPerZone_data();
    void areaIsDataboxesPerZone();
    void shrinkageNarrows();
    void explicitWidthAndDivisor();
    void responseArrayPublished();
    void responseKeptWhenSettingsOutOfRange_data();
    void responseKeptWhenSettingsOutOfRange();
    void sumAndDifference();
};

void TestCdResponseModel::shapes_data()
{
    QTest::addColumn<double>("mode");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // h = 0.5 x 4 x 3 = 6, divisor 0.5 x 3 = 1.5.
    QTest::newRow("cosine 0") << 0.0 << 0.0 << 1.0 / 1.5;
    // Halfway to the edge the cosine has fallen to half its peak: 0.5 x (1 + cos(90 degrees)) =
    // 0.5.
    QTest::newRow("cosine 3") << 0.0 << 3.0 << 0.5 / 1.5;
    QTest::newRow("cosine -6") << 0.0 << -6.0 << 0.0;
    QTest::newRow("cosine 7") << 0.0 << 7.0 << 0.0;
    // The mode is a real number, so the named shapes are matched with a small tolerance; 1e-7
    // still means the cosine, while 0.5 already selects the polynomial.
    QTest::newRow("cosine mode 1e-7") << 1e-7 << 0.0 << 1.0 / 1.5;
    // The edge itself belongs to the rectangle. Its height is 0.5 rather than 1, which gives it
    // the same area as the cosine.
    QTest::newRow("rectangle 6") << 3.0 << 6.0 << 0.5 / 1.5;
    QTest::newRow("rectangle -6.01") << 3.0 << -6.01 << 0.0;
    // The flat top reaches to 0.9 x 6 = 5.4, and the flank then falls to 0 at 1.1 x 6 = 6.6.
    QTest::newRow("trapezoid 5.4") << 2.0 << 5.4 << 0.5 / 1.5;
    // At 6 there are 0.6 of the flank's 1.2 databoxes left, so half of the top height of 0.5
    // remains.
    QTest::newRow("trapezoid 6") << 2.0 << 6.0 << 0.6 * 0.5 / 1.2 / 1.5;
    QTest::newRow("trapezoid 6.6") << 2.0 << -6.6 << 0.0;
    QTest::newRow("trapezoid mode 2.0000005") << 2.0000005 << 6.0 << 0.6 * 0.5 / 1.2 / 1.5;
    QTest::newRow("polynomial 0") << 1.0 << 0.0 << 1.0 / 1.5;
    // The polynomial reaches twice as far as the cosine, to 12 databoxes.
    QTest::newRow("polynomial 12") << 1.0 << 12.0 << 0.0;
    QTest::newRow("polynomial 12.5") << 1.0 << 12.5 << 0.0;
    // In the polynomial the mode value itself is e and sets the height at the centre.
    QTest::newRow("polynomial e 0.5 at 0") << 0.5 << 0.0 << 0.5 / 1.5;
    // e = 1, q = 3: at f = q the first piece gives 4/8 - 18/16 + 1 = 0.375.
    QTest::newRow("polynomial 3") << 1.0 << 3.0 << 0.375 / 1.5;
}

void TestCdResponseModel::shapes()
{
    QFETCH(double, mode);
    QFETCH(double, x);
    QFETCH(double, expected);
    EngineHarness e;
    setUp(e, mode);
    // An absolute tolerance is used because several expected values are 0, where a relative
    // comparison would accept no rounding error at all.
    QVERIFY2(std::fabs(e.ActuatorResponseValue(x, 1.0, 0.0, 1.0) - expected) < 1e-12,
             qPrintable(QString::number(e.ActuatorResponseValue(x, 1.0, 0.0, 1.0), 'g', 17)));
}

// Whatever the shape, the curve encloses as many databoxes as one zone has. For the rectangle this
// is 12 x 0.5 / 1.5 = 4.
void TestCdResponseModel::areaIsDataboxesPerZone_data()
{
    QTest::addColumn<double>("mode");
    QTest::newRow("cosine") << 0.0;
    QTest::newRow("trapezoid") << 2.0;
    QTest::newRow("rectangle") << 3.0;
    QTest::newRow("polynomial e 1") << 1.0;
    QTest::newRow("polynomial e 0.5") << 0.5;
    // A negative e turns the centre downwards, and the rest of the curve has to make up for it to
    // reach the same area.
    QTest::newRow("polynomial e -1") << -1.0;
}

void TestCdResponseModel::areaIsDataboxesPerZone()
{
    QFETCH(double, mode);
    EngineHarness e;
    setUp(e, mode);
    // Fine steps, so that the sum is the area.
    double area = 0.0;
    // The widest shape ends at 12 databoxes, so the range from -30 to 30 covers each curve
    // completely.
    for (double x = -30.0; x <= 30.0; x += 0.001)
        area += e.ActuatorResponseValue(x, 1.0, 0.0, 1.0) * 0.001;
    QVERIFY2(std::fabs(area - 4.0) < 0.01, qPrintable(QString::number(area)));
}

void TestCdResponseModel::shrinkageNarrows()
{
    EngineHarness e;
    setUp(e, 0.0);
    // Cosine: 0.9 of the width, 1 / 0.9 of the peak.
    QCOMPARE(e.ActuatorResponseValue(0.0, 0.9, 0.0, 1.0), 1.0 / (1.5 * 0.9));
    // The half width shrinks to 0.9 x 6 = 5.4, so 5.5 lies outside and 5.3 below still inside.
    QCOMPARE(e.ActuatorResponseValue(5.5, 0.9, 0.0, 1.0), 0.0);
    QVERIFY(e.ActuatorResponseValue(5.3, 0.9, 0.0, 1.0) > 0.0);
    // Polynomial: the width narrows, the peak stays.
    e.m_actuatorResponseMode = 1.0;
    QCOMPARE(e.ActuatorResponseValue(0.0, 0.9, 0.0, 1.0), 1.0 / 1.5);
    // The polynomial's reach shrinks from 12 to 10.8, which lies between the two points tested.
    QCOMPARE(e.ActuatorResponseValue(10.9, 0.9, 0.0, 1.0), 0.0);
    QVERIFY(e.ActuatorResponseValue(10.7, 0.9, 0.0, 1.0) > 0.0);
    // A zone shrunk to nothing has no response (no division by 0).
    QCOMPARE(e.ActuatorResponseValue(0.0, 0.0, 0.0, 1.0), 0.0);
}

void TestCdResponseModel::explicitWidthAndDivisor()
{
    EngineHarness e;
    setUp(e, 3.0);
    // Width 10 given: h = 5 whatever the tags say; the divisor scales the height.
    QCOMPARE(e.ActuatorResponseValue(5.0, 1.0, 10.0, 2.0), 0.25);
    // With the half width of 6 from the settings this point would still be inside, so the 0 proves
    // that the given width is used.
    QCOMPARE(e.ActuatorResponseValue(5.1, 1.0, 10.0, 2.0), 0.0);
}

// The array is centred on index 50, so the element at index i belongs to x = i - 50.
void TestCdResponseModel::responseArrayPublished()
{
    EngineHarness e;
    setUp(e, 0.0);
    e.CalculateActuatorResponse(0.0, 0.0, 1.0);
    QCOMPARE(e.names(), QStringList({"UpdateChangesActuatorResponseStats", "UpdateChangesActuatorResponseArray",
                                     "UpdateChangesActuatorResponseSum", "UpdateChangesActuatorResponseDiff"}));
    const DoubleArray response = e.last("UpdateChangesActuatorResponseArray").doubles();
    QCOMPARE(response.size(), 101);
    QCOMPARE(response.at(50), 1.0 / 1.5);   // element 51 from 1 is the centre
    QCOMPARE(response.at(44), 0.0);         // x = -6
    QCOMPARE(response.at(47), 0.5 / 1.5);   // x = -3
    const DoubleArray stats = e.last("UpdateChangesActuatorResponseStats").doubles();
    QCOMPARE(stats.size(), 13);
    // At x = -6 and 6 the cosine is 0, so the first and last values that count are at x = -5 and
    // 5, the elements 46 and 56 counted from 1.
    QCOMPARE(stats.at(StatsFirst), 46.0);   // edge mode 1 drops the zeros around
    QCOMPARE(stats.at(StatsLast), 56.0);
    // The statistics are rounded to three decimals, while the array keeps 1 / 1.5 in full.
    QCOMPARE(stats.at(StatsMaximum), 0.667);
}

// Each row breaks one condition and leaves the others as in the accepted case, so a row points to
// a single check.
void TestCdResponseModel::responseKeptWhenSettingsOutOfRange_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("databoxesPerZone");
    QTest::addColumn<bool>("initialised");
    QTest::newRow("width 0.5") << 0.5 << 4.0 << true;
    QTest::newRow("width 11") << 11.0 << 4.0 << true;
    QTest::newRow("0.9 databoxes per zone") << 3.0 << 0.9 << true;
    QTest::newRow("not initialised") << 3.0 << 4.0 << false;
}

void TestCdResponseModel::responseKeptWhenSettingsOutOfRange()
{
    QFETCH(double, width);
    QFETCH(double, databoxesPerZone);
    QFETCH(bool, initialised);
    EngineHarness e;
    setUp(e, 0.0);
    e.m_actuatorResponseWidth = width;
    e.m_databoxesPerZone = databoxesPerZone;
    e.m_initialised = initialised;
    // A marker that a calculation would overwrite with 1 / 1.5, the peak at the centre.
    e.m_actuatorResponseArray[50] = 7.0;
    e.CalculateActuatorResponse(0.0, 0.0, 1.0);
    // Nothing may go out, not even the sums that normally follow the array.
    QVERIFY(e.calls.isEmpty());
    QCOMPARE(e.m_actuatorResponseArray.at(50), 7.0);
}

// Two narrow responses are placed so far apart that each peak stands alone, which makes the sign
// of each zone readable in the difference.
void TestCdResponseModel::sumAndDifference()
{
    EngineHarness e;
    setUp(e, 0.0, 2, 12);
    e.m_databoxesPerZone = 1.0;           // h = 1.5 databoxes
    // The mapping holds each zone's centre as a databox counted from 1, hence the j + 1 in the
    // loop below.
    e.m_cdControlMappingArray[0] = 3.0;
    e.m_cdControlMappingArray[1] = 8.0;
    e.CalculateActuatorResponseSums(0.0, 1.0);
    QCOMPARE(e.names(), QStringList({"UpdateChangesActuatorResponseSum", "UpdateChangesActuatorResponseDiff"}));
    const DoubleArray sum = e.last("UpdateChangesActuatorResponseSum").doubles();
    const DoubleArray diff = e.last("UpdateChangesActuatorResponseDiff").doubles();
    QCOMPARE(sum.size(), 12);
    for (int j = 0; j < 12; ++j) {
        const double first = e.ActuatorResponseValue(j + 1 - 3.0, 1.0, 0.0, 1.0);
        const double second = e.ActuatorResponseValue(j + 1 - 8.0, 1.0, 0.0, 1.0);
        // The expected value is rounded after adding, as rounding each response first could differ
        // in the last decimal.
        QCOMPARE(sum.at(j), std::round((first + second) * 1000.0) / 1000.0);
        QCOMPARE(diff.at(j), std::round((second - first) * 1000.0) / 1000.0);
    }
    QCOMPARE(diff.at(2), -0.667);  // databox 3: the first zone, counted negative
    // Databox 8 is 5 databoxes from the first centre, beyond its half width of 1.5, so just the
    // second zone counts here, with a positive sign.
    QCOMPARE(diff.at(7), 0.667);
}

QTEST_GUILESS_MAIN(TestCdResponseModel)
#include "tst_cdresponsemodel.moc"
