// Zone status from the driver's bits with summary and per-zone notices, zones
// in local mode, the global mode against the zone modes, and the share of
// zones in AUTO.

#include "cdcontrolharness.h"

#include <QtTest>

// QTest::addColumn and QFETCH need the type known to the meta-type system. The macro has to stand
// outside any namespace and before the first use as a column.
Q_DECLARE_METATYPE(cdcontrol::BoolArray)

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;

namespace {

// With 10 zones the limit for a summary lies between 8 changed zones, which give a notice each,
// and 9, which give a single one.
constexpr int kZones = 10;

void setUp(EngineHarness &e)
{
    e.start(kZones, 100);
    // The position in the list decides the meaning: local mode, communication failure, positioning
    // failure, other error. The value is the driver's bit for it.
    e.m_actuatorZoneStatusMasks = IntArray{1, 2, 4, 8};
    // With link status 2 the zone bits count as they are; status 0 makes every zone a
    // communication failure.
    e.m_actuatorLinkStatus = 2;
    e.m_actuatorNoRealFeedbacks = false;
    e.clearCalls();
}

// Gives the first zones the value and leaves the rest 0; with 0 zones the result is all OK.
IntArray bitsIn(int zones, int value)
{
    IntArray bits = Filled<IntArray>(kZones, 0);
    for (int i = 0; i < zones; ++i)
        bits[i] = value;
    return bits;
}

// The notices number the zones from 1, while the arrays count from 0: index 2 appears as zone #3.
QStringList perZone(const char *text, int zones)
{
    QStringList out;
    for (int i = 1; i <= zones; ++i)
        out << QString::fromLatin1(text).arg(i);
    return out;
}

} // namespace

class TestCdZoneStatus : public QObject
{
    Q_OBJECT

private slots:
    void summaryOrPerZone_data();
    void summaryOrPerZone();
    void transitions_data();
    void transitions();
    void wrongLengthChangesNothing();
    void globalMode_data();
    void globalMode();
    void localZoneFollowsItsActuator();
    void localModeWithoutRealFeedbacks();
    void zonesInAuto();
};

// The last row sends no error bit at all: the lost link alone turns all 10 zones into failures.
void TestCdZoneStatus::summaryOrPerZone_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("link");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("9 of 10 failed") << 2 << 9 << 2
                                    << QStringList{"+++ all/most (9) actuator zones communication failure +++"};
    QTest::newRow("8 of 10 failed") << 2 << 8 << 2 << perZone("+++ actuator zone #%1 communication failure +++", 8);
    QTest::newRow("all in local") << 1 << 10 << 2 << QStringList{"+++ all/most (10) actuator zones in local mode +++"};
    QTest::newRow("link lost") << 0 << 0 << 0
                               << QStringList{"+++ all/most (10) actuator zones communication failure +++"};
}

void TestCdZoneStatus::summaryOrPerZone()
{
    QFETCH(int, value);
    QFETCH(int, zones);
    QFETCH(int, link);
    QFETCH(QStringList, notices);
    EngineHarness e;
    setUp(e);
    e.m_actuatorLinkStatus = link;
    e.CheckActuatorZoneStatusBits(bitsIn(zones, value));
    QCOMPARE(e.logEntries, notices);
    // Both publications must carry the complete status array, not just the zones that changed.
    QCOMPARE(e.last("UpdateChangesActuatorZoneStatus").ints(), e.m_actuatorZoneStatus);
    QCOMPARE(e.last("UpdateChangesRemoteZoneStatus").ints(), e.m_actuatorZoneStatus);

    // Everything back to OK: one summary, or one notice per zone.
    e.clearCalls();
    e.m_actuatorLinkStatus = 2;
    e.CheckActuatorZoneStatusBits(bitsIn(kZones, 0));
    // After a lost link all 10 zones return to OK although the row's own zone count is 0. In the
    // other rows only the zones that had a bit set change back, so 8 failed zones give 8 notices
    // and 9 give a summary.
    const int changed = link == 0 ? kZones : zones;
    QCOMPARE(e.logEntries, changed >= 9 ? QStringList{QStringLiteral("+++ all/most (%1) actuator zones status OK +++").arg(changed)}
                                        : perZone("+++ actuator zone #%1 status OK +++", changed));
}

// Each row takes zone #3 from one driver value to another. A change from OK gives the new state's
// notice once; a change straight from one state that is not OK to another gives it twice.
void TestCdZoneStatus::transitions_data()
{
    QTest::addColumn<IntArray>("masks");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("notices");
    const IntArray standard{1, 2, 4, 8};
    QTest::newRow("failure to OK") << standard << 2 << 0 << 0
                                   << QStringList{"+++ actuator zone #3 status OK +++"};
    QTest::newRow("failure to positioning") << standard << 2 << 4 << 4
                                            << QStringList{"+++ actuator zone #3 positioning failure +++",
                                                           "+++ actuator zone #3 positioning failure +++"};
    QTest::newRow("other error") << standard << 0 << 8 << 8 << QStringList{"+++ actuator zone #3 other error +++"};
    QTest::newRow("local to other error") << standard << 1 << 8 << 8
                                          << QStringList{"+++ actuator zone #3 other error +++",
                                                         "+++ actuator zone #3 other error +++"};
    // The masks translate driver bits into fixed status values: with 16 as the first mask, driver
    // bit 16 gives status 1, and driver bit 1 matches no mask and has no effect.
    QTest::newRow("mask 16: 1 does not disable") << IntArray{16, 2, 4, 8} << 0 << 1 << 0 << QStringList{};
    QTest::newRow("mask 16: 16 disables") << IntArray{16, 2, 4, 8} << 0 << 16 << 1
                                          << QStringList{"+++ actuator zone #3 in local mode +++"};
}

