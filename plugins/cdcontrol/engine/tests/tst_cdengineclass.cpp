// The CD control engine class: defaults of a fresh engine, the sizing of its
// arrays for the counts, and the hooks of the engine itself.

#include "cdcontrolharness.h"

#include <QtTest>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

// Pins down what a new engine contains, how its arrays follow from the configured counts, and what
// its hooks do when nobody overrides them. The tests set counts on a harness engine and call
// InitArrays, which either sizes the zone and databox arrays together or leaves them empty when a
// count is too small. Counts therefore have to be set before that call. The hook tests differ: one
// uses the bare engine class, since the harness overrides the hooks, and the other only counts
// entries of the hook list.
class TestCdEngineClass : public QObject
{
    Q_OBJECT

private slots:
    void freshEngineDefaults();
    void sizing_data();
    void sizing();
    void gradeTables();
    void engineHooksDoNothing();
    void everyHookIsInTheList();
};

void TestCdEngineClass::freshEngineDefaults()
{
    // Neither start nor InitArrays is called, so the values below come from construction alone.
    EngineHarness e;
    QCOMPARE(e.m_actuatorType, 4);
    QCOMPARE(e.m_nbrZones, 10);
    QCOMPARE(e.m_nbrDataboxes, 100);
    QCOMPARE(e.m_machineTransportDelay, 30.0);
    QCOMPARE(e.m_machineReelNumber, quint64(1));
    QVERIFY(e.m_machineSheetBreak);
    QVERIFY(e.m_machineSheetBreakPending);
    QVERIFY(e.m_actuatorNoRealFeedbacks);
    QCOMPARE(e.m_actuatorOffsheetZonesMode, 4);
    QCOMPARE(e.m_actuatorStepsForFullRange, 1001);
    QCOMPARE(e.m_cdControlCounter, 4);
    QCOMPARE(e.m_adaptiveDepth, 4);
    QCOMPARE(e.m_adaptiveDepthMinimum, 4);
    QCOMPARE(e.m_adaptiveDepthMaximum, 4);
    QCOMPARE(e.m_cdControlOptimizationMode, 1);
    QCOMPARE(e.m_cdControlMappingModel, 1);
    QCOMPARE(e.m_shrinkageEdgeRatioPreset, 0.166667);
    QCOMPARE(e.m_correlationModel, 2);
    QCOMPARE(e.m_databoxesPerZone, 1.0);
    QVERIFY(!e.m_initialised);
    QVERIFY(!e.m_controlActionPending);
    QVERIFY(e.m_controlReady.isEmpty());
    // 10 zones of 100 mm with full-width edge zones.
    QCOMPARE(e.m_scannerSheetWidthMaximum, 1000.0);
    QCOMPARE(e.m_scannerSheetWidthMinimum, 800.0);
    // Every array starts empty; the matrices have the default shapes.
    QVERIFY(e.m_actuatorFeedbackArray.isEmpty());
    QVERIFY(e.m_cdControlErrorProfileArray.isEmpty());
    QVERIFY(e.m_machineEdgesTrimOffset.isEmpty());
    // The model matrix has a row per databox and a column per zone; the control matrix has the
    // opposite shape. They are sized already, although the arrays are still empty.
    QCOMPARE(e.m_modelMatrix.rows(), 100u);
    QCOMPARE(e.m_modelMatrix.cols(), 10u);
    QCOMPARE(e.m_controlMatrix.rows(), 10u);
    QCOMPARE(e.m_controlMatrix.cols(), 100u);
    QCOMPARE(e.m_positionMatrix.rows(), 10u);
    QCOMPARE(e.m_simulationPositionDeltas.size(), std::size_t(10));
    QCOMPARE(e.m_simulationResponse.size(), std::size_t(100));
}

void TestCdEngineClass::sizing_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("databoxes");
    QTest::addColumn<bool>("sized");
    QTest::newRow("10 x 100") << 10 << 100 << true;
    // The smallest counts accepted, as the last two rows show: one databox or one zone fewer
    // leaves everything empty.
    QTest::newRow("2 x 10") << 2 << 10 << true;
    QTest::newRow("480 x 5000") << 480 << 5000 << true;
    QTest::newRow("9 databoxes") << 10 << 9 << false;
    QTest::newRow("1 zone") << 1 << 100 << false;
}

