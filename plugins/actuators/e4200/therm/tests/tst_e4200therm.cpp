// The VovadiDaz plug-in through the real loader against a rack of the MXIO stand-in with a
// 16-channel digital output module in slot 1: three zones, one on each supply phase, on
// channels 0-2. The fast cycle of 1000 ms runs at the tests' time scale; the pulse timing
// itself is tested on a driven clock in tst_e4200thermzones.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/setpointcases.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200therm";
const QString kPluginName = QStringLiteral("e4200therm");
const QString kInstance = QStringLiteral("THERM1");
const QString kRack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

// How often the channel was switched on by the DO writes logged since the last clear.
int switchedOn(int channel)
{
    int count = 0;
    bool on = false;
    for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_DO_Writes"))) {
        if (c.slot != 1 || channel < c.first || channel >= c.first + c.count)
            continue;
        const bool now = (c.bits >> (channel - c.first)) & 1;
        count += now && !on ? 1 : 0;
        on = now;
    }
    return count;
}

// Cycle ends since the last clear: each reads the rack's status words once.
int cycleEnds()
{
    return mxiostandin::calls(QStringLiteral("E42_ReadStatus")).size();
}

} // namespace

class tst_E4200Therm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lineFrequency_data();
    void lineFrequency();
    void cycleTimesRefused_data();
    void cycleTimesRefused();
    void setpointsPulse();
    void setpointRefused_data();
    void setpointRefused();
    void badPhaseCorrected();
    void zoneDisableSwitchesOff();
    void unloadSwitchesOff();
    void rackUpLate();
    void feedbackColumnLeft();
    void outOfRangeSetpointsAreLimited_data();
    void outOfRangeSetpointsAreLimited();

private:
    void start(int planes = 0, bool rackUp = true);

    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200Therm::init()
{
    // The zones' set-point lines are routine ones, written with the cycle's.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true"));
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x2600});
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_E4200Therm::cleanup()
{
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_E4200Therm::start(int planes, bool rackUp)
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrZones"), {3}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrPlanes"), {planes}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    // The address table is the last tag of the set-up; the first cycle end reports the rack.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
    if (rackUp)
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".Link.RackStatus")), QVariant(0), 10000);
}

void tst_E4200Therm::lineFrequency_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("taken");
    QTest::newRow("55 -> 60") << 55 << 60;
    QTest::newRow("54 -> 50") << 54 << 50;
    QTest::newRow("0 -> 50") << 0 << 50;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("60") << 60 << 60;
}

void tst_E4200Therm::lineFrequency()
{
    QFETCH(int, stored);
    QFETCH(int, taken);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.LineFrequencyOrMakeDelay"), {stored}));
    LogCapture log;
    start();
    QCOMPARE(Fixture::value(tag(".System.LineFrequencyOrMakeDelay")).toInt(), taken);
    QVERIFY(log.contains(QStringLiteral("System: line frequency: %1 [Hz]").arg(taken)));
    QCOMPARE(log.contains(QStringLiteral("is neither 50 nor 60 Hz")), stored != taken);
    // Written back: the next start reads it.
    Fixture::unload(m_loaded);
    LogCapture again;
    start();
    QVERIFY(!again.contains(QStringLiteral("is neither 50 nor 60 Hz")));
}

void tst_E4200Therm::cycleTimesRefused_data()
{
    QTest::addColumn<int>("fast");
    QTest::addColumn<int>("slow");
    QTest::addColumn<int>("fastTaken");
    QTest::addColumn<int>("slowTaken");
    // A zero fast cycle would time no pulse and make the filter divide by a zero slow cycle.
    QTest::newRow("zero") << 0 << 0 << 20 << 20;
    QTest::newRow("too long") << 20000 << 500 << 10000 << 10000;
    QTest::newRow("slow below fast") << 1000 << 500 << 1000 << 1000;
}

void tst_E4200Therm::cycleTimesRefused()
{
    QFETCH(int, fast);
    QFETCH(int, slow);
    QFETCH(int, fastTaken);
    QFETCH(int, slowTaken);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.PollCycleTime"), {fast}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.SlowCycleOrBreakDelay"), {slow}));
    LogCapture log;
    start();
    QCOMPARE(Fixture::value(tag(".System.PollCycleTime")).toInt(), fastTaken);
    QCOMPARE(Fixture::value(tag(".System.SlowCycleOrBreakDelay")).toInt(), slowTaken);
    QVERIFY(log.contains(QStringLiteral("System: fast cycle time: %1 [ms]").arg(fastTaken)));
    QCOMPARE(log.contains(QStringLiteral("*** .System.PollCycleTime %1 ms outside 20..10000 ms").arg(fast)), fast != fastTaken);
    // The zones run on it.
    QTRY_VERIFY_WITH_TIMEOUT(cycleEnds() >= 3, 20000);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw"), 2).toDouble(), 30.0);
}

void tst_E4200Therm::setpointsPulse()
{
    start();
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")), (QVariantList{"1:1:0", "1:1:1", "1:1:2"}));
    QCOMPARE(Fixture::list(tag(".Actuator.Phases")), (QVariantList{1, 2, 3}));
    QCOMPARE(Fixture::list(tag(".Actuator.Setpoints")), (QVariantList{10.0, 20.0, 30.0}));
    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{45.5});
    QTRY_VERIFY(log.contains(QStringLiteral("zone #1 @phase #1, setpoint 45.5 [%]")));
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw"), 0).toDouble(), 45.5);
    mxiostandin::clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(switchedOn(0) >= 2 && switchedOn(2) >= 2, 20000);
    QCOMPARE(Fixture::list(tag(".Actuator.SetpointsStatus")), (QVariantList{0, 0, 0}));
    QCOMPARE(Fixture::list(tag(".Actuator.FeedbacksStatus")), (QVariantList{0, 0, 0}));
}

