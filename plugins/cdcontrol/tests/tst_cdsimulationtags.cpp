// The simulation tags of a CD control instance built in the test's thread: the cycle time
// that starts and stops the simulation timer, the edge databoxes and offsets, the profile
// average by actuator type, the initialisation and the simulated scan it drives.
#include "cdinstancefixture.h"

#include <jorvcore/base/timescale.h>

#include <QtTest/QtTest>

#include <cmath>

using cdcontrol::CdControlInstance;
using cdcontrol::TagKind;
using cdcontrol::TagSpec;
using cdcontrol::TagUnit;

namespace {

// Declared and never defined here: the name only selects the TagGroup specialisation below,
// through which the tests reach the m_ members of an instance.
struct Probe;

// Tags of other groups that the initialisation and the simulated scan write.
const TagSpec kNoRealFeedbacks(".Actuator.NoRealFeedbacks", TagKind::StoredConfiguration, QMetaType::Bool, false, "no feedbacks");
const TagSpec kSystemCycleTime(".Actuator.SystemCycleTime", TagKind::StoredConfiguration, QMetaType::Double, 0.0, "cycle");
// One column with a row per databox, so the published array is as long as the instance has
// databoxes; simulatedScan() expects 100 values.
const TagSpec kRawProfile = TagSpec(".Scanner.Profile.RawArray", TagKind::Volatile, QMetaType::Double, 0.0, "raw")
                                .columns(1, TagUnit::Databoxes);

} // namespace

namespace cdcontrol {

// Gives the tests the held state next to the published one. A tag can show one value while the
// member behind it holds another, so the tests compare both sides after a write.
template <>
struct TagGroup<Probe>
{
    // Returned by reference, so each call reads the live state and interval of the timer.
    static const QTimer &SimulationTimer(const CdControlInstance &cd) { return cd.m_simulationScannerCycleTimer; }
    static double CycleTime(const CdControlInstance &cd) { return cd.m_simulationScannerCycleTime; }
    // Both sides go into one list, left first, so that a single comparison also catches a write
    // that changed the wrong side.
    static QVariantList EdgeDataboxes(const CdControlInstance &cd)
    {
        return {cd.m_simulationEdgeDataboxes.value(0), cd.m_simulationEdgeDataboxes.value(1)};
    }
    static QVariantList EdgeOffsets(const CdControlInstance &cd)
    {
        return {cd.m_simulationEdgeOffsets.value(0), cd.m_simulationEdgeOffsets.value(1)};
    }
    // Sets the members only. The published values of the same two settings are written separately,
    // so a test that needs a known start has to do both, as initialisation() does.
    static void SetActuators(CdControlInstance &cd, bool noRealFeedbacks, double systemCycleTime)
    {
        cd.m_actuatorNoRealFeedbacks = noRealFeedbacks;
        cd.m_actuatorSystemCycleTime = systemCycleTime;
    }
    static bool NoRealFeedbacks(const CdControlInstance &cd) { return cd.m_actuatorNoRealFeedbacks; }
    // Runs the timer's handler directly: a scan happens within the call, and the test neither
    // waits for a period nor depends on the timer being active.
    static void Scan(CdControlInstance &cd) { cd.SimulationScannerCycleTimerTriggered(); }
    static int Databoxes(const CdControlInstance &cd) { return cd.m_nbrDataboxes; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;
using A = cdcontrol::TagGroup<cdcontrol::TestAccess>;

class tst_CdSimulationTags : public CdInstanceTestCase
{
    Q_OBJECT

private slots:
    void cycleTime_data();
    void cycleTime();
    void edgeSettings();
    void profileAverageByActuatorType_data();
    void profileAverageByActuatorType();
    void initialisation_data();
    void initialisation();
    void simulatedScan();
    void walkSetToZeroAfterScans();

private:
    // The order of index and values differs from WriteTag(). A failed QVERIFY in here marks the
    // test as failed but returns only from this helper, so the calling test goes on.
    void write(jvl::BridgePublication *tag, int index, const JorvVArray &values)
    {
        QVERIFY(WriteTag(tag, values, index));
    }
};

// Each row starts from a new instance with 10 s and a running timer. "held" is what both the tag
// and the member must show after the write, and "interval" is the matching timer period.
void tst_CdSimulationTags::cycleTime_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("held");
    QTest::addColumn<int>("interval");  // ms before scaling; 0: the timer stands

    QTest::newRow("below one second: stored, simulation off") << 0.5 << 0.5 << 0;
    QTest::newRow("zero: simulation off") << 0.0 << 0.0 << 0;
    QTest::newRow("accepted: the timer takes the period") << 2.5 << 2.5 << 2500;
    // 1500 is refused, so the 10 s from the start stay in force and the timer keeps its 10000 ms.
    QTest::newRow("out of range: the held time is shown again") << 1500.0 << 10.0 << 10000;
}

// Checks three things that have to agree after a write: the published time, the held time and the
// timer. The start values are verified first, as the refused row relies on them.
void tst_CdSimulationTags::cycleTime()
{
    QFETCH(double, written);
    QFETCH(double, held);
    QFETCH(int, interval);

    CdControlInstance &cd = make(fresh("SIM"));
    jvl::BridgePublication *tag = cd.Tag(QStringLiteral(".Simulation.ScannerCycleTime"));
    QVERIFY(tag);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(10.0));
    QVERIFY(P::SimulationTimer(cd).isActive());

