// Scanner profile and actuator setup tags: writes taken, refused and published back or
// left standing as each tag's rule says (through the loaded plug-in), the limits that
// depend on the actuator type, the deadband below the position span, the databox width
// from the bump test and the actuator system cycle timer (instances built in the test's
// thread).
#include "cdinstancefixture.h"

#include <jorvcore/base/timescale.h>

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;

namespace {

// Never defined: it serves only as a template argument that gives the test a TagGroup
// specialisation of its own.
struct Probe;

} // namespace

namespace cdcontrol {

// Reads and sets the instance's members directly, past the tags, so nothing is range-checked or
// published on the way. That lets a test create states which a tag write would refuse. A
// specialisation has to stand in the namespace of its template, hence the break from the unnamed
// one.
template <>
struct TagGroup<Probe>
{
    // Changes the type of a running instance. Tags created before keep their values; only rules
    // that look at the type later on see the new one.
    static void SetActuatorType(CdControlInstance &cd, int type) { cd.m_actuatorType = type; }
    // Stands in for a stored value out of range (an older installation's).
    static void SetHeld(CdControlInstance &cd, const QString &suffix, double value)
    {
        // Only the six suffixes used by fallbacksByActuatorType_data() are known here; any other
        // leaves the instance unchanged, so a new row there needs a branch here too.
        if (suffix == QLatin1String(".Actuator.Position.Maximum"))
            cd.m_actuatorPositionMaximum = value;
        else if (suffix == QLatin1String(".Actuator.Bending.Maximum"))
            cd.m_actuatorBendingMaximum = value;
        else if (suffix == QLatin1String(".Actuator.StepsForFullRange"))
            cd.m_actuatorStepsForFullRange = int(value);
        else if (suffix == QLatin1String(".Actuator.RelativeGain"))
            cd.m_actuatorRelativeGain = value;
        else if (suffix == QLatin1String(".Actuator.Position.Deadband"))
            cd.m_actuatorPositionDeadband = value;
        else if (suffix == QLatin1String(".Scanner.SheetWidth.Maximum"))
            cd.m_scannerSheetWidthMaximum = value;
    }
    // The values belong together in pairs: zone z0 was found at databox position d0 and zone z1 at
    // d1. Setting them computes nothing; the width follows at the next write to the physical width
    // tag.
    static void SetBumpTest(CdControlInstance &cd, int z0, int z1, double d0, double d1)
    {
        cd.m_bumpTestZones = {z0, z1};
        cd.m_bumpTestDataboxes = {d0, d1};
    }
    static double DataboxWidth(const CdControlInstance &cd) { return cd.m_databoxPhysicalWidth; }
    // Returned by reference, so each call shows the timer's state at that moment.
    static const QTimer &SystemCycle(const CdControlInstance &cd) { return cd.m_actuatorSystemCycleTimer; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

// Works on instances built directly in the test's thread, so a write is answered by the time
// WriteTag() returns and the tests can compare at once, without polling.
class tst_CdSetupTags : public CdInstanceTestCase
{
    Q_OBJECT

public:
    // The actuator system cycle runs: its timer is under test.
    tst_CdSetupTags()
        : CdInstanceTestCase(QuietTimers | QuietKeepRemainingTime | QuietKeepSystemCycle | QuietSimulationOff)
    {
    }

private slots:
    void writes_data();
    void writes();
    void scannerLimitsOfNewDatabase_data();
    void scannerLimitsOfNewDatabase();
    void fallbacksByActuatorType_data();
    void fallbacksByActuatorType();
    void deadbandBelowPositionSpan_data();
    void deadbandBelowPositionSpan();
    void databoxWidthFromBumpTest();
    void systemCycleTimeSetsTimer();

};

// The rows differ in the answer to a refused write. Most tags publish the kept value back, as with
// 700.0 answered by 120.0 in the first row; the mixing tag leaves the refused value standing.
void tst_CdSetupTags::writes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<UpdateList>("writes");
    QTest::addColumn<UpdateList>("seen");

    // Every write is stored by the tag first; the instance then publishes back what it
    // keeps where the tag's rule says so. 10 zones of 100 mm: W = 1000 mm.
    QTest::newRow("timeout out of range") << ".Scanner.Profile.Timeout" << UpdateList{{700.0}, {30.0}}
                                          << UpdateList{{700.0}, {120.0}, {30.0}};
    QTest::newRow("maximum text") << ".Scanner.Profile.Maximum" << UpdateList{{"abc"}} << UpdateList{{"abc"}, {1000.0}};
    // Mode 3 is refused and the kept 0 returns; 2 is taken and needs no answer.
    QTest::newRow("mode 3") << ".Scanner.Profile.Mode" << UpdateList{{3}, {2}} << UpdateList{{3}, {0}, {2}};
    QTest::newRow("tracking unsigned") << ".Scanner.SheetWidth.Tracking" << UpdateList{{5}, {-1}}
                                       << UpdateList{{5}, {-1}, {5}};
    // The weight stays 0.5; the refused write is left standing.
    QTest::newRow("mixing not undone") << ".Scanner.Profile.Mixing" << UpdateList{{50.0}, {150.0}, {25.0}}
                                       << UpdateList{{50.0}, {150.0}, {25.0}};
    // The lower bound is inclusive: -100 stands, and -101 brings it back. The range isn't
    // symmetrical, as 10000 is taken on the upper side.
    QTest::newRow("offset bound follows databoxes") << ".Scanner.Profile.Offset" << UpdateList{{-100}, {-101}, {10000}}
                                                    << UpdateList{{-100}, {-101}, {-100}, {10000}};
    // The minimum may reach the full width W: 1000.0 is taken, while 200.0 is too small and the
    // kept 800.0 returns.
    QTest::newRow("sheet width minimum against W") << ".Scanner.SheetWidth.Minimum" << UpdateList{{200.0}, {1000.0}}
                                                   << UpdateList{{200.0}, {800.0}, {1000.0}};
    // Even text that is no number is accepted for this tag, so neither write gets an answer.
    QTest::newRow("switch any value") << ".Scanner.Profile.Reversed" << UpdateList{{"x"}, {true}}
                                      << UpdateList{{"x"}, {true}};
    QTest::newRow("relative gain") << ".Actuator.RelativeGain" << UpdateList{{-1000.5}, {-1000.0}}
                                   << UpdateList{{-1000.5}, {5.0}, {-1000.0}};
    // 1.0 is the lowest reference taken; 0.5 is answered with the kept 45.0.
    QTest::newRow("gain reference") << ".Actuator.GainReference" << UpdateList{{0.5}, {1.0}}
                                    << UpdateList{{0.5}, {45.0}, {1.0}};
    // 5 is the last valid mode. Both 6 and -1 bring back 5, the value taken first, and not the
    // starting value.
    QTest::newRow("off-sheet mode") << ".Actuator.OffsheetZones.Mode" << UpdateList{{5}, {6}, {-1}}
                                    << UpdateList{{5}, {6}, {5}, {-1}, {5}};
    QTest::newRow("steps") << ".Actuator.StepsForFullRange" << UpdateList{{100002}} << UpdateList{{100002}, {1001}};
    QTest::newRow("flag, two values not taken") << ".Actuator.NoRealFeedbacks" << UpdateList{{false}, {true, true}}
                                                << UpdateList{{false}, {true, true}};
    // The pair is ignored as a whole. The refused 20000.0 then reveals the kept maximum, which is
    // still 100.0 and not the 1.0 from the pair.
    QTest::newRow("two values neither taken nor undone") << ".Actuator.Position.Maximum"
                                                         << UpdateList{{1.0, 2.0}, {20000.0}}
                                                         << UpdateList{{1.0, 2.0}, {20000.0}, {100.0}};
}

void tst_CdSetupTags::writes()
{
    QFETCH(QString, suffix);
    QFETCH(UpdateList, writes);
    QFETCH(UpdateList, seen);
    checkWrites(QStringLiteral("W1"), suffix, writes, seen);
}

// The types fall into two groups here: 0, 2 and 3 share the moisture limits, 5 and 10 the other
// set.
void tst_CdSetupTags::scannerLimitsOfNewDatabase_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("limits");  // maximum, minimum, maximum 2-sigma

