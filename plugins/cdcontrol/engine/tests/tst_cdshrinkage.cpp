// Shrinkage mapping iteration: publication order, the edge databoxes, each
// tracking mode with its gain reduction on a sign change, its pass limit and
// the invalid adjustments.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// Debug lines of the engine while a test runs.
QStringList g_lines;
// Takes messages of any type and context, so the engine's lines land in g_lines in the order they
// were written. It works only between qInstallMessageHandler(capture) and the later call with
// nullptr, which brings back Qt's default handler.
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_lines << text;
}

// 20 zones of 100 mm over 200 databoxes of 9.75 mm, bump test at zones 3
// and 18, polynomial mapping with 5 % edge shrinkage.
void setUp(EngineHarness &e)
{
    e.start(20, 200);
    e.m_actuatorPhysicalWidth = 100.0;
    e.m_databoxPhysicalWidth = 9.75;
    // The two points lie 150 databoxes and 15 zones apart, which gives the 10 databoxes per zone
    // set below. Ten databoxes cover 97.5 mm against a zone of 100 mm, so the sheet is also
    // narrower between the bump-test zones.
    e.m_bumpTestZones = IntArray{3, 18};
    e.m_bumpTestDataboxes = DoubleArray{25.5, 175.5};
    e.m_databoxesPerZone = 10.0;
    e.m_cdControlMappingModel = 1;
    e.m_scannerSheetWidthMaximum = 2000.0;
    e.m_scannerSheetWidthMinimum = 1000.0;
    e.m_machineSheetBreak = false;
    e.m_scannerProfileStats = Filled<DoubleArray>(13, 0.0);
    // Databoxes count from 1 here, so 11 to 190 leaves 10 databoxes off the sheet on both sides of
    // the 200.
    e.m_scannerProfileStats[StatsFirst] = 11.0;
    e.m_scannerProfileStats[StatsLast] = 190.0;
}

// The gains of the logged iterations.
QList<double> gains()
{
    // Gives one entry per logged pass, in log order, so the size of the list is the number of
    // passes. The validity digit is matched but not checked, which means an invalid pass counts
    // too. Without capture installed during the run the list stays empty.
    QList<double> out;
    const QRegularExpression re(QStringLiteral("iteration #\\d+ valid: \\d gain: ([0-9.e-]+) diff"));
    for (const QString &line : g_lines) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            out << m.captured(1).toDouble();
    }
    return out;
}

} // namespace

// The tests build their own engines, so g_lines is the only state that could pass from one to the
// next. Most tracking tests run the mapping once without tracking to learn its width, then set a
// target relative to that width and run it again.
class TestCdShrinkage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so gains() never counts the
    // passes of an earlier run.
    void init() { g_lines.clear(); }
    void noTrackingPublishes();
    void dieboltsPublishSimulationEdges();
    void edgeDataboxes();
    void heightTrackingReducesGain();
    void passLimit();
    void edgeRatioPresetAndInvalidStep();
    void trackingModes_data();
    void trackingModes();
    void edgePositionTracking();
    void sheetBreakRunsOnce();
    void needsTheEngineStarted();
};

// Compares the whole list of publications, so an extra, absent or moved call fails. The response
// sum and difference come twice: once with the response itself and once more at the very end.
void TestCdShrinkage::noTrackingPublishes()
{
    EngineHarness e;
    setUp(e);
    e.m_shrinkageEdgesWidth = DoubleArray{1.234, 0.0};
    e.CalculateShrinkageMapping();
    QCOMPARE(e.names(), QStringList({"UpdateChangesActuatorResponseStats", "UpdateChangesActuatorResponseArray",
                                     "UpdateChangesActuatorResponseSum", "UpdateChangesActuatorResponseDiff",
                                     "UpdateChangesCdControlMappingArray", "UpdateChangesShrinkageProfileStats",
                                     "UpdateChangesShrinkageProfileArray", "UpdateChangesShrinkageProfileWidth",
                                     "UpdateChangesShrinkageSheetWidth", "UpdateChangesMachineTrimWidth",
                                     "UpdateChangesShrinkageEdgesWidth", "UpdateChangesShrinkageEdgesHeight",
                                     "UpdateChangesShrinkageEdgesOffset", "UpdateChangesActuatorResponseSum",
                                     "UpdateChangesActuatorResponseDiff"}));
    QCOMPARE(e.m_shrinkageEdgesWidth.at(0), 1.23);  // only rounded
    const DoubleArray mapping = e.last("UpdateChangesCdControlMappingArray").doubles();
    // Zone numbers start at 1 and array indexes at 0: zone 3 is index 2 and zone 18 is index 17.
    // The polynomial has to pass through both bump-test points whatever the edges do.
    QVERIFY(std::fabs(mapping.at(2) - 25.5) < 1e-3);
    QVERIFY(std::fabs(mapping.at(17) - 175.5) < 1e-3);
    // The zone widths add up to the mapped sheet width (no edge offsets).
    double sum = 0.0;
    for (double w : e.m_shrinkageProfileWidth)
        sum += w;
    // The mapped width is kept to two decimals, so the sum must be rounded the same way before the
    // two can be equal.
    QCOMPARE(e.m_mappedSheetWidth, std::round(sum * 100.0) / 100.0);
    QCOMPARE(e.m_machineTrimWidth, 2000.0);
    QCOMPARE(e.last("UpdateChangesShrinkageSheetWidth").values.at(0).toDouble(), e.m_mappedSheetWidth);
}

