// The control cycle: error profiles counting down, the ready handshake between
// CD controls, the control step with its adaptive filter depth, positions
// reached, and the closed loop from filtered profiles to published setpoints
// through the harness's loop-back, also with the countdown timer running in
// the engine's own thread.

#include "cdcontrolharness.h"

#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::toVariants;

namespace {

constexpr int kZones = 10;
constexpr int kDataboxes = 100;

// 10 zones of 10 databoxes, the response and matrices built as at the
// instance's start, every actuator at 50 as reported at start, and the
// instance's handlers looped back.
void setUpLoop(EngineHarness &e)
{
    // The sizes come first because the feedback array reported further down must have one value
    // per zone.
    e.startWithModel(kZones, kDataboxes);
    e.m_actuatorType = 1;
    e.m_actuatorLinkStatus = 2;
    e.m_actuatorNoRealFeedbacks = false;
    // The handlers are connected before the feedbacks are reported, so whatever that check
    // publishes already takes the same route as in the tests. The recorded calls are dropped last,
    // which lets each test count from zero.
    e.loopBackAsInstance();
    e.CheckActuatorRealFeedbacks(toVariants(Filled<DoubleArray>(kZones, 50.0)), 0);
    e.clearCalls();
}

// A filtered profile on databoxes 6 to 95 with a shape that differs per scan.
JorvVArray scan(int n)
{
    // Databoxes 1 to 5 and 96 to 100 stay 0 and stand for the area beside the sheet. The others
    // lie between 47 and 53.4. The term in n repeats after five scans, so scan(7) equals scan(2),
    // but two scans in a row differ.
    DoubleArray profile = Filled<DoubleArray>(kDataboxes, 0.0);
    for (int k = 5; k < 95; ++k)
        profile[k] = 50.0 + 3.0 * std::sin(0.15 * k) + 0.1 * ((k * 7 + n * 3) % 5);
    return toVariants(profile);
}

// Returns each published counter value in order, so a test can compare the whole sequence and not
// just the final state. The result is empty if the counter was never published.
QVector<int> counters(const EngineHarness &e)
{
    QVector<int> out;
    for (const auto &c : e.calls) {
        if (c.name == QLatin1String("UpdateChangesCdControlCounter"))
            out << c.values.at(0).toInt();
    }
    return out;
}

// An error profile with a spread, filtered statistics for its reference.
void setUpErrorProfile(EngineHarness &e)
{
    // The filtered values alternate between 39 and 41, which gives a mean of 40 with a spread. The
    // statistics are set directly on the engine because these tests feed error profiles without
    // passing a filtered profile first.
    e.startWithModel(kZones, kDataboxes);
    DoubleArray filtered(kDataboxes);
    for (int k = 0; k < kDataboxes; ++k)
        filtered[k] = (k % 2) ? 41.0 : 39.0;
    e.m_filteredProfileStats = statisticsOf(filtered);
    e.clearCalls();
}

// Alternates between minus and plus the amplitude on a slope of 0.01 per databox. With amplitude 1
// the first databox is -1.0 and the last 1.0 + 0.99 = 1.99. The slope keeps the mean away from
// zero, and a different amplitude gives a different profile.
JorvVArray errorProfile(double amplitude)
{
    DoubleArray error = Filled<DoubleArray>(kDataboxes, 0.0);
    for (int k = 0; k < kDataboxes; ++k)
        error[k] = amplitude * ((k % 2) ? 1.0 : -1.0) + 0.01 * k;
    return toVariants(error);
}

} // namespace

// Each test builds its own harness, so none depends on what another left behind. Qt Test runs a
// slot once per row of the slot with the same name plus _data. Q_OBJECT in a source file needs the
// moc include at the end.
class TestCdControlCycle : public QObject
{
    Q_OBJECT

private slots:
    void countsDownToReady();
    void countdownGates_data();
    void countdownGates();
    void errorProfileOutsideAuto();
    void errorProfileStatistics();
    void controlStepWaitsForOthers_data();
    void controlStepWaitsForOthers();
    void adaptiveDepth();
    void positionsReached_data();
    void positionsReached();
    void closedLoopInAuto();
    void manualPublishesNoSetpoints();
    void closedLoopInItsOwnThread();
};

