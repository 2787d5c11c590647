// The control matrices of an instance are built on its worker: one build for the
// instance's start, one more for a burst of optimisation writes while a build runs,
// and an instance destroyed while its build is held goes without waiting for it
// (instances built in the test's thread).
#include "cdinstancefixture.h"
#include "cdcontrolharness.h"

#include <controlmatrixworker.h>

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;
using cdcontrol::ControlMatrixWorker;
using cdcontrol::test::sameMatrix;

namespace {

struct Probe;

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    static ControlMatrixWorker &Worker(CdControlInstance &cd) { return cd.MatrixWorker(); }
    static double Smoothing(const CdControlInstance &cd) { return cd.m_cdControlOptimizationSmoothing; }
    static matrix Control(const CdControlInstance &cd) { return cd.m_controlMatrix; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

namespace {

// Holds every build at its start until released or cancelled.
class Hold
{
public:
    void on(CdControlInstance &cd)
    {
        P::Worker(cd).SetGate([this](const std::atomic<bool> &cancelled) {
            m_entered.release();
            while (!cancelled && !m_release.tryAcquire(1, 10)) {
            }
        });
    }
    void entered() { m_entered.acquire(); }
    void release(int n = 1) { m_release.release(n); }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
};

} // namespace

class tst_CdMatrixWorker : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdMatrixWorker() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void startBuildsOnce();
    void writesDuringBuildGiveOneMore();
    void destroyDuringBuild();
};

void tst_CdMatrixWorker::startBuildsOnce()
{
    CdControlInstance &cd = make(fresh("cdmw"));
    QVERIFY(!cd.ControlMatricesPending());
    QCOMPARE(P::Worker(cd).BuildsStarted(), 1);
}

void tst_CdMatrixWorker::writesDuringBuildGiveOneMore()
{
    CdControlInstance &cd = make(fresh("cdmw"));
    Hold hold;
    hold.on(cd);
    const int writes = 20;
    for (int i = 1; i <= writes; ++i) {
        write(cd, ".CdControl.Optimization.Smoothing", 0, 0.05 * i);
        if (i == 1)
            hold.entered();  // the first write's build stands at the gate
    }
    QCOMPARE(P::Smoothing(cd), 0.05 * writes);
    hold.release(2);
    waitForMatrices(cd);
    QCOMPARE(P::Worker(cd).BuildsStarted(), 1 + 2);
    // The set in force is the one of the last value.
    const cdcontrol::matrix inForce = P::Control(cd);
    cd.CalculateControlMatrices();
    QVERIFY(sameMatrix(inForce, P::Control(cd)));
}

void tst_CdMatrixWorker::destroyDuringBuild()
{
    CdControlInstance &cd = make(fresh("cdmw"));
    Hold hold;
    hold.on(cd);
    write(cd, ".CdControl.Optimization.Smoothing", 0, 0.7);
    hold.entered();
    drop(cd);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(tst_CdMatrixWorker)
#include "tst_cdmatrixworker.moc"