    write(tag, 0, JorvVArray{written});
    // Waits with the event loop running, since a refused value may be replaced on the tag only
    // after the write has returned.
    QTRY_COMPARE(jvl::Publication::GetValue(tag, 0), QVariant(held));
    QCOMPARE(P::CycleTime(cd), held);
    QCOMPARE(P::SimulationTimer(cd).isActive(), interval > 0);
    // The expected period goes through the same scaling as the timer's, so the check holds
    // whatever time scale the tests run with.
    if (interval > 0)
        QCOMPARE(P::SimulationTimer(cd).interval(), jvl::ScaledInterval(interval));
}

// Values are judged one by one within a write, but a write with too many values is dropped as a
// whole. The steps build on each other, so their order matters.
void tst_CdSimulationTags::edgeSettings()
{
    CdControlInstance &cd = make(fresh("SIM"));
    A::Quiet(cd);
    jvl::BridgePublication *edges = cd.Tag(QStringLiteral(".Simulation.EdgeDataboxes"));
    jvl::BridgePublication *offsets = cd.Tag(QStringLiteral(".Simulation.EdgeOffsets"));
    QVERIFY(edges && offsets);
    QCOMPARE(P::Databoxes(cd), 100);

    // qRound(3.5) on each side; the range is 0 .. 49.
    QCOMPARE(ToList(PublishedValues(edges)), (QVariantList{4, 4}));
    QCOMPARE(P::EdgeDataboxes(cd), (QVariantList{4, 4}));
    // 60 is above 49 and leaves the left side at 4, while the valid 2 in the same write is still
    // taken for the right side.
    write(edges, 0, JorvVArray{60, 2});
    QTRY_COMPARE(ToList(PublishedValues(edges)), (QVariantList{4, 2}));
    QCOMPARE(P::EdgeDataboxes(cd), (QVariantList{4, 2}));
    // Index 1 addresses the right side alone; 49 is the upper limit and still accepted.
    write(edges, 1, JorvVArray{49});
    QTRY_COMPARE(P::EdgeDataboxes(cd), (QVariantList{4, 49}));
    write(edges, 0, JorvVArray{1, 2, 3});  // more than the two values: ignored
    QCOMPARE(P::EdgeDataboxes(cd), (QVariantList{4, 49}));

    QCOMPARE(ToList(PublishedValues(offsets)), (QVariantList{0.0, 0.0}));
    // -150 is refused and the left offset stays 0, while 20 is taken.
    write(offsets, 0, JorvVArray{-150.0, 20.0});
    QTRY_COMPARE(ToList(PublishedValues(offsets)), (QVariantList{0.0, 20.0}));
    QCOMPARE(P::EdgeOffsets(cd), (QVariantList{0.0, 20.0}));
    // Three values for two sides: nothing is taken, not even the leading ones, and 0 and 20
    // remain.
    write(offsets, 0, JorvVArray{1.0, 2.0, 3.0});
    QCOMPARE(P::EdgeOffsets(cd), (QVariantList{0.0, 20.0}));
}

void tst_CdSimulationTags::profileAverageByActuatorType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("average");

