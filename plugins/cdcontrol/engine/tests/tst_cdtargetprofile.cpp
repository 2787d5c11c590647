// Target profiles: the databox target written directly, the zone target set
// spread over the databoxes, cleared and sampled, and the restart of the
// countdown after a changed target.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::toVariants;

namespace {

// 10 zones over 100 databoxes, zone i centred at databox 5.5 + 10 i, 10
// databoxes per zone; a filtered profile average of 40; adaptive depth 6.
void setUp(EngineHarness &e)
{
    // start comes first: the mapping array is indexed right below, so it must already have its 10
    // zones.
    e.start(10, 100);
    e.m_databoxesPerZone = 10.0;
    for (int i = 0; i < 10; ++i)
        e.m_cdControlMappingArray[i] = 5.5 + 10.0 * i;
    e.m_filteredProfileStats = Filled<DoubleArray>(13, 0.0);
    // Only the average is set; it is the base for the percent values that targetProfileStored
    // checks.
    e.m_filteredProfileStats[StatsAverage] = 40.0;
    e.m_adaptiveDepth = 6;
    // Counter 2 against depth 6 makes a restart visible: it shows as a change from 2 to 6, and a
    // counter left alone stays at 2.
    e.m_cdControlCounter = 2;
    e.m_cdControlTargetProfileMode = 1;
    // Comes last, so that a test sees only the calls of the step it examines.
    e.clearCalls();
}

// No two neighbouring zones have the same value and the sign jumps from 4 to -4 between zones 5
// and 6, so a set shifted by one zone cannot pass as the right one.
DoubleArray zoneTarget()
{
    return DoubleArray{0, 1, 2, 3, 4, -4, -3, -2, -1, 0};
}

} // namespace

// Each test, and each data row, builds its own harness, so nothing carries over and the tests can
// run alone or in another order.
class TestCdTargetProfile : public QObject
{
    Q_OBJECT

private slots:
    void targetProfileStored();
    void mappedTargetSpreadOverTheDataboxes();
    void mappedTargetWithoutEffect_data();
    void mappedTargetWithoutEffect();
    void selectedSetWindow_data();
    void selectedSetWindow();
    void clearLoopsBackToAZeroTarget();
    void clearAndSampleOnlyInMode1();
    void sampleTakesTheMappedShape();
    void sampleUnchangedDoesNotRestart();
    void sampleWithoutStatisticsRefused();
};

void TestCdTargetProfile::targetProfileStored()
{
    EngineHarness e;
    setUp(e);
    // Three values from index 2 address databoxes 2, 3 and 4. The last one is text, so the 9.0 put
    // into databox 4 beforehand must survive, while the two numbers before it are still stored.
    JorvVArray v = toVariants(DoubleArray{1.0, 2.0});
    v.append(QStringLiteral("x"));
    e.m_cdControlTargetProfileArray[4] = 9.0;
    e.CheckTargetProfile(v, 2);
    QCOMPARE(e.m_cdControlTargetProfileArray[2], 1.0);
    QCOMPARE(e.m_cdControlTargetProfileArray[3], 2.0);
    QCOMPARE(e.m_cdControlTargetProfileArray[4], 9.0);  // did not convert
    // Statistics relative to the filtered average; the array is the tag's own.
    QCOMPARE(e.names(), QStringList{QStringLiteral("UpdateChangesCdControlTargetProfileStats")});
    // The maximum of 9 comes from the databox that was not written, which shows that the
    // statistics cover the whole stored array and not just the received values.
    const DoubleArray stats = e.last(QStringLiteral("UpdateChangesCdControlTargetProfileStats")).doubles();
    QCOMPARE(stats[StatsMaximum], 9.0);
    QCOMPARE(stats[StatsRangePercent], 22.5);  // 9 in percent of 40

    e.clearCalls();
    // Without filtered statistics there is no average to relate the target to: the values are
    // still stored, but no statistics are published.
    e.m_filteredProfileStats.clear();
    e.CheckTargetProfile(v, 98);  // cut at the end
    QCOMPARE(e.m_cdControlTargetProfileArray[98], 1.0);
    QCOMPARE(e.m_cdControlTargetProfileArray[99], 2.0);
    QVERIFY(e.calls.isEmpty());
}

