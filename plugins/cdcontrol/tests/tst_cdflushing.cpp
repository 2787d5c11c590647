// Actuator flushing of a dilution head box, an instance built in the test's thread with
// its timers at a hundredth of their periods: the sequence of steps, its cancellation, the
// return to the previous setpoints, and the refused requests.
#include "cdinstancefixture.h"

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;
using cdcontrol::TagKind;
using cdcontrol::TagSpec;
using cdcontrol::TagUnit;

namespace {

// Starts the flushing sequence by writing its start tag, records the setpoints and mode in force
// at each published step count, and compares them with a full run and with one cancelled part-way.
// A second test writes the same tag under conditions that start no sequence. The TagGroup
// specialisation keyed on this otherwise undefined type sets the members the request depends on,
// so it has to run before the start tag is written. Actuator type and zone count are written even
// earlier, on a short-lived first instance of the same name.
struct Probe;

// Tags of other groups that the sequence writes.
const TagSpec kSetpoints = TagSpec(".Actuator.Setpoint.Array", TagKind::Volatile, QMetaType::Double, 0.0, "setpoints")
                               .columns(1, TagUnit::Zones);
const TagSpec kRemainingTime(".Machine.RemainingTime", TagKind::Volatile, QMetaType::Double, 0.0, "remaining");
const TagSpec kGlobalMode(".Actuator.GlobalMode", TagKind::Volatile, QMetaType::Int, 0, "global mode");

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    // Setpoints and feedbacks at one position, so the return finds them reached.
    static void Prepare(CdControlInstance &cd, bool sheetBreak, int globalMode, double position)
    {
        // Set as members, not through tags, so the state is in place at once when the start tag is
        // written.
        cd.m_machineSheetBreak = sheetBreak;
        cd.m_actuatorGlobalMode = globalMode;
        jvl::FillArray(cd.m_actuatorSetpointArray, cd.m_nbrZones, position);
        jvl::FillArray(cd.m_actuatorFeedbackArray, cd.m_nbrZones, position);
    }
    static int GlobalMode(const CdControlInstance &cd) { return cd.m_actuatorGlobalMode; }
    static bool Ticking(const CdControlInstance &cd) { return cd.m_actuatorFlushingTimer.isActive(); }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;
using A = cdcontrol::TagGroup<cdcontrol::TestAccess>;

class tst_CdFlushing : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdFlushing() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void run_data();
    void run();
    void refused_data();
    void refused();

private:
    // An instance of the actuator type with 7 zones.
    CdControlInstance &start(int type)
    {
        const QString name = fresh("FL");
        {
            // This instance exists just to take the two values. The block ends its life before
            // make() builds the tested one under the same name, which then starts with this type
            // and 7 zones.
            CdControlInstance first(plugin(), name);
            first.Tag(QStringLiteral(".CdControl.ActuatorType"))->Update(QVariant(type), 0);
            first.Tag(QStringLiteral(".NbrZones"))->Update(QVariant(7), 0);
        }
        CdControlInstance &cd = make(name);
        // run() looks these tags up by name and connects to them, so they have to exist before the
        // sequence starts.
        for (const TagSpec *spec : {&kSetpoints, &kRemainingTime, &kGlobalMode})
            A::Ensure(cd, *spec);
        return cd;
    }
    void write(CdControlInstance &cd, const char *suffix, const QVariant &value)
    {
        // A failing QVERIFY returns from this helper alone: the test is marked failed, but its
        // function carries on with the next line.
        QVERIFY(WriteTag(cd.Tag(QLatin1String(suffix)), value));
    }
};

// With groups of 3 over 7 zones, step k puts the zones whose index modulo 3 is k - 1 at 100 and
// the others at 0: step 1 takes zones 0, 3 and 6, step 2 zones 1 and 4. Count 4 comes with the
// saved setpoints back in place, and 0 marks the end.
void tst_CdFlushing::run_data()
{
    QTest::addColumn<int>("cancelAtStep");  // 0: runs to its end
    QTest::addColumn<QVariantList>("steps");
    QTest::addColumn<QList<QVariantList>>("setpoints");  // as each step count is published

    const QVariantList saved{50.0, 50.0, 50.0, 50.0, 50.0, 50.0, 50.0};
    const QVariantList step1{100.0, 0.0, 0.0, 100.0, 0.0, 0.0, 100.0};
    const QVariantList step2{0.0, 100.0, 0.0, 0.0, 100.0, 0.0, 0.0};
    const QVariantList step3{0.0, 0.0, 100.0, 0.0, 0.0, 100.0, 0.0};
    QTest::newRow("group size 3, one loop") << 0 << QVariantList{1, 2, 3, 4, 0}
                                            << QList<QVariantList>{step1, step2, step3, saved, saved};
    // Cancelling skips step 3 but not the return: count 4 still follows with the saved setpoints
    // before 0.
    QTest::newRow("cleared during step 2") << 2 << QVariantList{1, 2, 4, 0}
                                           << QList<QVariantList>{step1, step2, saved, saved};
}

