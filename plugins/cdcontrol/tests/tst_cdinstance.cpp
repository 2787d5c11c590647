// CD control instances built directly in the test's thread, reached inside through a
// TagGroup specialisation of the test: the remaining-time countdown, the ready handshake
// between two bridged instances, the heartbeat, the link watchdogs, the sheet-break
// handling, the result hooks and the alarm store. Tags of groups the instance does not
// create yet are added by the test with their own names, kinds and shapes.
#include "cdinstancefixture.h"

#include <jorvcore/tags/subscription.h>

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;
using cdcontrol::TagKind;
using cdcontrol::TagSpec;

namespace {

// Calls the timer handlers and update hooks of an instance directly, so that each tick, timeout or
// confirmation is checked by itself without waiting; the event loop runs where a real timer or a
// bridge between two instances is under test. The TagGroup specialisation keyed on this otherwise
// undefined type sets members and calls handlers, while results are read back from the published
// tags, the alarm history and the captured log. Tests add their tags first, then set the members,
// then trigger the handler, because the hooks compare with what a tag holds and send nothing when
// it is missing.
struct Probe;

// Tags of later groups, with their own names, kinds and shapes.
const TagSpec kRemainingTime(".Machine.RemainingTime", TagKind::Volatile, QMetaType::Double, 0.0, "remaining");
const TagSpec kSheetBreak(".Machine.SheetBreak", TagKind::Volatile, QMetaType::Bool, true, "sheet break");
const TagSpec kCounter(".CdControl.Counter", TagKind::Volatile, QMetaType::Int, 4, "counter");
const TagSpec kTransportDelay(".Machine.TransportDelay", TagKind::Volatile, QMetaType::Double, 30.0, "delay");
const TagSpec kFeedbacks = TagSpec(".Actuator.Feedback.Array", TagKind::Volatile, QMetaType::Double, 0.0, "feedbacks")
                               .columns(20);
// Ten values wide, so that the array of 12 in hookSpecialForms() reaches past its end.
const TagSpec kBumpTestZones = TagSpec(".BumpTest.Databoxes", TagKind::StoredResizable, QMetaType::Double, 0.0, "bump")
                                   .columns(10);
// Room for several sets one after another: with 10 zones, set 2 takes positions 20 to 29.
const TagSpec kStoredSetpoints = TagSpec(".Actuator.StoredSetpoint.Array", TagKind::StoredResizable, QMetaType::Double, 0.0, "stored")
                                     .columns(200);
const TagSpec kStatusHistory = TagSpec(".Actuator.Status.History", TagKind::Volatile, QMetaType::Int, 0, "history")
                                   .columns(10);
// Holds flags although the hook is given integer status words; the conversion is part of what is
// tested.
const TagSpec kRemoteStatus = TagSpec(".Remote.ZoneStatus", TagKind::Volatile, QMetaType::Bool, false, "remote")
                                  .columns(10);

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    // The test's form of a tag replaces the one the instance creates, if any.
    static jvl::BridgePublication *Add(CdControlInstance &cd, const TagSpec &spec)
    {
        // Removed first so that CreateTag() builds the tag with the test's kind and columns. A
        // pointer to the earlier tag, fetched before this call, must not be used afterwards.
        TagGroup<TestAccess>::Remove(cd, QString::fromLatin1(spec.suffix));
        return cd.CreateTag(spec);
    }
    static void Tick(CdControlInstance &cd) { cd.MachineRemainingTimeTimerTriggered(); }
    static void HeartBeat(CdControlInstance &cd) { cd.CdControlHeartBeatTimerTriggered(); }
    static void ActuatorLinkTimeout(CdControlInstance &cd) { cd.ActuatorLinkHeartBeatTimerTriggered(); }
    static void SheetBreakConfirmation(CdControlInstance &cd) { cd.MachineSheetBreakTimerTriggered(); }
    static void ProfileTimeout(CdControlInstance &cd) { cd.ScannerProfileTimeoutTriggered(); }
    static bool CountingDown(const CdControlInstance &cd) { return cd.m_machineRemainingTimeTimer.isActive(); }
    static bool ActuatorWatchdog(const CdControlInstance &cd) { return cd.m_actuatorLinkHeartBeatTimer.isActive(); }
    static bool ProfileWatchdog(const CdControlInstance &cd) { return cd.m_scannerProfileTimeoutTimer.isActive(); }

