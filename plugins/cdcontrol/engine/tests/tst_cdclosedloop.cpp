// The engine on its own simulation: simulated scans go through the scanner
// profile, the filtered profile check and the error-profile countdown; the
// instance's countdown runs the control step, whose position change becomes
// setpoints that the simulated actuators follow. The mapped profile's 2-sigma
// must fall.

#include "cdcontrolharness.h"

#include <QtTest>

#include <cmath>
#include <numeric>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;

namespace {

constexpr int kZones = 30;
constexpr int kDataboxes = 320;
constexpr int kDepth = 4;  // error profiles counted down before a control action

// 30 zones over 320 databoxes, bump test zones 5 and 26 at databoxes 50 and
// 260; the control maps with the model the simulation uses. The simulated
// actuators start at their random setpoints; the references are then pushed
// away by a wave, which the profile shows until the control has moved the
// actuators onto it.
void setUp(EngineHarness &e)
{
    e.start(kZones, kDataboxes);
    e.m_databoxPhysicalWidth = 10.0;
    e.m_bumpTestZones[0] = 5;
    e.m_bumpTestZones[1] = 26;
    e.m_bumpTestDataboxes[0] = 50.0;
    e.m_bumpTestDataboxes[1] = 260.0;
    e.CalculateDataboxesPerZone();
    e.CalculateMapping(e.m_cdControlMappingModel, e.m_cdControlMappingArray, 5, 26, 50.0, 260.0,
                       &e.m_shrinkageProfileArray);
    e.CalculateActuatorResponse(0.0, 0.0, 1.0);
    e.CalculateControlMatrices();

    e.m_cdControlAdaptiveGain = 1.0;
    e.m_actuatorLinkStatus = 2;
    e.m_actuatorGlobalMode = 0;
    e.m_actuatorNoRealFeedbacks = true;
    e.m_filteredProfileParameter = 1.0;  // the filtered profile is the last scan
    e.m_simulationEdgeDataboxes[0] = 10;
    e.m_simulationEdgeDataboxes[1] = 10;
    e.m_simulationRandomNoise = 0.2;
    e.m_simulationRandomWalk = 0.0;
    e.m_simulationRandomBump = 0.0;
    e.m_random.seed(2024);
    e.InitScannerSimulation();
    for (int z = 0; z < kZones; ++z)
        e.m_simulationReferenceFeedbacks[z] += 6.0 * std::sin(2.0 * M_PI * z / 9.0);

    e.m_adaptiveDepth = kDepth;
    e.m_adaptiveDepthMinimum = kDepth;
    e.m_adaptiveDepthMaximum = kDepth;
    e.m_cdControlCounter = kDepth;
    e.m_controlTimeout = 0.0;          // one control: act on the first tick
    e.m_machineTransportDelay = 2.0;   // two ticks until the effect counts

    // The instance's handlers along the profile road and the position change;
    // the simulated actuators reach their setpoints at once.
    e.loopBackAsInstance();
    e.loopBack(QStringLiteral("UpdateChangesActuatorSetpointArray"), [&e](const JorvVArray &, int) {
        const DoubleArray setpoints = e.last(QStringLiteral("UpdateChangesActuatorSetpointArray")).doubles();
        e.m_actuatorSetpointArray = setpoints;
        e.m_actuatorFeedbackArray = setpoints;
        e.m_actuatorFeedbackRealArray = setpoints;
        e.m_actuatorFeedbackStats = statisticsOf(setpoints, 0);
    });
}

// One simulated scan and one tick of the instance's countdown. Returns the
// mapped profile's 2-sigma.
double scan(EngineHarness &e)
{
    e.CalculateScannerSimulation();
    if (e.countdownRunning)
        e.countdownTick();
    return e.m_mappedProfileStats.size() > StatsTwoSigma ? e.m_mappedProfileStats[StatsTwoSigma] : -1.0;
}

} // namespace

class TestCdClosedLoop : public QObject
{
    Q_OBJECT

private slots:
    void controlLowersTheMappedTwoSigma();
};

void TestCdClosedLoop::controlLowersTheMappedTwoSigma()
{
    EngineHarness e;
    setUp(e);
    QVector<double> trend;
    for (int n = 0; n < 12 * kDepth; ++n) {
        const double twoSigma = scan(e);
        QVERIFY2(twoSigma >= 0.0, "a simulated scan did not map");
        trend << twoSigma;
    }
    QVERIFY(e.count(QStringLiteral("UpdateChangesActuatorSetpointArray")) >= 4);

    // The mean 2-sigma of every four scans.
    QVector<double> periods;
    for (int p = 0; p < trend.size() / kDepth; ++p)
        periods << std::accumulate(trend.begin() + p * kDepth, trend.begin() + (p + 1) * kDepth, 0.0) / kDepth;
    QString text;
    for (double v : periods)
        text += QString::number(v, 'g', 3) + QLatin1Char(' ');
    QVERIFY2(periods.first() > 0.5, qPrintable(text));
    QVERIFY2(periods[2] < 0.7 * periods.first(), qPrintable(text));
    QVERIFY2(periods.last() < 0.25 * periods.first(), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCdClosedLoop)
#include "tst_cdclosedloop.moc"