// Four profiles take the counter from its start value of 4 down to 0, and reaching 0 makes the
// control ready and starts the remaining time. The amplitudes 1 to 4 make every profile different.
void TestCdControlCycle::countsDownToReady()
{
    EngineHarness e;
    setUpErrorProfile(e);
    // The timeout is negative here, and the remaining time checked below is its magnitude, 20.
    e.m_controlTimeout = -20.0;
    for (int n = 0; n < 4; ++n)
        e.CheckErrorProfile(errorProfile(1.0 + n), 0);
    QCOMPARE(counters(e), (QVector<int>{3, 2, 1, 0}));
    QVERIFY(e.OwnReady());
    QCOMPARE(e.count("UpdateChangesCdControlControlReady"), 1);
    QCOMPARE(e.last("UpdateChangesCdControlControlReady").values.at(0).toBool(), true);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 1);
    QCOMPARE(e.m_machineRemainingTime, 20.0);
    // Published in the control's order: statistics, mapped statistics, mapped array, counter.
    const QStringList names = e.names().mid(0, 4);
    QCOMPARE(names, (QStringList{"UpdateChangesCdControlErrorProfileStats", "UpdateChangesMappedErrorProfileStats",
                                 "UpdateChangesMappedErrorProfileArray", "UpdateChangesCdControlCounter"}));

    // Once ready, more profiles publish the counter at 0 and start nothing again.
    e.CheckErrorProfile(errorProfile(9.0), 0);
    QCOMPARE(counters(e).last(), 0);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 1);
}

// Checks two sets of statistics from one profile: those of the error profile against
// hand-calculated figures, and those of the mapped profile against a recalculation from the array
// the engine stored.
void TestCdControlCycle::errorProfileStatistics()
{
    // A known error profile, -0.092 rising to 0.106, below a filtered profile of mean 40.
    EngineHarness e;
    setUpErrorProfile(e);
    // The last databox is -0.092 + 0.002 * 99 = 0.106 and the mean is -0.092 + 0.002 * 49.5 =
    // 0.007. These are whole thousandths, so statistics rounded to three decimals still meet the
    // tight tolerance.
    DoubleArray error(kDataboxes);
    for (int k = 0; k < kDataboxes; ++k)
        error[k] = -0.092 + 0.002 * k;
    e.CheckErrorProfile(toVariants(error), 0);

    const DoubleArray own = e.last("UpdateChangesCdControlErrorProfileStats").doubles();
    QVERIFY(qAbs(own.at(StatsMaximum) - 0.106) < 1e-9);
    QVERIFY(qAbs(own.at(StatsAverage) - 0.007) < 1e-9);
    QVERIFY(qAbs(own.at(StatsMinimum) + 0.092) < 1e-9);

    // The mapped figures are those of the mapped profile: its mean lies between its
    // minimum and maximum, not at the filtered profile's level.
    const DoubleArray mapped = e.last("UpdateChangesMappedErrorProfileStats").doubles();
    const DoubleArray expected = statisticsOf(e.m_mappedErrorProfileArray);
    // The casts give the braced list the plain type int, which also lets a failure message print
    // the entry's number.
    for (int entry : {int(StatsMaximum), int(StatsAverage), int(StatsMinimum)})
        QVERIFY2(qAbs(mapped.at(entry) - expected.at(entry)) < 1e-9, qPrintable(QString::number(entry)));
    QVERIFY(mapped.at(StatsMinimum) < mapped.at(StatsAverage));
    QVERIFY(mapped.at(StatsAverage) < mapped.at(StatsMaximum));
    // This bound is much wider than the ones above because ten zone values need not average
    // exactly like a hundred databoxes. It is still far from the filtered level of 40.
    QVERIFY(qAbs(mapped.at(StatsAverage) - 0.007) < 0.01);
}

// The counter starts at 4. An expected 3 means the profile was counted, 4 means the counter was
// published but held, and -1 means that nothing was published for it.
void TestCdControlCycle::countdownGates_data()
{
    QTest::addColumn<int>("actuatorType");
    QTest::addColumn<int>("retracted");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("flushingSteps");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("expected");  // counter after one profile; -1: not published
    QTest::newRow("counts") << 1 << 0 << false << 0 << false << 3;
    QTest::newRow("action pending") << 1 << 0 << true << 0 << false << 4;
    QTest::newRow("flushing") << 1 << 0 << false << 2 << false << 4;
    QTest::newRow("retracted") << 1 << 1 << false << 0 << false << 4;
    // Differs from the row above in the actuator type alone: with type 9 a retracted system does
    // not hold the countdown.
    QTest::newRow("retracted slice lip") << 9 << 1 << false << 0 << false << 3;
    // A profile of zeros has no spread, and it is dropped before the counter is published, unlike
    // the held cases.
    QTest::newRow("flat profile") << 1 << 0 << false << 0 << true << -1;
}