    QTest::newRow("moisture steam box") << 0 << QVariantList{20.0, 2.0, 100.0};
    QTest::newRow("moisture IR") << 2 << QVariantList{20.0, 2.0, 100.0};
    QTest::newRow("moisture gas") << 3 << QVariantList{20.0, 2.0, 100.0};
    QTest::newRow("dilution") << 5 << QVariantList{1000.0, 10.0, 25.0};
    QTest::newRow("diebolts") << 10 << QVariantList{1000.0, 10.0, 25.0};
}

// Takes two starts. The first stores the actuator type; the second reads it and creates the
// limits' records with the defaults of that type. Without dropping the records in between, the
// limits stored by the first start would be loaded again.
void tst_CdSetupTags::scannerLimitsOfNewDatabase()
{
    QFETCH(int, type);
    QFETCH(QVariantList, limits);

    const QString instance = fresh("TL");
    make(instance).Tag(QStringLiteral(".CdControl.ActuatorType"))->Update(QVariant(type), 0);
    // The first instance has to be gone before its records are removed from the database.
    dropAll();
    // The limits' records are created afresh by the next start, of the new type.
    for (const char *key : {"_Scanner_Profile_Maximum", "_Scanner_Profile_Minimum", "_Scanner_Profile_Max2Sigma"})
        QVERIFY(m_harness->dropRecord(instance, QLatin1String(key)));
    CdControlInstance &cd = make(instance);
    QVariantList seen;
    // Collected in the order of the expected list: maximum, minimum, maximum 2-sigma.
    for (const char *suffix : {".Scanner.Profile.Maximum", ".Scanner.Profile.Minimum", ".Scanner.Profile.Max2Sigma"})
        seen << jvl::Publication::GetValue(cd.Tag(QLatin1String(suffix)), 0);
    QCOMPARE(seen, limits);
}

void tst_CdSetupTags::fallbacksByActuatorType_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("held");      // kept value out of range
    QTest::addColumn<QVariant>("fallback");

