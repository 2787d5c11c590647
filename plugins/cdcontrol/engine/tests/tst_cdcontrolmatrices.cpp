// Control matrices in each optimisation mode, cross-checked against the same
// least-squares problem solved with Eigen, and the verbose dump.

#include "cdcontrolharness.h"

#include <QtTest>

#include <Eigen/Dense>

#include <cmath>
#include <iostream>
#include <sstream>

using namespace cdcontrol;
using cdcontrol::test::EngineHarness;
using Mat = Eigen::MatrixXd;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Places the zone centres 4 databoxes apart. Six zones from 6.0 have their centres at 6, 10, 14,
// 18, 22 and 26.
void setUp(EngineHarness &e, int zones, int databoxes, double firstCentre)
{
    e.start(zones, databoxes);
    e.m_databoxesPerZone = 4.0;
    e.m_actuatorResponseWidth = 3.0;
    e.m_actuatorResponseMode = 0.0;
    for (int j = 0; j < zones; ++j)
        e.m_cdControlMappingArray[j] = firstCentre + 4.0 * j;
}

// The expected model, control and position matrices, from the response
// function alone: Gl over every databox position any zone reaches.
struct Expected
{
    // With d databoxes and n zones, model is d by n, control is n by d and position is n by n.
    Mat model, control, position;
};

// Builds the reference independently of the engine's matrix code, sharing just the response
// function and the settings. It finds the u that minimises |G u + e|² plus a penalty on u, where G
// covers every reached position, also those outside the databoxes. At least one position must be
// reached, or the matrix has no valid size.
Expected expected(EngineHarness &e)
{
    const int n = e.m_nbrZones;
    const int d = e.m_nbrDataboxes;
    // The limits start crossed over, so the first reached position replaces both.
    int first = 1000000, last = -1000000;
    for (int p = -200; p <= d + 200; ++p) {
        for (int j = 0; j < n; ++j) {
            // Shrinkage is a percentage: 8 gives a factor of 0.92.
            const double s = 1.0 - e.m_shrinkageProfileArray[j] / 100.0;
            if (std::fabs(e.ActuatorResponseValue(p - e.m_cdControlMappingArray[j], s, 0, 1)) > 1e-6) {
                first = std::min(first, p);
                last = std::max(last, p);
            }
        }
    }
    Mat gl(last - first + 1, n);
    for (int p = first; p <= last; ++p)
        for (int j = 0; j < n; ++j)
            gl(p - first, j) = e.ActuatorResponseValue(p - e.m_cdControlMappingArray[j],
                                                       1.0 - e.m_shrinkageProfileArray[j] / 100.0, 0, 1);

    Mat penalty = Mat::Zero(n, n);
    if (e.m_cdControlOptimizationMode != 0 && e.m_cdControlOptimizationSmoothing >= 1e-6) {
        // The matrix has 1 on the diagonal and f beside it. At 90 % controls f is -0.45, and at
        // 100 % it is -0.5, so an inner row -0.5, 1, -0.5 gives 0 for equal neighbours. It is
        // symmetric, so its square equals its transpose times itself.
        Mat diff = Mat::Identity(n, n);
        const double f = -0.005 * e.m_cdControlOptimizationControls;
        for (int i = 1; i < n; ++i)
            diff(i - 1, i) = diff(i, i - 1) = f;
        penalty += e.m_cdControlOptimizationSmoothing * diff * diff;
    }
    if (e.m_cdControlOptimizationMode != 0 && e.m_cdControlOptimizationSplitting >= 1e-6) {
        // Rows 0 to h are cosines of frequency 0 to h, and the rest are sines starting at
        // frequency 1. Six zones give cosines 0 to 3 and sines 1 and 2; seven give cosines 0 to 3
        // and sines 1 to 3.
        const int h = n / 2;
        const double omega = 2 * kPi / n;
        const DoubleArray &w = e.m_cdControlOptimizationFrequencies;
        Mat basis(n, n);
        Mat weights = Mat::Zero(n, n);
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < n; ++i)
                basis(k, i) = k <= h ? std::cos(k * omega * i) : std::sin((k - h) * omega * i);
            // Sine and cosine of the same frequency share a weight. Frequencies past the end of
            // the list take its last weight, and an empty list gives weight 0.
            const int index = std::min(k <= h ? k : k - h, w.size() - 1);
            weights(k, k) = index < 0 ? 0.0 : w.at(index);
        }
        penalty += e.m_cdControlOptimizationSplitting * basis.transpose() * weights * basis;
    }
    const Mat a = gl.transpose() * gl + penalty;
    // Solves the normal equations with the sign turned, because the moves have to cancel the
    // error.
    const Mat kl = -a.partialPivLu().solve(gl.transpose());

    // The position matrix is the product over all reached positions, not over the databoxes alone.
    // It therefore has to be formed before the loop below cuts model and control down to the
    // sheet.
    Expected out{Mat::Zero(d, n), Mat::Zero(n, d), kl * gl};
    for (int b = 0; b < d; ++b) {
        // Positions count from 1 and matrix rows from 0, so databox b lies at position b + 1.
        // Databoxes that no zone reaches keep zeros.
        const int p = b + 1;
        if (p >= first && p <= last) {
            out.model.row(b) = gl.row(p - first);
            out.control.col(b) = kl.col(p - first);
        }
    }
    return out;
}

