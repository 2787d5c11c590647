// Control matrices built on the engine's worker: requests coalesce into few
// builds with the latest inputs, the control step works with the matrices in
// force while a build is held, a finished build comes into force only between
// the engine's events, and a stop during a build drops it without waiting for
// the held build.

#include "cdcontrolharness.h"

#include <controlmatrixworker.h>

#include <QtTest>

#include <memory>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using cdcontrol::test::statisticsOf;
using cdcontrol::test::sameMatrix;
using cdcontrol::test::startEightZones;

namespace {

// Holds every build at its start until released or cancelled.
class Hold
{
public:
    void on(EngineHarness &e)
    {
        e.MatrixWorker().SetGate([this](const std::atomic<bool> &cancelled) {
            m_entered.release();
            while (!cancelled && !m_release.tryAcquire(1, 10)) {
            }
        });
    }
    // Waits until a build stands at the gate.
    void entered() { m_entered.acquire(); }
    void release() { m_release.release(); }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
};

// Runs the engine's events until the worker has started n builds.
void waitForStarted(EngineHarness &e, int n)
{
    while (e.MatrixWorker().BuildsStarted() < n)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the engine's events until every requested build is in force.
void waitForMatrices(EngineHarness &e)
{
    while (e.ControlMatricesPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// 8 zones over 40 databoxes with a built set in force and a state in which the
// control step gives an output.
void setUp(EngineHarness &e)
{
    startEightZones(e);
    e.m_actuatorSetpointArray = e.m_actuatorFeedbackArray;
    e.m_actuatorSetpointStats = e.m_actuatorFeedbackStats;
    e.m_mappedProfileStats = Filled<DoubleArray>(13, 0.0);
    e.m_mappedProfileStats[StatsFirst] = 2.0;
    e.m_mappedProfileStats[StatsLast] = 7.0;
    for (int k = 0; k < 40; ++k)
        e.m_cdControlErrorProfileArray[k] = std::sin(k * 0.4);
    e.m_cdControlAdaptiveGain = 2.0;
    e.m_actuatorLinkStatus = 2;
}

// Holds a build of a new smoothing at the worker's gate, the set in force unchanged.
void holdSmoothingBuild(EngineHarness &e, Hold &hold)
{
    hold.on(e);
    e.m_cdControlOptimizationSmoothing = 3.0;
    e.RequestControlMatrices();
    waitForStarted(e, 1);
    hold.entered();
}

// The control matrix that a build at once gives for the smoothing.
matrix controlMatrixFor(double smoothing)
{
    EngineHarness reference;
    setUp(reference);
    reference.m_cdControlOptimizationSmoothing = smoothing;
    reference.CalculateControlMatrices();
    return reference.m_controlMatrix;
}

DoubleArray stepOutput(EngineHarness &e)
{
    e.CalculateControlOutput();
    return e.m_cdControlPositionDeltaArray;
}

} // namespace

class TestCdMatrixBuilds : public QObject
{
    Q_OBJECT

private slots:
    void requestsCoalesce_data();
    void requestsCoalesce();
    void stepUsesMatricesInForceDuringBuild();
    void finishedBuildWaitsForTheStepToEnd();
    void modelDeltaAfterTheRequestedBuild();
    void stopDuringBuildDropsIt();
    void destroyDuringBuild();
    void nothingBeforeInitialised();
};

void TestCdMatrixBuilds::requestsCoalesce_data()
{
    QTest::addColumn<bool>("duringBuild");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("builds");
    // Requests of one handler: one build. Requests while a build runs: one more.
    QTest::newRow("one handler") << false << 30 << 1;
    QTest::newRow("during a build") << true << 30 << 2;
}

void TestCdMatrixBuilds::requestsCoalesce()
{
    QFETCH(bool, duringBuild);
    QFETCH(int, requests);
    QFETCH(int, builds);
    EngineHarness e;
    setUp(e);
    Hold hold;
    hold.on(e);
    if (duringBuild) {
        e.RequestControlMatrices();
        waitForStarted(e, 1);
        hold.entered();
    }
    for (int i = 1; i <= requests; ++i) {
        e.m_cdControlOptimizationSmoothing = 0.1 * i;
        e.RequestControlMatrices();
        if (duringBuild)
            QCoreApplication::processEvents();  // each request as an event of its own
    }
    QVERIFY(e.ControlMatricesPending());
    for (int i = 0; i < builds; ++i)
        hold.release();
    waitForMatrices(e);
    QCOMPARE(e.MatrixWorker().BuildsStarted(), builds);
    // The set in force comes from the last inputs.
    QVERIFY(sameMatrix(e.m_controlMatrix, controlMatrixFor(0.1 * requests)));
}

void TestCdMatrixBuilds::stepUsesMatricesInForceDuringBuild()
{
    EngineHarness e;
    setUp(e);
    const matrix before = e.m_controlMatrix;
    const DoubleArray outputBefore = stepOutput(e);
    Hold hold;
    holdSmoothingBuild(e, hold);

    // Steps while the build is held: the same output from the same matrices.
    for (int step = 0; step < 3; ++step) {
        QCOMPARE(stepOutput(e), outputBefore);
        QCoreApplication::processEvents();
    }
    QVERIFY(sameMatrix(e.m_controlMatrix, before));

    hold.release();
    waitForMatrices(e);
    QVERIFY(sameMatrix(e.m_controlMatrix, controlMatrixFor(3.0)));
    QVERIFY(stepOutput(e) != outputBefore);
}

void TestCdMatrixBuilds::finishedBuildWaitsForTheStepToEnd()
{
    EngineHarness e;
    setUp(e);
    const matrix before = e.m_controlMatrix;
    Hold hold;
    holdSmoothingBuild(e, hold);

    // Inside the step (its output's publication) the build runs to its end.
    bool unchangedInStep = false;
    e.loopBack(QStringLiteral("UpdateChangesCdControlPositionDeltaArray"), [&](const JorvVArray &, int) {
        hold.release();
        while (e.MatrixWorker().BuildsFinished() < 1)
            QThread::yieldCurrentThread();
        unchangedInStep = sameMatrix(e.m_controlMatrix, before) && e.ControlMatricesPending();
    });
    e.CalculateControlOutput();
    QVERIFY(unchangedInStep);
    QVERIFY(sameMatrix(e.m_controlMatrix, before));
    waitForMatrices(e);
    QVERIFY(sameMatrix(e.m_controlMatrix, controlMatrixFor(3.0)));
}

void TestCdMatrixBuilds::modelDeltaAfterTheRequestedBuild()
{
    EngineHarness e;
    setUp(e);
    e.m_feedbackSnapshot = Filled<DoubleArray>(8, 50.0);
    e.m_feedbackSnapshotStats = statisticsOf(e.m_feedbackSnapshot, 0);
    e.m_filteredProfileStats = statisticsOf(Filled<DoubleArray>(40, 1.0), 0);
    Hold hold;
    hold.on(e);
    // A wider response: the model matrix changes.
    e.m_actuatorResponseWidth = 6.0;
    e.RequestControlMatrices();
    e.CalculateModelDeltaWithNewMatrices();
    QCOMPARE(e.count(QStringLiteral("UpdateChangesCdControlModelDeltaArray")), 0);
    hold.release();
    waitForMatrices(e);
    QCOMPARE(e.count(QStringLiteral("UpdateChangesCdControlModelDeltaArray")), 1);

    EngineHarness reference;
    setUp(reference);
    reference.m_feedbackSnapshot = e.m_feedbackSnapshot;
    reference.m_feedbackSnapshotStats = e.m_feedbackSnapshotStats;
    reference.m_filteredProfileStats = e.m_filteredProfileStats;
    reference.m_actuatorResponseWidth = 6.0;
    reference.CalculateControlMatrices();
    reference.CalculateModelDelta();
    QCOMPARE(e.m_cdControlModelDeltaArray, reference.m_cdControlModelDeltaArray);
}

void TestCdMatrixBuilds::stopDuringBuildDropsIt()
{
    EngineHarness e;
    setUp(e);
    const matrix before = e.m_controlMatrix;
    Hold hold;
    holdSmoothingBuild(e, hold);
    // The held build sees the cancel at its gate, so the stop returns.
    e.StopControlMatrixBuilds();
    QCOMPARE(e.MatrixWorker().BuildsFinished(), 1);
    QVERIFY(!e.ControlMatricesPending());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(sameMatrix(e.m_controlMatrix, before));
    // No further request is taken.
    e.RequestControlMatrices();
    QVERIFY(!e.ControlMatricesPending());
}

void TestCdMatrixBuilds::destroyDuringBuild()
{
    auto e = std::make_unique<EngineHarness>();
    setUp(*e);
    Hold hold;
    hold.on(*e);
    e->RequestControlMatrices();
    waitForStarted(*e, 1);
    hold.entered();
    e.reset();
    // Nothing of the dropped build is left to deliver.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestCdMatrixBuilds::nothingBeforeInitialised()
{
    EngineHarness e;
    e.m_nbrZones = 8;
    e.m_nbrDataboxes = 40;
    e.InitArrays();
    QVERIFY(!e.ControlMatricesPending());
    e.RequestControlMatrices();
    QVERIFY(!e.ControlMatricesPending());
}

QTEST_GUILESS_MAIN(TestCdMatrixBuilds)
#include "tst_cdmatrixbuilds.moc"