    QTest::newRow("position maximum, slice lip") << ".Actuator.Position.Maximum" << 4 << 20000.0 << QVariant(2000.0);
    QTest::newRow("position maximum, coater") << ".Actuator.Position.Maximum" << 9 << 20000.0 << QVariant(2000.0);
    QTest::newRow("position maximum, dilution") << ".Actuator.Position.Maximum" << 5 << 20000.0 << QVariant(100.0);
    QTest::newRow("bending, slice lip") << ".Actuator.Bending.Maximum" << 4 << -1.0 << QVariant(500.0);
    QTest::newRow("bending, steam box") << ".Actuator.Bending.Maximum" << 0 << -1.0 << QVariant(0.0);
    QTest::newRow("steps, slice lip") << ".Actuator.StepsForFullRange" << 4 << -5.0 << QVariant(4001);
    QTest::newRow("relative gain, slice lip") << ".Actuator.RelativeGain" << 9 << 2000.0 << QVariant(50.0);
    QTest::newRow("deadband, slice lip") << ".Actuator.Position.Deadband" << 4 << 500.0 << QVariant(1.0);
    QTest::newRow("deadband, IR") << ".Actuator.Position.Deadband" << 2 << 500.0 << QVariant(0.1);
    QTest::newRow("sheet width maximum, diebolts") << ".Scanner.SheetWidth.Maximum" << 10 << 5.0 << QVariant(950.0);
    QTest::newRow("sheet width maximum, dilution") << ".Scanner.SheetWidth.Maximum" << 5 << 5.0 << QVariant(1000.0);
}

void tst_CdSetupTags::fallbacksByActuatorType()
{
    QFETCH(QString, suffix);
    QFETCH(int, type);
    QFETCH(double, held);
    QFETCH(QVariant, fallback);

    CdControlInstance &cd = make(fresh("FB"));
    // Type and held value are set after the instance is built, so the start can't replace them
    // before the write below.
    P::SetActuatorType(cd, type);
    P::SetHeld(cd, suffix, held);
    // A refused write keeps the held value, which is out of range itself: the fallback.
    QVERIFY(WriteTag(cd.Tag(suffix), QVariant(QStringLiteral("refused"))));
    // Normally a refusal publishes the held value. Here that value fails the same check, so the
    // default for the type is published instead.
    QCOMPARE(jvl::Publication::GetValue(cd.Tag(suffix), 0), fallback);
}

// A deadband is kept if it isn't negative, doesn't exceed 1000 and is smaller than maximum minus
// minimum. With 100 and 60 the span is 40, so 50 is refused; with 100 and 50 it equals the span
// and is refused too. At 5000 and -5000 the span is 10000, so only the fixed limit stops 1000.5.
void tst_CdSetupTags::deadbandBelowPositionSpan_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("deadband");
    QTest::addColumn<double>("kept");

    QTest::newRow("within the span") << 100.0 << 0.0 << 50.0 << 50.0;
    QTest::newRow("span too narrow") << 100.0 << 60.0 << 50.0 << 0.1;
    QTest::newRow("equal to the span") << 100.0 << 50.0 << 50.0 << 0.1;
    QTest::newRow("above 1000") << 5000.0 << -5000.0 << 1000.5 << 0.1;
    QTest::newRow("negative") << 100.0 << 0.0 << -0.1 << 0.1;
}

