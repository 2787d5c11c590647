// Databoxes per zone from the bump test, the received mapping array with its
// linear default, and the actuator-type defaults.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;


// Each test function builds its own EngineHarness, so no state passes between tests or data rows.
// The harness records the engine's publishing calls by name, and the tests check members and
// recorded calls together.
class TestCdBumpTest : public QObject
{
    Q_OBJECT

private slots:
    void databoxesPerZone();
    void databoxesPerZoneNeedsABumpTest_data();
    void databoxesPerZoneNeedsABumpTest();
    void mappingArrayDefault_data();
    void mappingArrayDefault();
    void mappingArrayTakesValues();
    void actuatorTypeDefaults_data();
    void actuatorTypeDefaults();
    void defaultsPublishInOrder();
    void defaultsKeepStampedTrendEntries();
    void dieboltDefaultsNeedADataboxWidth();
    void defaultsForTwoZonesKeepTheDataboxWidth();
};

void TestCdBumpTest::databoxesPerZone()
{
    EngineHarness e;
    e.start(30, 300);
    e.m_bumpTestZones = IntArray{3, 28};
    e.m_bumpTestDataboxes = DoubleArray{20.5, 270.5};
    e.CalculateDataboxesPerZone();
    // (270.5 - 20.5) databoxes over the 28 - 3 = 25 zones between the bump-test zones give 10.
    QCOMPARE(e.m_databoxesPerZone, 10.0);
    // The response follows at once.
    QCOMPARE(e.names().first(), QStringLiteral("UpdateChangesActuatorResponseStats"));
}

// Each row spoils one condition of the calculation: the two databoxes or zones coincide, one of
// them is 0, or a zone lies outside the 30 started zones.
void TestCdBumpTest::databoxesPerZoneNeedsABumpTest_data()
{
    QTest::addColumn<IntArray>("zones");
    QTest::addColumn<DoubleArray>("databoxes");
    QTest::newRow("equal databoxes") << IntArray{3, 28} << DoubleArray{20.5, 20.5};
    QTest::newRow("zone 0") << IntArray{0, 28} << DoubleArray{20.5, 270.5};
    QTest::newRow("equal zones") << IntArray{5, 5} << DoubleArray{20.5, 270.5};
    QTest::newRow("databox 0") << IntArray{3, 28} << DoubleArray{0.0, 270.5};
    QTest::newRow("zone beyond the zones") << IntArray{3, 31} << DoubleArray{20.5, 270.5};
}

void TestCdBumpTest::databoxesPerZoneNeedsABumpTest()
{
    QFETCH(IntArray, zones);
    QFETCH(DoubleArray, databoxes);
    EngineHarness e;
    e.start(30, 300);
    // A value the calculation would not give for these inputs, so an unchanged 7 shows that
    // nothing was stored.
    e.m_databoxesPerZone = 7.0;
    e.m_bumpTestZones = zones;
    e.m_bumpTestDataboxes = databoxes;
    // The expected message must be registered before the call. Qt Test fails the row if it never
    // arrives, so the refusal has to be logged for this row.
    if (QByteArray(QTest::currentDataTag()) == "zone beyond the zones")
        QTest::ignoreMessage(QtDebugMsg, "engine: databoxes per zone not calculated: bump-test zones 3 and 31 span no width");
    e.CalculateDataboxesPerZone();
    QCOMPARE(e.m_databoxesPerZone, 7.0);
    QVERIFY(e.calls.isEmpty());
}

void TestCdBumpTest::mappingArrayDefault_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<DoubleArray>("mapping");
    // For 100 databoxes the second zone lies at databox 1 and the last but one at databox 100.
    // With ten zones, seven steps lie between them, 99 / 7 = 14.14 each, and the outermost zones
    // fall outside at about -13.1 and 114.1.
    const double step = 99.0 / 7.0;
    DoubleArray ten;
    for (int i = 0; i < 10; ++i)
        ten.append(step * (i - 1) + 1.0);
    QTest::newRow("10 zones") << 10 << ten;
    // One step of 99 lies between the two inner zones, so the outer ones land at 1 - 99 and 100 +
    // 99.
    QTest::newRow("4 zones") << 4 << DoubleArray{-98.0, 1.0, 100.0, 199.0};
    // With three zones there is no step between a second and a last but one zone, as both are the
    // same. The default runs from the first zone to the last instead, in steps of 99 / 2 = 49.5.
    QTest::newRow("3 zones") << 3 << DoubleArray{1.0, 50.5, 100.0};
    QTest::newRow("2 zones") << 2 << DoubleArray{1.0, 100.0};
}