// Compares the published databox target with a superposition worked out here: each databox gets
// the sum, over the 10 zones, of the zone's response at that distance times the zone's target.
void TestCdTargetProfile::mappedTargetSpreadOverTheDataboxes()
{
    EngineHarness e;
    setUp(e);
    // Gives this zone a width factor of 1 - 20 / 100 = 0.8, where the others keep 1.0, so a
    // shrinkage that is ignored or applied to the wrong zone changes the result.
    e.m_shrinkageProfileArray[3] = 20.0;  // zone 4 narrower
    const DoubleArray target = zoneTarget();
    e.CheckMappedTargetProfile(toVariants(target), 0);

    QCOMPARE(e.m_mappedTargetProfileArray, target);
    DoubleArray expected = Filled<DoubleArray>(100, 0.0);
    for (int i = 0; i < 10; ++i) {
        // Databoxes count from 1 in the mapping, hence j + 1: zone 1, centred at 5.5, lies in the
        // middle of databoxes 1 to 10.
        for (int j = 0; j < 100; ++j)
            expected[j] += e.ActuatorResponseValue(j + 1 - e.m_cdControlMappingArray[i],
                                                   1.0 - e.m_shrinkageProfileArray[i] / 100.0, 0.0, 1.0)
                           * target[i];
    }
    QCOMPARE(e.names(), (QStringList{QStringLiteral("UpdateChangesMappedTargetProfileStats"),
                                     QStringLiteral("UpdateChangesCdControlTargetProfileArray"),
                                     QStringLiteral("UpdateChangesCdControlCounter")}));
    QCOMPARE(e.last(QStringLiteral("UpdateChangesCdControlTargetProfileArray")).doubles(), expected);
    // Index 35 is databox 36, half a databox from the centre of zone 4 at 35.5, whose target is 3.
    // The check rules out that the comparison above passed on two flat zero arrays.
    QVERIFY(std::fabs(expected[35]) > 1.0);  // the response really spreads the target
    // The countdown starts again from the full depth.
    QCOMPARE(e.m_cdControlCounter, 6);
    QCOMPARE(e.last(QStringLiteral("UpdateChangesCdControlCounter")).values.at(0).toInt(), 6);
}

void TestCdTargetProfile::mappedTargetWithoutEffect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("mappingSpan");  // databoxes from the first to the last zone

    QTest::newRow("mode 0") << 0 << 90.0;
    // A quarter of the 100 databoxes is 25, and a span of exactly that still counts as too narrow
    // to spread a target.
    QTest::newRow("mapping spans D/4") << 1 << 25.0;
    QTest::newRow("not yet mapped") << 1 << 0.0;
}

void TestCdTargetProfile::mappedTargetWithoutEffect()
{
    QFETCH(int, mode);
    QFETCH(double, mappingSpan);
    EngineHarness e;
    setUp(e);
    e.m_cdControlTargetProfileMode = mode;
    // With a span of 25 the zones run evenly from databox 10 to 35; with 0 all of them stay at 0,
    // the state before any mapping.
    for (int i = 0; i < 10; ++i)
        e.m_cdControlMappingArray[i] = mappingSpan > 0.0 ? 10.0 + mappingSpan * i / 9.0 : 0.0;
    e.m_cdControlTargetProfileArray[50] = 3.0;  // an earlier target goes
    e.CheckMappedTargetProfile(toVariants(zoneTarget()), 0);

    // The set is stored and its statistics published; the databox target is all 0.
    QCOMPARE(e.m_mappedTargetProfileArray, zoneTarget());
    QCOMPARE(e.count(QStringLiteral("UpdateChangesMappedTargetProfileStats")), 1);
    QCOMPARE(e.last(QStringLiteral("UpdateChangesCdControlTargetProfileArray")).doubles(),
             Filled<DoubleArray>(100, 0.0));
}

// The tag holds two sets of 10 zones one after the other, so with set 1 selected, zone z (from 0)
// is at position 10 + z. Five values from position 8 cover 8 to 12: the first two belong to set 0,
// the rest are zones 0 to 2.
void TestCdTargetProfile::selectedSetWindow_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstZone");  // zones taken, -1 for none
    QTest::addColumn<int>("lastZone");

    QTest::newRow("both sets") << 0 << 20 << 0 << 9;
    QTest::newRow("inside the set") << 12 << 5 << 2 << 6;
    QTest::newRow("overlapping its start") << 8 << 5 << 0 << 2;
    QTest::newRow("the other set") << 0 << 10 << -1 << -1;
}

void TestCdTargetProfile::selectedSetWindow()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, firstZone);
    QFETCH(int, lastZone);
    EngineHarness e;
    setUp(e);
    e.m_mappedTargetProfileIndex = 1;
    DoubleArray received;
    for (int p = index; p < index + count; ++p)
        received.append(100.0 + p);  // the tag position as value
    e.CheckMappedTargetProfile(toVariants(received), index);
    // Each value names its own position, so zone z must hold 110 + z if it was taken. A row with
    // -1 for both limits matches no zone, and then nothing may be published either.
    for (int z = 0; z < 10; ++z) {
        const bool taken = z >= firstZone && z <= lastZone;
        QCOMPARE(e.m_mappedTargetProfileArray[z], taken ? 110.0 + z : 0.0);
    }
    QCOMPARE(e.calls.isEmpty(), firstZone < 0);
}