    // Changes the member alone. Others see the flag after PublishOwnReady() or the next countdown
    // tick.
    static void SetOwnReady(CdControlInstance &cd, bool ready) { cd.m_controlReady[cd.m_controlIndex] = ready; }
    static void PublishOwnReady(CdControlInstance &cd)
    {
        cd.UpdateChangesCdControlControlReady(cd.m_controlReady.value(cd.m_controlIndex), cd.m_controlIndex);
    }
    static bool Ready(const CdControlInstance &cd, int position) { return cd.m_controlReady.value(position); }
    static void SetCycle(CdControlInstance &cd, double timeout, bool waitForPositioned, double delay)
    {
        // The three values that decide where a countdown starts, together with the own ready flag;
        // set them before StartMachineRemainingTimeTimer().
        cd.m_controlTimeout = timeout;
        cd.m_actuatorWaitForPositioned = waitForPositioned;
        cd.m_machineTransportDelay = delay;
        // Outside AUTO a control step never acts: the countdown alone is under test.
        cd.m_actuatorGlobalMode = 2;
    }
    static void SetFlushing(CdControlInstance &cd, int steps) { cd.m_actuatorFlushingStepCount = steps; }
    static void SetLinks(CdControlInstance &cd, int actuator, int scanner)
    {
        cd.m_actuatorLinkStatus = actuator;
        cd.m_scannerLinkStatus = scanner;
    }
    static void SetHeartBeat(CdControlInstance &cd, int value) { cd.m_heartBeat = value; }
    static void SetScannerProfileTimeout(CdControlInstance &cd, double seconds) { cd.m_scannerProfileTimeout = seconds; }
    static void SetSheetBreak(CdControlInstance &cd, bool applied, bool pending)
    {
        // Applied is the state the instance works with, pending the one waiting for confirmation.
        // The confirmation handler acts when the two differ.
        cd.m_machineSheetBreak = applied;
        cd.m_machineSheetBreakPending = pending;
    }
    static void SetGlobalMode(CdControlInstance &cd, int mode) { cd.m_actuatorGlobalMode = mode; }
    static void SetVerbose(CdControlInstance &cd, int level) { cd.m_verboseLevel = level; }
    static void SetStoredSetpointIndex(CdControlInstance &cd, int index) { cd.m_actuatorStoredSetpointIndex = index; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;
using A = cdcontrol::TagGroup<cdcontrol::TestAccess>;

class tst_CdInstance : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdInstance() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void countdown_data();
    void countdown();
    void countdownByTimer();
    void readyHandshakeBetweenBridgedInstances();
    void ownFlagOfSingleControl();
    void heartBeat();
    void actuatorLinkWatchdog();
    void scannerLinkWatchdogWithoutTimeout();
    void sheetBreak();
    void arrayHooks_data();
    void arrayHooks();
    void hookSpecialForms();
    void hookLogLines();
    void alarmStoreKeepsNewest();
};

// A ready control counts from the size of its timeout, so -3 gives 3, 2, 1, 0. One that is not
// ready starts from the transport delay, here 4, and not from its timeout of 2. The list holds one
// value for the start and one per tick, so its length also sets the number of ticks.
void tst_CdInstance::countdown_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("waitForPositioned");
    QTest::addColumn<QVariantList>("remaining");  // after the start, then after each tick

    // Starting at 0 does not end the countdown by itself: the timer runs until the first tick,
    // which publishes 0 again and stops it.
    QTest::newRow("ready, timeout 0 steps at the first tick") << true << 0.0 << false << QVariantList{0.0, 0.0};
    QTest::newRow("ready, negative timeout waits it out") << true << -3.0 << false
                                                          << QVariantList{3.0, 2.0, 1.0, 0.0};
    QTest::newRow("ready, positive timeout") << true << 2.0 << false << QVariantList{2.0, 1.0, 0.0};
    QTest::newRow("not ready, transport delay") << false << 2.0 << false << QVariantList{4.0, 3.0, 2.0, 1.0, 0.0};
    // Positions count as reached at once: the wait ends at the first tick with the
    // transport delay.
    QTest::newRow("positioned wait") << false << 2.0 << true << QVariantList{200.0, 4.0, 3.0, 2.0, 1.0, 0.0};
}

