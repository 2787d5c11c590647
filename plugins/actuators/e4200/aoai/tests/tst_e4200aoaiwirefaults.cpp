// The analog I/O plug-in through the real loader against the MXIO stand-in whose wire faults
// are switched as in the plant's daemon: one named at start in JORV_MXIO_FAULT, then each
// switched on and off through the control port JORV_MXIO_CONTROL_PORT names. The rack's
// status shows every fault of the link, the log a bad answer or an exception (the failed
// polls), the heartbeat stands under every fault, and all recover once it is off; the
// stand-in's call log shows the MXIO result each fault gives.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/faultcontrol.h>
#include <jorvtestsupport/silencecheck.h>

#include <mxiostandin.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3e4200aoai";
const QString kPluginName = QStringLiteral("e4200aoai");
const QString kInstance = QStringLiteral("AOAI1");
const QString kRack = QStringLiteral("127.0.0.1");

QString tag(const char *suffix)
{
    return kInstance + QLatin1String(suffix);
}

int rackStatus()
{
    return Fixture::value(tag(".Link.RackStatus"), 0).toInt();
}

int heartBeat()
{
    return Fixture::value(tag(".Link.HeartBeat")).toInt();
}

// Whether any call returned the result.
bool returned(int result)
{
    for (const mxiostandin::Call &call : mxiostandin::calls())
        if (call.result == result)
            return true;
    return false;
}

} // namespace

class tst_E4200AOAIWireFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faultFromTheEnvironment();
    void faultSwitchedWhileRunning_data();
    void faultSwitchedWhileRunning();
    void heartBeatStopsWhileSilent();

private:
    void start();
    // Lets the cycle poll the rack a few times.
    void pollCycles(int cycles);

    std::unique_ptr<jvl::test::FaultControl> m_control;
    std::unique_ptr<Fixture> m_fixture;
    jvl::test::LoadedPlugin m_loaded;
};

void tst_E4200AOAIWireFaults::initTestCase()
{
    // Read at the stand-in's first use, which is reset's.
    m_control.reset(new jvl::test::FaultControl("JORV_MXIO_CONTROL_PORT"));
    qputenv("JORV_MXIO_FAULT", "silence");
    mxiostandin::reset();
    QCOMPARE(m_control->command("status"), QByteArray("ok silence"));
}

void tst_E4200AOAIWireFaults::init()
{
    // The poll cycle's own lines mark the cycles these tests wait for.
    QLoggingCategory::setFilterRules(QStringLiteral("jorv.lib.driver.cycle.debug=true"));
    mxiostandin::reset();
    mxiostandin::addRack(kRack, {0x4202, 0x3400});
    m_fixture.reset(new Fixture(QStringLiteral(JORV_TEST_PLUGIN_DIR)));
    QVERIFY(m_fixture->isValid());
}

void tst_E4200AOAIWireFaults::cleanup()
{
    m_control->command("off");
    Fixture::unload(m_loaded);
    m_fixture.reset();
}

void tst_E4200AOAIWireFaults::start()
{
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrZones"), {2}));
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".System.NbrPlanes"), {1}));
    // The rack's address takes once the instance has written the array tags' records.
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Link.IpAddresses")), 10000);
    Fixture::unload(m_loaded);
    QVERIFY(m_fixture->seedTag(kInstance, kPluginName, QStringLiteral(".Link.IpAddresses"), {kRack}));
    m_loaded = m_fixture->load(kInstance, QLatin1String(kPlugin), {});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Link.HeartBeat")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".Link.IpAddresses")), QVariant(kRack), 10000);
}

void tst_E4200AOAIWireFaults::pollCycles(int cycles)
{
    LogCapture log;
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QStringLiteral("Poll cycle timer")).size() >= cycles, 20000);
}