void TestCdBumpTest::mappingArrayDefault()
{
    QFETCH(int, zones);
    QFETCH(DoubleArray, mapping);
    EngineHarness e;
    e.start(zones, 100);
    // A written array whose middle zone is 0 is replaced whole, written values included.
    e.CheckMappingArray(toVariants(DoubleArray{5.0}), 0);
    QCOMPARE(e.m_cdControlMappingArray.size(), zones);
    // Compared with a tolerance because steps such as 99 / 7 are not exact in binary.
    for (int i = 0; i < zones; ++i)
        QVERIFY(std::fabs(e.m_cdControlMappingArray.at(i) - mapping.at(i)) < 1e-9);
    // The new mapping is published before the response sums that are calculated from it.
    QCOMPARE(e.names().first(), QStringLiteral("UpdateChangesCdControlMappingArray"));
    QCOMPARE(e.last("UpdateChangesCdControlMappingArray").doubles(), e.m_cdControlMappingArray);
    QVERIFY(e.count("UpdateChangesActuatorResponseSum") == 1);
}

void TestCdBumpTest::mappingArrayTakesValues()
{
    EngineHarness e;
    e.start(4, 40);
    JorvVArray values;
    // The text in the middle is no number and must leave its zone alone instead of setting it to
    // 0.
    values << QVariant(10.0) << QVariant(QStringLiteral("x")) << QVariant(30.0);
    // Differs from 0, so a skipped value can be told from one converted to 0.
    e.m_cdControlMappingArray[1] = 15.0;
    e.CheckMappingArray(values, 0);
    // The fourth zone got no value and keeps its 0. This 0 is not in the middle, so it doesn't
    // bring in the linear default.
    QCOMPARE(e.m_cdControlMappingArray, DoubleArray({10.0, 15.0, 30.0, 0.0}));
    // No default was built, but the sums follow the new mapping.
    QCOMPARE(e.names(), QStringList({"UpdateChangesActuatorResponseSum", "UpdateChangesActuatorResponseDiff"}));
    // Values beyond the zones are cut; a negative index or no initialised flag does nothing.
    e.clearCalls();
    // Three values from index 3 on: only the first still fits into the four zones.
    e.CheckMappingArray(toVariants(DoubleArray{1, 2, 3}), 3);
    QCOMPARE(e.m_cdControlMappingArray.at(3), 1.0);
    e.clearCalls();
    e.CheckMappingArray(toVariants(DoubleArray{1}), -1);
    e.m_initialised = false;
    // The index and the value are valid here, so only the cleared flag can stop the 9 from
    // reaching zone 0.
    e.CheckMappingArray(toVariants(DoubleArray{9}), 0);
    QVERIFY(e.calls.isEmpty());
    QCOMPARE(e.m_cdControlMappingArray.at(0), 10.0);
}

void TestCdBumpTest::actuatorTypeDefaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("databoxes");
    QTest::addColumn<double>("linearPreset");
    QTest::addColumn<double>("databoxWidth");
    QTest::addColumn<IntArray>("bumpZones");
    QTest::addColumn<DoubleArray>("bumpDataboxes");
    QTest::addColumn<double>("newDataboxWidth");
    QTest::addColumn<bool>("autoCenter");
    QTest::addColumn<int>("tracking");
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("sheetMaximum");
    QTest::addColumn<double>("sheetMinimum");

    // The first zone is (60 + 3) / 6 = 10 in whole numbers and the second its mirror, 61 - 10 =
    // 51. The databoxes lie around the middle, 300.5, at 20.5 zones * 10 databoxes * 0.975 = 199.9
    // to each side, the 0.975 coming from the 2.5 percent preset. They are rounded to one decimal,
    // giving 100.6 and 500.4.
    QTest::newRow("60 zones, weight slice lip") << 4 << 60 << 600 << 2.5 << 0.0 << IntArray{10, 51}
                                                << DoubleArray{100.6, 500.4} << 9.947 << false << 0 << 1 << 5.0
                                                << 0.0 << 0.0 << 6000.0 << 4800.0;
    // (20 + 3) / 6 = 3 and 21 - 3 = 18. Around the middle 150.5, 7.5 zones * 15 databoxes * 0.975
    // = 109.7 gives 40.8 and 260.2.
    QTest::newRow("20 zones, steam box") << 0 << 20 << 300 << 2.5 << 0.0 << IntArray{3, 18}
                                         << DoubleArray{40.8, 260.2} << 6.632 << false << 0 << 1 << 5.0 << 0.0
                                         << 0.0 << 2000.0 << 1600.0;
    // The higher zone comes first, and its databox with it. The expected databoxes fit a spacing
    // of 10 per zone, not 100 / 8 = 12.5: 3.5 * 10 * 0.995 = 34.8 on both sides of 50.5. The edge
    // width is written as a product because 60.0 * 0.166667 is slightly more than 10.
    QTest::newRow("8 diebolts") << 10 << 8 << 100 << 0.5 << 10.0 << IntArray{8, 1} << DoubleArray{85.3, 15.7}
                                << 10.0 << true << 4 << 2 << 60.0 << 60.0 * 0.166667 << 1.5 << 760.0 << 360.0;
    QTest::newRow("20 diebolts") << 10 << 20 << 200 << 0.5 << 10.0 << IntArray{12, 9}
                                 << DoubleArray{115.4, 85.6} << 10.0 << true << 4 << 2 << 60.0
                                 << 60.0 * 0.166667 << 1.5 << 1900.0 << 900.0;
}