double largestDifference(const matrix &ours, const Mat &theirs)
{
    // Different sizes return a value no tolerance accepts, and elements are never read outside
    // either matrix.
    if (int(ours.rows()) != theirs.rows() || int(ours.cols()) != theirs.cols())
        return 1e300;
    double worst = 0.0;
    for (int r = 0; r < theirs.rows(); ++r)
        for (int c = 0; c < theirs.cols(); ++c)
            worst = std::max(worst, std::fabs(ours.at(r, c) - theirs(r, c)));
    return worst;
}

} // namespace

// The reference solution covers the settings in general, while the other tests cover a closed
// form, the cases where nothing may change, and the printed output.
class TestCdControlMatrices : public QObject
{
    Q_OBJECT

private slots:
    void againstEigen_data();
    void againstEigen();
    void noOptimisationInvertsTheModel();
    void unreachedModelKeepsMatrices();
    void verboseDump();
};

void TestCdControlMatrices::againstEigen_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<double>("firstCentre");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("controls");
    QTest::addColumn<double>("smoothing");
    QTest::addColumn<double>("splitting");
    QTest::addColumn<double>("shrinkage");

    // Smoothing and splitting are set although the mode is 0, which shows that mode 0 ignores
    // both.
    QTest::newRow("none") << 6 << 6.0 << 0 << 90.0 << 0.2 << 0.5 << 0.0;
    QTest::newRow("average, defaults") << 6 << 6.0 << 1 << 90.0 << 0.2 << 0.0 << 0.0;
    QTest::newRow("controls 0 %, smoothing 1") << 6 << 6.0 << 1 << 0.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("controls 100 %, 3 zones") << 3 << 6.0 << 2 << 100.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("splitting, even zones") << 6 << 6.0 << 3 << 90.0 << 0.2 << 0.7 << 0.0;
    QTest::newRow("splitting, odd zones") << 7 << 6.0 << 1 << 90.0 << 0.0 << 0.7 << 0.0;
    QTest::newRow("splitting, 3 zones") << 3 << 6.0 << 1 << 90.0 << 0.0 << 1.5 << 0.0;
    // With the first centre at 2 the first zone's response runs past databox 1, so positions off
    // the sheet influence the solution.
    QTest::newRow("beyond the databoxes") << 6 << 2.0 << 1 << 90.0 << 0.2 << 0.0 << 0.0;
    QTest::newRow("shrunk zones") << 6 << 6.0 << 1 << 50.0 << 0.5 << 0.3 << 8.0;
}

void TestCdControlMatrices::againstEigen()
{
    QFETCH(int, zones);
    QFETCH(double, firstCentre);
    QFETCH(int, mode);
    QFETCH(double, controls);
    QFETCH(double, smoothing);
    QFETCH(double, splitting);
    QFETCH(double, shrinkage);

    EngineHarness e;
    setUp(e, zones, 4 * zones + 8, firstCentre);
    e.m_cdControlOptimizationMode = mode;
    e.m_cdControlOptimizationControls = controls;
    e.m_cdControlOptimizationSmoothing = smoothing;
    e.m_cdControlOptimizationSplitting = splitting;
    // Each frequency gets its own weight, 0.2, 0.5, 0.8 and so on, so a weight applied to the
    // wrong frequency changes the result.
    for (int k = 0; k < e.m_cdControlOptimizationFrequencies.size(); ++k)
        e.m_cdControlOptimizationFrequencies[k] = 0.2 + 0.3 * k;
    // Every second zone is shrunk, which gives neighbours different responses.
    for (int j = 0; j < zones; ++j)
        e.m_shrinkageProfileArray[j] = j % 2 ? shrinkage : 0.0;

    e.CalculateControlMatrices();
    QVERIFY(e.calls.isEmpty());  // nothing is published

    const Expected ref = expected(e);
    // The model holds response values directly and gets the tighter tolerance. The other two go
    // through the solution of a linear system, where rounding adds up.
    QVERIFY2(largestDifference(e.m_modelMatrix, ref.model) < 1e-12, "model");
    QVERIFY2(largestDifference(e.m_controlMatrix, ref.control) < 1e-9, "control");
    QVERIFY2(largestDifference(e.m_positionMatrix, ref.position) < 1e-9, "position");
}