void tst_E4200AOAIWireFaults::faultFromTheEnvironment()
{
    start();
    pollCycles(3);
    QVERIFY(returned(2001));
    QVERIFY(rackStatus() != 0);
    QCOMPARE(heartBeat(), 0);

    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    QTRY_COMPARE_WITH_TIMEOUT(rackStatus(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(heartBeat() >= 2, 20000);
}

void tst_E4200AOAIWireFaults::faultSwitchedWhileRunning_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("result");
    // Only a time-out and a lost socket are link faults to the MOXA library; a bad answer or
    // an exception fails the modules' polls, which the log shows while the rack's status
    // stays good. Either way no poll went through: the heartbeat stands.
    QTest::addColumn<bool>("linkFault");

    QTest::newRow("silence: time-out") << QByteArray("silence") << 2001 << true;
    QTest::newRow("cut: socket lost") << QByteArray("cut") << 2005 << true;
    QTest::newRow("refuse: no connection") << QByteArray("refuse") << 2003 << true;
    // Answers later than the link time-out (5 s): each call gives up at the time-out.
    QTest::newRow("delay: time-out") << QByteArray("delay:60000") << 2001 << true;
    QTest::newRow("corrupt: bad response") << QByteArray("corrupt") << 2004 << false;
    QTest::newRow("drop: bad response") << QByteArray("drop") << 2004 << false;
    QTest::newRow("truncate: bad response") << QByteArray("truncate") << 2004 << false;
    QTest::newRow("garbage: bad response") << QByteArray("garbage") << 2004 << false;
    QTest::newRow("refusal: Modbus exception 2") << QByteArray("refusal:2") << 1002 << false;
}

void tst_E4200AOAIWireFaults::faultSwitchedWhileRunning()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, result);
    QFETCH(bool, linkFault);

    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(rackStatus(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(heartBeat() >= 2, 20000);

    LogCapture failed;
    QCOMPARE(m_control->command(fault), "ok " + fault);
    if (linkFault) {
        QTRY_VERIFY_WITH_TIMEOUT(rackStatus() != 0, 20000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(failed.contains(QStringLiteral("*** FAILED to poll rack #1 ***")), 20000);
    }
    // Counted from the first cycle that met the fault on.
    pollCycles(1);
    const int stood = heartBeat();
    pollCycles(3);
    QCOMPARE(heartBeat(), stood);
    if (!linkFault)
        QCOMPARE(rackStatus(), 0);
    QVERIFY2(returned(result), qPrintable(QStringLiteral("no call returned %1").arg(result)));

    const int beat = heartBeat();
    LogCapture recovered;
    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    QTRY_COMPARE_WITH_TIMEOUT(rackStatus(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(heartBeat() > beat, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(recovered.contains(QStringLiteral("Polling all MOXA I/O succeeded")), 20000);
}

// The rack keeps its connection and answers nothing (every call times out): the heartbeat,
// which counts the poll cycles in which the rack answered, stops within one poll cycle plus
// the link time-out, stands still while the racks are asked again, and counts once the rack
// answers; the rack status shows the silence.
void tst_E4200AOAIWireFaults::heartBeatStopsWhileSilent()
{
    QCOMPARE(m_control->command("off"), QByteArray("ok off"));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(rackStatus(), 0, 20000);
    jvl::test::SilenceCheck check;
    check.heartBeat = tag(".Link.HeartBeat");
    check.pollCycleMs = Fixture::value(tag(".System.PollCycleTime")).toInt();
    check.linkTimeoutMs = Fixture::value(tag(".Link.Timeout")).toInt();
    check.heartBeatPeriodMs = check.pollCycleMs;
    check.silence = [this](bool on) { QCOMPARE(m_control->command(on ? "silence" : "off").left(3), QByteArray("ok ")); };
    check.faultShown = [] { return rackStatus() != 0; };
    check.recovered = [] { return rackStatus() == 0; };
    check.requests = [] { return int(mxiostandin::callCount()); };
    QVERIFY(check.pollCycleMs > 0);
    const QString failure = jvl::test::CheckSilence(check);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(tst_E4200AOAIWireFaults)
#include "tst_e4200aoaiwirefaults.moc"
