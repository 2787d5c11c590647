// The LVM-6 poll cycle through the real loader, simulating, against two loopback echo
// servers that read every block they return: the first cycle reads everything and writes
// the positions, later cycles only the status and the measurements, and each complete
// batch answered by every box moves the heartbeat; the answers reach the actual-data tags
// of the system type; and steps without a block to send never stall the cycle.
#include "lvm6echobox.h"

#include <jorvtestsupport/actuatortestfixture.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using jvl::test::EchoBox;

namespace {

QVariantList Repeated(int n, const QVariant &v)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list << v;
    return list;
}


} // namespace

class tst_VoithLVM6Cycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cycles();
    void failedZonesNeverStall();
    void modeUpdatesReported();
    void alarmBitsPublished();

private:
    // Loads the instance "LC"/"LF" with 16 zones on the two boxes, connected.
    jvl::test::LoadedPlugin loadOn(const QString &name, const EchoBox &box1, const EchoBox &box2);
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_VoithLVM6Cycle::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_VoithLVM6Cycle::cycles()
{
    EchoBox box1;
    EchoBox box2;
    QVERIFY(box1.port() && box2.port());
    const QString p = QStringLiteral("LC.VoithLVM6");
    auto loader = loadOn(QStringLiteral("LC"), box1, box2);
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));

    const QList<int> full{26, 10, 12, 28, 29, 31, 56, 114, 60, 33, 116, 55, 13};
    const QList<int> later{26, 10, 12, 28, 29, 31};
    const QList<int> three = full + later + later;
    QTRY_VERIFY_WITH_TIMEOUT(box1.batches().size() >= three.size() && box2.batches().size() >= three.size(), 30000);
    QCOMPARE(box1.batches().mid(0, three.size()), three);
    QCOMPARE(box2.batches().mid(0, three.size()), three);
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() >= three.size());

    // The answers reach the actual data: simulated feedback is the setpoint sent.
    QCOMPARE(Fixture::value(p + ".Act.NbrZones").toInt(), 16);
    QCOMPARE(Fixture::list(p + ".Act.Status"), Repeated(16, 2));
    const QVariantList setpoints = Fixture::list(p + ".Set.Position");
    QCOMPARE(setpoints.size(), 16);
    QCOMPARE(Fixture::list(p + ".Act.Position"), setpoints);
    QCOMPARE(Fixture::value(p + ".Act.VersionROM", 15).toString(), QStringLiteral("1.23"));
    QCOMPARE(Fixture::value(p + ".Act.VersionRAM", 0).toString(), QStringLiteral("4.56"));
    QCOMPARE(Fixture::value(p + ".Act.PositionOffsHigh", 15).toDouble(), 112.15);
    // The system type 6 has the per-zone rows, not those of the rack and heater systems.
    for (const char *suffix : {".Act.NbrRetries", ".Act.InitStatus", ".Act.Speed", ".Act.EncoderUsed",
                               ".Act.ProductionCode", ".Act.ADConverterOffset"})
        QVERIFY2(Fixture::published(p + suffix), suffix);
    for (const char *suffix : {".Act.NbrPowerCycles", ".Act.OperationMode", ".Act.MasterStatus",
                               ".Act.LvdtPosition", ".Act.RotationRange"})
        QVERIFY2(!Fixture::published(p + suffix), suffix);

    // The E-stop request resets every box in the next cycle, once.
    Fixture::write(p + ".Setup.EStopEnable", 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(box1.codes().contains(119) && box2.codes().contains(119), 30000);
    QTRY_COMPARE(Fixture::value(p + ".Setup.EStopEnable").toBool(), false);
    QCOMPARE(box1.codes().count(119), 1);
    QCOMPARE(box2.codes().count(119), 1);
    Fixture::unload(loader);
}

jvl::test::LoadedPlugin tst_VoithLVM6Cycle::loadOn(const QString &name, const EchoBox &box1,
                                                   const EchoBox &box2)
{
    return jvl::test::LoadLvm6OnBoxes(*m_fixture, name, 16, {box1.port(), box2.port()});
}

