// The water-spray plug-in through the real loader against a rack of the MXIO stand-in with a
// 16-channel digital output module in slot 1; two zones of four planes, so the automatic fill
// puts zone 1 on channels 0-3 and zone 2 on channels 4-7. Poll cycle 5000 ms, at the tests'
// time scale.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/setpointcases.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200aqua";
const QString kPluginName = QStringLiteral("e4200aqua");
const QString kInstance = QStringLiteral("AQUA1");
const QString kRack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

quint32 zone1()
{
    return mxiostandin::digitalBits(kRack, 1) & 0xF;
}

} // namespace

class tst_E4200Aqua : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void codeTable_data();
    void codeTable();
    void planesAdoptedAtStart();
    void zoneDisableStopsZone();
    void slowCycleTurnsPlanes();
    void zeroPlanesRefused();
    void outOfRangeSetpointsAreLimited_data();
    void outOfRangeSetpointsAreLimited();

private:
    void start(int planes = 4, int slowCycle = 0);

    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200Aqua::init()
{
    // The zones' set-point lines are routine ones, written with the cycle's.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true"));
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x2600});
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_E4200Aqua::cleanup()
{
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_E4200Aqua::start(int planes, int slowCycle)
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrZones"), {2}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrPlanes"), {planes}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.SlowCycleOrBreakDelay"), {slowCycle}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Addresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.Setpoints")), 10000);
    QTRY_COMPARE(Fixture::value(tag(".Link.RackStatus")), QVariant(0));
}

void tst_E4200Aqua::codeTable_data()
{
    QTest::addColumn<double>("setpoint");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("feedback");
    QTest::addColumn<double>("inForce");
    QTest::newRow("50") << 50.0 << "1000" << 53.0 << 50.0;
    QTest::newRow("100") << 100.0 << "1111" << 100.0 << 100.0;
    QTest::newRow("3") << 3.0 << "0000" << 0.0 << 3.0;
    QTest::newRow("3.4") << 3.4 << "0001" << 6.0 << 3.4;
    QTest::newRow("33.3") << 33.3 << "0101" << 33.0 << 33.3;
    // Out of range is clamped, never wrapped onto the low bits.
    QTest::newRow("120 full") << 120.0 << "1111" << 100.0 << 100.0;
    QTest::newRow("-10 off") << -10.0 << "0000" << 0.0 << 0.0;
}

void tst_E4200Aqua::codeTable()
{
    QFETCH(double, setpoint);
    QFETCH(QString, pattern);
    QFETCH(double, feedback);
    QFETCH(double, inForce);
    // Zone 1 sprays at 40 % (0110) before, so every row changes it.
    mxiostandin::setDigitalBits(kRack, 1, 0x6);
    start();
    QTRY_COMPARE(Fixture::value(tag(".Actuator.Setpoints")).toDouble(), 40.0);
    LogCapture log;
    mxiostandin::clearCalls();
    Fixture::write(tag(".Actuator.Setpoints"), 0, setpoint);
    QTRY_VERIFY(log.contains(QStringLiteral("Actuator setpoint zone #1 starting at <1:1:0>: %1% = %2")
                                 .arg(inForce)
                                 .arg(pattern)));
    QTRY_COMPARE(zone1(), pattern.toUInt(nullptr, 2));
    // A poll cycle may still repeat the 40 % planes before the new set-point is taken; after
    // that every write carries the new pattern, with nothing in between.
    const quint32 expected = pattern.toUInt(nullptr, 2);
    bool taken = false;
    for (const mxiostandin::Call &write : mxiostandin::calls(QStringLiteral("E42_DO_Writes"))) {
        QCOMPARE(write.slot, 1);
        if (write.first > 0 || write.first + write.count < 4)
            continue;  // zone 2's planes only
        const quint32 planes = (write.bits << write.first) & 0xF;
        taken = taken || planes == expected;
        QCOMPARE(planes, taken ? expected : 0x6u);
    }
    QVERIFY(taken);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.Feedbacks")).toDouble(), feedback);
    QTRY_COMPARE(Fixture::value(tag(".Actuator.Setpoints")).toDouble(), inForce);
    QCOMPARE(Fixture::value(tag(".Actuator.SetpointsStatus")).toInt(), 0);
}

