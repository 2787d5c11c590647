// One CD control instance in simulation, without a quality control system or an actuator,
// run by the jorv3 daemon from a pre-seeded database; this process joins it over the peer
// link and watches the loop close: the mapped profile's statistics arrive and the setpoints
// move from cycle to cycle.
#include <e2edaemon.h>
#include <e2ewatcher.h>

#include <QtCore/QFileInfo>
#include <QtTest/QtTest>

#include <memory>

namespace {

const int kWait = 120000;  // ms, for the loop to run its cycles on a loaded machine
const int kTwoSigma = 6;    // of a statistics array

} // namespace

class tst_CdSimulationLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void seededInstanceSimulates();
    void loopCloses();

private:
    e2e::DaemonHost m_daemon;
    std::unique_ptr<e2e::PeerWatcher> m_watcher;
};

void tst_CdSimulationLoop::initTestCase()
{
    // A scan every 2 s (the default is 10 s), little noise on the disturbance to remove.
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.ScannerCycleTime", JorvVArray{2.0}));
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.RandomNoise", JorvVArray{0.2}));
    m_daemon.addPlugin("jorv3cdcontrol", "CD1");
    QVERIFY(m_daemon.start());
    QVERIFY2(m_daemon.waitForOutput("loading actual data of plugin instance <CD1>"), m_daemon.output().constData());
    m_watcher = std::make_unique<e2e::PeerWatcher>(m_daemon.peerPort());
}

void tst_CdSimulationLoop::cleanupTestCase()
{
    m_watcher.reset();
    QCOMPARE(m_daemon.stop(), 0);
    QVERIFY(m_daemon.output().contains("stopping plugin instance <CD1>"));
}

void tst_CdSimulationLoop::seededInstanceSimulates()
{
    e2e::TagWatch *cycle = m_watcher->watch("CD1.Simulation.ScannerCycleTime");
    e2e::TagWatch *scannerBeat = m_watcher->watch("CD1.Scanner.Link.HeartBeat");
    QVERIFY2(cycle->waitFor([](const JorvVArray &v) { return v.value(0) == QVariant(2.0); }, kWait),
             m_daemon.output().right(4000).constData());
    QVERIFY(QFileInfo::exists(m_daemon.databaseFile("CD1", "cdcontrol")));
    // Each simulated scan beats the scanner link.
    const int first = scannerBeat->values().value(0).toInt();
    QVERIFY(scannerBeat->waitFor([&](const JorvVArray &v) { return v.value(0).toInt() >= first + 3; }, kWait));
}

void tst_CdSimulationLoop::loopCloses()
{
    e2e::TagWatch *setpoints = m_watcher->watch("CD1.Actuator.Setpoint.Array");
    e2e::TagWatch *mapped = m_watcher->watch("CD1.MappedProfile.Stats");
    QVERIFY(setpoints->waitFor([](const JorvVArray &v) { return !v.isEmpty(); }, kWait));
    QVERIFY(mapped->waitFor([](const JorvVArray &v) { return v.value(kTwoSigma).toDouble() > 0.0; }, kWait));
    const JorvVArray firstSetpoints = setpoints->values();
    // The control moves the setpoints from cycle to cycle (in MANUAL they stay).
    QVERIFY2(setpoints->waitFor([&](const JorvVArray &v) { return v != firstSetpoints; }, kWait),
             m_daemon.output().right(3000).constData());
}

QTEST_GUILESS_MAIN(tst_CdSimulationLoop)
#include "tst_cdsimulationloop.moc"
