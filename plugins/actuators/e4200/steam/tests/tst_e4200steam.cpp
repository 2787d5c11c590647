// The steambox plug-in through the real loader against a rack of the MXIO stand-in with a
// 2-channel analog output module in slot 1 (the banks' converters) and a 16-channel digital
// output module in slot 2 (the valves). Six zones of four planes: bank 1 serves zones 1-4
// through channels 0-3, bank 2 zones 5 and 6 through channels 4 and 5. Zone z's setpoint is
// 10 z %. Poll cycle 2000 ms, at the tests' time scale.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/faultcontrol.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/tagrecorder.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200steam";
const QString kPluginName = QStringLiteral("e4200steam");
const QString kInstance = QStringLiteral("STEAM1");
const QString kRack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

// One poll cycle's step as the call log shows it: the converters written (channel -> mA) and
// the valves open after the flush that follows.
struct Step
{
    QMap<int, double> converters;
    quint32 open = 0;
};

QVector<Step> steps()
{
    QVector<Step> out;
    quint32 valves = 0;
    bool pending = false;
    for (const mxiostandin::Call &c : mxiostandin::calls()) {
        if (c.function == QLatin1String("E42_AO_Writes") && c.slot == 1) {
            out.append(Step());
            for (int i = 0; i < c.values.size(); ++i)
                out.last().converters.insert(c.first + i, c.values.at(i));
            pending = true;
        } else if (c.function == QLatin1String("E42_DO_Writes") && c.slot == 2) {
            const quint32 mask = (c.count >= 32 ? 0xFFFFFFFFu : ((1u << c.count) - 1)) << c.first;
            valves = (valves & ~mask) | ((c.bits << c.first) & mask);
            if (pending && (c.bits << c.first) & mask) {
                out.last().open = valves;
                pending = false;
            }
        }
    }
    return out;
}

} // namespace

class tst_E4200Steam : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void planesTakeTurns();
    void feedbackFromConverter();
    void heartBeatWhileRackAnswers_data();
    void heartBeatWhileRackAnswers();
    void disabledZoneStaysClosed();
    void delaysLimited();
    void zeroPlanesRefused();
    void outOfRangeSetpointsAreLimited();

private:
    void start(int planes = 4);

    std::unique_ptr<jvl::test::FaultControl> m_control;
    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200Steam::initTestCase()
{
    // Read at the stand-in's first use.
    m_control.reset(new jvl::test::FaultControl("JORV_MXIO_CONTROL_PORT"));
}

void tst_E4200Steam::init()
{
    // The poll cycle's own lines mark the cycles these tests wait for.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true"));
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x4202, 0x2600});
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_E4200Steam::cleanup()
{
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_E4200Steam::start(int planes)
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrZones"), {6}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrPlanes"), {planes}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Actuator.Setpoints"),
                               {10.0, 20.0, 30.0, 40.0, 50.0, 60.0}));
    mxiostandin::clearCalls();
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    // The set-up has ended once the first poll cycle reports the rack: every tag exists.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Setpoints")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".Link.RackStatus")).toInt(), 0, 10000);
}

void tst_E4200Steam::planesTakeTurns()
{
    start();
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")),
             (QVariantList{"1:1:0", "1:2:0", "1:2:1", "1:2:2", "1:2:3", "1:1:1", "1:2:4", "1:2:5", "-1:-1:-1",
                           "-1:-1:-1"}));
    QTRY_VERIFY_WITH_TIMEOUT(steps().size() >= 5, 20000);
    const QVector<Step> seen = steps();
    // Planes 1, 2, 3, 4, 1: bank 2 idle in planes 3 and 4.
    const QVector<QMap<int, double>> converters = {
        {{0, 5.6}, {1, 12.0}}, {{0, 7.2}, {1, 13.6}}, {{0, 8.8}}, {{0, 10.4}}, {{0, 5.6}, {1, 12.0}}};
    const QVector<quint32> open = {0x11, 0x22, 0x04, 0x08, 0x11};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(seen.at(i).converters, converters.at(i));
        QCOMPARE(seen.at(i).open, open.at(i));
    }
}

void tst_E4200Steam::feedbackFromConverter()
{
    start();
    // Zone 5's plane ends after the first step: its converter reads back 12 mA, 50 %. The
    // feedbacks go out once every plane has been read back, so the first that a CD control
    // sees already holds every zone's measured value.
    jvl::test::TagRecorder feedbacks(tag(".Actuator.Feedbacks"));
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsStatus"), 4).toInt(), 0);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.Feedbacks"), 4).toDouble(), 50.0);
    // The first with a measured value holds zone 4's too, whose plane is read back last. It
    // reaches the recorder's subscription after the tag's store, which may show it first.
    const auto firstMeasured = [&feedbacks] {
        for (const jvl::test::TagRecorder::Update &u : feedbacks.updates()) {
            if (std::any_of(u.values.cbegin(), u.values.cend(), [](const QVariant &v) { return v.toDouble() != 0.0; }))
                return u.values;
        }
        return JorvVArray();
    };
    QTRY_VERIFY(!firstMeasured().isEmpty());
    QCOMPARE(firstMeasured().value(3).toDouble(), 40.0);
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")).toInt(), 0);
}

void tst_E4200Steam::heartBeatWhileRackAnswers_data()
{
    // fault: the stand-in's wire fault; none: the rack out of reach. A bad answer fails the
    // poll while the rack's link stays up.
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("unreachable") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("corrupt");
    QTest::newRow("drop") << QByteArray("drop");
    QTest::newRow("truncate") << QByteArray("truncate");
    QTest::newRow("garbage") << QByteArray("garbage");
}