void tst_CdInstance::countdown()
{
    QFETCH(bool, ready);
    QFETCH(double, timeout);
    QFETCH(bool, waitForPositioned);
    QFETCH(QVariantList, remaining);

    CdControlInstance &cd = make(fresh("CD"));
    jvl::BridgePublication *tag = P::Add(cd, kRemainingTime);
    QVERIFY(tag);
    P::SetCycle(cd, timeout, waitForPositioned, 4.0);
    P::SetOwnReady(cd, ready);

    QVERIFY(cd.StartMachineRemainingTimeTimer());
    QVERIFY(P::CountingDown(cd));
    QCOMPARE(jvl::Publication::GetValue(tag, 0), remaining.at(0));
    for (int tick = 1; tick < remaining.size(); ++tick) {
        // Checked before each tick, so a countdown that stops early is reported with the tick at
        // which it happened.
        QVERIFY2(P::CountingDown(cd), qPrintable(QStringLiteral("tick %1").arg(tick)));
        P::Tick(cd);
        QCOMPARE(jvl::Publication::GetValue(tag, 0), remaining.at(tick));
    }
    // The tick that publishes the final 0 also stops the timer.
    QVERIFY(!P::CountingDown(cd));

    // While flushing runs, a tick changes nothing.
    QVERIFY(cd.StartMachineRemainingTimeTimer());
    // Set after the start, so the tick meets a running countdown and has to leave its first value
    // in place.
    P::SetFlushing(cd, 1);
    P::Tick(cd);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), remaining.at(0));
}

void tst_CdInstance::countdownByTimer()
{
    CdControlInstance &cd = make(QStringLiteral("CDT"));
    jvl::BridgePublication *tag = P::Add(cd, kRemainingTime);
    P::SetCycle(cd, -5.0, false, 30.0);
    P::SetOwnReady(cd, true);
    TagRecorder recorder(tag->getName());
    // Drops what was recorded before the start, so the list compared below holds the countdown's
    // own updates alone.
    recorder.clear();
    QVERIFY(cd.StartMachineRemainingTimeTimer());
    // Spins the event loop until the timer has stopped itself. Ready with a timeout of -5, the
    // control counts from 5 and the delay of 30 plays no part.
    QTRY_VERIFY(!P::CountingDown(cd));
    QVariantList seen;
    for (const TagRecorder::Update &u : recorder.updates())
        seen << u.values.value(0);
    QCOMPARE(seen, (QVariantList{5.0, 4.0, 3.0, 2.0, 1.0, 0.0}));
}

