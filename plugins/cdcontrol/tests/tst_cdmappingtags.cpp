// Mapping, target profile and correlation tags of CD control instances built in the
// test's thread: writes go through subscriptions as a form makes them; the engine's
// state is read and set through a TagGroup specialisation of the test.
#include "cdinstancefixture.h"

#include <QtTest/QtTest>

#include <cmath>

using cdcontrol::CdControlInstance;
using cdcontrol::DoubleArray;

namespace {

// Never defined: the name only selects the TagGroup specialisation below, and an incomplete type
// is enough for a template argument.
struct Probe;

// Brings engine arrays into the form in which tag() returns tag contents, so that both can be
// compared with the same expected list.
QVariantList listOf(const DoubleArray &values)
{
    QVariantList list;
    for (double v : values)
        list << v;
    return list;
}

} // namespace

namespace cdcontrol {

// Static access to the engine's members, no object is ever made. The getters build a new list at
// each call, so a QTRY_COMPARE around one polls the current state and not an early copy.
template <>
struct TagGroup<Probe>
{
    // Lower and upper element of the bump-test pair. Both arms are wrapped in QVariant to give the
    // conditional one type, whatever the two arrays hold.
    static QVariantList BumpTest(const CdControlInstance &cd, bool databoxes)
    {
        QVariantList list;
        for (int i = 0; i < 2; ++i)
            list << (databoxes ? QVariant(cd.m_bumpTestDataboxes.value(i)) : QVariant(cd.m_bumpTestZones.value(i)));
        return list;
    }
    static QVariantList TrimOffsets(const CdControlInstance &cd) { return listOf(cd.m_machineEdgesTrimOffset); }
    static QVariantList Mapping(const CdControlInstance &cd) { return listOf(cd.m_cdControlMappingArray); }
    static QVariantList MappedTarget(const CdControlInstance &cd) { return listOf(cd.m_mappedTargetProfileArray); }
    static int TargetIndex(const CdControlInstance &cd) { return cd.m_mappedTargetProfileIndex; }
    // Stands in for a mapped profile the engine would have calculated. The limits first and last
    // count zones from 1: the sampling test passes 3 and 8 for the elements 2 to 7.
    static void SetMappedProfile(CdControlInstance &cd, const DoubleArray &profile, double first, double last,
                                 double mean)
    {
        cd.m_mappedProfileArray = profile;
        // The statistics are rebuilt from zeros, so nothing of an earlier calculation stays beside
        // the three entries set here.
        cd.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
        cd.m_mappedProfileStats[StatsFirst] = first;
        cd.m_mappedProfileStats[StatsLast] = last;
        cd.m_mappedProfileStats[StatsAverage] = mean;
    }
    // The correlation test raises the level to 3 before it counts one log line per shot, and goes
    // back to 1 afterwards.
    static void SetVerbose(CdControlInstance &cd, int level) { cd.m_verboseLevel = level; }

    // A finished move: what the correlation start needs besides the bump test.
    static void PrepareCorrelation(CdControlInstance &cd)
    {
        const int zones = cd.m_nbrZones;
        const int databoxes = cd.m_nbrDataboxes;
        // All entries are 1, limits included, so that no statistic of the actuator feedback reads
        // as zero.
        cd.m_actuatorFeedbackStats = Filled<DoubleArray>(13, 1.0);
        cd.m_feedbackSnapshotStats = Filled<DoubleArray>(13, 1.0);
        cd.m_cdControlSensorDeltaStats = Filled<DoubleArray>(13, 0.0);
        // The valid range of the sensor delta is the whole sheet, counted from 1: with 100
        // databoxes it runs from 1 to 100.
        cd.m_cdControlSensorDeltaStats[StatsFirst] = 1;
        cd.m_cdControlSensorDeltaStats[StatsLast] = databoxes;
        // Only one zone has moved, by 2, near the middle: with 10 zones it is element 5, which is
        // zone 6.
        cd.m_feedbackShapeChange = Filled<DoubleArray>(zones, 0.0);
        cd.m_feedbackShapeChange[zones / 2] = 2.0;
        // A sine with a period of about 44 databoxes (7 times 2 pi), a little over two waves on
        // 100 databoxes, so the delta is neither zero nor constant.
        cd.m_cdControlSensorDeltaFiltered = Filled<DoubleArray>(databoxes, 0.0);
        for (int j = 0; j < databoxes; ++j)
            cd.m_cdControlSensorDeltaFiltered[j] = std::sin(j / 7.0);
        cd.m_cdControlAdaptiveGain = 1.0;
    }
    // Needs PrepareCorrelation() before it. The caller waits for the log line that reports the end
    // of the search and does not rely on the return.
    static void StartCorrelation(CdControlInstance &cd) { cd.StartCorrelation(); }
    static double DataboxesPerZone(const CdControlInstance &cd) { return cd.m_databoxesPerZone; }