void tst_E4200Steam::heartBeatWhileRackAnswers()
{
    QFETCH(QByteArray, fault);
    start();
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() >= 2);
    LogCapture failed;
    if (fault.isEmpty()) {
        mxiostandin::setReachable(kRack, false);
        QTRY_VERIFY(Fixture::value(tag(".Link.RackStatus"), 0).toInt() != 0);
    } else {
        QCOMPARE(m_control->command(fault), "ok " + fault);
        QTRY_VERIFY(failed.contains(QStringLiteral("*** FAILED to poll rack #1 ***")));
    }
    // From the cycle after the first that met the fault on.
    LogCapture next;
    QTRY_VERIFY(next.count(QRegularExpression(QStringLiteral("Poll cycle timer"))) >= 1);
    const int beat = Fixture::value(tag(".Link.HeartBeat")).toInt();
    LogCapture later;
    QTRY_VERIFY(later.count(QRegularExpression(QStringLiteral("Poll cycle timer"))) >= 3);
    QCOMPARE(Fixture::value(tag(".Link.HeartBeat")).toInt(), beat);
    if (!fault.isEmpty())
        QCOMPARE(Fixture::value(tag(".Link.RackStatus"), 0).toInt(), 0);
    mxiostandin::setReachable(kRack, true);
    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    QTRY_VERIFY(Fixture::value(tag(".Link.HeartBeat")).toInt() > beat);
}

void tst_E4200Steam::disabledZoneStaysClosed()
{
    start();
    Fixture::write(tag(".Actuator.ZoneDisable"), 4, true);
    // Out of range setpoints are taken at their bounds: 4 and 20 mA.
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{-20.0, 130.0});
    QTRY_VERIFY(Fixture::value(tag(".Actuator.ZoneDisable"), 4).toBool());
    mxiostandin::clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(steps().size() >= 5, 20000);
    const QVector<Step> seen = steps();
    bool plane1 = false;
    bool plane2 = false;
    for (const Step &s : seen) {
        QVERIFY(!(s.open & 0x10));
        if (s.open == 0x01) {
            plane1 = true;
            QCOMPARE(s.converters, (QMap<int, double>{{0, 4.0}}));
        }
        if (s.open == 0x22) {
            plane2 = true;
            QCOMPARE(s.converters, (QMap<int, double>{{0, 20.0}, {1, 13.6}}));
        }
    }
    QVERIFY(plane1);
    QVERIFY(plane2);
}

void tst_E4200Steam::delaysLimited()
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.SlowCycleOrBreakDelay"), {5}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.LineFrequencyOrMakeDelay"), {800}));
    LogCapture log;
    start();
    QTRY_COMPARE(Fixture::value(tag(".System.SlowCycleOrBreakDelay")).toInt(), 10);
    QTRY_COMPARE(Fixture::value(tag(".System.LineFrequencyOrMakeDelay")).toInt(), 500);
    QVERIFY(log.contains(QStringLiteral("System: break delay time: 10 [ms]")));
    Fixture::write(tag(".System.SlowCycleOrBreakDelay"), 0, 300);
    QTRY_COMPARE(Fixture::value(tag(".System.SlowCycleOrBreakDelay")).toInt(), 300);
    LogCapture later;
    // A later poll cycle leaves it.
    QTRY_VERIFY(later.contains(QStringLiteral("Poll cycle timer")));
    QCOMPARE(Fixture::value(tag(".System.SlowCycleOrBreakDelay")).toInt(), 300);
}

void tst_E4200Steam::zeroPlanesRefused()
{
    start(0);
    QCOMPARE(Fixture::value(tag(".System.NbrPlanes")).toInt(), 1);
    // Six banks of one valve: every zone has its own converter slot, and only two exist.
    QTRY_VERIFY_WITH_TIMEOUT(steps().size() >= 1, 20000);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.SetpointsStatus"), 0).toInt(), 0);
}

// The kit's rule at the rack: zones 1 to 4 share converter 0 in planes 1 to 4; one write
// limited to 0 .. 100 %, one line, and the converter carries 4 or 20 mA in each plane, never
// beyond.
void tst_E4200Steam::outOfRangeSetpointsAreLimited()
{
    start();
    LogCapture log;
    Fixture::write(tag(".Actuator.Setpoints"), 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(0.0, 100.0);
    for (int z = 0; z < limited.size(); ++z)
        QTRY_COMPARE(Fixture::value(tag(".Actuator.Setpoints"), z).toDouble(), limited[z]);
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(tag(".Actuator.Setpoints")))), 1);
    mxiostandin::clearCalls();
    // The step under way at the write may still be the old set-points': from the next one on.
    QTRY_VERIFY_WITH_TIMEOUT(steps().size() >= 6, 20000);
    QVector<bool> seen(4, false);
    for (const Step &s : steps().mid(1)) {
        for (double mA : s.converters)
            QVERIFY2(mA >= 4.0 && mA <= 20.0, qPrintable(QString::number(mA)));
        for (int plane = 0; plane < 4; ++plane) {
            if (!(s.open & (1u << plane)))
                continue;
            seen[plane] = true;
            QCOMPARE(s.converters.value(0), 4.0 + 0.16 * limited[plane]);
        }
    }
    QCOMPARE(seen, QVector<bool>(4, true));
}

QTEST_GUILESS_MAIN(tst_E4200Steam)
#include "tst_e4200steam.moc"
