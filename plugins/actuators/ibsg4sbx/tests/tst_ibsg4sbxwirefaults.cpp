// An Interbus steambox instance through the real loader on the simulated G4 controller whose
// wire faults are switched as in the plant's daemon: one named at start in JORV_IBSG4_FAULT,
// then each switched on and off through the control port JORV_IBSG4_CONTROL_PORT names. The
// link and heartbeat show every fault and recover once it is off; bus commands are refused
// while the wire is faulty.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/faultcontrol.h>

#include <ibsg4/ibsg4simulation.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;
namespace sim = ibsg4::sim;

namespace {

const char kPlugin[] = "jorv3ibsg4-sbx";
const char kPluginName[] = "ibsg4-sbx";
const QString kInstance = QStringLiteral("WF");
const QString kPrefix = QStringLiteral("WF.IbsG4-SBX");

QVariant value(const char *suffix)
{
    return Fixture::value(kPrefix + QLatin1String(suffix));
}

} // namespace

class tst_IbsG4SbxWireFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faultFromTheEnvironment();
    void faultSwitchedWhileRunning_data();
    void faultSwitchedWhileRunning();

private:
    void start();
    // Lets the heartbeat's timer run a few periods.
    void heartBeatPeriods(int periods);

    std::unique_ptr<jvl::test::FaultControl> m_control;
    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_IbsG4SbxWireFaults::initTestCase()
{
    // Read at the simulation's first use, which is ResetAll's.
    m_control.reset(new jvl::test::FaultControl("JORV_IBSG4_CONTROL_PORT"));
    qputenv("JORV_IBSG4_FAULT", "silence");
    sim::ResetAll();
    QCOMPARE(m_control->command("status"), QByteArray("ok silence"));
}

void tst_IbsG4SbxWireFaults::init()
{
    sim::Reset(kInstance);
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_IbsG4SbxWireFaults::cleanup()
{
    m_control->command("off");
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_IbsG4SbxWireFaults::start()
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.Settings"), JorvVArray{kInstance}));
    m_loaded = m_fixture->load(kInstance, kPlugin, {});
    QTRY_VERIFY_WITH_TIMEOUT(sim::Running(kInstance), 10000);
}

void tst_IbsG4SbxWireFaults::heartBeatPeriods(int periods)
{
    // The heartbeat's period is 1000 ms of system time (many poll cycles).
    QTest::qWait(int(periods * 1000 * qEnvironmentVariable("JORV_TIME_SCALE", "1").toDouble()));
}

void tst_IbsG4SbxWireFaults::faultFromTheEnvironment()
{
    start();
    QTRY_COMPARE_WITH_TIMEOUT(value(".IbsG4.BusStatus"), QVariant(2), 20000);
    heartBeatPeriods(3);
    QCOMPARE(value(".Link.Connected"), QVariant(false));
    QCOMPARE(value(".Link.HeartBeat"), QVariant(0));

    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    QTRY_COMPARE_WITH_TIMEOUT(value(".Link.Connected"), QVariant(true), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(value(".Link.HeartBeat").toInt() >= 2, 20000);
}

void tst_IbsG4SbxWireFaults::faultSwitchedWhileRunning_data()
{
    QTest::addColumn<QByteArray>("fault");

    QTest::newRow("silence") << QByteArray("silence");
    QTest::newRow("corrupt") << QByteArray("corrupt");
    QTest::newRow("drop") << QByteArray("drop");
    QTest::newRow("truncate") << QByteArray("truncate");
    QTest::newRow("garbage") << QByteArray("garbage");
    QTest::newRow("cut") << QByteArray("cut");
    QTest::newRow("refuse") << QByteArray("refuse");
    QTest::newRow("refusal") << QByteArray("refusal");
    // Answers later than the link time-out (10 s): each poll gives up at the time-out.
    QTest::newRow("delay") << QByteArray("delay:60000");
}

void tst_IbsG4SbxWireFaults::faultSwitchedWhileRunning()
{
    QFETCH(QByteArray, fault);

    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(value(".Link.Connected"), QVariant(true), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(value(".Link.HeartBeat").toInt() >= 2, 20000);

    QVERIFY(m_control->command(fault).startsWith("ok " + fault));
    QTRY_COMPARE_WITH_TIMEOUT(value(".Link.Connected"), QVariant(false), 20000);
    QCOMPARE(value(".IbsG4.BusStatus"), QVariant(2));
    const QVariant beat = value(".Link.HeartBeat");
    heartBeatPeriods(3);
    QCOMPARE(value(".Link.HeartBeat"), beat);

    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    QTRY_COMPARE_WITH_TIMEOUT(value(".Link.Connected"), QVariant(true), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(value(".IbsG4.BusStatus"), QVariant(1), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(value(".Link.HeartBeat") != beat, 20000);
}

QTEST_GUILESS_MAIN(tst_IbsG4SbxWireFaults)
#include "tst_ibsg4sbxwirefaults.moc"
