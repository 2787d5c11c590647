// One CD control instance in simulation, without a quality control system or an actuator,
// run by the jorv3 daemon from a pre-seeded database; this process joins it over the peer
// link and watches the loop close: with the actuators pushed off their places in MANUAL,
// AUTO moves the setpoints back and the mapped profile's 2-sigma falls.
#include <e2edaemon.h>
#include <e2ewatcher.h>

#include <QtCore/QFileInfo>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const int kWait = 120000;  // ms, for the loop to run its cycles on a loaded machine
const int kTwoSigma = 6;    // of a statistics array
// The disturbance: a sine wave over the zones, in position units (of 0..100), and the
// mapped 2-sigma it surely gives (some 2.2), far above the noise (a flat profile shows under 0.1).
const double kWave = 10.0;
const double kDisturbed = 1.0;

double twoSigma(const JorvVArray &stats)
{
    return stats.value(kTwoSigma).toDouble();
}

// Positions as the actuators reach them: on the grid of 0.1 of their 1001 steps.
bool samePositions(const JorvVArray &a, const JorvVArray &b)
{
    if (a.size() != b.size())
        return false;
    for (int z = 0; z < a.size(); ++z) {
        if (std::fabs(a[z].toDouble() - b[z].toDouble()) > 0.051)
            return false;
    }
    return true;
}

// Three scans in a row within 5 % of each other, above the floor.
bool settledAbove(const QList<JorvVArray> &history, double floor)
{
    if (history.size() < 3)
        return false;
    const double last = twoSigma(history.last());
    for (int k = history.size() - 3; k < history.size(); ++k) {
        const double v = twoSigma(history[k]);
        if (v <= floor || std::fabs(v - last) > 0.05 * last)
            return false;
    }
    return true;
}

} // namespace

class tst_CdSimulationLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void seededInstanceSimulates();
    void loopRemovesDisturbance();

private:
    e2e::DaemonHost m_daemon;
    std::unique_ptr<e2e::PeerWatcher> m_watcher;
};

void tst_CdSimulationLoop::initTestCase()
{
    // A scan every 2 s (the default is 10 s), little noise, and no random walk or bumps: the
    // only disturbance is the one the test makes. The instance starts in MANUAL.
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.ScannerCycleTime", JorvVArray{2.0}));
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.RandomNoise", JorvVArray{0.2}));
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.RandomWalk", JorvVArray{0.0}));
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Simulation.RandomBump", JorvVArray{0.0}));
    QVERIFY(m_daemon.seedTag("CD1", "cdcontrol", ".Actuator.GlobalMode", JorvVArray{2}));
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

void tst_CdSimulationLoop::loopRemovesDisturbance()
{
    e2e::TagWatch *mode = m_watcher->watch("CD1.Actuator.GlobalMode");
    e2e::TagWatch *setpoints = m_watcher->watch("CD1.Actuator.Setpoint.Array");
    e2e::TagWatch *feedbacks = m_watcher->watch("CD1.Actuator.Feedback.Array");
    e2e::TagWatch *mapped = m_watcher->watch("CD1.MappedProfile.Stats");
    QVERIFY(mode->waitFor([](const JorvVArray &v) { return v.value(0) == QVariant(2); }, kWait));
    // The simulation measures against the positions it started the actuators at: a flat profile.
    QVERIFY(mapped->waitFor([](const JorvVArray &v) { return twoSigma(v) > 0.0; }, kWait));
    QVERIFY(setpoints->waitFor([](const JorvVArray &v) {
        return !v.isEmpty() && std::all_of(v.begin(), v.end(), [](const QVariant &x) { return x.toDouble() > 0.0; });
    }, kWait));
    const JorvVArray start = setpoints->values();

    // In MANUAL an operator moves the actuators off those places; the profile shows it.
    JorvVArray pushed;
    for (int z = 0; z < start.size(); ++z) {
        const double wave = kWave * std::sin(2.0 * M_PI * z / start.size());
        pushed.append(std::round((start[z].toDouble() + wave) * 10.0) / 10.0);
    }
    setpoints->write(0, pushed);
    QVERIFY2(feedbacks->waitFor([&](const JorvVArray &v) { return samePositions(v, pushed); }, kWait),
             m_daemon.output().right(3000).constData());
    QVERIFY2(mapped->waitFor([&](const JorvVArray &) { return settledAbove(mapped->history(), kDisturbed); }, kWait),
             qPrintable(QStringLiteral("2-sigma %1").arg(twoSigma(mapped->values()))));
    const double disturbed = twoSigma(mapped->values());
    // MANUAL leaves the setpoints where the operator put them.
    QVERIFY(samePositions(setpoints->values(), pushed));

    // AUTO: the control moves the setpoints from cycle to cycle, and the profile flattens.
    mode->write(0, JorvVArray{0});
    QVERIFY(mode->waitFor([](const JorvVArray &v) { return v.value(0) == QVariant(0); }, kWait));
    QVERIFY2(setpoints->waitFor([&](const JorvVArray &v) { return !samePositions(v, pushed); }, kWait),
             m_daemon.output().right(3000).constData());
    // (A failed statistics calculation gives all zeros: the noise keeps a real one above 0.)
    QVERIFY2(mapped->waitFor([&](const JorvVArray &v) { return twoSigma(v) > 0.0 && twoSigma(v) < disturbed / 2; },
                             kWait),
             qPrintable(QStringLiteral("2-sigma from %1 to %2").arg(disturbed).arg(twoSigma(mapped->values()))));
}

QTEST_GUILESS_MAIN(tst_CdSimulationLoop)
#include "tst_cdsimulationloop.moc"