void TestCdShrinkage::dieboltsPublishSimulationEdges()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorType = 10;
    e.m_simulationEdgeOffsets = DoubleArray{2.0, 3.0};
    e.CalculateShrinkageMapping();
    IntArray edges;
    e.CalculateMappingEdgeDataboxes(edges, false);
    // The edges are counts of databoxes off the sheet, lower side first. Adding to the lower count
    // and subtracting from the upper one moves both edges towards higher databoxes for positive
    // offsets.
    QCOMPARE(e.m_simulationEdgeDataboxes, IntArray({edges[0] + 2, edges[1] - 3}));
    const QStringList names = e.names();
    QCOMPARE(names.indexOf("UpdateChangesSimulationEdgeDataboxes"),
             names.indexOf("UpdateChangesShrinkageEdgesOffset") + 1);
}

void TestCdShrinkage::edgeDataboxes()
{
    EngineHarness e;
    e.start(10, 100);
    for (int i = 0; i < 10; ++i)
        e.m_cdControlMappingArray[i] = 10.0 * i + 5.5;  // zone 1 at 5.5 .. zone 10 at 95.5
    e.m_shrinkageEdgesOffset = DoubleArray{1.5, 0.25};
    e.m_shrinkageEdgesWidth = DoubleArray{1.0, 2.0};
    IntArray edges;
    // The offsets are in zones counted inwards from the outer zone on that side; the whole part
    // picks the segment and the fraction interpolates in it. The flag false leaves the edge widths
    // out.
    e.CalculateMappingEdgeDataboxes(edges, false);
    // Lower: segment 1, half way from 15.5 to 25.5, less 1 -> 19.5 -> 20.
    // Upper: segment 0, a quarter of 10 plus 100 - 95.5 -> 7.
    QCOMPARE(edges, IntArray({20, 7}));
    // With true the edge width is added to the offset: 1.5 + 1.0 = 2.5 on the lower side and 0.25
    // + 2.0 = 2.25 on the upper side.
    e.CalculateMappingEdgeDataboxes(edges, true);
    // Lower 2.5: segment 2 -> 29.5 -> 30; upper 2.25: segment 2 (k = 8) -> 2.5 + 100 - 75.5 = 27.
    QCOMPARE(edges, IntArray({30, 27}));
    e.m_shrinkageEdgesOffset = DoubleArray{0.0, 0.0};
    // With no offset the lower edge is zone 1 itself: 0.5 less 1 gives -0.5, which must not come
    // out as a negative count.
    e.m_cdControlMappingArray[0] = 0.5;
    e.CalculateMappingEdgeDataboxes(edges, false);
    QCOMPARE(edges[0], 0);  // raised to 0 when not positive
}

