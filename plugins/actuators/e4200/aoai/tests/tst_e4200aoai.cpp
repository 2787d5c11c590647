// The analog I/O plug-in through the real loader against a rack of the MXIO stand-in with a
// 2-channel analog output module in slot 1 and a 4-channel analog input module in slot 2;
// two zones with one feedback plane, so the automatic fill gives zone 1 the output 1:1:0
// and the input 1:2:0, zone 2 1:1:1 and 1:2:1. The poll cycle runs every 50 ms.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvtestsupport/setpointcases.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200aoai";
const QString kPluginName = QStringLiteral("e4200aoai");
const QString kInstance = QStringLiteral("AOAI1");
const QString kRack = QStringLiteral("127.0.0.1");

// Joins the instance name and the suffix, which brings its own leading dot: ".Link.RackStatus"
// gives "AOAI1.Link.RackStatus".
QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

// Finds the first call of the function at or after from, or gives -1. A negative from counts as 0,
// so a failed search passed on as the next start searches from the beginning; callers that chain
// searches must therefore check that the positions rise.
int indexOf(const QVector<mxiostandin::Call> &calls, const QString &function, int from = 0)
{
    for (int i = std::max(from, 0); i < calls.size(); ++i)
        if (calls.at(i).function == function)
            return i;
    return -1;
}

} // namespace

// Each test gets a fresh rack and fixture from init() but calls start() itself, because several
// must first change the rack, a seeded tag or the log filter that the instance meets while it
// starts.
class tst_E4200AOAI : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setpointBecomesCurrent();
    void feedbackFromInputs();
    void busErrorIsCleared();
    void timeoutReconnectsAndRewrites();
    void rackDownAtStartComesUpLater();
    void invalidElementRefusedAlone();
    void setpointsClampedBeforeScaling_data();
    void setpointsClampedBeforeScaling();
    void disabledZoneKeepsItsOutput();
    void pollCycleTimeBounds();
    void oldMxioVersionStaysIdle();
    void routineLinesOffByDefault();

private:
    // Seeds two zones, one plane and the rack's address (and the address table), and loads
    // the instance.
    void start(const QStringList &addresses = QStringList());

    std::unique_ptr<Fixture> m_fixture;
    // The instance of the latest load. start() loads twice into it, and cleanup() unloads what is
    // left there.
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200AOAI::init()
{
    // The poll cycle's own lines mark the cycles these tests wait for.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true"));
    // The reset comes before addRack, so that racks, values and recorded calls of the test before
    // do not reach this one.
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x4202, 0x3400});
    // The outputs run at 40 % and 50 % before the instance starts.
    mxiostandin::setAnalogValue(kRack, 1, 0, 10.4);
    // On the 4 to 20 mA scale a percent is 0.16 mA: (10.4 - 4) / 0.16 = 40 and (12.0 - 4) / 0.16 =
    // 50.
    mxiostandin::setAnalogValue(kRack, 1, 1, 12.0);
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

// The plug-in is unloaded while its fixture still exists; the fixture goes last.
void tst_E4200AOAI::cleanup()
{
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

// Loads the instance twice. The first run makes the array tags' records, the second starts with
// the values seeded into them. Zone and plane numbers are seeded before the first run, so that the
// arrays already have their final size.
void tst_E4200AOAI::start(const QStringList &addresses)
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrZones"), {2}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrPlanes"), {1}));
    // The array tags take their seeded values once the instance has written their records.
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    // Without a list the table stays unseeded and the automatic fill applies. A list runs zone by
    // zone, the output first and then its feedback input.
    if (!addresses.isEmpty()) {
        JorvVArray table;
        for (const QString &a : addresses)
            table.append(a);
        QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Actuator.Addresses"), table));
    }
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Setpoints")), 10000);
    // The address table comes later in the set-up.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
}

void tst_E4200AOAI::setpointBecomesCurrent()
{
    start();
    // The fill alternates output and input for each zone, which is why the two output channels
    // stand at elements 0 and 2.
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")),
             (QVariantList{"1:1:0", "1:2:0", "1:1:1", "1:2:1"}));
    // The outputs found running are adopted as setpoints.
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Setpoints")), (QVariantList{40.0, 50.0}));
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")), QVariant(0));

    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, 60.0);
    // 60 % becomes 4 + 0.16 * 60 = 13.6 mA.
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 0), 13.6);
    QVERIFY(log.contains(QStringLiteral("Actuator setpoint zone #1 at <1:1:0>: 60% = 13.6mA")));
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw")), QVariant(13.6));
    // A write to element 0 leaves zone 2 at the 50 % it was found with.
    QCOMPARE(mxiostandin::analogValue(kRack, 1, 1), 12.0);
}