void TestCdBumpTest::actuatorTypeDefaults()
{
    QFETCH(int, type);
    QFETCH(int, zones);
    QFETCH(int, databoxes);
    QFETCH(double, linearPreset);
    QFETCH(double, databoxWidth);
    QFETCH(IntArray, bumpZones);
    QFETCH(DoubleArray, bumpDataboxes);
    QFETCH(double, newDataboxWidth);
    QFETCH(bool, autoCenter);
    QFETCH(int, tracking);
    QFETCH(int, model);
    QFETCH(double, height);
    QFETCH(double, width);
    QFETCH(double, offset);
    QFETCH(double, sheetMaximum);
    QFETCH(double, sheetMinimum);

    EngineHarness e;
    e.start(zones, databoxes);
    e.m_actuatorType = type;
    e.m_shrinkageLinearPreset = linearPreset;
    e.m_databoxPhysicalWidth = databoxWidth;
    // Set to a value other than 0, so the rows can tell offsets that are reset to 0 from those
    // that are kept at 1.5 for the diebolts.
    e.m_shrinkageEdgesOffset = DoubleArray{1.5, 1.5};
    // Starts as the opposite of the expected value, so the defaults have to set it in each row.
    e.m_scannerProfileAutoCenter = !autoCenter;
    // Stays 1 unless the databoxes per zone are recalculated.
    e.m_databoxesPerZone = 1.0;
    e.InitActuatorTypeDefaults();

    QCOMPARE(e.m_bumpTestZones, bumpZones);
    QCOMPARE(e.m_bumpTestDataboxes, bumpDataboxes);
    QCOMPARE(e.m_databoxPhysicalWidth, newDataboxWidth);
    QCOMPARE(e.m_scannerProfileAutoCenter, autoCenter);
    QCOMPARE(e.m_scannerSheetWidthTracking, tracking);
    QCOMPARE(e.m_cdControlMappingModel, model);
    QCOMPARE(e.m_shrinkageEdgesHeight, DoubleArray({height, height}));
    QCOMPARE(e.m_shrinkageEdgesWidth, DoubleArray({width, width}));
    QCOMPARE(e.m_shrinkageEdgesOffset, DoubleArray({offset, offset}));
    QVERIFY(std::fabs(e.m_scannerSheetWidthMaximum - sheetMaximum) < 1e-9);
    QVERIFY(std::fabs(e.m_scannerSheetWidthMinimum - sheetMinimum) < 1e-9);
    // Only the diebolts recalculate the databoxes per zone here.
    const double perZone = (bumpDataboxes[1] - bumpDataboxes[0]) / e.CalculateZoneRangeWidth(bumpZones[0], bumpZones[1]);
    QCOMPARE(e.m_databoxesPerZone, type == 10 ? perZone : 1.0);
    // Entries from different places in the trends: without time stamps, the entries are filled
    // with the defaults, far beyond the first few.
    QCOMPARE(e.m_correlationTrendLower.at(479), bumpDataboxes[0]);
    QCOMPARE(e.m_correlationTrendUpperRaw.at(0), bumpDataboxes[1]);
    QCOMPARE(e.m_correlationTrendGain.at(7), 1.0);
}