    QTest::newRow("moisture electrical IR") << 2 << 8.5;
    QTest::newRow("weight slice lip") << 4 << 45.0;
}

// Needs two instances of the same name: the first only stores the actuator type, the second starts
// with that type and derives the average from it.
void tst_CdSimulationTags::profileAverageByActuatorType()
{
    QFETCH(int, type);
    QFETCH(double, average);

    // The initial value follows the type the instance starts with: a record made before
    // the type was set keeps its value.
    const QString name = fresh("SIM");
    make(name).Tag(QStringLiteral(".CdControl.ActuatorType"))->Update(QVariant(type), 0);
    // The first instance has to be gone before its record is dropped and the name is used again.
    dropAll();
    QVERIFY(m_harness->dropRecord(name, QStringLiteral("_Simulation_ProfileAverage")));
    CdControlInstance &cd = make(name);
    jvl::BridgePublication *tag = cd.Tag(QStringLiteral(".Simulation.ProfileAverage"));
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(average));

    // 0.5 is refused for both types, so the average of the type is shown; 60 is accepted for both.
    write(tag, 0, JorvVArray{0.5});
    QTRY_COMPARE(jvl::Publication::GetValue(tag, 0), QVariant(average));
    write(tag, 0, JorvVArray{60.0});
    QTRY_COMPARE(jvl::Publication::GetValue(tag, 0), QVariant(60.0));
}

// The first row has everything unset and expects the defaults to be filled in. The second has a
// heartbeat and a running simulation, and expects its values to be left alone.
void tst_CdSimulationTags::initialisation_data()
{
    QTest::addColumn<bool>("heartBeat");       // an actuator heartbeat arrived before
    QTest::addColumn<double>("cycleBefore");
    QTest::addColumn<double>("cycleAfter");
    QTest::addColumn<bool>("noRealFeedbacks");
    QTest::addColumn<double>("systemCycleTime");

    QTest::newRow("no actuator link, simulation off") << false << 0.0 << 10.0 << true << 5.0;
    QTest::newRow("actuator link, simulation running") << true << 3.0 << 3.0 << false << 0.0;
}

// The command fills in what a simulation lacks: a cycle time when it is off, and without an
// actuator link the "no real feedbacks" flag and a system cycle time of 5.
void tst_CdSimulationTags::initialisation()
{
    QFETCH(bool, heartBeat);
    QFETCH(double, cycleBefore);
    QFETCH(double, cycleAfter);
    QFETCH(bool, noRealFeedbacks);
    QFETCH(double, systemCycleTime);

    CdControlInstance &cd = make(fresh("SIM"));
    A::Quiet(cd);
    jvl::BridgePublication *noFeedbacks = A::Ensure(cd, kNoRealFeedbacks);
    jvl::BridgePublication *systemCycle = A::Ensure(cd, kSystemCycleTime);
    jvl::BridgePublication *cycle = cd.Tag(QStringLiteral(".Simulation.ScannerCycleTime"));
    jvl::BridgePublication *command = cd.Tag(QStringLiteral(".Simulation.Initialize"));
    QVERIFY(noFeedbacks && systemCycle && cycle && command);
    cycle->Update(QVariant(cycleBefore), 0);
    noFeedbacks->Update(QVariant(false), 0);
    systemCycle->Update(QVariant(0.0), 0);
    // Brings the members in line with the tags just written, so that both start from false and 0.
    P::SetActuators(cd, false, 0.0);
    if (heartBeat)
        cd.Tag(QStringLiteral(".Actuator.Link.HeartBeat"))->Update(QVariant(5), 0);

    write(command, 0, JorvVArray{false});  // does nothing
    QVERIFY(LogEntries(cd.AlarmsHistory()).value(0) != QLatin1String("*** initializing CD control simulation ***"));

    // The results are compared without waiting: the initialisation has to be complete when the
    // write returns.
    write(command, 0, JorvVArray{true});
    QCOMPARE(LogEntries(cd.AlarmsHistory()).value(0), QStringLiteral("*** initializing CD control simulation ***"));
    QCOMPARE(jvl::Publication::GetValue(cycle, 0), QVariant(cycleAfter));
    QCOMPARE(P::SimulationTimer(cd).isActive(), cycleAfter >= 1.0);
    if (cycleAfter >= 1.0)
        QCOMPARE(P::SimulationTimer(cd).interval(), jvl::ScaledInterval(int(cycleAfter * 1000)));
    QCOMPARE(P::NoRealFeedbacks(cd), noRealFeedbacks);
    QCOMPARE(jvl::Publication::GetValue(noFeedbacks, 0), QVariant(noRealFeedbacks));
    QCOMPARE(jvl::Publication::GetValue(systemCycle, 0), QVariant(systemCycleTime));
    QCOMPARE(jvl::Publication::GetValue(command, 0), QVariant(true));  // not set back
}