void TestCdControlCycle::countdownGates()
{
    QFETCH(int, actuatorType);
    QFETCH(int, retracted);
    QFETCH(bool, pending);
    QFETCH(int, flushingSteps);
    QFETCH(bool, flat);
    QFETCH(int, expected);
    EngineHarness e;
    setUpErrorProfile(e);
    e.m_actuatorType = actuatorType;
    e.m_actuatorSystemRetracted = retracted;
    e.m_controlActionPending = pending;
    e.m_actuatorFlushingStepCount = flushingSteps;
    e.CheckErrorProfile(flat ? toVariants(Filled<DoubleArray>(kDataboxes, 0.0)) : errorProfile(1.0), 0);
    // An unpublished counter leaves the list empty, so that case is checked by the number of
    // calls.
    if (expected < 0)
        QCOMPARE(e.count("UpdateChangesCdControlCounter"), 0);
    else
        QCOMPARE(counters(e), QVector<int>{expected});
}

// In global mode 2 an error profile must not make the control ready, even with the counter already
// at 0. The mode is set without calling CheckActuatorGlobalMode, which in
// manualPublishesNoSetpoints is what raises the ready flag.
void TestCdControlCycle::errorProfileOutsideAuto()
{
    EngineHarness e;
    setUpErrorProfile(e);
    e.m_actuatorGlobalMode = 2;
    e.m_cdControlCounter = 0;
    e.CheckErrorProfile(errorProfile(1.0), 0);
    QCOMPARE(counters(e), QVector<int>{0});
    QVERIFY(!e.OwnReady());
    QCOMPARE(e.count("UpdateChangesCdControlControlReady"), 0);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 0);
}

// The first column is the number of ready flags, the control's own included. With one flag and
// timeout 0 the step still waits for the timed-out call, although no partner is missing. With two
// flags a ready partner or a timeout is enough, and with no flags the step acts at once.
void TestCdControlCycle::controlStepWaitsForOthers_data()
{
    QTest::addColumn<int>("controls");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("partnerReady");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("acts");
    QTest::newRow("alone, timeout 0, first tick") << 1 << 0.0 << true << true << true;
    QTest::newRow("alone, timeout 0, not timed out") << 1 << 0.0 << true << false << false;
    QTest::newRow("partner not ready") << 2 << 60.0 << false << false << false;
    QTest::newRow("partner not ready, timed out") << 2 << 60.0 << false << true << true;
    QTest::newRow("partner ready") << 2 << 60.0 << true << false << true;
    QTest::newRow("no ready flags") << 0 << 0.0 << false << false << true;
}

void TestCdControlCycle::controlStepWaitsForOthers()
{
    QFETCH(int, controls);
    QFETCH(double, timeout);
    QFETCH(bool, partnerReady);
    QFETCH(bool, timedOut);
    QFETCH(bool, acts);
    EngineHarness e;
    setUpLoop(e);
    e.m_controlTimeout = timeout;
    // The fill writes the partner's value into every flag, so the own flag has to be set
    // afterwards or it would be overwritten.
    jvl::FillArray(e.m_controlReady, controls, partnerReady);
    e.SetOwnReady(true);
    // No profile has been mapped in this test, so the step gets its zone statistics from a flat
    // profile of 50.
    e.m_mappedProfileStats = statisticsOf(Filled<DoubleArray>(kZones, 50.0));
    QCOMPARE(e.ExecuteControlStep(timedOut), acts);
    // Either publication counts as a sign of action. A step that waits must publish neither of
    // them, and must not leave an action pending.
    QCOMPARE(e.count("UpdateChangesCdControlPositionDeltaArray") > 0 || e.count("UpdateChangesCdControlCounter") > 0,
             acts);
    QCOMPARE(e.m_controlActionPending, acts);
}