void TestCdZoneStatus::transitions()
{
    QFETCH(IntArray, masks);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, status);
    QFETCH(QStringList, notices);
    EngineHarness e;
    setUp(e);
    e.m_actuatorZoneStatusMasks = masks;
    IntArray bits = bitsIn(0, 0);
    bits[2] = before;
    // Brings the zone into its starting state; the notices of this step are dropped below, so only
    // the second change is compared.
    e.CheckActuatorZoneStatusBits(bits);
    // The bending bits are not the driver's: they stay.
    e.m_actuatorZoneStatus[2] |= 0x100;
    e.clearCalls();
    bits[2] = after;
    e.CheckActuatorZoneStatusBits(bits);
    // The driver's part is replaced and the 0x100 kept: driver value 8 gives 0x108, and a return
    // to OK leaves 0x100 rather than 0.
    QCOMPARE(e.m_actuatorZoneStatus.at(2), status | 0x100);
    QCOMPARE(e.logEntries, notices);
}

// Two separate mismatches, 9 bits for 10 zones and then 3 masks instead of 4, must each leave the
// status and the tags untouched.
void TestCdZoneStatus::wrongLengthChangesNothing()
{
    EngineHarness e;
    setUp(e);
    e.CheckActuatorZoneStatusBits(Filled<IntArray>(kZones - 1, 2));
    e.m_actuatorZoneStatusMasks = IntArray{1, 2, 4};
    e.CheckActuatorZoneStatusBits(bitsIn(kZones, 2));
    QVERIFY(e.calls.isEmpty());
    QCOMPARE(e.m_actuatorZoneStatus, Filled<IntArray>(kZones, 0));
}

// The acting mode is the higher of the global and the zone's own mode: global 1 over zones {0, 2}
// gives {1, 2}, and global 3 gives {3, 3}. A zone is remote where the result is 1 and in local
// where it is 3.
void TestCdZoneStatus::globalMode_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<IntArray>("act");
    QTest::addColumn<BoolArray>("inLocal");
    QTest::addColumn<BoolArray>("remote");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("notice");
    const QString other = QStringLiteral("+++ actuator global mode changed to LOCAL, MANUAL or REMOTE +++");
    QTest::newRow("auto") << 0 << IntArray{0, 2} << BoolArray{false, false} << BoolArray{false, false} << false
                          << QStringLiteral("+++ actuator global mode changed to AUTO +++");
    QTest::newRow("remote") << 1 << IntArray{1, 2} << BoolArray{false, false} << BoolArray{true, false} << true << other;
    QTest::newRow("manual") << 2 << IntArray{2, 2} << BoolArray{false, false} << BoolArray{false, false} << true << other;
    QTest::newRow("local") << 3 << IntArray{3, 3} << BoolArray{true, true} << BoolArray{false, false} << true << other;
}

void TestCdZoneStatus::globalMode()
{
    QFETCH(int, global);
    QFETCH(IntArray, act);
    QFETCH(BoolArray, inLocal);
    QFETCH(BoolArray, remote);
    QFETCH(bool, ready);
    QFETCH(QString, notice);
    EngineHarness e;
    // Being the second of two controls shows that the ready flag is published at this control's
    // own index, 1.
    e.m_nbrControls = 2;
    e.m_controlIndex = 1;
    e.start(2, 100);
    e.m_adaptiveDepthMinimum = 3;
    e.m_adaptiveDepth = 7;
    e.m_cdControlCounter = 9;
    e.m_actuatorNoRealFeedbacks = false;
    e.m_actuatorZoneMode = IntArray{0, 2};
    e.m_actuatorGlobalMode = global;
    // Starts from the opposite of the expected flag, so the check below cannot pass on a flag that
    // was never set.
    e.SetOwnReady(!ready);
    e.CheckActuatorGlobalMode();
    e.CalculateActuatorZoneStatus();  // as the instance's handler does next

    // The depth drops to its minimum in every mode, but the counter follows it, from 9 to 3, only
    // on the change to AUTO.
    QCOMPARE(e.m_adaptiveDepth, 3);
    QCOMPARE(e.m_cdControlCounter, global == 0 ? 3 : 9);
    QCOMPARE(e.count("UpdateChangesCdControlCounter"), global == 0 ? 1 : 0);
    QCOMPARE(e.OwnReady(), ready);
    const auto readyCall = e.last("UpdateChangesCdControlControlReady");
    QCOMPARE(readyCall.index, 1);
    QCOMPARE(readyCall.values.at(0).toBool(), ready);
    QCOMPARE(e.last("UpdateChangesActuatorZoneModeAct").ints(), act);
    QCOMPARE(e.last("UpdateChangesRemoteZoneModes").bools(), remote);
    QCOMPARE(e.last("UpdateChangesActuatorZoneInLocal").bools(), inLocal);
    QCOMPARE(e.logEntries, QStringList{notice});
    // Act, ready flag, remote modes, in this order.
    const QStringList names = e.names();
    QVERIFY(names.indexOf("UpdateChangesActuatorZoneModeAct") < names.indexOf("UpdateChangesCdControlControlReady"));
    QVERIFY(names.indexOf("UpdateChangesCdControlControlReady") < names.indexOf("UpdateChangesRemoteZoneModes"));
}