    // Trends full of older results: coefficient i + 1 at entry i.
    static void FillTrends(CdControlInstance &cd)
    {
        // All times lie a day back, so a result saved now is newer than every entry.
        const QDateTime past = QDateTime::currentDateTime().addDays(-1);
        // The entries run from newest to oldest, one second apart. With 480 entries the
        // coefficients are 1 to 480, and the highest one marks the oldest entry.
        for (int i = 0; i < cd.m_correlationTrendCoeff.size(); ++i) {
            cd.m_correlationTrendTime[i] = past.addSecs(-i);
            cd.m_correlationTrendCoeff[i] = i + 1;
        }
    }
    // Presents the bump-test databoxes as the best pair of a finished search and has the engine
    // save it, which puts the coefficient at the front of the trends.
    static void SaveMaximum(CdControlInstance &cd, double coefficient)
    {
        cd.m_correlationDataboxes[0] = cd.m_bumpTestDataboxes.value(0);
        cd.m_correlationDataboxes[1] = cd.m_bumpTestDataboxes.value(1);
        cd.m_correlationRange = 30.0;
        cd.m_correlationBestCoefficient = coefficient;
        cd.m_correlationBest[0] = cd.m_correlationDataboxes[0];
        cd.m_correlationBest[1] = cd.m_correlationDataboxes[1];
        // Comes last, since saving uses the range, the coefficient and the databoxes set above.
        cd.SaveCorrelationMaximum();
    }
    static QVariantList TrendCoeff(const CdControlInstance &cd) { return listOf(cd.m_correlationTrendCoeff); }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

// The tests share one pattern: make() builds an instance under a name from fresh(), write() sends
// a value to a tag, and a QTRY macro polls the tag or the engine until the effect shows. Plain
// QCOMPARE follows only where an earlier QTRY has already seen the same change arrive.
class tst_CdMappingTags : public CdInstanceTestCase
{
    Q_OBJECT

public:
    // The running timers are stopped: the simulated scanner would move the profiles.
    tst_CdMappingTags() : CdInstanceTestCase(QuietTimers) {}

private slots:
    // QtTest pairs a slot with the slot of the same name ending in _data and runs it once per row,
    // so the two names have to change together.
    void scalarSettings_data();
    void scalarSettings();
    void bumpTests_data();
    void bumpTests();
    void mappingModelWritesGradeRow();
    void edgeOffsetsSetTrimOffsets_data();
    void edgeOffsetsSetTrimOffsets();
    void mappingArray();
    void mappingCommands();
    void mappingStaysFinite_data();
    void mappingStaysFinite();
    void targetRowsAndSelection();
    void sampling_data();
    void sampling();
    void correlationSearchSizeAndSteps();
    void trendsCappedClearedAndRestored();

};

// Each row writes one value to element 0 of a tag. The accepted rows sit on or inside a limit, the
// refused ones mostly just past it.
void tst_CdMappingTags::scalarSettings_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");  // what the tag holds afterwards