void tst_CdFlushing::run()
{
    QFETCH(int, cancelAtStep);
    QFETCH(QVariantList, steps);
    QFETCH(QList<QVariantList>, setpoints);

    CdControlInstance &cd = start(5);
    write(cd, ".Actuator.Flushing.GroupSize", 12);  // out of range: the held size comes back
    QTRY_COMPARE(jvl::Publication::GetValue(cd.Tag(QStringLiteral(".Actuator.Flushing.GroupSize")), 0), QVariant(4));
    write(cd, ".Actuator.Flushing.GroupSize", 3);
    write(cd, ".Actuator.Flushing.CycleTime", 10);
    write(cd, ".Actuator.Flushing.NbrLoops", 1);
    // Sheet break on and mode 0 let the request through; the rows of refused_data() show what
    // other values do. The position 50 is what the saved rows expect back.
    P::Prepare(cd, true, 0, 50.0);

    jvl::BridgePublication *stepCount = cd.Tag(QStringLiteral(".Actuator.Flushing.StepCount"));
    jvl::BridgePublication *start = cd.Tag(QStringLiteral(".Actuator.Flushing.Start"));
    jvl::BridgePublication *setpointTag = cd.Tag(QStringLiteral(".Actuator.Setpoint.Array"));
    jvl::BridgePublication *remaining = cd.Tag(QStringLiteral(".Machine.RemainingTime"));
    QVariantList seenSteps;
    QList<QVariantList> seenSetpoints;
    QList<int> modes;
    QList<double> countdowns;
    QObject listening;  // the connections end with the test function's locals
    connect(stepCount, &jvl::Publication::NotifyUpdatePluginsSignal, &listening,
            [&](PLUGINID, JORVID, const JorvVArray &values, int, int, const QVariant &) {
                // The setpoints are read while the step count is being notified, so the comparison
                // holds only if a step's setpoints are published before its count.
                seenSteps << values.value(0);
                seenSetpoints << ToList(PublishedValues(setpointTag));
                modes << P::GlobalMode(cd);
                if (values.value(0).toInt() == cancelAtStep)
                    start->Update(QVariant(0), 0);
            });
    // The countdown of a step starts at the cycle time.
    connect(remaining, &jvl::Publication::NotifyUpdatePluginsSignal, &listening,
            [&](PLUGINID, JORVID, const JorvVArray &values, int, int, const QVariant &) {
                countdowns << values.value(0).toDouble();
            });

    write(cd, ".Actuator.Flushing.Start", 1);
    QVERIFY(P::Ticking(cd));
    // Waits for the number of steps, not their content, so a wrong sequence fails in the
    // comparison below with its values shown.
    QTRY_VERIFY_WITH_TIMEOUT(seenSteps.size() == steps.size(), 20000);
    QCOMPARE(seenSteps, steps);
    QCOMPARE(seenSetpoints, setpoints);
    // Manual while the sequence runs, AUTO again at its end.
    QCOMPARE(modes.first(), 2);
    // The mode is sampled with the last step count, so AUTO has to be restored before 0 is
    // published.
    QCOMPARE(modes.last(), 0);
    QCOMPARE(jvl::Publication::GetValue(cd.Tag(QStringLiteral(".Actuator.GlobalMode")), 0), QVariant(0));
    QVERIFY(countdowns.contains(10.0));
    QCOMPARE(jvl::Publication::GetValue(cd.Tag(QStringLiteral(".Actuator.Flushing.LoopCount")), 0), QVariant(0));
    QCOMPARE(jvl::Publication::GetValue(start, 0), QVariant(0));
    QVERIFY(!P::Ticking(cd));

    const QStringList log = LogEntries(cd.AlarmsHistory());
    // The newest entry comes first. A cancelled run ends with the same message as a complete one,
    // as both go through the return.
    QCOMPARE(log.value(0), QStringLiteral("*** flushing stopped and all actuator zones have returned to their previous setpoints ***"));
    QVERIFY(log.contains(QStringLiteral("*** flushing started, group size: 3, cycle time[s]: 10, number of loops: 1 ***")));
}

void tst_CdFlushing::refused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sheetBreak");
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<QString>("entry");  // empty: no sequence at all

    QTest::newRow("sheet on the machine") << 5 << false << 0
                                          << "*** flushing request suspended as there is still sheet on the machine ***";
    QTest::newRow("global mode local") << 5 << true << 3
                                       << "*** flushing request suspended as CD control global mode in local ***";
    QTest::newRow("not a dilution head box") << 4 << true << 0 << QString();
}

void tst_CdFlushing::refused()
{
    QFETCH(int, type);
    QFETCH(bool, sheetBreak);
    QFETCH(int, globalMode);
    QFETCH(QString, entry);

    CdControlInstance &cd = start(type);
    P::Prepare(cd, sheetBreak, globalMode, 50.0);
    jvl::BridgePublication *start = cd.Tag(QStringLiteral(".Actuator.Flushing.Start"));
    write(cd, ".Actuator.Flushing.Start", 1);
    // For another actuator type the request is not even answered: the start tag keeps its 1 and
    // nothing is logged for it. The refused rows below get it reset to 0 with an entry.
    if (entry.isEmpty()) {
        QVERIFY(!P::Ticking(cd));
        QCOMPARE(jvl::Publication::GetValue(start, 0), QVariant(1));
        return;
    }
    QTRY_COMPARE(jvl::Publication::GetValue(start, 0), QVariant(0));
    QCOMPARE(LogEntries(cd.AlarmsHistory()).value(0), entry);
    QCOMPARE(jvl::Publication::GetValue(cd.Tag(QStringLiteral(".Actuator.Flushing.StepCount")), 0), QVariant(0));
    // A refusal must not leave the manual mode behind that a running sequence sets.
    QCOMPARE(P::GlobalMode(cd), globalMode);
}

QTEST_GUILESS_MAIN(tst_CdFlushing)
#include "tst_cdflushing.moc"