// A zone in local mode is moved by others, so its setpoints follow the measured position: zones 5
// and 7 go from 50 to 33 and 44, and the rest keep 50.
void TestCdZoneStatus::localZoneFollowsItsActuator()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorFeedbackRealArray[4] = 33.0;
    e.m_actuatorFeedbackRealArray[6] = 44.0;
    jvl::FillArray(e.m_actuatorSetpointArray, 50.0);
    jvl::FillArray(e.m_actuatorSetpointRealArray, 50.0);
    // The two ways into local: zone 5 through its mode, zone 7 through the status bit. Both must
    // have the same effect on the setpoints.
    e.m_actuatorZoneMode[4] = 3;
    e.m_actuatorZoneStatus[6] = 0x1;
    e.CalculateActuatorZoneStatus();
    DoubleArray expected = Filled<DoubleArray>(kZones, 50.0);
    expected[4] = 33.0;
    expected[6] = 44.0;
    QCOMPARE(e.m_actuatorSetpointArray, expected);
    QCOMPARE(e.m_actuatorSetpointRealArray, expected);
    QCOMPARE(e.names(), (QStringList{"UpdateChangesActuatorSetpointArray", "UpdateChangesActuatorSetpointRealArray",
                                     "UpdateChangesActuatorZoneInLocal", "UpdateChangesActuatorZoneStatus",
                                     "UpdateChangesRemoteZoneStatus"}));
    QCOMPARE(e.last("UpdateChangesActuatorZoneInLocal").bools().at(4), true);

    // Nothing moved: no setpoints published again.
    e.clearCalls();
    // The setpoints already equal the feedbacks after the first run, so a second run finds no
    // difference.
    e.CalculateActuatorZoneStatus();
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 0);
}

// Without real feedbacks there is no measured position to follow: the status and its notices still
// change, but the setpoints are not published.
void TestCdZoneStatus::localModeWithoutRealFeedbacks()
{
    EngineHarness e;
    setUp(e);
    e.m_actuatorNoRealFeedbacks = true;
    e.m_actuatorZoneMode[1] = 3;
    e.CalculateActuatorZoneStatus();
    QCOMPARE(e.logEntries, QStringList{"+++ actuator zone #2 in local mode +++"});
    QCOMPARE(e.m_actuatorZoneStatus.at(1), 1);
    QCOMPARE(e.count("UpdateChangesActuatorSetpointArray"), 0);

    e.clearCalls();
    // Zone #2 is in local already, so only the other 9 change and the summary counts 9, not 10.
    e.m_actuatorGlobalMode = 3;
    e.CalculateActuatorZoneStatus();
    QCOMPARE(e.logEntries, QStringList{"+++ (almost) all (9) actuator zones in local mode +++"});
    e.clearCalls();
    e.m_actuatorGlobalMode = 0;
    // The zone's own mode has to go back as well; left at 3 it would keep zone #2 in local under
    // global AUTO.
    e.m_actuatorZoneMode[1] = 0;
    e.CalculateActuatorZoneStatus();
    QCOMPARE(e.logEntries, QStringList{"+++ (almost) all (10) actuator zones status OK +++"});
    QCOMPARE(e.m_actuatorZoneStatus, Filled<IntArray>(kZones, 0));
}

void TestCdZoneStatus::zonesInAuto()
{
    EngineHarness e;
    setUp(e);
    // Three of the 10 zones are in manual, which leaves 7 / 10 = 70 percent in AUTO.
    for (int i : {2, 5, 7})
        e.m_actuatorZoneMode[i] = 2;
    QCOMPARE(e.CalculateZonesInAutoPercent(), 70.0);
    e.m_actuatorSystemRetracted = 1;
    QCOMPARE(e.CalculateZonesInAutoPercent(), 0.0);
    // Taken back first, so that the 0 below comes from the global mode alone. Either condition
    // overrides the zone modes, which still have 7 zones in AUTO.
    e.m_actuatorSystemRetracted = 0;
    e.m_actuatorGlobalMode = 1;
    QCOMPARE(e.CalculateZonesInAutoPercent(), 0.0);
}

QTEST_GUILESS_MAIN(TestCdZoneStatus)
#include "tst_cdzonestatus.moc"