void TestCdShrinkage::heightTrackingReducesGain()
{
    EngineHarness e;
    setUp(e);
    e.CalculateShrinkageMapping();
    const double mapped = e.m_mappedSheetWidth;
    const double heights = e.m_shrinkageEdgesHeight.at(0);

    // A second engine starts from the same settings as the first, so the target is exactly 10 mm
    // above what its own first pass maps.
    EngineHarness t;
    setUp(t);
    t.m_scannerSheetWidthTracking = 2;
    t.m_scannerSheetWidth = mapped + 10.0;
    t.verbose = 2;
    qInstallMessageHandler(capture);
    t.CalculateShrinkageMapping();
    qInstallMessageHandler(nullptr);
    const QList<double> g = gains();
    QVERIFY(g.size() >= 3);
    QCOMPARE(g.at(0), 0.5);
    // The first step lowers both edge heights by (about) 10 x 0.5.
    QCOMPARE(heights, 5.0);
    // Both heights start at 5.0 and lose about 10 x 0.5 = 5, which leaves them just above 0. The
    // last digit stays open because the difference is only 10 after rounding.
    QVERIFY(!g_lines.filter(QRegularExpression(QStringLiteral(
                                "iteration #1 valid: 1 gain: 0.5 diff: 10 width: 0 0 height: 0.00\\d 0.00\\d offset: 0 0")))
                 .isEmpty());
    // Each change of sign of the difference takes a fifth off the gain.
    QList<double> distinct;
    // Joins runs of equal gain, so 0.5, 0.4, 0.4, 0.32 becomes 0.5, 0.4, 0.32. The number of
    // passes between two sign changes then does not matter.
    for (double v : g)
        if (distinct.isEmpty() || distinct.last() != v)
            distinct << v;
    QVERIFY(distinct.size() >= 2);
    QCOMPARE(distinct.at(1), 0.4);
    if (distinct.size() > 2)
        QCOMPARE(distinct.at(2), 0.32);
    QVERIFY(std::fabs(t.m_mappedSheetWidth - (mapped + 10.0)) <= 0.11);
}

void TestCdShrinkage::passLimit()
{
    EngineHarness e;
    setUp(e);
    // The linear model ignores the edge heights: the difference never closes.
    e.m_cdControlMappingModel = 0;
    // The heights start high enough for 20 steps down without going below 0, since a negative
    // height would end the run as invalid before the pass limit.
    e.m_shrinkageEdgesHeight = DoubleArray{50.0, 50.0};
    e.CalculateShrinkageMapping();
    e.m_scannerSheetWidthTracking = 2;
    // The difference keeps its sign and size over all passes, so the gain stays at 0.5 and the
    // total change is 20 x 0.1 = 2.0. It must also be large enough not to count as closed.
    e.m_scannerSheetWidth = e.m_mappedSheetWidth + 0.2;
    e.verbose = 2;
    qInstallMessageHandler(capture);
    e.CalculateShrinkageMapping();
    qInstallMessageHandler(nullptr);
    QCOMPARE(gains().size(), 20);
    // 20 steps of 0.2 x 0.5 each.
    QCOMPARE(e.m_shrinkageEdgesHeight, DoubleArray({48.0, 48.0}));
}

void TestCdShrinkage::edgeRatioPresetAndInvalidStep()
{
    EngineHarness e;
    setUp(e);
    e.m_cdControlMappingModel = 2;
    e.m_shrinkageEdgesHeight = DoubleArray{0.0, 0.0};
    e.m_shrinkageEdgesWidth = DoubleArray{2.0, 2.0};
    e.CalculateShrinkageMapping();
    // Taken after the first run, because that run may round the widths; the comparison at the end
    // then sees only what the tracking run changed.
    const DoubleArray widths = e.m_shrinkageEdgesWidth;
    e.m_shrinkageEdgesHeight = DoubleArray{0.0, 0.0};
    e.m_scannerSheetWidthTracking = 3;
    // A wider target asks for less shrinkage at the edges, which is what drives the height step
    // below 0.
    e.m_scannerSheetWidth = e.m_mappedSheetWidth + 20.0;
    e.verbose = 2;
    qInstallMessageHandler(capture);
    e.CalculateShrinkageMapping();
    qInstallMessageHandler(nullptr);
    // A height step below 0 makes the iteration invalid: one pass, nothing stored.
    QCOMPARE(gains().size(), 1);
    QVERIFY(!g_lines.filter(QStringLiteral("iteration #1 valid: 0")).isEmpty());
    QCOMPARE(e.m_shrinkageEdgesHeight, DoubleArray({0.0, 0.0}));
    QCOMPARE(e.m_shrinkageEdgesWidth, widths);
}