void tst_CdSimulationTags::simulatedScan()
{
    // The simulated noise draws from the system's 15-bit generator: every databox between
    // the edges is a number around the profile average, the edges are 0.
    CdControlInstance &cd = make(fresh("SIM"));
    A::Quiet(cd);
    jvl::BridgePublication *raw = A::Ensure(cd, kRawProfile);
    // Of the 100 databoxes, 0 to 2 and 95 to 99 become edges, which leaves the 92 that the mean
    // below is divided by.
    write(cd.Tag(QStringLiteral(".Simulation.EdgeDataboxes")), 0, JorvVArray{3, 5});
    for (int scan = 0; scan < 3; ++scan) {
        P::Scan(cd);
        const JorvVArray profile = PublishedValues(raw);
        QCOMPARE(profile.size(), 100);
        double sum = 0.0;
        for (int k = 0; k < profile.size(); ++k) {
            const double v = profile.at(k).toDouble();
            QVERIFY2(std::isfinite(v), qPrintable(QStringLiteral("databox %1").arg(k)));
            if (k < 3 || k >= 95)
                QCOMPARE(v, 0.0);
            else
                sum += v;
        }
        // The walk between scans stays within random walk x 0.05 x average.
        QVERIFY2(std::fabs(sum / 92 - 45.0) <= 0.3 * 0.05 * 45.0 + 0.01, qPrintable(QString::number(sum / 92)));
    }
}

void tst_CdSimulationTags::walkSetToZeroAfterScans()
{
    // Scans with a walk leave the machine-direction walk off 0; a random walk of 0 then
    // leaves it no bound to step back into: the next scans still end, on the average.
    CdControlInstance &cd = make(fresh("SIM"));
    A::Quiet(cd);
    jvl::BridgePublication *raw = A::Ensure(cd, kRawProfile);
    // By the bound used in simulatedScan(), a walk of 5 allows up to 5 x 0.05 x 45 = 11.25 away
    // from the average, far more than the 0.5 accepted at the end.
    write(cd.Tag(QStringLiteral(".Simulation.RandomWalk")), 0, JorvVArray{5.0});
    for (int scan = 0; scan < 5; ++scan)
        P::Scan(cd);
    write(cd.Tag(QStringLiteral(".Simulation.RandomWalk")), 0, JorvVArray{0.0});
    for (int scan = 0; scan < 2; ++scan) {
        P::Scan(cd);
        const JorvVArray profile = PublishedValues(raw);
        double sum = 0.0;
        int counted = 0;
        for (const QVariant &v : profile) {
            // Edge databoxes are exactly 0 and are left out of the mean, so the test does not
            // depend on how many there are.
            if (v.toDouble() != 0.0) {
                sum += v.toDouble();
                ++counted;
            }
        }
        QVERIFY(counted > 0);
        QVERIFY2(std::fabs(sum / counted - 45.0) < 0.5, qPrintable(QString::number(sum / counted)));
    }
}

// The timers and the waiting comparisons need an application object with an event loop, but no
// display.
QTEST_GUILESS_MAIN(tst_CdSimulationTags)
#include "tst_cdsimulationtags.moc"