    // 10 zones, 100 databoxes; refused values show the held (or the fallback) again.
    QTest::newRow("mapping model 3") << ".CdControl.Mapping.Model" << QVariant(3) << QVariant(3);
    // Model 1 is what a new instance holds, so it is what the tag has to show again.
    QTest::newRow("mapping model 4 refused") << ".CdControl.Mapping.Model" << QVariant(4) << QVariant(1);
    QTest::newRow("linear preset 12 refused") << ".Shrinkage.Linear.Preset" << QVariant(12.0) << QVariant(2.5);
    QTest::newRow("edge ratio text refused") << ".Shrinkage.EdgeRatio.Preset" << QVariant(QStringLiteral("x"))
                                             << QVariant(0.166667);
    // Edge zones count for both sides: 5 per side use up all 10 zones, while 6 per side would need
    // 12 and fall back to 0.
    QTest::newRow("edge zones 5 of 10") << ".EdgeZone.NbrPerSide" << QVariant(5) << QVariant(5);
    QTest::newRow("edge zones 6 of 10 refused") << ".EdgeZone.NbrPerSide" << QVariant(6) << QVariant(0);
    QTest::newRow("edge zone width 501 refused") << ".EdgeZone.WidthPercent" << QVariant(501.0) << QVariant(100.0);
    QTest::newRow("databox width 2000 refused") << ".Databox.PhysicalWidth" << QVariant(2000.0) << QVariant(6.859);
    QTest::newRow("databox width 7.5") << ".Databox.PhysicalWidth" << QVariant(7.5) << QVariant(7.5);
    QTest::newRow("target index 20 refused") << ".MappedTargetProfile.Index" << QVariant(20) << QVariant(0);
    QTest::newRow("target mode 3 refused") << ".CdControl.TargetProfile.Mode" << QVariant(3) << QVariant(0);
    QTest::newRow("actuator range 0.5 refused") << ".CdControl.Correlation.ActuatorRange" << QVariant(0.5)
                                                << QVariant(3.0);
    QTest::newRow("actuator range 10") << ".CdControl.Correlation.ActuatorRange" << QVariant(10.0) << QVariant(10.0);
    // 480 is the highest depth taken; 481 in the next row falls back to 10.
    QTest::newRow("filtering depth 480") << ".CdControl.Correlation.FilteringDepth" << QVariant(480) << QVariant(480);
    QTest::newRow("filtering depth 481 refused") << ".CdControl.Correlation.FilteringDepth" << QVariant(481)
                                                 << QVariant(10);
    // Zero is a value of its own here and must not be replaced by the fallback of 10.
    QTest::newRow("filtering depth 0") << ".CdControl.Correlation.FilteringDepth" << QVariant(0) << QVariant(0);
    QTest::newRow("correlation model 3 refused") << ".CdControl.Correlation.Model" << QVariant(3) << QVariant(2);
}

void tst_CdMappingTags::scalarSettings()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);

    CdControlInstance &cd = make(fresh("MAP"));
    const QByteArray key = suffix.toLatin1();
    // The recorder has to be there before the write, because it counts the initial value as its
    // first update.
    TagRecorder recorder(cd.InstanceName() + suffix);
    write(cd, key.constData(), 0, written);
    // Without this wait a refused row could pass on the untouched tag: for mapping model 4 the
    // expected 1 is also what the tag holds before the write.
    QTRY_VERIFY(recorder.updates().size() >= 2);  // the initial value, then the write
    QTRY_COMPARE(tag(cd, key.constData()).value(0), shown);
    // A refused write is undone by publishing the held value after it.
    QTRY_COMPARE(recorder.updates().last().values.value(0), shown);
}

// The column index is the first element written, held is the pair afterwards. A new instance
// starts with the zones 2 and 9 and the databoxes 1 and 100.
void tst_CdMappingTags::bumpTests_data()
{
    QTest::addColumn<bool>("databoxes");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("held");

    // A pair in the wrong order is not sorted: both zones return to 2 and 9.
    QTest::newRow("zones reversed") << false << 0 << QVariantList{9, 4} << QVariantList{2, 9};
    QTest::newRow("zones too close") << false << 0 << QVariantList{5, 5} << QVariantList{2, 9};
    // Only the bad element is replaced: zone 3 stays, and 11, past the 10 zones, becomes 9.
    QTest::newRow("zone beyond the zones") << false << 0 << QVariantList{3, 11} << QVariantList{3, 9};
    QTest::newRow("upper zone alone") << false << 1 << QVariantList{5} << QVariantList{2, 5};
    // Written from element 1 on, the 3 meets the upper zone and the 4 lies past the pair; neither
    // changes what is held.
    QTest::newRow("zones past the second ignored") << false << 1 << QVariantList{3, 4} << QVariantList{2, 9};
    QTest::newRow("databoxes equal") << true << 0 << QVariantList{60.0, 60.0} << QVariantList{1.0, 100.0};
    // As with the zones, the limits work per element: 0.5 becomes 1 and the valid 80 is kept.
    QTest::newRow("databox below 1") << true << 0 << QVariantList{0.5, 80.0} << QVariantList{1.0, 80.0};
    QTest::newRow("databoxes in range") << true << 0 << QVariantList{12.5, 88.5} << QVariantList{12.5, 88.5};
}