void tst_E4200Therm::setpointRefused_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<double>("inForce");
    // Out of 0 .. 100 %: limited, as every driver limits its set-points.
    QTest::newRow("120") << QVariant(120.0) << 100.0;
    QTest::newRow("-0.5") << QVariant(-0.5) << 0.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("warm")) << 30.0;
    QTest::newRow("100") << QVariant(100.0) << 100.0;
}

void tst_E4200Therm::setpointRefused()
{
    QFETCH(QVariant, written);
    QFETCH(double, inForce);
    start();
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{30.0});
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw"), 0).toDouble(), 30.0);
    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{written});
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw"), 0).toDouble(), inForce);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.Setpoints"), 0).toDouble(), inForce);
    if (inForce == 30.0)
        QTRY_VERIFY(log.contains(QStringLiteral("of zone #1 is not a number from 0 to 100%, 30% kept")));
}

void tst_E4200Therm::badPhaseCorrected()
{
    start();
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Actuator.Phases"), {1, 7, 3}));
    LogCapture log;
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Phases")), 10000);
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Phases")), (QVariantList{1, 2, 3}));
    QVERIFY(log.contains(QStringLiteral("*** phase <7> of zone #2 is not 1 to 3, phase 2 taken ***")));
    QTRY_VERIFY(log.contains(QStringLiteral("zone #2 @phase #2, setpoint 20 [%]")));
}

void tst_E4200Therm::zoneDisableSwitchesOff()
{
    start();
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{100.0, 50.0});
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsRaw"), 0).toDouble(), 100.0);
    Fixture::write(tag(".Actuator.ZoneDisable"), 0, true);
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1) & 1u, 0u);
    mxiostandin::clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(cycleEnds() >= 4 && switchedOn(1) >= 2, 20000);
    QCOMPARE(switchedOn(0), 0);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.FeedbacksRaw"), 0).toDouble(), 0.0);
    // Enabled again, it heats again.
    Fixture::write(tag(".Actuator.ZoneDisable"), 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(switchedOn(0) >= 1, 20000);
}

void tst_E4200Therm::unloadSwitchesOff()
{
    start();
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{100.0, 100.0, 100.0});
    QTRY_VERIFY_WITH_TIMEOUT(mxiostandin::digitalBits(kRack, 1) != 0u, 20000);
    Fixture::unload(m_loaded);
    QCOMPARE(mxiostandin::digitalBits(kRack, 1), 0u);
}

void tst_E4200Therm::rackUpLate()
{
    // Down at start: the zones run without outputs; once the rack answers, the table is
    // filled from its modules and the zones pulse on them.
    mxiostandin::setReachable(kRack, false);
    start(0, false);
    QCOMPARE(Fixture::value(tag(".Actuator.Addresses")).toString(), QStringLiteral("-1:-1:-1"));
    mxiostandin::setReachable(kRack, true);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(tag(".Actuator.Addresses")) == (QVariantList{"1:1:0", "1:1:1", "1:1:2"}),
                             20000);
    mxiostandin::clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(switchedOn(2) >= 2, 20000);
    QTRY_COMPARE(Fixture::list(tag(".Actuator.SetpointsStatus")), (QVariantList{0, 0, 0}));
}

void tst_E4200Therm::feedbackColumnLeft()
{
    // With a feedback per zone the fill gives the outputs only; the feedback column is the
    // operator's to give.
    LogCapture log;
    start(1);
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")),
             (QVariantList{"1:1:0", "-1:-1:-1", "1:1:1", "-1:-1:-1", "1:1:2", "-1:-1:-1"}));
    QVERIFY(log.contains(QStringLiteral("*** invalid address triple <-1:-1:-1> for zone #3 ***")));
    QTRY_COMPARE(Fixture::list(tag(".Actuator.SetpointsStatus")), (QVariantList{0, 0, 0}));
    QTRY_COMPARE(Fixture::list(tag(".Actuator.FeedbacksStatus")), (QVariantList{16, 16, 16}));
}

void tst_E4200Therm::outOfRangeSetpointsAreLimited_data()
{
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVariantList>("taken");
    // The kit's cases two zones at a time, each limited to 0 .. 100 %.
    for (const jvl::test::SetpointPair &pair : jvl::test::OutOfRangeSetpointPairs(0.0, 100.0))
        QTest::newRow(pair.name.constData()) << pair.written << pair.taken;
}

// The kit's rule at the rack: one write limited, one line; a zone at 0 % is never switched
// on, one at 100 % pulses.
void tst_E4200Therm::outOfRangeSetpointsAreLimited()
{
    QFETCH(JorvVArray, written);
    QFETCH(QVariantList, taken);
    start();
    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, written);
    QTRY_COMPARE(Fixture::list(tag(".Actuator.SetpointsRaw")).mid(0, 2), taken);
    QCOMPARE(Fixture::list(tag(".Actuator.Setpoints")).mid(0, 2), taken);
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(tag(".Actuator.Setpoints"), 2))), 1);
    mxiostandin::clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(cycleEnds() >= 3, 20000);
    for (int z = 0; z < 2; ++z) {
        if (taken[z].toDouble() > 0.0)
            QVERIFY2(switchedOn(z) >= 1, qPrintable(QString::number(z)));
        else
            QCOMPARE(switchedOn(z), 0);
    }
}

QTEST_GUILESS_MAIN(tst_E4200Therm)
#include "tst_e4200therm.moc"