void tst_E4200Aqua::planesAdoptedAtStart()
{
    mxiostandin::setDigitalBits(kRack, 1, 0x80 | 0x5);
    start();
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")),
             (QVariantList{"1:1:0", "1:1:1", "1:1:2", "1:1:3", "1:1:4", "1:1:5", "1:1:6", "1:1:7"}));
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Setpoints")), (QVariantList{33.0, 53.0}));
}

void tst_E4200Aqua::zoneDisableStopsZone()
{
    start();
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{100.0, 100.0});
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1), 0xFFu);
    Fixture::write(tag(".Actuator.ZoneDisable"), 0, true);
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1), 0xF0u);
    // A new setpoint is kept, not sprayed, while the zone is disabled.
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{50.0, 6.7});
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1), 0x10u);
    QCOMPARE(zone1(), 0u);
    Fixture::write(tag(".Actuator.ZoneDisable"), 0, false);
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1), 0x18u);
}

void tst_E4200Aqua::slowCycleTurnsPlanes()
{
    start(4, 20000);
    Fixture::write(tag(".Actuator.ZoneDisable"), 1, true);
    mxiostandin::clearCalls();
    // Zone 1's planes as the writes leave them: all off, plane 0 on, all off, plane 1 on, ...
    QVector<quint32> seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&seen]() {
            seen.clear();
            for (const mxiostandin::Call &c : mxiostandin::calls(QStringLiteral("E42_DO_Writes")))
                if (c.first == 0 && c.count >= 4 && (seen.isEmpty() || seen.last() != (c.bits & 0xF)))
                    seen.append(c.bits & 0xF);
            return seen.size() >= 10;
        }(),
        20000);
    const int from = seen.indexOf(1u) - 1;
    QVERIFY(from >= 0);
    QCOMPARE(seen.mid(from, 9), (QVector<quint32>{0, 1, 0, 2, 0, 4, 0, 8, 0}));
    // The disabled zone stays off.
    QCOMPARE(mxiostandin::digitalBits(kRack, 1) & 0xF0, 0u);
}

void tst_E4200Aqua::zeroPlanesRefused()
{
    LogCapture log;
    start(0, 4000);
    QCOMPARE(Fixture::value(tag(".System.NbrPlanes")).toInt(), 1);
    QCOMPARE(Fixture::list(tag(".Actuator.Addresses")), (QVariantList{"1:1:0", "1:1:1"}));
    QVERIFY(log.contains(QStringLiteral("slow cycle timer stopped as interval of 4000 ms is below limit of 5000 ms")));
    Fixture::write(tag(".Actuator.Setpoints"), 0, JorvVArray{100.0, 40.0});
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1), 0x1u);
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Feedbacks")), (QVariantList{100.0, 0.0}));
}

void tst_E4200Aqua::outOfRangeSetpointsAreLimited_data()
{
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVariantList>("taken");
    QTest::addColumn<quint32>("planes");  // channels 0-7 as the rack holds them
    // The kit's cases two zones at a time, each limited to 0 .. 100 %: all planes off or on.
    for (const jvl::test::SetpointPair &pair : jvl::test::OutOfRangeSetpointPairs(0.0, 100.0)) {
        const quint32 bits = (pair.taken[0].toDouble() > 0.0 ? 0xFu : 0u) | (pair.taken[1].toDouble() > 0.0 ? 0xF0u : 0u);
        QTest::newRow(pair.name.constData()) << pair.written << pair.taken << bits;
    }
}

void tst_E4200Aqua::outOfRangeSetpointsAreLimited()
{
    QFETCH(JorvVArray, written);
    QFETCH(QVariantList, taken);
    QFETCH(quint32, planes);
    // Both zones spray at 40 % (0110) before.
    mxiostandin::setDigitalBits(kRack, 1, 0x66);
    start();
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Setpoints")), (QVariantList{40.0, 40.0}));
    LogCapture log;
    mxiostandin::clearCalls();
    Fixture::write(tag(".Actuator.Setpoints"), 0, written);
    QTRY_COMPARE(mxiostandin::digitalBits(kRack, 1) & 0xFF, planes);
    QTRY_COMPARE(Fixture::list(tag(".Actuator.Setpoints")), taken);
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(tag(".Actuator.Setpoints"), 2))), 1);
}

QTEST_GUILESS_MAIN(tst_E4200Aqua)
#include "tst_e4200aqua.moc"