void tst_CdInstance::readyHandshakeBetweenBridgedInstances()
{
    // Two controls of one installation: R2's ready tag follows R1's.
    for (const auto &setup : {qMakePair(QStringLiteral("R1"), 1), qMakePair(QStringLiteral("R2"), 2)}) {
        CdControlInstance &cd = make(setup.first);
        // Number of controls and own index are written on an instance that is then dropped; the
        // ones built further down start with them. The index counts from 1, so R1 owns flag 0 and
        // R2 flag 1.
        cd.Tag(QStringLiteral(".NbrControls"))->Update(QVariant(2), 0);
        cd.Tag(QStringLiteral(".CdControl.ControlIndex"))->Update(QVariant(setup.second), 0);
        drop(cd);
    }
    // Edited while neither instance exists, so that R2 is built with the link: its ready tag
    // subscribes to both flags of R1's, from index 0.
    QVERIFY(m_harness->editRecord(QStringLiteral("R2"), QStringLiteral("_CdControl_ControlReady"),
                       QStringLiteral("subscriber = ?, subindex = ?, subcount = ?, columns = ?"),
                       {QStringLiteral("R1.CdControl.ControlReady"), 0, 2, 2}));
    CdControlInstance &r1 = make(QStringLiteral("R1"));
    CdControlInstance &r2 = make(QStringLiteral("R2"));
    for (CdControlInstance *cd : {&r1, &r2}) {
        P::Add(*cd, kRemainingTime);
        P::SetCycle(*cd, 30.0, false, 30.0);
        QCOMPARE(PublishedValues(cd->Tag(QStringLiteral(".CdControl.ControlReady"))).size(), 2);
    }
    // A control on the sheet in AUTO starts not ready; both are made ready here.
    for (CdControlInstance *cd : {&r1, &r2}) {
        P::SetOwnReady(*cd, true);
        P::PublishOwnReady(*cd);
    }
    // Flag 1 in R1 is R2's and flag 0 in R2 is R1's, so this waits until each side has received
    // the other's. It needs the event loop, unlike the direct calls before it.
    QTRY_VERIFY(P::Ready(r1, 1) && P::Ready(r2, 0));

    // R1 publishes its own flag at its countdown tick; R2 takes it as the other's.
    P::SetOwnReady(r1, false);
    QVERIFY(r1.StartMachineRemainingTimeTimer());
    P::Tick(r1);
    QTRY_VERIFY(!P::Ready(r2, 0));
    // The update from R1 must not touch the flag R2 owns, even though the link covers both.
    QVERIFY(P::Ready(r2, 1));

    // A write into R2's own flag reaches R1 as R2's flag, but R2 keeps its own and
    // publishes it again at its next tick.
    jvl::Subscription form(nullptr, QStringLiteral("R2.CdControl.ControlReady"));
    form.Subscribe(QStringLiteral("form"));
    // Index 1 is R2's own flag, written from outside as a form would do it.
    form.RequestUpdate(QVariant(false), 1);
    QTRY_VERIFY(!P::Ready(r1, 1));
    QVERIFY(P::Ready(r2, 1));
    QVERIFY(r2.StartMachineRemainingTimeTimer());
    // The tick publishes the member that R2 kept, which replaces the false in R1 and brings both
    // sides together again.
    P::Tick(r2);
    QTRY_VERIFY(P::Ready(r1, 1));
    QCOMPARE(ToList(PublishedValues(r1.Tag(QStringLiteral(".CdControl.ControlReady")))), (QVariantList{false, true}));

    // Flags that do not fit the ready flags are ignored as a whole.
    JorvVArray tooLong{false, false};
    // Two values from index 1 would need flags 1 and 2, but there are just two flags. Flag 1 would
    // fit, yet it stays true, because the update is not applied in part.
    r1.Tag(QStringLiteral(".CdControl.ControlReady"))->Update(tooLong, 1);
    QVERIFY(P::Ready(r1, 1));
}

void tst_CdInstance::ownFlagOfSingleControl()
{
    // Index 1 of one control is the first (and only) flag.
    CdControlInstance &first = make(QStringLiteral("ONE"));
    first.Tag(QStringLiteral(".CdControl.ControlIndex"))->Update(QVariant(1), 0);
    drop(first);
    CdControlInstance &cd = make(QStringLiteral("ONE"));
    P::Add(cd, kRemainingTime);
    P::SetCycle(cd, 0.0, false, 30.0);
    jvl::BridgePublication *ready = cd.Tag(QStringLiteral(".CdControl.ControlReady"));
    QCOMPARE(ToList(PublishedValues(ready)), QVariantList{false});  // on the sheet in AUTO: not ready
    // The flag goes out at a tick, not when the member changes: the first tick publishes false,
    // and the second, after the change, true.
    P::SetOwnReady(cd, false);
    QVERIFY(cd.StartMachineRemainingTimeTimer());
    P::Tick(cd);
    QCOMPARE(ToList(PublishedValues(ready)), QVariantList{false});
    P::SetOwnReady(cd, true);
    P::Tick(cd);
    QCOMPARE(ToList(PublishedValues(ready)), QVariantList{true});
}