// Without a penalty the solution is -(GᵀG)⁻¹Gᵀ, and multiplied by G that is -I. The comparison
// uses the model cut to the sheet, so it holds only while the responses stay within the databoxes,
// here with centres 6 to 26 on 32 databoxes.
void TestCdControlMatrices::noOptimisationInvertsTheModel()
{
    EngineHarness e;
    setUp(e, 6, 32, 6.0);
    e.m_cdControlOptimizationMode = 0;
    e.CalculateControlMatrices();
    // K is minus the pseudo-inverse of G, and P = -I.
    Mat g(32, 6);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 6; ++c)
            g(r, c) = e.m_modelMatrix.at(r, c);
    const Mat pinv = g.completeOrthogonalDecomposition().pseudoInverse();
    QVERIFY(largestDifference(e.m_controlMatrix, -pinv) < 1e-9);
    QVERIFY(largestDifference(e.m_positionMatrix, -Mat::Identity(6, 6)) < 1e-9);
}

void TestCdControlMatrices::unreachedModelKeepsMatrices()
{
    EngineHarness e;
    setUp(e, 4, 24, 6.0);
    // These two values serve as marks: a calculation that went ahead would overwrite them.
    e.m_modelMatrix(0, 0) = 3.0;
    e.m_positionMatrix(1, 1) = 4.0;
    // A response of no width reaches no databox.
    e.m_databoxesPerZone = 0.0;
    e.CalculateControlMatrices();
    QCOMPARE(e.m_modelMatrix.at(0, 0), 3.0);
    QCOMPARE(e.m_positionMatrix.at(1, 1), 4.0);
    // Nor does anything happen before the instance is started.
    e.m_databoxesPerZone = 4.0;
    e.m_initialised = false;
    e.CalculateControlMatrices();
    QCOMPARE(e.m_modelMatrix.at(0, 0), 3.0);
}

void TestCdControlMatrices::verboseDump()
{
    EngineHarness e;
    setUp(e, 2, 12, 4.0);
    e.m_databoxesPerZone = 1.0;   // each zone reaches its neighbours only
    e.m_cdControlOptimizationSmoothing = 1.0;
    // At 0 % controls the elements beside the diagonal vanish, and with smoothing 1 the penalty is
    // exactly the identity, which can be compared as text.
    e.m_cdControlOptimizationControls = 0.0;
    e.verbose = 3;
    // Each message has to be announced before the calculation, and the test fails if one does not
    // arrive. The text is compared character by character, so its spelling must match the
    // engine's.
    for (const char *step : {"allocating actuator position smoothing matrices..",
                             "allocating frequency splitting matrices..",
                             "calculating sizes of large matrices..",
                             "allocating auxiliary control matrices..",
                             "calculating model transposed matrix..",
                             "calculating model normalized matrix..",
                             "calculating model extended matrix..",
                             "calculating model inverted matrix..",
                             "calculating control large matrix..",
                             "calculating position matrix..",
                             "calculatimg model matrix / control matrix.."})
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("engine: CD control matrix calculations: ")
                                                    + QLatin1String(step)));

    std::ostringstream out;
    // The output is diverted for the calculation alone and restored before the first check. A
    // failing check leaves the function, and std::cout would then keep pointing to a destroyed
    // buffer.
    std::streambuf *saved = std::cout.rdbuf(out.rdbuf());
    e.CalculateControlMatrices();
    std::cout.rdbuf(saved);

    const QString text = QString::fromStdString(out.str());
    const QStringList titles{" smoothing optimization matrix:", " model large matrix:", " model trans matrix:",
                             " model normal matrix:", " model extended matrix:", " model inverted matrix:",
                             " control large matrix:", " position matrix:", " model matrix:",
                             " control matrix:"};
    // Each search starts behind the previous title, so the titles must appear in this order and
    // not merely be present.
    int at = 0;
    for (const QString &title : titles) {
        const int found = text.indexOf(title + QLatin1Char('\n'), at);
        QVERIFY2(found >= 0, qPrintable(title));
        at = found + title.size();
    }
    // The allocation message for splitting is expected above, yet no splitting matrix may be
    // printed.
    QVERIFY(!text.contains(QStringLiteral("splitting optimization matrix")));
    // The smoothing matrix at 0 % controls is the identity: two rows, tab after each element.
    QVERIFY(text.contains(QStringLiteral(" smoothing optimization matrix:\n1\t0\n0\t1\n\n")));
}

QTEST_GUILESS_MAIN(TestCdControlMatrices)
#include "tst_cdcontrolmatrices.moc"