// Traces the depth over seven steps. Spreads of 1.0 lie below the limit of 2.5 and add 2 each: 4
// becomes 6, 8, 10 and then stays at the maximum. A spread of 4.0 drops it to the minimum of 4,
// 1.0 raises it to 6, and 3.0, above the limit but less far, leaves it at 6.
void TestCdControlCycle::adaptiveDepth()
{
    EngineHarness e;
    setUpLoop(e);
    e.m_adaptiveDepthMinimum = 4;
    e.m_adaptiveDepthMaximum = 10;
    e.m_adaptiveDepth = 4;
    e.m_filteredProfile2SigmaLimit = 2.5;
    // The array needs its full length before the loop writes an entry into it. The other entries
    // stay 0, so the spread is the one figure that changes.
    e.m_filteredProfileStats = Filled<DoubleArray>(StatsCount, 0.0);
    QVector<int> depths;
    for (double spread : {1.0, 1.0, 1.0, 1.0, 4.0, 1.0, 3.0}) {
        e.m_filteredProfileStats[StatsTwoSigmaPercent] = spread;
        // Passing true marks the step as timed out, so it runs without waiting for ready flags
        // that earlier steps have cleared.
        e.ExecuteControlStep(true);
        depths << e.m_adaptiveDepth;
    }
    QCOMPARE(depths, (QVector<int>{6, 8, 10, 10, 4, 6, 6}));
    // The counter is reloaded from the current depth after an action.
    QCOMPARE(counters(e).last(), 6);
}

// With a deadband of 0.1 a difference of exactly 0.5 still counts as reached and 0.51 does not. A
// zone takes part if its mode does not exceed the maximum mode: mode 2 is skipped at maximum 0 and
// checked at maximum 2.
void TestCdControlCycle::positionsReached_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("zoneMode");
    QTest::addColumn<int>("maximumMode");
    QTest::addColumn<bool>("reached");
    QTest::newRow("0.5 away") << 0.5 << 0 << 0 << true;
    QTest::newRow("0.51 away") << 0.51 << 0 << 0 << false;
    QTest::newRow("manual zone ignored") << 5.0 << 2 << 0 << true;
    QTest::newRow("manual zone in flushing") << 5.0 << 2 << 2 << false;
}

void TestCdControlCycle::positionsReached()
{
    QFETCH(double, offset);
    QFETCH(int, zoneMode);
    QFETCH(int, maximumMode);
    QFETCH(bool, reached);
    EngineHarness e;
    e.start(kZones, kDataboxes);
    e.m_actuatorPositionDeadband = 0.1;
    jvl::FillArray(e.m_actuatorFeedbackArray, 40.0);
    jvl::FillArray(e.m_actuatorSetpointArray, 40.0);
    // A single zone is moved away, so the result depends on that zone. 40.5 is exact in binary,
    // which keeps the row on the limit free from rounding.
    e.m_actuatorSetpointArray[3] = 40.0 + offset;
    e.m_actuatorZoneMode[3] = zoneMode;
    QCOMPARE(e.CheckActuatorPositionsReached(maximumMode), reached);
}

// Follows one full cycle: scans count down to ready, the first tick runs the step, and the
// remaining ticks wait for the effect.
void TestCdControlCycle::closedLoopInAuto()
{
    EngineHarness e;
    setUpLoop(e);
    for (int n = 0; n < 4; ++n)
        e.CheckFilteredProfile(scan(n), 0);
    QCOMPARE(counters(e), (QVector<int>{3, 2, 1, 0}));
    QVERIFY(e.OwnReady());
    QCOMPARE(e.last("UpdateChangesCdControlControlReady").values.at(0).toBool(), true);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 1);
    QVERIFY(e.countdownRunning);
    // Being ready starts the countdown but moves nothing yet; setpoints have to wait for the tick.
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 0);

    // Control timeout 0: the first tick runs the step, which publishes new setpoints
    // and restarts the countdown for the wait for the effect.
    e.countdownTick();
    QCOMPARE(e.count("UpdateChangesCdControlPositionDeltaArray"), 1);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 1);
    const DoubleArray setpoints = e.last("UpdateChangesActuatorSetpointArray").doubles();
    // All actuators started at 50, so one setpoint more than 0.05 away proves that the step asked
    // for a real movement.
    QVERIFY(std::any_of(setpoints.begin(), setpoints.end(), [](double v) { return std::fabs(v - 50.0) > 0.05; }));
    QCOMPARE(e.m_actuatorSetpointArray, setpoints);
    QVERIFY(e.count("UpdateChangesActuatorSetpointRealArray") >= 1);
    QVERIFY(!e.OwnReady());
    QVERIFY(e.m_controlActionPending);
    QCOMPARE(counters(e).last(), 4);
    QCOMPARE(e.m_machineRemainingTime, 30.0);
    QCOMPARE(e.last("UpdateChangesCdControlControlReady").values.at(0).toBool(), false);

    // While the action is pending, scans are mapped but do not count down.
    e.CheckFilteredProfile(scan(7), 0);
    QCOMPARE(counters(e).last(), 4);

    // The wait for the effect ends with the sensor reference.
    for (int tick = 0; tick < 30 && e.countdownRunning; ++tick)
        e.countdownTick();
    // The loop is capped at 30 ticks, the remaining time checked above, so a countdown that fails
    // to end is reported here and does not run forever.
    QVERIFY(!e.countdownRunning);
    QCOMPARE(e.sensorReferences, 1);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 1);
}

