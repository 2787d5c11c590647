// Zone width arithmetic and the four mapping models.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// 10 zones of 100 mm, 10 databoxes per zone seen at 97.5 mm each.
void setUp(EngineHarness &e, int zones = 10)
{
    // The databox count stays at 100 whatever the number of zones. With 20 zones the mapped
    // positions run past it, which the mapping tests allow.
    e.start(zones, 100);
    e.m_actuatorPhysicalWidth = 100.0;
    // Ten databoxes then measure 97.5 mm on a 100 mm zone, the 2.5 % shrinkage that later tests
    // expect on the straight line.
    e.m_databoxPhysicalWidth = 9.75;
}

// Demands a strict rise, so two equal neighbours fail. The negated comparison makes a NaN fail
// too.
bool monotonic(const DoubleArray &a)
{
    for (int i = 1; i < a.size(); ++i) {
        if (!(a.at(i) > a.at(i - 1)))
            return false;
    }
    return true;
}

} // namespace

// Checks CalculateMapping and its width helpers by calling them directly on an engine with round
// dimensions. The mapping takes a model number, two bump test zones and their databox positions,
// and fills one databox position per zone plus, on request, the shrinkage in percent. Model 0 is
// the straight line, against which the other models are compared.
class TestCdMapping : public QObject
{
    Q_OBJECT

private slots:
    void zoneRangeWidth_data();
    void zoneRangeWidth();
    void edgePositionAndPositionZone();
    void linearModel();
    void polynomialModelOnTheLine();
    void edgeModels_data();
    void edgeModels();
    void edgeModelRaisesWidth();
    void unknownModelLeavesArrays();
    void noBumpTestOrDataboxWidthSkips_data();
    void noBumpTestOrDataboxWidthSkips();
};

void TestCdMapping::zoneRangeWidth_data()
{
    QTest::addColumn<int>("edgeZones");
    QTest::addColumn<double>("edgePercent");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("width");
    QTest::newRow("1 to 3") << 0 << 100.0 << 1.0 << 3.0 << 2.0;
    // Zone n reaches from n - 0.5 to n + 0.5, so ten zones span 0.5 to 10.5.
    QTest::newRow("all zones") << 0 << 100.0 << 0.5 << 10.5 << 10.0;
    // Swapped ends give a negative width and are not reordered.
    QTest::newRow("backwards") << 0 << 100.0 << 3.0 << 1.0 << -2.0;
    QTest::newRow("fractions") << 0 << 100.0 << 1.3 << 3.7 << 2.4;
    // A position outside 0.5 to Z + 0.5 makes the whole result 0; it is not clipped to the range.
    QTest::newRow("below 0.5") << 0 << 100.0 << 0.4 << 3.0 << 0.0;
    QTest::newRow("above Z + 0.5") << 0 << 100.0 << 3.0 << 10.6 << 0.0;
    // Eight full zones and one half-width zone per side: 8 + 2 x 0.5 = 9.
    QTest::newRow("half edge zones") << 1 << 50.0 << 0.5 << 10.5 << 9.0;
    // Zones 1 and 2 count half: 0.5 x 0.5 from zone 1, 0.5 from zone 2, 1 from zone 3 and 0.5 from
    // zone 4 give 2.25.
    QTest::newRow("into an edge zone") << 2 << 50.0 << 1.0 << 4.0 << 2.25;
}

void TestCdMapping::zoneRangeWidth()
{
    QFETCH(int, edgeZones);
    QFETCH(double, edgePercent);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, width);
    EngineHarness e;
    setUp(e);
    e.m_edgeZoneNbrPerSide = edgeZones;
    e.m_edgeZoneWidthPercent = edgePercent;
    QVERIFY(std::fabs(e.CalculateZoneRangeWidth(from, to) - width) < 1e-12);
    // The total is the full range in mm, whatever range the row asks for: 1000 mm normally, 900 mm
    // with one half-width edge zone per side.
    QVERIFY(std::fabs(e.CalculateActuatorTotalWidth() - e.CalculateZoneRangeWidth(0.5, 10.5) * 100.0) < 1e-9);
}