void tst_E4200AOAI::feedbackFromInputs()
{
    mxiostandin::setAnalogValue(kRack, 2, 0, 20.0);
    mxiostandin::setAnalogValue(kRack, 2, 1, 3.0);
    start();
    // Feedback is scaled but not limited: 3.0 mA lies under the 4 mA zero and gives (3 - 4) / 0.16
    // = -6.25 %, still with a good status.
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Feedbacks")), (QVariantList{100.0, -6.25}));
    QCOMPARE(Fixture::list(tag(".Actuator.FeedbacksStatus")), (QVariantList{0, 0}));
    QCOMPARE(Fixture::list(tag(".Actuator.FeedbacksRaw")), (QVariantList{20.0, 3.0}));

    mxiostandin::setOpenInput(kRack, 2, 1, true);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.FeedbacksStatus"), 1), QVariant(1));
    // An open input raises the status alone; the feedback keeps its last percentage instead of
    // falling to some value for no current.
    QCOMPARE(Fixture::value(tag(".Actuator.Feedbacks"), 1), QVariant(-6.25));
}

void tst_E4200AOAI::busErrorIsCleared()
{
    start();
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")), QVariant(0));
    // The capture and the cleared call list start only once the rack is good, so that what is
    // found below comes from the bus error and not from the start.
    LogCapture log;
    mxiostandin::clearCalls();
    mxiostandin::setStatusWords(kRack, 3, 0);
    QTRY_VERIFY(log.contains(QStringLiteral("I/O bus error #3 at E4200 rack #1, clearing safe state and restarting I/O")));
    // The line comes before the calls it announces: the rack sees the clear, then the restart.
    QTRY_VERIFY([] {
        // The lambda runs again at each try and fetches the list anew, as the restart may be
        // recorded after the log line was already seen.
        const QVector<mxiostandin::Call> calls = mxiostandin::calls();
        const int clear = indexOf(calls, QStringLiteral("E42_ClearSafeStatus"));
        return clear >= 0 && indexOf(calls, QStringLiteral("MXIO_Restart"), clear) > clear;
    }());
    // The status word set to 3 above reads 1 again after the clear and restart.
    QTRY_COMPARE(mxiostandin::statusWord1(kRack), quint16(1));
}

void tst_E4200AOAI::timeoutReconnectsAndRewrites()
{
    start();
    // The first cycle that finds the rack running writes every output.
    QTRY_VERIFY(!mxiostandin::calls(QStringLiteral("E42_AO_Writes")).isEmpty());
    // Cleared only after the first full write has been seen; otherwise that write would satisfy
    // the wait below before any reconnect took place.
    mxiostandin::clearCalls();
    mxiostandin::injectResult(QStringLiteral("E42_ReadStatus"), 2001, 1, kRack);
    QTRY_VERIFY_WITH_TIMEOUT(!mxiostandin::calls(QStringLiteral("E42_AO_Writes")).isEmpty(), 10000);
    const QVector<mxiostandin::Call> calls = mxiostandin::calls();
    const int disconnect = indexOf(calls, QStringLiteral("MXEIO_Disconnect"));
    // Each search starts where the one before ended. Should one give -1, the next starts at 0, and
    // the checks below fail on the order.
    const int connect = indexOf(calls, QStringLiteral("MXEIO_Connect"), disconnect);
    const int write = indexOf(calls, QStringLiteral("E42_AO_Writes"), connect);
    QVERIFY(disconnect >= 0);
    QVERIFY(connect > disconnect);
    QVERIFY(write > connect);
    QCOMPARE(calls.at(write).first, 0);
    QCOMPARE(calls.at(write).count, 2);
    // The rewrite carries the currents adopted at start, 40 % and 50 %, in one call over both
    // channels, so a reconnect does not move the outputs.
    QCOMPARE(calls.at(write).values, (QVector<double>{10.4, 12.0}));
}