void tst_CdInstance::heartBeat()
{
    CdControlInstance &cd = make(QStringLiteral("HB1"));
    jvl::BridgePublication *tag = cd.Tag(QStringLiteral(".CdControl.HeartBeat"));
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(-1));
    // One link up is not enough, so the beat stays at its initial -1.
    P::SetLinks(cd, 2, 0);
    P::HeartBeat(cd);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(-1));  // only with both links up
    // Status 1 counts as up just as 2 does; the first beat then goes from -1 to 0.
    P::SetLinks(cd, 1, 2);
    P::HeartBeat(cd);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(0));
    // The beat wraps after nine digits: 999999998 goes to 999999999 and then to 0, not to the
    // initial -1.
    P::SetHeartBeat(cd, 999999998);
    P::HeartBeat(cd);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(999999999));
    P::HeartBeat(cd);
    QCOMPARE(jvl::Publication::GetValue(tag, 0), QVariant(0));
}

void tst_CdInstance::actuatorLinkWatchdog()
{
    CdControlInstance &cd = make(QStringLiteral("AW1"));
    jvl::BridgePublication *beat = cd.Tag(QStringLiteral(".Actuator.Link.HeartBeat"));
    jvl::BridgePublication *status = cd.Tag(QStringLiteral(".Actuator.Link.Status"));

    beat->Update(QVariant(5), 0);  // the first heartbeat is only remembered
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(0));
    // Had this replaced the remembered 5, the 5 that follows would look like a new beat and raise
    // the status. Status 0 afterwards shows that 5 is still the remembered value.
    beat->Update(QVariant("x"), 0);  // does not convert: ignored
    beat->Update(QVariant(5), 0);
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(0));
    // A value different from the remembered one is what proves the link alive; it raises the
    // status to 2 and starts the watchdog.
    beat->Update(QVariant(6), 0);
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(2));
    QVERIFY(P::ActuatorWatchdog(cd));

    P::ActuatorLinkTimeout(cd);
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(0));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** actuator link timeout, heartbeat stopped ***"));
    // One new value is enough to bring the link back after a timeout; there is no second round of
    // merely remembering it.
    beat->Update(QVariant(7), 0);
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(2));
}

void tst_CdInstance::scannerLinkWatchdogWithoutTimeout()
{
    CdControlInstance &cd = make(QStringLiteral("SW1"));
    P::SetScannerProfileTimeout(cd, 0.0);
    jvl::BridgePublication *beat = cd.Tag(QStringLiteral(".Scanner.Link.HeartBeat"));
    jvl::BridgePublication *status = cd.Tag(QStringLiteral(".Scanner.Link.Status"));
    beat->Update(QVariant(1), 0);
    beat->Update(QVariant(2), 0);
    // Holds although the watchdog is 0 s, because a timer fires from the event loop and that has
    // not run since the update.
    QCOMPARE(jvl::Publication::GetValue(status, 0), QVariant(2));
    // A watchdog of 0 s fires at once after every new heartbeat.
    QTRY_COMPARE(jvl::Publication::GetValue(status, 0), QVariant(0));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** scanner link timeout, heartbeat stopped ***"));
}