// The two functions are inverses: one turns a trim offset in mm into zones, the other an offset in
// zones into mm.
void TestCdMapping::edgePositionAndPositionZone()
{
    EngineHarness e;
    setUp(e);
    e.m_machineEdgesTrimOffset[0] = 250.0;  // 2.5 zone widths
    e.m_machineEdgesTrimOffset[1] = 120.0;
    QCOMPARE(e.CalculatePositionZone(0), 2.5);
    QVERIFY(std::fabs(e.CalculatePositionZone(1) - 1.2) < 1e-12);
    // Only sides 0 and 1 exist; another index gives 0, as does -1 below.
    QCOMPARE(e.CalculatePositionZone(2), 0.0);
    e.m_shrinkageEdgesOffset[0] = 2.5;
    e.m_shrinkageEdgesOffset[1] = 1.2;
    QCOMPARE(e.CalculateEdgePosition(0), 250.0);
    QVERIFY(std::fabs(e.CalculateEdgePosition(1) - 120.0) < 1e-9);
    QCOMPARE(e.CalculateEdgePosition(-1), 0.0);
    // Edge zones of half width: the trim offset covers more zones.
    e.m_edgeZoneNbrPerSide = 2;
    e.m_edgeZoneWidthPercent = 50.0;
    // Two half zones use up 100 mm and the other 50 mm are half of a full zone, so the result is
    // 2.5 and not 1.5.
    e.m_machineEdgesTrimOffset[0] = 150.0;  // two half zones and half a zone
    QCOMPARE(e.CalculatePositionZone(0), 2.5);
    // The zone width is a divisor here, so zero must give 0 and not infinity.
    e.m_actuatorPhysicalWidth = 0.0;
    QCOMPARE(e.CalculatePositionZone(0), 0.0);
}

void TestCdMapping::linearModel()
{
    EngineHarness e;
    setUp(e);
    DoubleArray mapping = Filled<DoubleArray>(10, 0.0);
    DoubleArray shrinkage;
    // A width of its own moves the shrinkage away from the usual 2.5 %, to a round 10 %.
    e.m_databoxPhysicalWidth = 9.0;
    // The line runs through zone 2 at 12 and zone 9 at 82: slope (82 - 12) / (9 - 2) = 10, offset
    // 12 - 2 x 10 = -8. The shrinkage array goes in empty and is sized by the call.
    e.CalculateMapping(0, mapping, 2, 9, 12.0, 82.0, &shrinkage);
    // k = 10 databoxes per zone, c = -8.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(mapping.at(i), 10.0 * (i + 1) - 8.0);
    QCOMPARE(shrinkage.size(), 10);
    QCOMPARE(shrinkage.at(0), 10.0);  // 1 - 9 x 10 / 100
    QCOMPARE(shrinkage.at(9), 10.0);
    // Without a shrinkage array only the mapping is computed.
    DoubleArray again = Filled<DoubleArray>(10, 0.0);
    e.CalculateMapping(0, again, 2, 9, 12.0, 82.0, nullptr);
    QCOMPARE(again, mapping);
}

void TestCdMapping::polynomialModelOnTheLine()
{
    EngineHarness e;
    setUp(e);
    // s = 1 - 9.75 x 10 / 100 = 2.5 %: edge heights of 2.5 % ask for the slope of the line.
    e.m_shrinkageEdgesHeight[0] = 2.5;
    e.m_shrinkageEdgesHeight[1] = 2.5;
    DoubleArray linear = Filled<DoubleArray>(10, 0.0);
    DoubleArray polynomial = Filled<DoubleArray>(10, 0.0);
    DoubleArray shrinkage;
    e.CalculateMapping(0, linear, 2, 9, 12.0, 82.0, nullptr);
    e.CalculateMapping(1, polynomial, 2, 9, 12.0, 82.0, &shrinkage);
    for (int i = 0; i < 10; ++i) {
        // The polynomial has to meet the line only within 0.002 databoxes, so this is no exact
        // comparison.
        QVERIFY(std::fabs(linear.at(i) - polynomial.at(i)) <= 0.002);
        QVERIFY(std::fabs(shrinkage.at(i) - 2.5) <= 0.002);
    }
}

void TestCdMapping::edgeModels_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("quadratic edges") << 2;
    QTest::newRow("cubic edges") << 3;
    QTest::newRow("polynomial") << 1;
}