void tst_E4200AOAI::rackDownAtStartComesUpLater()
{
    // Switched off before start(), so that neither of its two loads ever meets an answering rack.
    mxiostandin::setReachable(kRack, false);
    LogCapture log;
    start();
    QTRY_VERIFY(log.matching(QStringLiteral("Poll cycle timer")).size() >= 3);
    QVERIFY(log.contains(QStringLiteral("communication to at least one rack failed")));
    QVERIFY(!log.contains(QStringLiteral("Polling all MOXA I/O succeeded")));
    // With no module known there is nothing to fill from, and all four elements hold the triple
    // for no address.
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")), (QVariantList{"-1:-1:-1", "-1:-1:-1", "-1:-1:-1", "-1:-1:-1"}));
    // The heartbeat stands while a rack does not answer.
    QCOMPARE(Fixture::value(tag(".Link.HeartBeat")), QVariant(0));

    mxiostandin::setReachable(kRack, true);
    // The fill is made up for once the rack answers, without a reload of the plug-in.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(tag(".Actuator.Addresses")),
                              (QVariantList{"1:1:0", "1:2:0", "1:1:1", "1:2:1"}), 10000);
    // Not adopted at start: the stored ramp of 10 % and 20 % goes out.
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 0), 5.6);
    // 20 % is 4 + 0.16 * 20 = 7.2 mA. It is compared without a wait, since the first output has
    // already changed.
    QCOMPARE(mxiostandin::analogValue(kRack, 1, 1), 7.2);
    QTRY_VERIFY(log.contains(QStringLiteral("Polling all MOXA I/O succeeded")));
    // The two modules give 3 because slot 0 counts too; the modules begin at slot 1.
    QCOMPARE(Fixture::value(tag(".Info.NbrSlots")), QVariant(3));
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() >= 2);
}

void tst_E4200AOAI::invalidElementRefusedAlone()
{
    LogCapture log;
    // Channel 7 does not exist on the 2-channel output module, so only the output of zone 2 has a
    // bad address.
    start({"1:1:0", "1:2:0", "1:1:7", "1:2:1"});
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsStatus"), 1), QVariant(16));
    QCOMPARE(Fixture::value(tag(".Actuator.SetpointsStatus"), 0), QVariant(0));
    QVERIFY(log.contains(QStringLiteral("*** invalid address triple <1:1:7> for zone #2 ***")));
    // The refused triple stays in the table as it was written and is not replaced by an automatic
    // one, and the zone's valid feedback input goes on working.
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")), (QVariantList{"1:1:0", "1:2:0", "1:1:7", "1:2:1"}));
    QCOMPARE(Fixture::value(tag(".Actuator.FeedbacksStatus"), 1), QVariant(0));
}

void tst_E4200AOAI::setpointsClampedBeforeScaling_data()
{
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVariantList>("taken");
    QTest::addColumn<QVariantList>("currents");

    // The kit's cases two zones at a time: each limited to 0 .. 100 % (4 .. 20 mA).
    for (const jvl::test::SetpointPair &pair : jvl::test::OutOfRangeSetpointPairs(0.0, 100.0))
        QTest::newRow(pair.name.constData())
            << pair.written << pair.taken
            << QVariantList{4.0 + 0.16 * pair.taken[0].toDouble(), 4.0 + 0.16 * pair.taken[1].toDouble()};
    QTest::newRow("110, -10") << JorvVArray{110.0, -10.0} << QVariantList{100.0, 0.0} << QVariantList{20.0, 4.0};
}

void tst_E4200AOAI::setpointsClampedBeforeScaling()
{
    QFETCH(JorvVArray, written);
    QFETCH(QVariantList, taken);
    QFETCH(QVariantList, currents);
    start();
    // The write waits for a good rack, so that the adoption of the running outputs at start cannot
    // overwrite it.
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")), QVariant(0));
    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, written);
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 0), currents[0].toDouble());
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 1), currents[1].toDouble());
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Setpoints")), taken);
    // One write gives one line that counts both zones. Each row must therefore have both values
    // out of range.
    QCOMPARE(log.matching(QStringLiteral("2 set-point(s) outside 0 to 100 limited")).size(), 1);
    // Goes through the recorded writes since init(), those at start included, so a value out of
    // range fails the test even if a later write corrected it.
    for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_AO_Writes")))
        for (double v : c.values)
            QVERIFY2(v >= 4.0 && v <= 20.0, qPrintable(QString::number(v)));
}

void tst_E4200AOAI::disabledZoneKeepsItsOutput()
{
    start();
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")), QVariant(0));
    LogCapture log;
    // Element 1 is zone 2, as log lines count zones from 1.
    Fixture::write(tag(".Actuator.ZoneDisable"), 1, true);
    QTRY_VERIFY(log.contains(QStringLiteral("Actuator zone #2 disabled")));
    Fixture::write(tag(".Actuator.Setpoints"), 1, 90.0);
    QTRY_VERIFY(log.contains(QStringLiteral("Actuator zone #2 disabled, setpoint 90% held back")));
    // Three further cycles give a held-back value time to slip out; without them the next check
    // could pass too early.
    QTRY_VERIFY(log.matching(QStringLiteral("Poll cycle timer")).size() >= 3);
    QCOMPARE(mxiostandin::analogValue(kRack, 1, 1), 12.0);

    Fixture::write(tag(".Actuator.ZoneDisable"), 1, false);
    // The setpoint written while disabled was kept and goes out on enabling: 4 + 0.16 * 90 = 18.4
    // mA.
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 1), 18.4);
}