void tst_CdMappingTags::bumpTests()
{
    QFETCH(bool, databoxes);
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, held);

    CdControlInstance &cd = make(fresh("MAP"));
    const char *suffix = databoxes ? ".BumpTest.Databoxes" : ".BumpTest.Zones";
    write(cd, suffix, index, written);
    QTRY_COMPARE(P::BumpTest(cd, databoxes), held);
    // The row that writes two values from element 1 on reaches past the pair (1 + 2 = 3), so for
    // it only the engine's state is compared.
    if (index + written.size() <= 2)
        QTRY_COMPARE(tag(cd, suffix), held);
}

void tst_CdMappingTags::mappingModelWritesGradeRow()
{
    CdControlInstance &cd = make(fresh("MAP"));
    write(cd, ".CdControl.Mapping.Model", 0, 3);
    // The model has column 4 of the row, and it is stored as a double like the other columns.
    QTRY_COMPARE(tag(cd, ".Grade.MappingModel").value(4), QVariant(3.0));
    // The bump test goes into columns 0 to 3 of the current row.
    write(cd, ".BumpTest.Databoxes", 0, QVariantList{10.0, 90.0});
    // Zones and databoxes alternate: lower zone 2 with databox 10, then upper zone 9 with databox
    // 90.
    QTRY_COMPARE(tag(cd, ".Grade.MappingModel").mid(0, 4), (QVariantList{2.0, 10.0, 9.0, 90.0}));
}

void tst_CdMappingTags::edgeOffsetsSetTrimOffsets_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("edgeZones");
    QTest::addColumn<QVariantList>("offsets");
    QTest::addColumn<QVariantList>("trim");  // mm, 100 mm zones

    // Offsets are given in zones: 1.5 zones of 100 mm make 150 mm.
    QTest::newRow("normal zones") << 100.0 << 0 << QVariantList{1.5, 0.0} << QVariantList{150.0, 0.0};
    // The outermost zone is only 50 mm wide. An offset of 1.5 is that zone and half a normal one,
    // 50 + 50 = 100 mm; an offset of 2 is 50 + 100 = 150 mm.
    QTest::newRow("half-width edge zone") << 50.0 << 1 << QVariantList{1.5, 2.0} << QVariantList{100.0, 150.0};
}

void tst_CdMappingTags::edgeOffsetsSetTrimOffsets()
{
    QFETCH(double, percent);
    QFETCH(int, edgeZones);
    QFETCH(QVariantList, offsets);
    QFETCH(QVariantList, trim);

    CdControlInstance &cd = make(fresh("MAP"));
    // Width and number of the edge zones go first, so that the offsets written after them are
    // converted with the zone shape of the row.
    write(cd, ".EdgeZone.WidthPercent", 0, percent);
    write(cd, ".EdgeZone.NbrPerSide", 0, edgeZones);
    write(cd, ".Shrinkage.Edges.Offset", 0, offsets);
    QTRY_COMPARE(P::TrimOffsets(cd), trim);
}

void tst_CdMappingTags::mappingArray()
{
    CdControlInstance &cd = make(fresh("MAP"));
    // An empty mapping takes the linear default: zone 2 on databox 1, zone 9 on 100.
    write(cd, ".CdControl.Mapping.Array", 0, Repeated(10, 0.0));
    QVariantList linear;
    // The line runs on past the bump-test zones: element 0 is 1 - 99 / 7, about -13.1, and element
    // 9 about 114.1, both outside the 100 databoxes.
    for (int i = 0; i < 10; ++i)
        linear << 99.0 * (i - 1) / 7 + 1;
    QTRY_COMPARE(P::Mapping(cd), linear);
    QTRY_COMPARE(tag(cd, ".CdControl.Mapping.Array"), linear);

    // Values past the last zone are dropped.
    write(cd, ".CdControl.Mapping.Array", 8, QVariantList{91.0, 99.0, 1.0, 2.0, 3.0});
    // Of the five values written from element 8 on, 91 and 99 land in the last two zones; the
    // array keeps its 10 elements.
    linear[8] = 91.0;
    linear[9] = 99.0;
    QTRY_COMPARE(P::Mapping(cd), linear);
}