// With 5 % asked for at the edges and 2.5 % on the line, each model must bend the ends inward and
// keep both sides alike.
void TestCdMapping::edgeModels()
{
    QFETCH(int, model);
    EngineHarness e;
    setUp(e, 20);
    e.m_shrinkageEdgesHeight[0] = 5.0;
    e.m_shrinkageEdgesHeight[1] = 5.0;
    e.m_shrinkageEdgesWidth[0] = 3.0;
    e.m_shrinkageEdgesWidth[1] = 3.0;
    DoubleArray linear = Filled<DoubleArray>(20, 0.0);
    DoubleArray mapping = Filled<DoubleArray>(20, 0.0);
    DoubleArray shrinkage;
    // Symmetric bump test: zones 3 and 18 at databoxes 30.5 and 180.5.
    e.CalculateMapping(0, linear, 3, 18, 30.5, 180.5, nullptr);
    // Slope (180.5 - 30.5) / (18 - 3) = 10, so the line itself gives 1 - 9.75 x 10 / 100 = 2.5 %
    // shrinkage.
    e.CalculateMapping(model, mapping, 3, 18, 30.5, 180.5, &shrinkage);
    QVERIFY(monotonic(mapping));
    // More shrinkage at the edges than in the middle, at most the edge height.
    QVERIFY(shrinkage.at(0) > 2.5 + 1e-3);
    QVERIFY(shrinkage.at(19) > 2.5 + 1e-3);
    QVERIFY(shrinkage.at(0) <= 5.0 + 1e-3);
    // Bump test, heights and widths are symmetric, so a difference between the ends would mean
    // that one side is treated differently.
    QVERIFY(std::fabs(shrinkage.at(0) - shrinkage.at(19)) < 0.01);
    // The polynomial is left out because it is not held to the line in the middle.
    if (model != 1) {
        // The middle follows the line; the edges are pulled toward the centre.
        QVERIFY(mapping.at(0) > linear.at(0));
        QVERIFY(mapping.at(19) < linear.at(19));
        QVERIFY(std::fabs(shrinkage.at(9) - 2.5) < 1e-9);
        // Zones 5 to 16 must match the line. Edges of 3 zones end before them, and zones 4 and 17
        // next to the edges are left unchecked.
        for (int i = 4; i < 16; ++i)
            QCOMPARE(mapping.at(i), linear.at(i));
    }
}

// Unusable edge settings are corrected in the members themselves: a width of 0 becomes 1.01 and a
// negative height 0.
void TestCdMapping::edgeModelRaisesWidth()
{
    EngineHarness e;
    setUp(e);
    e.m_shrinkageEdgesWidth[0] = 0.0;
    e.m_shrinkageEdgesHeight[1] = -3.0;
    DoubleArray mapping = Filled<DoubleArray>(10, 0.0);
    e.CalculateMapping(2, mapping, 2, 9, 12.0, 82.0, nullptr);
    QCOMPARE(e.m_shrinkageEdgesWidth.at(0), 1.01);
    QCOMPARE(e.m_shrinkageEdgesHeight.at(1), 0.0);
    QCOMPARE(e.m_shrinkageEdgesOffset.at(0), 0.0);
    // The corrected settings must not leave a division by zero in the mapping.
    for (double v : mapping)
        QVERIFY(std::isfinite(v));
}

void TestCdMapping::unknownModelLeavesArrays()
{
    EngineHarness e;
    setUp(e);
    // 7 is a filler that shows any write; the models end at 3, so 4 must leave both arrays alone.
    DoubleArray mapping = Filled<DoubleArray>(10, 7.0);
    DoubleArray shrinkage = Filled<DoubleArray>(10, 7.0);
    e.CalculateMapping(4, mapping, 2, 9, 12.0, 82.0, &shrinkage);
    QCOMPARE(mapping, Filled<DoubleArray>(10, 7.0));
    QCOMPARE(shrinkage, Filled<DoubleArray>(10, 7.0));
}

void TestCdMapping::noBumpTestOrDataboxWidthSkips_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("z0");
    QTest::addColumn<int>("z1");
    QTest::addColumn<double>("databoxWidth");
    QTest::newRow("fresh instance") << 1 << 0 << 0 << 0.0;
    // The slope divides by the zone difference, so equal zones give no line, even with a valid
    // databox width.
    QTest::newRow("equal zones") << 1 << 4 << 4 << 9.75;
    QTest::newRow("no databox width, model 1") << 1 << 2 << 9 << 0.0;
    QTest::newRow("no databox width, model 2") << 2 << 2 << 9 << 0.0;
    QTest::newRow("no databox width, model 0") << 0 << 2 << 9 << 0.0;
}

// Each row lacks something the mapping needs, and the call must then leave both arrays as they
// were.
void TestCdMapping::noBumpTestOrDataboxWidthSkips()
{
    QFETCH(int, model);
    QFETCH(int, z0);
    QFETCH(int, z1);
    QFETCH(double, databoxWidth);
    EngineHarness e;
    setUp(e);
    e.m_databoxPhysicalWidth = databoxWidth;
    DoubleArray mapping = Filled<DoubleArray>(10, 7.0);
    DoubleArray shrinkage = Filled<DoubleArray>(10, 7.0);
    // Has to be registered before the call. The test also fails if the message does not come, so
    // this checks that the skip is reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^engine: mapping skipped: "));
    e.CalculateMapping(model, mapping, z0, z1, 0.0, 0.0, &shrinkage);
    QCOMPARE(mapping, Filled<DoubleArray>(10, 7.0));
    QCOMPARE(shrinkage, Filled<DoubleArray>(10, 7.0));
}

QTEST_GUILESS_MAIN(TestCdMapping)
#include "tst_cdmapping.moc"