void tst_CdInstance::sheetBreak()
{
    CdControlInstance &cd = make(QStringLiteral("SB1"));
    jvl::BridgePublication *sheetBreak = P::Add(cd, kSheetBreak);
    jvl::BridgePublication *counter = P::Add(cd, kCounter);
    // Moved away from 4, so the reload after the profile timeout can be seen.
    counter->Update(QVariant(1), 0);

    // Equal states: the confirmation does nothing.
    P::SheetBreakConfirmation(cd);
    // The newest entry is still the start-up line, so nothing was logged.
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ starting up alarms & logging ^^^"));

    // Paper on reel confirmed: applied, logged, the profile watchdog runs.
    P::SetSheetBreak(cd, true, false);
    P::SheetBreakConfirmation(cd);
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(false));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("^^^ paper on reel indicated by QCS/DCS ^^^"));
    QVERIFY(P::ProfileWatchdog(cd));

    // No profile in time: a break at once, the counter reloaded in AUTO.
    P::ProfileTimeout(cd);
    // The timeout applies the break itself, without waiting for a confirmation as a state reported
    // by the QCS does.
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(true));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** scanner profile timeout --> sheet break ***"));
    QVERIFY(!P::ProfileWatchdog(cd));
    QCOMPARE(jvl::Publication::GetValue(counter, 0), QVariant(4));

    // A break reported by the QCS: one entry, the break steps without a second one, and
    // outside AUTO the counter goes to 0.
    P::SetSheetBreak(cd, false, true);
    P::SetGlobalMode(cd, 2);
    // The tag still holds true from the profile timeout. Back at false, it can show that the
    // confirmation publishes the break.
    sheetBreak->Update(QVariant(false), 0);
    P::SheetBreakConfirmation(cd);
    QCOMPARE(jvl::Publication::GetValue(sheetBreak, 0), QVariant(true));
    QCOMPARE(HistoryEntry(cd), QStringLiteral("*** sheet break indicated by QCS/DCS ***"));
    // The entry before the newest is the earlier timeout's, which proves that the break added a
    // single line.
    QCOMPARE(HistoryEntry(cd, 1), QStringLiteral("*** scanner profile timeout --> sheet break ***"));
    // The counter stood at 4 after the break in AUTO; with mode 2 the same steps clear it.
    QCOMPARE(jvl::Publication::GetValue(counter, 0), QVariant(0));
}

void tst_CdInstance::arrayHooks_data()
{
    QTest::addColumn<int>("held");        // values the tag holds, 1.0 each
    QTest::addColumn<QVariantList>("changes");  // position, value pairs applied to 20 values of 1.0
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("sent");

    // The index -1 is a filler: with nothing to send, the test returns before comparing it.
    QTest::newRow("unchanged") << 20 << QVariantList{} << -1 << QVariantList{};
    // Changes at 5 and 9 go out as one update from the first to the last, so the unchanged 6, 7
    // and 8 are sent along: five values, not two.
    QTest::newRow("two changes, one stretch") << 20 << QVariantList{5, 7.0, 9, 8.0} << 5
                                              << QVariantList{7.0, 1.0, 1.0, 1.0, 8.0};
    QTest::newRow("one change at the end") << 20 << QVariantList{19, 2.0} << 19 << QVariantList{2.0};
    // The array has 20 values and the tag 18, so positions 18 and 19 count as changed although
    // they hold the same 1.0 as the rest.
    QTest::newRow("tag holds fewer values") << 18 << QVariantList{} << 18 << QVariantList{1.0, 1.0};
}

void tst_CdInstance::arrayHooks()
{
    QFETCH(int, held);
    QFETCH(QVariantList, changes);
    QFETCH(int, index);
    QFETCH(QVariantList, sent);

    CdControlInstance &cd = make(fresh("AH"));
    jvl::BridgePublication *tag = P::Add(cd, kFeedbacks);
    JorvVArray start(held);
    std::fill(start.begin(), start.end(), QVariant(1.0));
    // An update alone would leave values past its end in place. Clearing first makes the tag hold
    // exactly the number of values the row asks for.
    tag->Clear();
    tag->Update(start, 0);

    cdcontrol::DoubleArray values(20);
    std::fill(values.begin(), values.end(), 1.0);
    for (int i = 0; i + 1 < changes.size(); i += 2)
        values[changes.at(i).toInt()] = changes.at(i + 1).toDouble();
    // Created after the tag is filled, so it counts the hook's update alone.
    QSignalSpy updates(tag, &jvl::Publication::NotifyUpdatePluginsSignal);
    // The hook returns the number of values sent, including unchanged ones inside the stretch.
    QCOMPARE(cd.UpdateChangesActuatorFeedbackArray(values, 0, 0), sent.size());
    if (sent.isEmpty()) {
        QCOMPARE(updates.count(), 0);
        return;
    }
    QCOMPARE(updates.count(), 1);
    // Argument 3 of the signal is the index of the first value, argument 2 the values.
    QCOMPARE(updates.at(0).at(3).toInt(), index);
    QCOMPARE(ToList(updates.at(0).at(2).value<JorvVArray>()), sent);
    QCOMPARE(PublishedValues(tag).size(), 20);  // a volatile tag grows to the array's length
}