// In manual the control reports ready straight from the mode check, without a countdown. Its step
// returns true, yet it publishes no position change, keeps the ready flag and leaves no action
// pending.
void TestCdControlCycle::manualPublishesNoSetpoints()
{
    EngineHarness e;
    setUpLoop(e);
    e.m_actuatorGlobalMode = 2;
    e.CheckActuatorGlobalMode();
    QVERIFY(e.OwnReady());
    // Six scans are more than the four that would start the timer in automatic mode.
    for (int n = 0; n < 6; ++n)
        e.CheckFilteredProfile(scan(n), 0);
    QCOMPARE(counters(e).last(), 0);
    QCOMPARE(e.count("StartMachineRemainingTimeTimer"), 0);
    QVERIFY(e.ExecuteControlStep(true));
    QCOMPARE(e.count("UpdateChangesCdControlPositionDeltaArray"), 0);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 0);
    QVERIFY(e.OwnReady());
    QVERIFY(!e.m_controlActionPending);
}

void TestCdControlCycle::closedLoopInItsOwnThread()
{
    // The CD control with its own thread: the engine lives there, and the
    // countdown timer that the instance starts behind the hook is created and
    // runs there too.
    QThread thread;
    QObject context;
    // Functions invoked on this object run in the thread it belongs to. The blocking calls below
    // would deadlock if it stayed in the test's own thread.
    context.moveToThread(&thread);
    thread.start();
    EngineHarness *e = nullptr;
    QMetaObject::invokeMethod(&context, [&] {
        // Creating the harness inside the call gives it, and the objects it creates there, the
        // worker thread as their thread.
        e = new EngineHarness;
        setUpLoop(*e);
        e->realCountdown = true;
        for (int n = 0; n < 4; ++n)
            e->CheckFilteredProfile(scan(n), 0);
    }, Qt::BlockingQueuedConnection);

    // Runs a function in the engine's thread and hands back its result. The engine changes its
    // data there while the test waits, so reading a member directly would be a data race. The
    // blocking call ensures the result is written before it is returned.
    auto read = [&](auto what) {
        decltype(what()) result{};
        QMetaObject::invokeMethod(&context, [&] { result = what(); }, Qt::BlockingQueuedConnection);
        return result;
    };
    QTRY_VERIFY_WITH_TIMEOUT(read([&] { return e->count("UpdateChangesActuatorSetpointArray"); }) == 1, 20000);
    // The current thread is asked for inside the function, so it is the engine's thread and not
    // the test's.
    QVERIFY(read([&] { return e->countdownTimer() && e->countdownTimer()->thread() == QThread::currentThread(); }));
    QVERIFY(read([&] { return e->m_controlActionPending; }));
    QTRY_VERIFY_WITH_TIMEOUT(read([&] { return e->sensorReferences; }) == 1, 20000);
    QVERIFY(!read([&] { return e->countdownTimer()->isActive(); }));

    // The engine is deleted in its own thread because a running timer may not be stopped from
    // another one. This has to come before quit(): without an event loop the blocking call would
    // never return.
    QMetaObject::invokeMethod(&context, [&] { delete e; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

// Provides an application object without a GUI, whose event loop the timed waits above rely on.
QTEST_GUILESS_MAIN(TestCdControlCycle)
#include "tst_cdcontrolcycle.moc"