void TestCdTargetProfile::clearLoopsBackToAZeroTarget()
{
    EngineHarness e;
    setUp(e);
    e.loopBackAsInstance();
    e.CheckMappedTargetProfile(toVariants(zoneTarget()), 0);
    // Set after the first target has already restarted the countdown, so that the 6 checked below
    // can only come from the clearing.
    e.m_cdControlCounter = 1;
    e.clearCalls();

    e.ClearMappedTargetProfile();
    QCOMPARE(e.m_mappedTargetProfileArray, Filled<DoubleArray>(10, 0.0));
    QCOMPARE(e.m_cdControlTargetProfileArray, Filled<DoubleArray>(100, 0.0));
    // The mapped set comes back through the instance, which publishes the zero target.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesCdControlTargetProfileArray")).doubles(),
             Filled<DoubleArray>(100, 0.0));
    QCOMPARE(e.m_cdControlCounter, 6);
}

void TestCdTargetProfile::clearAndSampleOnlyInMode1()
{
    for (int mode : {0, 2}) {
        EngineHarness e;
        setUp(e);
        e.m_cdControlTargetProfileMode = mode;
        e.m_mappedTargetProfileArray = zoneTarget();
        // Statistics are present, so the sampling cannot stop for lack of them and the mode alone
        // must hold it back.
        e.m_mappedProfileStats = Filled<DoubleArray>(13, 1.0);
        e.ClearMappedTargetProfile();
        e.SampleMappedTargetProfile();
        QCOMPARE(e.m_mappedTargetProfileArray, zoneTarget());
        QVERIFY(e.calls.isEmpty());
    }
}

void TestCdTargetProfile::sampleTakesTheMappedShape()
{
    EngineHarness e;
    setUp(e);
    e.m_mappedProfileArray = DoubleArray{0, 41, 42, 43, 40, 39, 38, 37, 40, 0};
    e.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_mappedProfileStats[StatsFirst] = 2.4;  // rounds to zone 2
    e.m_mappedProfileStats[StatsLast] = 8.5;   // rounds up to zone 9
    e.m_mappedProfileStats[StatsAverage] = 40.0;
    e.SampleMappedTargetProfile();
    // Inside zones 2 to 9 the target is the profile less its average, as 43 - 40 = 3 in zone 4.
    // Zones 1 and 10 lie outside and get 0, not 0 - 40 = -40.
    QCOMPARE(e.m_mappedTargetProfileArray, (DoubleArray{0, 1, 2, 3, 0, -1, -2, -3, 0, 0}));
    // No databox target appears, because nothing loops back here: it is computed only once the
    // mapped set returns through CheckMappedTargetProfile.
    QCOMPARE(e.names(), (QStringList{QStringLiteral("UpdateChangesMappedTargetProfileArray"),
                                     QStringLiteral("UpdateChangesCdControlCounter")}));
}

void TestCdTargetProfile::sampleUnchangedDoesNotRestart()
{
    EngineHarness e;
    setUp(e);
    // A profile flat at its average gives a target of 0 in every zone, so both samplings produce
    // the same set.
    e.m_mappedProfileArray = Filled<DoubleArray>(10, 40.0);
    e.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_mappedProfileStats[StatsFirst] = 1.0;
    e.m_mappedProfileStats[StatsLast] = 10.0;
    e.m_mappedProfileStats[StatsAverage] = 40.0;
    e.SampleMappedTargetProfile();  // the tag holds the zero set from here on
    e.m_cdControlCounter = 2;
    e.clearCalls();
    e.SampleMappedTargetProfile();
    QCOMPARE(e.names(), QStringList{QStringLiteral("UpdateChangesMappedTargetProfileArray")});
    // The publication is still attempted, but no value differs from the tag, and the restart
    // depends on values really sent.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesMappedTargetProfileArray")).sent, 0);
    QCOMPARE(e.m_cdControlCounter, 2);
}

void TestCdTargetProfile::sampleWithoutStatisticsRefused()
{
    EngineHarness e;
    setUp(e);
    e.m_mappedTargetProfileArray = zoneTarget();
    // Must be announced before the call. Qt Test matches the whole text and fails the test if the
    // message does not come.
    QTest::ignoreMessage(QtDebugMsg, "engine: sampling mapped target profile refused: no mapped profile statistics");
    e.SampleMappedTargetProfile();
    QCOMPARE(e.m_mappedTargetProfileArray, zoneTarget());
    QVERIFY(e.calls.isEmpty());
}

// Runs the tests on a core application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCdTargetProfile)
#include "tst_cdtargetprofile.moc"