void tst_CdInstance::hookSpecialForms()
{
    CdControlInstance &cd = make(QStringLiteral("HS1"));

    // Missing tags: nothing sent.
    A::Remove(cd, QStringLiteral(".Machine.TransportDelay"));
    A::Remove(cd, QStringLiteral(".Actuator.Feedback.History"));
    QCOMPARE(cd.UpdateChangesMachineTransportDelay(12.0), 0);
    QCOMPARE(cd.UpdateChangesActuatorFeedbackHistory(JorvVArray{1.0}, 0, 0), 0);

    // A value hook sends only a change.
    jvl::BridgePublication *delay = P::Add(cd, kTransportDelay);
    // Reads what the tag holds instead of relying on the default in its spec.
    const double held = jvl::Publication::GetValue(delay, 0).toDouble();
    QCOMPARE(cd.UpdateChangesMachineTransportDelay(held), 0);
    QCOMPARE(cd.UpdateChangesMachineTransportDelay(held + 15.0), 1);
    QCOMPARE(jvl::Publication::GetValue(delay, 0), QVariant(held + 15.0));

    // A stored tag compares and sends only as far as the values it holds.
    jvl::BridgePublication *stored = P::Add(cd, kBumpTestZones);
    cdcontrol::DoubleArray longer(12);
    std::fill(longer.begin(), longer.end(), 0.0);
    longer[11] = 3.0;
    // The one differing value is at index 11, past the ten the tag holds, and the first ten equal
    // its 0.0. So nothing is sent, and a stored tag does not grow as a volatile one does.
    QCOMPARE(cd.UpdateChangesBumpTestDataboxes(longer, 0, 0), 0);
    QCOMPARE(PublishedValues(stored).size(), 10);

    // The stored set of index 2 lies at 2 x zones.
    jvl::BridgePublication *sets = P::Add(cd, kStoredSetpoints);
    P::SetStoredSetpointIndex(cd, 2);
    cdcontrol::DoubleArray set(10);
    std::fill(set.begin(), set.end(), 7.0);
    QSignalSpy setUpdates(sets, &jvl::Publication::NotifyUpdatePluginsSignal);
    QCOMPARE(cd.UpdateChangesActuatorStoredSetpointArray(set, 0, 0), 10);
    // The hook was given index 0; the offset of the chosen set, 2 x 10 zones, is added to it.
    QCOMPARE(setUpdates.at(0).at(3).toInt(), 20);

    // A history sends a whole row every time, filled up with its filler.
    jvl::BridgePublication *history = P::Add(cd, kStatusHistory);
    QSignalSpy rows(history, &jvl::Publication::NotifyUpdatePluginsSignal);
    // Two values at index 8 become a row of ten, with eight zeros in front, and the return value
    // counts the whole row.
    QCOMPARE(cd.UpdateChangesActuatorStatusHistory(JorvVArray{3, 4}, 8, 2), 10);
    // The same row again is sent again: unlike the other hooks, a history does not compare with
    // what the tag holds.
    QCOMPARE(cd.UpdateChangesActuatorStatusHistory(JorvVArray{3, 4}, 8, 2), 10);
    QCOMPARE(rows.count(), 2);
    QCOMPARE(ToList(rows.at(1).at(2).value<JorvVArray>()),
             (QVariantList{0, 0, 0, 0, 0, 0, 0, 0, 3, 4}));
    QCOMPARE(rows.at(1).at(5).toString(), QStringLiteral("publisher"));
    // A negative index sends nothing.
    QCOMPARE(cd.UpdateChangesActuatorStatusHistory(JorvVArray{3}, -1, 0), 0);

    // Zone status words go out as flags.
    jvl::BridgePublication *remote = P::Add(cd, kRemoteStatus);
    cdcontrol::IntArray status(10);
    std::fill(status.begin(), status.end(), 0);
    // The word at zone 3 becomes true. The other nine are 0 and match the held false, so one value
    // is sent.
    status[3] = 0x400;
    QCOMPARE(cd.UpdateChangesRemoteZoneStatus(status, 0, 0), 1);
    QCOMPARE(jvl::Publication::GetValue(remote, 3), QVariant(true));
}