void TestCdEngineClass::sizing()
{
    QFETCH(int, zones);
    QFETCH(int, databoxes);
    QFETCH(bool, sized);
    EngineHarness e;
    e.m_nbrZones = zones;
    e.m_nbrDataboxes = databoxes;
    e.InitArrays();

    // A refused count empties both kinds of array: 9 databoxes with 10 valid zones still expects 0
    // zones.
    const int z = sized ? zones : 0;
    const int d = sized ? databoxes : 0;
    QCOMPARE(e.m_actuatorFeedbackArray.size(), z);
    QCOMPARE(e.m_actuatorZoneStatus.size(), z);
    QCOMPARE(e.m_actuatorZoneInLocal.size(), z);
    QCOMPARE(e.m_cdControlMappingArray.size(), z);
    QCOMPARE(e.m_feedbackShapeChange.size(), z);
    // Half the zone count, so 480 zones give 240 frequencies and 2 zones give 1.
    QCOMPARE(e.m_cdControlOptimizationFrequencies.size(), z / 2);
    QCOMPARE(e.m_cdControlErrorProfileArray.size(), d);
    QCOMPARE(e.m_scannerProfileRawFlags.size(), d);
    QCOMPARE(e.m_actuatorResponseSum.size(), d);
    // The lengths from here on are fixed and do not follow the counts; 441 is the 21 by 21 grid of
    // the correlation scan.
    QCOMPARE(e.m_actuatorResponseArray.size(), sized ? 101 : 0);
    QCOMPARE(e.m_cdControlCorrelationCoeffMatrix.size(), sized ? 441 : 0);
    QCOMPARE(e.m_correlationTrendTime.size(), sized ? 480 : 0);
    QCOMPARE(e.m_actuatorStoredSetpointTexts.size(), sized ? 20 : 0);
    QCOMPARE(e.m_actuatorZoneStatusMasks.size(), sized ? 4 : 0);
    // The checks below read element 0 and expect default contents, which empty arrays do not have.
    if (!sized)
        return;
    for (double v : e.m_actuatorFeedbackArray)
        QCOMPARE(v, 0.0);
    for (double v : e.m_actuatorResponseArray)
        QCOMPARE(v, 0.0);
    QCOMPARE(e.m_shrinkageEdgesHeight, DoubleArray({5.0, 5.0}));
    QCOMPARE(e.m_shrinkageEdgesWidth, DoubleArray({0.0, 0.0}));
    QCOMPARE(e.m_machineEdgesTrimOffset.size(), 2);
    QVERIFY(!e.m_correlationTrendTime.at(0).isValid());
    QCOMPARE((e.m_scannerRawLowerEdges), (EdgeHistory{0, 0, 0, 0}));
    // Edges are databox indices from 0, so the upper history starts at the last one, 99 for 100
    // databoxes.
    QCOMPARE((e.m_scannerRaw2UpperEdges), (EdgeHistory{d - 1, d - 1, d - 1, d - 1}));
    // The casts are needed because QCOMPARE wants both sides to have the same type.
    QCOMPARE(e.m_modelMatrix.rows(), std::uint32_t(d));
    QCOMPARE(e.m_controlMatrix.rows(), std::uint32_t(z));
    QCOMPARE(e.m_positionMatrix.cols(), std::uint32_t(z));
    QCOMPARE(e.m_simulationResponse.size(), std::size_t(d));
}

void TestCdEngineClass::gradeTables()
{
    EngineHarness e;
    e.m_nbrGradeEntries = 3;
    // Entered before the sizing, to show that InitArrays extends the list to three entries and
    // keeps the code already there.
    e.m_gradeCodes.append(QStringLiteral("standard"));
    e.InitArrays();
    QCOMPARE(e.m_gradeCodes.size(), 3);
    QCOMPARE(e.m_gradeCodes.at(0), QStringLiteral("standard"));
    QCOMPARE(e.m_gradeModelCounts, IntArray({1, 1, 1}));
    QCOMPARE(e.m_gradeEnableModels, BoolArray({false, false, false}));
    QCOMPARE(e.m_gradeMappingTable, IntArray({0, 0, 0}));

    EngineHarness none;
    // With 481 entries the grade tables are refused and stay empty, although the zone and databox
    // counts are valid.
    none.m_nbrGradeEntries = 481;
    none.InitArrays();
    QVERIFY(none.m_gradeCodes.isEmpty());
}

void TestCdEngineClass::engineHooksDoNothing()
{
    // The base class is used directly, because the harness would answer with its own overrides.
    CdControlCalculations engine;
    QCOMPARE(engine.UpdateChangesCdControlMappingArray(DoubleArray({1.0}), 0, 0), 0);
    QCOMPARE(engine.UpdateChangesCdControlCounter(3), 0);
    QCOMPARE(engine.UpdateChangesCdControlControlReady(true, 0), 0);
    QVERIFY(!engine.StartMachineRemainingTimeTimer());
    // Returns nothing to compare; the call only has to come back.
    engine.AddLogEntry(QStringLiteral("text"));
}

void TestCdEngineClass::everyHookIsInTheList()
{
    // The harness overrides every listed hook (with override), and with the
    // three hooks of their own shape the list makes the 101 hooks.
    int listed = 0;
// Ignores both arguments and adds one per list entry. It is passed for both macro parameters, so
// entries of either kind are counted.
#define COUNT_HOOK(name, Type) ++listed;
    CDCONTROL_ENGINE_HOOKS(COUNT_HOOK, COUNT_HOOK)
#undef COUNT_HOOK
    QCOMPARE(listed + 3, 101);
}

QTEST_GUILESS_MAIN(TestCdEngineClass)
#include "tst_cdengineclass.moc"
