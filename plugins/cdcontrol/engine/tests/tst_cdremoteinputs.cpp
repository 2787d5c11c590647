// Remote zone inputs: remote modes and setpoints taking zones over, and the
// open- and short-circuit flags with their notices and zone status bits.

#include "cdcontrolharness.h"

#include <QtTest>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// Elements may differ in type, which lets a test put a text among numbers to make one conversion
// fail.
JorvVArray values(std::initializer_list<QVariant> list)
{
    JorvVArray out;
    for (const QVariant &v : list)
        out.append(v);
    return out;
}

// With n = 0 the result is an empty array, which the window test uses.
JorvVArray bools(int n, bool value)
{
    JorvVArray out;
    for (int i = 0; i < n; ++i)
        out.append(value);
    return out;
}

// 6 zones with setpoints 10, 20, ... 60, zone 2 (0-based) in MANUAL.
void setUp(EngineHarness &e)
{
    e.start(6, 60);
    for (int i = 0; i < 6; ++i)
        e.m_actuatorSetpointArray[i] = 10.0 * (i + 1);
    // Both the zone mode and the actual mode are set, because the tests call no mode calculation
    // first and would otherwise start from two modes that disagree.
    e.m_actuatorZoneMode[2] = 2;
    e.m_actuatorZoneModeAct[2] = 2;
    e.clearCalls();
}

} // namespace

// Each input is an array with a start index: element k belongs to zone index + k, counted from 0.
// Remote flags are kept in m_remoteZoneModes and move a zone between mode 0 and mode 1, while mode
// 2 resists them. Setpoints are stored for later and applied at once where the zone is already
// remote, and circuit flags become bits in m_actuatorZoneStatus with a notice on each change.
class TestCdRemoteInputs : public QObject
{
    Q_OBJECT

private slots:
    void setpointsOnlyForRemoteZones();
    void setpointsIgnoredBeforeInitialisation();
    void enteringRemoteTakesTheRemoteSetpoint();
    void leavingRemotePublishesTheCurrentSetpoint();
    void manualZoneOnlyRecordsTheFlag();
    void windowRule_data();
    void windowRule();
    void circuitNotices_data();
    void circuitNotices();
};

void TestCdRemoteInputs::setpointsOnlyForRemoteZones()
{
    EngineHarness e;
    setUp(e);
    // Zone 1 is the one remote zone, so 22.5 replaces its setpoint of 20, while 11.5 and 44.5
    // leave the 10 and 40 of their zones alone.
    e.m_remoteZoneModes[1] = true;
    e.CheckRemoteSetpoints(values({11.5, 22.5, QStringLiteral("x"), 44.5}), 0);

    // Every zone's remote setpoint is kept; only the remote zone's setpoint moves.
    QCOMPARE(e.m_remoteSetpoints[0], 11.5);
    QCOMPARE(e.m_remoteSetpoints[1], 22.5);
    QCOMPARE(e.m_remoteSetpoints[2], 0.0);  // did not convert
    QCOMPARE(e.m_remoteSetpoints[3], 44.5);
    // Storing remote setpoints publishes nothing by itself; the one call comes from the setpoint
    // that moved.
    QCOMPARE(e.names(), QStringList{QStringLiteral("UpdateChangesActuatorSetpointArray")});
    QCOMPARE(e.last(QStringLiteral("UpdateChangesActuatorSetpointArray")).doubles(),
             (DoubleArray{10, 22.5, 30, 40, 50, 60}));
}

// Setpoints and modes treat a missing initialisation differently: the setpoint array is dropped
// even for a remote zone, while the mode array is still processed.
void TestCdRemoteInputs::setpointsIgnoredBeforeInitialisation()
{
    EngineHarness e;
    setUp(e);
    e.m_initialised = false;
    // Zone 1 starts as remote so that the dropped setpoint would have been applied otherwise, and
    // so that the flag has something to change from.
    e.m_remoteZoneModes[1] = true;
    e.CheckRemoteSetpoints(values({1.0, 2.0}), 0);
    e.CheckRemoteZoneModes(values({false, false}), 0);
    QCOMPARE(e.m_remoteSetpoints[1], 0.0);
    // The other inputs work without it.
    QCOMPARE(e.count(QStringLiteral("UpdateChangesActuatorZoneMode")), 1);
    QCOMPARE(e.m_remoteZoneModes[1], false);
}