void tst_CdInstance::hookLogLines()
{
    CdControlInstance &cd = make(QStringLiteral("HL1"));
    // Without the tag the hook returns 0 at either level; the level decides whether it also logs
    // the reason.
    A::Remove(cd, QStringLiteral(".Actuator.Feedback.Array"));
    {
        LogCapture log;
        P::SetVerbose(cd, 0);
        QCOMPARE(cd.UpdateChangesActuatorFeedbackArray(cdcontrol::DoubleArray(20), 0, 0), 0);
        QVERIFY(!log.contains(QStringLiteral("invalid publication")));
        P::SetVerbose(cd, 1);
        QCOMPARE(cd.UpdateChangesActuatorFeedbackArray(cdcontrol::DoubleArray(20), 0, 0), 0);
        QVERIFY(log.contains(QStringLiteral(
            "cdcontrol:HL1: cdcontrol::CdControlInstance::UpdateChangesActuatorFeedbackArray(): invalid publication")));
    }
    jvl::BridgePublication *tag = P::Add(cd, kFeedbacks);
    cdcontrol::DoubleArray values(20);
    for (int i = 0; i < 20; ++i)
        values[i] = i + 0.5;
    {
        LogCapture log;
        // Level 2 shortens the line to the first four values and names just their range, although
        // all 20 were sent.
        P::SetVerbose(cd, 2);
        QVERIFY(cd.UpdateChangesActuatorFeedbackArray(values, 0, 0) > 0);
        QVERIFY(log.contains(QStringLiteral("updated changes to '%1' [0-3]: (0.5, 1.5, 2.5, 3.5, ...)")
                                 .arg(tag->getName())));
    }
    {
        LogCapture log;
        P::SetVerbose(cd, 3);
        // A single value differs now, yet the line at level 3 lists the whole array from 0 to 19.
        // The last value prints as 1, without decimals.
        values[19] = 1.0;
        QVERIFY(cd.UpdateChangesActuatorFeedbackArray(values, 0, 0) > 0);
        QVERIFY(log.contains(QStringLiteral("[0-19]: (0.5, 1.5")));
        QVERIFY(log.contains(QStringLiteral("18.5, 1)")));
    }
}

void tst_CdInstance::alarmStoreKeepsNewest()
{
    CdControlInstance &cd = make(QStringLiteral("AL1"));
    {
        LogCapture log;
        // The level governs the log output alone: at 0 the entry still reaches the history, and
        // from 1 it is logged as well.
        P::SetVerbose(cd, 0);
        cd.AddLogEntry(QStringLiteral("+++ quiet notice +++"));
        QCOMPARE(HistoryEntry(cd), QStringLiteral("+++ quiet notice +++"));
        QVERIFY(!log.contains(QStringLiteral("quiet notice")));
        P::SetVerbose(cd, 1);
        cd.AddLogEntry(QStringLiteral("+++ loud notice +++"));
        QVERIFY(log.contains(QStringLiteral("cdcontrol:AL1: LOG:    +++ loud notice +++")));
    }
    P::SetVerbose(cd, 0);
    // One more than the store holds. With the newest at position 0, position 479 is entry 481 -
    // 479 = 2; entry 1 and everything before it have dropped out.
    for (int i = 1; i <= 481; ++i)
        cd.AddLogEntry(QStringLiteral("entry %1").arg(i));
    const JorvVArray history = PublishedValues(cd.AlarmsHistory());
    QCOMPARE(history.size(), 480);
    QCOMPARE(HistoryEntry(cd, 0), QStringLiteral("entry 481"));
    QCOMPARE(HistoryEntry(cd, 479), QStringLiteral("entry 2"));
}

QTEST_GUILESS_MAIN(tst_CdInstance)
#include "tst_cdinstance.moc"