void tst_CdMappingTags::mappingCommands()
{
    CdControlInstance &cd = make(fresh("MAP"));
    const QString calculated = QStringLiteral("+++ manually started calculation of mapping parameters +++");
    write(cd, ".CdControl.CalculateMapping", 0, false);
    QVERIFY(!LogEntries(cd.AlarmsHistory()).contains(calculated));
    // The same value twice has to start two calculations: the command acts on each write, not on a
    // change of the tag.
    write(cd, ".CdControl.CalculateMapping", 0, true);
    write(cd, ".CdControl.CalculateMapping", 0, true);
    QTRY_COMPARE(LogEntries(cd.AlarmsHistory()).count(calculated), 2);

    // The reset brings the defaults of the actuator type back.
    write(cd, ".BumpTest.Zones", 0, QVariantList{3, 7});
    // These values differ from the defaults, so that the reset has something to undo.
    write(cd, ".Shrinkage.Edges.Height", 0, QVariantList{20.0, 30.0});
    write(cd, ".CdControl.Mapping.Model", 0, 0);
    // Seeing 3 and 7 in the engine first proves that the defaults found below come from the reset
    // and not from a write that had not arrived yet.
    QTRY_COMPARE(P::BumpTest(cd, false), (QVariantList{3, 7}));
    write(cd, ".CdControl.InitializeMapping", 0, true);
    QTRY_COMPARE(tag(cd, ".BumpTest.Zones"), (QVariantList{2, 9}));
    QCOMPARE(tag(cd, ".Shrinkage.Edges.Height"), (QVariantList{5.0, 5.0}));
    QCOMPARE(tag(cd, ".CdControl.Mapping.Model"), QVariantList{1});
    QVERIFY(LogEntries(cd.AlarmsHistory()).contains(
        QStringLiteral("+++ initializing mapping parameters for any other standard CD actuators +++")));
    // The mapping calculation published its results.
    QVERIFY(tag(cd, ".Shrinkage.SheetWidth").value(0).toDouble() > 0.0);
}

// An empty suffix means that nothing is written before the calculation.
void tst_CdMappingTags::mappingStaysFinite_data()
{
    // A tuner's write before "Calculate mapping", and its value.
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("fresh instance") << QByteArray() << QVariantList();
    // Equal zones span 5 - 5 = 0, and the linear mapping divides by that span.
    QTest::newRow("bump-test zones spanning nothing") << QByteArray(".BumpTest.Zones") << QVariantList{5, 5};
    QTest::newRow("bump-test zones beyond the zones") << QByteArray(".BumpTest.Zones") << QVariantList{0, 11};
    QTest::newRow("relative gain 0") << QByteArray(".Actuator.RelativeGain") << QVariantList{0.0};
    QTest::newRow("no edge zone width") << QByteArray(".EdgeZone.WidthPercent") << QVariantList{0.0};
}

void tst_CdMappingTags::mappingStaysFinite()
{
    QFETCH(QByteArray, suffix);
    QFETCH(QVariantList, values);
    CdControlInstance &cd = make(fresh("MAP"));
    if (!suffix.isEmpty())
        write(cd, suffix.constData(), 0, values);
    // The calculation runs on the written values first; the reset then runs on whatever it left
    // behind.
    write(cd, ".CdControl.CalculateMapping", 0, true);
    write(cd, ".CdControl.InitializeMapping", 0, true);
    for (const char *result : {".CdControl.Mapping.Array", ".Shrinkage.Profile.Array", ".Shrinkage.Profile.Width",
                               ".Shrinkage.Profile.Stats", ".Shrinkage.SheetWidth", ".Machine.TrimWidth",
                               ".Actuator.Response.Array", ".Actuator.Response.Sum", ".Actuator.Response.Diff",
                               ".CdControl.ModelDelta.Array", ".CdControl.PositionDelta.Array",
                               ".CdControl.AdaptiveGain", ".Databox.PhysicalWidth"}) {
        const QVariantList published = tag(cd, result);
        // An empty tag has to fail here, since the loop over its elements would pass without
        // checking anything.
        QVERIFY2(!published.isEmpty(), result);
        for (int i = 0; i < published.size(); ++i)
            QVERIFY2(std::isfinite(published.at(i).toDouble()), qPrintable(QStringLiteral("%1[%2]").arg(result).arg(i)));
    }
}