// A zone that turns remote takes over the stored remote setpoint, whatever it is. Zones 3 and 4
// switch here: 47 was stored for zone 4, and zone 3 falls from 40 to 0.
void TestCdRemoteInputs::enteringRemoteTakesTheRemoteSetpoint()
{
    EngineHarness e;
    setUp(e);
    // With global mode 0 the actual mode equals the zone mode, so the array at the end shows the
    // switch directly.
    e.m_actuatorGlobalMode = 0;
    e.m_remoteSetpoints[4] = 47.0;
    e.CheckRemoteZoneModes(values({true, true}), 3);

    QCOMPARE(e.m_actuatorZoneMode[3], 1);
    QCOMPARE(e.m_actuatorZoneMode[4], 1);
    QCOMPARE(e.names(), (QStringList{QStringLiteral("UpdateChangesActuatorZoneMode"),
                                     QStringLiteral("UpdateChangesActuatorZoneModeAct"),
                                     QStringLiteral("UpdateChangesActuatorSetpointArray"),
                                     QStringLiteral("UpdateChangesRemoteSetpoints")}));
    // Zone 4 (1-based) had no remote setpoint since the initialisation: 0.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesActuatorSetpointArray")).doubles(),
             (DoubleArray{10, 20, 30, 0, 47, 60}));
    // Manual zone 2 keeps its 2 while its neighbours turn to 1.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesActuatorZoneModeAct")).ints(), (IntArray{0, 0, 2, 1, 1, 0}));
}

// On leaving, the copy goes the other way: the zone's own setpoint of 20 becomes its remote
// setpoint, so both agree when the zone returns to mode 0.
void TestCdRemoteInputs::leavingRemotePublishesTheCurrentSetpoint()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorZoneMode[1] = 1;
    e.m_remoteZoneModes[1] = true;
    // Global mode 1 separates the two modes: the zone mode falls to 0, but the larger of 0 and 1
    // keeps the actual mode at 1.
    e.m_actuatorGlobalMode = 1;
    e.CheckRemoteZoneModes(values({false}), 1);

    QCOMPARE(e.m_actuatorZoneMode[1], 0);
    QCOMPARE(e.m_remoteZoneModes[1], false);
    QCOMPARE(e.last(QStringLiteral("UpdateChangesRemoteSetpoints")).doubles(), (DoubleArray{0, 20, 0, 0, 0, 0}));
    // The actual mode follows the larger of zone and global mode.
    QCOMPARE(e.m_actuatorZoneModeAct[1], 1);
}

// The flag is remembered in both directions without touching mode 2.
void TestCdRemoteInputs::manualZoneOnlyRecordsTheFlag()
{
    EngineHarness e;
    setUp(e);
    e.CheckRemoteZoneModes(values({true}), 2);
    QCOMPARE(e.m_actuatorZoneMode[2], 2);
    QCOMPARE(e.m_remoteZoneModes[2], true);
    // The stored remote setpoint is still 0 here, so a takeover would have shown 0 instead of 30.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesActuatorSetpointArray")).doubles().at(2), 30.0);
    e.CheckRemoteZoneModes(values({false}), 2);
    QCOMPARE(e.m_actuatorZoneMode[2], 2);
    QCOMPARE(e.m_remoteZoneModes[2], false);
}