void tst_E4200AOAI::pollCycleTimeBounds()
{
    // Seeded before start(), so the instance meets the short interval at start and not through a
    // tag update.
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.PollCycleTime"), {5}));
    LogCapture log;
    start();
    QTRY_VERIFY(log.contains(QStringLiteral("*** poll cycle timer stopped as interval of 5 ms is below limit of 10 ms ***")));
    // An interval too short stops the timer but stays in the tag, whereas one too long is replaced
    // by the limit, as the 40000 below shows.
    QCOMPARE(Fixture::value(tag(".System.PollCycleTime")), QVariant(5));
    QVERIFY(!log.contains(QStringLiteral("Poll cycle timer [")));

    Fixture::write(tag(".System.PollCycleTime"), 0, 40000);
    QTRY_COMPARE(Fixture::value(tag(".System.PollCycleTime")), QVariant(30000));
    // 30 s scaled by the tests' time scale.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Poll cycle timer [30000ms]..")), 10000);

    // A value that is no int keeps the cycle in force, which the tag shows again; 2^32 + 50
    // is not taken as 50.
    for (const QVariant &written : {QVariant(QStringLiteral("fast")), QVariant(Q_INT64_C(4294967346))}) {
        // A new recorder for each value, so that update 0 is the one at subscription and update 1
        // the value just written.
        jvl::test::TagRecorder recorder(tag(".System.PollCycleTime"));
        Fixture::write(tag(".System.PollCycleTime"), 0, written);
        QTRY_VERIFY(recorder.updates().size() >= 3);   // at subscription, written, in force
        QCOMPARE(recorder.updates().at(1).values.value(0), written);
        QCOMPARE(recorder.updates().last().values.value(0), QVariant(30000));
    }
    // Cut to 32 bits, 4294967346 would be 50 and start a 50 ms cycle, whose line would show here.
    QVERIFY(!log.contains(QStringLiteral("Poll cycle timer [50ms]")));
}

void tst_E4200AOAI::routineLinesOffByDefault()
{
    // Takes back the filter rule set by init(), which would otherwise bring out the cycle lines
    // this test expects to be missing.
    QLoggingCategory::setFilterRules(QString());
    LogCapture log;
    start();
    QTRY_VERIFY(log.contains(QStringLiteral("e4200aoai:AOAI1: Checking all MOXA ioLogik E4200 racks..")));
    // The rack library's lines carry the owner's prefix too.
    QVERIFY(log.contains(QStringLiteral("e4200aoai:AOAI1: Creating module connection to 127.0.0.1 succeeded..")));
    // Setpoints written and read back over several cycles leave no line of their own.
    Fixture::write(tag(".Actuator.Setpoints"), 0, 60.0);
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 0), 13.6);
    const int beat = Fixture::value(tag(".Link.HeartBeat")).toInt();
    // With the cycle lines off the heartbeat serves as the clock: three more beats are three more
    // good cycles.
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() >= beat + 3);
    QVERIFY(!log.contains(QStringLiteral("Poll cycle timer")));
    QVERIFY(!log.contains(QStringLiteral("Polling all MOXA I/O succeeded")));
    QVERIFY(!log.contains(QStringLiteral("Writing ")));
    // Every line of the instance names it.
    for (const QString &line : log.matching(QStringLiteral("e4200aoai:")))
        QVERIFY2(line.contains(QStringLiteral("e4200aoai:AOAI1: "))
                     || line.contains(QStringLiteral("plugin instance <AOAI1>"))
                     || line.contains(QStringLiteral("plugin..")),
                 qPrintable(line));

    // The rules are changed under the running instance, and its lines must appear without a
    // reload.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true\njorv.moxa.io.debug=true"));
    QTRY_VERIFY(log.contains(QStringLiteral("e4200aoai:AOAI1: Poll cycle timer [")));
    Fixture::write(tag(".Actuator.Setpoints"), 0, 70.0);
    QTRY_COMPARE(mxiostandin::analogValue(kRack, 1, 0), 15.2);
    QTRY_VERIFY(log.contains(QStringLiteral("analog channels at slot #1 starting with channel #")));
}

void tst_E4200AOAI::oldMxioVersionStaysIdle()
{
    // Set before the load, as the version is looked at while the instance starts. start() is no
    // use here, since it waits for tags that an idle instance does not publish.
    mxiostandin::setDllVersion(0x24FF);
    LogCapture log;
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY(log.contains(QStringLiteral("Insufficient MOXA dll version..")));
    QVERIFY(!Fixture::published(tag(".System.Type")));
    QCOMPARE(mxiostandin::calls(QStringLiteral("MXEIO_Connect")).size(), 0);
}

QTEST_GUILESS_MAIN(tst_E4200AOAI)
#include "tst_e4200aoai.moc"