void tst_CdMappingTags::targetRowsAndSelection()
{
    CdControlInstance &cd = make(fresh("MAP"));
    QVERIFY(tag(cd, ".MappedTargetProfile.Texts").value(19) == QStringLiteral("Target Profile #19"));

    // A row other than the selected one stays in the tag until it is selected.
    QVariantList row;
    // The row runs from -4.5 to 4.5, so every zone has a value of its own and none is zero.
    for (int z = 0; z < 10; ++z)
        row << double(z) - 4.5;
    // The tag holds the target profiles one after the other, 10 zones each; the last one, number
    // 19, starts at element 190.
    write(cd, ".MappedTargetProfile.Array", 19 * 10, row);
    QTRY_COMPARE(tag(cd, ".MappedTargetProfile.Array").mid(190, 10), row);
    // Row 0 is still selected, so the engine keeps its zeros.
    QCOMPARE(P::MappedTarget(cd), Repeated(10, 0.0));

    write(cd, ".MappedTargetProfile.Index", 0, 19);
    QTRY_COMPARE(P::TargetIndex(cd), 19);
    QCOMPARE(P::MappedTarget(cd), row);
    // A refused index returns to the one held, now 19, and not to the 0 of a new instance.
    write(cd, ".MappedTargetProfile.Index", 0, 20);
    QTRY_COMPARE(tag(cd, ".MappedTargetProfile.Index"), QVariantList{19});
    QCOMPARE(P::TargetIndex(cd), 19);

    // With the target disabled the databox target stays zero.
    QVERIFY(tag(cd, ".CdControl.TargetProfile.Array") == Repeated(100, 0.0));
}

void tst_CdMappingTags::sampling_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sampled");

    QTest::newRow("mode 1 samples") << 1 << true;
    QTest::newRow("mode 2 has no buttons") << 2 << false;
    QTest::newRow("mode 0 disabled") << 0 << false;
}

// Puts a known profile into the engine, presses the sample button and compares both the first row
// of the tag and the engine's target with the deviations from the mean.
void tst_CdMappingTags::sampling()
{
    QFETCH(int, mode);
    QFETCH(bool, sampled);

    CdControlInstance &cd = make(fresh("MAP"));
    write(cd, ".CdControl.TargetProfile.Mode", 0, mode);
    DoubleArray profile;
    for (int z = 0; z < 10; ++z)
        profile.append(40.0 + z);
    // Valid on zones 3 to 8 with mean 45.
    P::SetMappedProfile(cd, profile, 3, 8, 45.0);
    write(cd, ".MappedTargetProfile.Sample", 0, true);

    // Zones outside the valid range stay zero, and so does the whole row in the modes that do not
    // sample.
    QVariantList expected = Repeated(10, 0.0);
    if (sampled) {
        // Zone 3 gives 42 - 45 = -3 and zone 8 gives 47 - 45 = 2. The values 42 to 47 average
        // 44.5, so the 45 shows that the stored mean is subtracted and not one worked out anew.
        for (int z = 2; z <= 7; ++z)
            expected[z] = 40.0 + z - 45.0;
    }
    QTRY_COMPARE(tag(cd, ".MappedTargetProfile.Array").mid(0, 10), expected);
    QCOMPARE(P::MappedTarget(cd), expected);

    // Clearing zeroes the row again (mode 1 only).
    write(cd, ".MappedTargetProfile.Clear", 0, true);
    QTRY_COMPARE(tag(cd, ".MappedTargetProfile.Array").mid(0, 10), Repeated(10, 0.0));
}