// Mode 4 has its own test, because it follows the scanner's edge databoxes and not a sheet width.
void TestCdShrinkage::trackingModes_data()
{
    QTest::addColumn<int>("tracking");
    QTest::addColumn<int>("model");
    QTest::newRow("1 edge width") << 1 << 2;
    QTest::newRow("2 edge height") << 2 << 1;
    QTest::newRow("3 edge ratio") << 3 << 2;
    QTest::newRow("5 edge offset") << 5 << 1;
}

void TestCdShrinkage::trackingModes()
{
    QFETCH(int, tracking);
    QFETCH(int, model);
    EngineHarness e;
    setUp(e);
    e.m_cdControlMappingModel = model;
    // All three edge settings start above 0, so whichever one a mode adjusts has room to move. The
    // width to height ratio starts at 2 / 10 = 0.2, the value checked for mode 3.
    e.m_shrinkageEdgesWidth = DoubleArray{2.0, 2.0};
    e.m_shrinkageEdgesHeight = DoubleArray{10.0, 10.0};
    e.m_shrinkageEdgesOffset = DoubleArray{0.5, 0.5};
    e.CalculateShrinkageMapping();
    const double before = e.m_mappedSheetWidth;
    e.m_scannerSheetWidthTracking = tracking;
    e.m_scannerSheetWidth = before - 20.0;
    e.CalculateShrinkageMapping();
    QVERIFY2(std::fabs(e.m_mappedSheetWidth - (before - 20.0)) <= 0.15,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(e.m_mappedSheetWidth)));
    if (tracking == 3) {
        // The ratio of width to height stays.
        QVERIFY(std::fabs(e.m_shrinkageEdgesWidth.at(0) / e.m_shrinkageEdgesHeight.at(0) - 0.2) < 0.01);
    }
}

void TestCdShrinkage::edgePositionTracking()
{
    EngineHarness e;
    setUp(e);
    e.m_cdControlMappingModel = 2;
    e.m_shrinkageEdgesWidth = DoubleArray{2.0, 2.0};
    e.m_shrinkageEdgesHeight = DoubleArray{10.0, 10.0};
    e.m_scannerSheetWidthTracking = 4;
    // The first databox 15 leaves 14 off the sheet, and the last one 186 leaves 200 - 186 = 14 on
    // the other side.
    e.m_scannerProfileStats[StatsFirst] = 15.0;
    e.m_scannerProfileStats[StatsLast] = 186.0;
    e.CalculateShrinkageMapping();
    IntArray edges;
    e.CalculateMappingEdgeDataboxes(edges, false);
    // Both edges within one databox of the scanner's edges.
    QVERIFY2(std::abs(edges[0] - 14) <= 1, qPrintable(QString::number(edges[0])));
    QVERIFY2(std::abs(edges[1] - 14) <= 1, qPrintable(QString::number(edges[1])));
}

void TestCdShrinkage::sheetBreakRunsOnce()
{
    EngineHarness e;
    setUp(e);
    // During a break the actual width counts as 0 even though 1500 mm is set and tracking is on.
    // The mapping is still calculated once, but the edge heights keep their 5.0.
    e.m_machineSheetBreak = true;
    e.m_scannerSheetWidthTracking = 2;
    e.m_scannerSheetWidth = 1500.0;
    e.verbose = 2;
    qInstallMessageHandler(capture);
    e.CalculateShrinkageMapping();
    qInstallMessageHandler(nullptr);
    QVERIFY(!g_lines.filter(QStringLiteral("actual sheet width (by scanner or databoxes): 0")).isEmpty());
    QCOMPARE(gains().size(), 1);
    QCOMPARE(e.m_shrinkageEdgesHeight, DoubleArray({5.0, 5.0}));
}

void TestCdShrinkage::needsTheEngineStarted()
{
    EngineHarness e;
    setUp(e);
    e.m_initialised = false;
    e.CalculateShrinkageMapping();
    QVERIFY(e.calls.isEmpty());
    e.m_initialised = true;
    // Two equal bump-test zones give no zone distance to derive databoxes per zone from, and the
    // stored value is 0 as well. The calculation has to stop before it publishes anything, even
    // with the engine initialised.
    e.m_bumpTestZones = IntArray{0, 0};
    e.m_databoxesPerZone = 0.0;
    e.CalculateShrinkageMapping();
    QVERIFY(e.calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestCdShrinkage)
#include "tst_cdshrinkage.moc"