void tst_VoithLVM6Cycle::failedZonesNeverStall()
{
    // Every zone FAILED: the reads after the status have no block to send, and each such
    // step counts as done at once, so cycle after cycle reads the status again.
    EchoBox box1;
    EchoBox box2;
    box1.setFailing(true);
    box2.setFailing(true);
    const QString p = QStringLiteral("LF.VoithLVM6");
    auto loader = loadOn(QStringLiteral("LF"), box1, box2);
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(box1.codes().size() >= 3 * 8 && box2.codes().size() >= 3 * 8, 30000);
    QCOMPARE(QSet<int>(box1.codes().cbegin(), box1.codes().cend()), QSet<int>{26});
    QCOMPARE(QSet<int>(box2.codes().cbegin(), box2.codes().cend()), QSet<int>{26});
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), Repeated(16, 13));
    QCOMPARE(Fixture::value(p + ".Act.NbrZones").toInt(), 0);
    Fixture::unload(loader);
}

void tst_VoithLVM6Cycle::modeUpdatesReported()
{
    // The end of a cycle reports each changed disable mode once, and republishes the set
    // values in force: a motor current out of range shows as the 100 % taken instead.
    EchoBox box1;
    EchoBox box2;
    const QString p = QStringLiteral("LM.VoithLVM6");
    auto loader = loadOn(QStringLiteral("LM"), box1, box2);
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    Fixture::write(p + ".VerboseLevel", 0, 2);
    QTRY_COMPARE(Fixture::value(p + ".VerboseLevel").toInt(), 2);
    LogCapture log;
    auto count = [&log](const QString &text) { return log.lines().filter(text).size(); };
    const QString finished = QStringLiteral("finished command sequencer...");
    const QString disabled = QStringLiteral("received mode update for actuator #3: disable");
    const QString enabled = QStringLiteral("received mode update for actuator #3: enable");

    Fixture::write(p + ".Mode.ActuatorDisable", 2, true);
    Fixture::write(p + ".Set.MotorCurrent", 0, -5.0);
    QTRY_VERIFY_WITH_TIMEOUT(count(disabled) == 1, 30000);
    const int after = count(finished);
    QTRY_VERIFY_WITH_TIMEOUT(count(finished) >= after + 2, 30000);
    QCOMPARE(count(disabled), 1);
    QVERIFY(!log.contains(QStringLiteral("received mode update for actuator #1:")));
    QTRY_COMPARE(Fixture::value(p + ".Set.MotorCurrent").toDouble(), 100.0);

    Fixture::write(p + ".Mode.ActuatorDisable", 2, false);
    QTRY_VERIFY_WITH_TIMEOUT(count(enabled) == 1, 30000);
    const int later = count(finished);
    QTRY_VERIFY_WITH_TIMEOUT(count(finished) >= later + 2, 30000);
    QCOMPARE(count(enabled), 1);
    QCOMPARE(count(disabled), 1);
    Fixture::unload(loader);
}

void tst_VoithLVM6Cycle::alarmBitsPublished()
{
    // Every zone reports a short circuit: the alarm bit of each zone reaches .AlarmData with
    // the actual data of the cycle; the general word and the box words stay clear.
    EchoBox box1;
    EchoBox box2;
    box1.setStatusWord("61000008");
    box2.setStatusWord("61000008");
    const QString p = QStringLiteral("LA.VoithLVM6");
    auto loader = loadOn(QStringLiteral("LA"), box1, box2);
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), Repeated(16, 15), 30000);
    QTRY_COMPARE(Fixture::list(p + ".AlarmData").mid(1, 16), Repeated(16, 0x80));
    const QVariantList alarms = Fixture::list(p + ".AlarmData");
    QCOMPARE(alarms.value(0).toInt(), 0);
    QCOMPARE(alarms.value(17).toInt(), 0);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_VoithLVM6Cycle)
#include "tst_voithlvm6cycle.moc"