void tst_CdMappingTags::correlationSearchSizeAndSteps()
{
    CdControlInstance &cd = make(fresh("MAP"));
    // 10 databoxes per zone between bump-test zones 2 and 9.
    write(cd, ".BumpTest.Databoxes", 0, QVariantList{15.0, 85.0});
    // (85 - 15) / (9 - 2) = 10. The search window below depends on this value, so the test waits
    // for it.
    QTRY_COMPARE(P::DataboxesPerZone(cd), 10.0);
    // Three zones of 10 databoxes allow 30 either way: the lower databox runs from -15 to 45, the
    // upper one from 55 to 115.
    write(cd, ".CdControl.Correlation.ActuatorRange", 0, 3.0);
    P::PrepareCorrelation(cd);
    P::SetVerbose(cd, 3);

    // The capture has to exist before the start, or the first shots would be missed.
    LogCapture log;
    P::StartCorrelation(cd);
    // The whole search has to finish, which gets 20 seconds instead of the default wait of
    // QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(
        log.matching(QStringLiteral("CD control correlation: calculating coefficients finished")).size(), 1, 20000);
    P::SetVerbose(cd, 1);

    const QStringList shots = log.matching(QStringLiteral("CD control correlation: coefficient calculation at index"));
    // 21 positions of each databox, 3 apart (60 / 20), make 21 x 21 = 441 shots. The lower databox
    // moves fastest: index 21 is back at -15 with the upper one moved to 58. Positions off the
    // sheet, such as -15 or 115, are tried as well.
    QCOMPARE(shots.size(), 441);
    QVERIFY2(shots.first().endsWith(QLatin1String("index 0, lower -15, upper 55")), qPrintable(shots.first()));
    QVERIFY2(shots.at(1).endsWith(QLatin1String("index 1, lower -12, upper 55")), qPrintable(shots.at(1)));
    QVERIFY2(shots.at(21).endsWith(QLatin1String("index 21, lower -15, upper 58")), qPrintable(shots.at(21)));
    QVERIFY2(shots.last().endsWith(QLatin1String("index 440, lower 45, upper 115")), qPrintable(shots.last()));
    QCOMPARE(tag(cd, ".CdControl.Correlation.CoeffMatrix").size(), 441);
}

void tst_CdMappingTags::trendsCappedClearedAndRestored()
{
    // Both instances need the same name, because the second one has to find the trends stored by
    // the first.
    const QString name = fresh("MAP");
    {
        CdControlInstance &cd = make(name);
        P::FillTrends(cd);
        P::SaveMaximum(cd, 25.0);
        const QVariantList coeff = tag(cd, ".CdControl.Correlation.Trend.Coeff");
        // The length stays at 480: the new 25 goes in front, 1 to 479 move back by one, and the
        // last falls out.
        QCOMPARE(coeff.size(), 480);
        QCOMPARE(coeff.first(), QVariant(25.0));
        QCOMPARE(coeff.at(1), QVariant(1.0));
        QCOMPARE(coeff.last(), QVariant(479.0));  // the oldest, 480, is gone
        // Ends the first instance by hand before another of the same name is made; cd must not be
        // used after this.
        cleanup();
    }
    {
        // The stored trends continue in the engine.
        CdControlInstance &cd = make(name);
        QCOMPARE(P::TrendCoeff(cd).mid(0, 2), (QVariantList{25.0, 1.0}));
        write(cd, ".CdControl.Correlation.Trend.Clear", 0, true);
        // Clearing keeps the 480 entries and only zeroes them.
        QTRY_COMPARE(tag(cd, ".CdControl.Correlation.Trend.Coeff"), Repeated(480, 0.0));
        // A cleared time is an invalid QDateTime, not an old date.
        for (const QVariant &time : tag(cd, ".CdControl.Correlation.Trend.Time"))
            QVERIFY(!time.toDateTime().isValid());
        QCOMPARE(P::TrendCoeff(cd), Repeated(480, 0.0));
    }
}

// The QTRY macros and the timers need an event loop, so an application object is required, but no
// GUI.
QTEST_GUILESS_MAIN(tst_CdMappingTags)
#include "tst_cdmappingtags.moc"