// An array reaching past the last zone is cut, but a start index outside the zones rejects it
// whole.
void TestCdRemoteInputs::windowRule_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("lastSet");  // highest zone taken, -1 for none

    QTest::newRow("inside") << 1 << 3 << true << 3;
    // Elements for zones 4 to 8 arrive for 6 zones, so zones 4 and 5 are set and the other three
    // elements are dropped.
    QTest::newRow("cut at the end") << 4 << 5 << true << 5;
    // Elements 1 and 2 would fall on zones 0 and 1, yet they are not used.
    QTest::newRow("negative index") << -1 << 3 << false << -1;
    QTest::newRow("index at the zone count") << 6 << 1 << false << -1;
    QTest::newRow("empty") << 0 << 0 << false << -1;
}

void TestCdRemoteInputs::windowRule()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, published);
    QFETCH(int, lastSet);
    EngineHarness e;
    setUp(e);
    e.CheckRemoteZoneOpenCircuit(bools(count, true), index);
    // One publication covers the whole array, however many zones it changes, and a rejected or
    // empty array causes none.
    QCOMPARE(e.count(QStringLiteral("UpdateChangesActuatorZoneStatus")), published ? 1 : 0);
    for (int z = 0; z < 6; ++z) {
        // The expected zones are those from index to lastSet inclusive; with lastSet at -1 no zone
        // may carry the bit.
        const bool set = lastSet >= 0 && z >= index && z <= lastSet;
        QCOMPARE(bool(e.m_actuatorZoneStatus[z] & 0x400), set);
    }
}

void TestCdRemoteInputs::circuitNotices_data()
{
    QTest::addColumn<bool>("shortCircuit");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("triggered");
    QTest::addColumn<QString>("cleared");

    QTest::newRow("open") << false << 0x400 << QStringLiteral("+++ actuator zone #3 open circuit triggered +++")
                          << QStringLiteral("+++ actuator zone #3 open circuit OK again +++");
    QTest::newRow("short") << true << 0x800 << QStringLiteral("+++ actuator zone #3 short circuit triggered +++")
                           << QStringLiteral("+++ actuator zone #3 short circuit OK again +++");
}

// Both circuit inputs go through the same sequence of trigger, repeat, clear and trigger again,
// with the bit and the texts as the sole differences.
void TestCdRemoteInputs::circuitNotices()
{
    QFETCH(bool, shortCircuit);
    QFETCH(int, bit);
    QFETCH(QString, triggered);
    QFETCH(QString, cleared);
    EngineHarness e;
    setUp(e);
    e.m_actuatorZoneStatus[2] = 0x1;  // other bits stay
    auto check = [&](const JorvVArray &v) {
        if (shortCircuit)
            e.CheckRemoteZoneShortCircuit(v, 0);
        else
            e.CheckRemoteZoneOpenCircuit(v, 0);
    };

    JorvVArray zone3 = bools(6, false);
    // Element 2 is the zone that the notices call #3.
    zone3[2] = true;
    check(zone3);
    QCOMPARE(e.logEntries, QStringList{triggered});
    QCOMPARE(e.m_actuatorZoneStatus[2], 0x1 | bit);
    // The remote status carries the same bits as the local one, for example 0x1 | 0x400 = 0x401.
    QCOMPARE(e.last(QStringLiteral("UpdateChangesRemoteZoneStatus")).ints().at(2), 0x1 | bit);

    // Repeating the array is silent.
    e.clearCalls();
    check(zone3);
    QVERIFY(e.logEntries.isEmpty());

    // Clearing needs an explicit false for the zone, and it removes just the circuit bit.
    check(bools(6, false));
    QCOMPARE(e.logEntries, QStringList{cleared});
    QCOMPARE(e.m_actuatorZoneStatus[2], 0x1);

    // Before the initialisation only the zone status is published.
    e.m_initialised = false;
    e.clearCalls();
    check(zone3);
    // The notice is written before the status goes out, and the remote status is missing from the
    // list.
    QCOMPARE(e.names(), (QStringList{QStringLiteral("AddLogEntry"), QStringLiteral("UpdateChangesActuatorZoneStatus")}));
}

QTEST_GUILESS_MAIN(TestCdRemoteInputs)
#include "tst_cdremoteinputs.moc"