void TestCdBumpTest::defaultsPublishInOrder()
{
    EngineHarness e;
    e.start(60, 600);
    e.InitActuatorTypeDefaults();
    // The whole list is compared, so an added, missing or moved publication fails the test. Raw
    // trend values come before the filtered ones of the same name.
    QCOMPARE(e.names(), QStringList({"UpdateChangesBumpTestZones", "UpdateChangesBumpTestDataboxes",
                                     "UpdateChangesDataboxPhysicalWidth", "UpdateChangesScannerProfileAutoCenter",
                                     "UpdateChangesShrinkageEdgesHeight", "UpdateChangesShrinkageEdgesWidth",
                                     "UpdateChangesShrinkageEdgesOffset", "UpdateChangesScannerSheetWidthTracking",
                                     "UpdateChangesScannerSheetWidthMaximum",
                                     "UpdateChangesScannerSheetWidthMinimum", "UpdateChangesCdControlMappingModel",
                                     "UpdateChangesCdControlCorrelationTrendCoeff",
                                     "UpdateChangesCdControlCorrelationTrendLowerRaw",
                                     "UpdateChangesCdControlCorrelationTrendLower",
                                     "UpdateChangesCdControlCorrelationTrendUpperRaw",
                                     "UpdateChangesCdControlCorrelationTrendUpper",
                                     "UpdateChangesCdControlCorrelationTrendGainRaw",
                                     "UpdateChangesCdControlCorrelationTrendGain"}));
    // The same result as in the 60-zone row of actuatorTypeDefaults_data().
    QCOMPARE(e.last("UpdateChangesDataboxPhysicalWidth").values.at(0).toDouble(), 9.947);
    QCOMPARE(e.last("UpdateChangesScannerProfileAutoCenter").values.at(0).type(), QVariant::Bool);
}

void TestCdBumpTest::defaultsKeepStampedTrendEntries()
{
    EngineHarness e;
    e.start(60, 600);
    // A valid time marks trend entry 0 as real data, which the defaults must not overwrite. Entry
    // 1 has no time and takes them.
    e.m_correlationTrendTime[0] = QDateTime::currentDateTime();
    e.m_correlationTrendCoeff[0] = 77.0;
    e.m_correlationTrendLower[0] = 123.0;
    e.InitActuatorTypeDefaults();
    QCOMPARE(e.m_correlationTrendCoeff.at(0), 77.0);
    QCOMPARE(e.m_correlationTrendLower.at(0), 123.0);
    // The first default bump-test databox for 60 zones and 600 databoxes.
    QCOMPARE(e.m_correlationTrendLower.at(1), 100.6);
    QCOMPARE(e.m_correlationTrendGainRaw.at(1), 1.0);
}

void TestCdBumpTest::dieboltDefaultsNeedADataboxWidth()
{
    EngineHarness e;
    e.start(20, 200);
    e.m_actuatorType = 10;
    // A width of 0 is below the 1e-6 limit, and the defaults for type 10 are refused as a whole.
    e.m_databoxPhysicalWidth = 0.0;
    QTest::ignoreMessage(QtDebugMsg, "engine: actuator type defaults refused: databox physical width 0 below 1e-6");
    e.InitActuatorTypeDefaults();
    QVERIFY(e.calls.isEmpty());
    // The refusal comes before the first assignment: the zones are still unset and the model is
    // not the 2 that the diebolts would get.
    QCOMPARE(e.m_bumpTestZones, IntArray({0, 0}));
    QCOMPARE(e.m_cdControlMappingModel, 1);
}

void TestCdBumpTest::defaultsForTwoZonesKeepTheDataboxWidth()
{
    EngineHarness e;
    e.start(2, 100);
    e.m_databoxPhysicalWidth = 12.0;
    // (2 + 3) / 6 = 0: the bump-test zones 0 and 3 span nothing.
    QTest::ignoreMessage(QtDebugMsg, "engine: databox physical width kept: bump-test databoxes 50.5 and 50.5 coincide");
    e.InitActuatorTypeDefaults();
    // The mirror of zone 0 is 2 + 1 - 0 = 3, outside the two zones. Both databoxes then fall on
    // the middle, (1 + 100) / 2 = 50.5.
    QCOMPARE(e.m_bumpTestZones, IntArray({0, 3}));
    // A new width would need a division by the distance of the two databoxes, which is 0 here, so
    // the old one stays.
    QCOMPARE(e.m_databoxPhysicalWidth, 12.0);
    QVERIFY(std::isfinite(e.m_scannerSheetWidthMaximum));
}

QTEST_GUILESS_MAIN(TestCdBumpTest)
#include "tst_cdbumptest.moc"