void tst_CdSetupTags::deadbandBelowPositionSpan()
{
    QFETCH(double, maximum);
    QFETCH(double, minimum);
    QFETCH(double, deadband);
    QFETCH(double, kept);

    CdControlInstance &cd = make(fresh("DB"));
    // Both ends of the span are written before the deadband, because its check uses the limits
    // held at that moment. WriteTag() is verified each time, so a write that fails can't pass for
    // a result of the deadband rule.
    QVERIFY(WriteTag(cd.Tag(QStringLiteral(".Actuator.Position.Minimum")), minimum));
    QVERIFY(WriteTag(cd.Tag(QStringLiteral(".Actuator.Position.Maximum")), maximum));
    jvl::BridgePublication *tag = cd.Tag(QStringLiteral(".Actuator.Position.Deadband"));
    QVERIFY(WriteTag(tag, deadband));
    QCOMPARE(jvl::Publication::GetValue(tag, 0).toDouble(), kept);
}

void tst_CdSetupTags::databoxWidthFromBumpTest()
{
    CdControlInstance &cd = make(QStringLiteral("DW1"));
    jvl::BridgePublication *width = cd.Tag(QStringLiteral(".Actuator.PhysicalWidth"));
    // Zones 2 to 8 over databoxes 10 to 70 at 100 mm a zone: 10 mm a databox, 97 % of it.
    P::SetBumpTest(cd, 2, 8, 10.0, 70.0);
    // Changing the bump test alone has no effect; this write triggers the calculation. Six zones
    // of 100 mm make 600 mm over 60 databoxes.
    QVERIFY(WriteTag(width, 100.0));
    QCOMPARE(P::DataboxWidth(cd), 9.7);
    // Six zones of 120 mm make 720 mm over 21 databoxes, 34.2857 mm each; 97 % of that is
    // 33.25714, kept as 33.257.
    P::SetBumpTest(cd, 2, 8, 10.0, 31.0);
    QVERIFY(WriteTag(width, 120.0));
    QCOMPARE(P::DataboxWidth(cd), 33.257);  // rounded to three decimals
    // Coinciding databoxes give no width: the last one stays.
    P::SetBumpTest(cd, 2, 8, 40.0, 40.0);
    // The distance between the databoxes is 0 here and would be the divisor. The zone width itself
    // is still taken, as the last check shows, so the two values may come from different writes.
    QVERIFY(WriteTag(width, 110.0));
    QCOMPARE(P::DataboxWidth(cd), 33.257);
    QCOMPARE(jvl::Publication::GetValue(width, 0).toDouble(), 110.0);
}

// The tag holds seconds and the timer milliseconds. Expected intervals go through ScaledInterval()
// because the instance applies the same time scale to its timers.
void tst_CdSetupTags::systemCycleTimeSetsTimer()
{
    CdControlInstance &cd = make(QStringLiteral("CT1"));
    jvl::BridgePublication *cycle = cd.Tag(QStringLiteral(".Actuator.SystemCycleTime"));
    QVERIFY(P::SystemCycle(cd).isActive());  // 5 s from the start
    QCOMPARE(P::SystemCycle(cd).interval(), jvl::ScaledInterval(5000));

    // A quarter of a second becomes 250 ms; the running timer takes the new interval without a
    // restart of the instance.
    QVERIFY(WriteTag(cycle, 0.25));
    QVERIFY(P::SystemCycle(cd).isActive());
    QCOMPARE(P::SystemCycle(cd).interval(), jvl::ScaledInterval(250));
    QVERIFY(WriteTag(cycle, 1000.5));  // refused: the timer keeps running as it was
    QCOMPARE(jvl::Publication::GetValue(cycle, 0).toDouble(), 0.25);
    QCOMPARE(P::SystemCycle(cd).interval(), jvl::ScaledInterval(250));
    // Zero is a valid setting, not a refused one: it stops the cycle.
    QVERIFY(WriteTag(cycle, 0.0));
    QVERIFY(!P::SystemCycle(cd).isActive());
}

QTEST_GUILESS_MAIN(tst_CdSetupTags)
#include "tst_cdsetuptags.moc"
