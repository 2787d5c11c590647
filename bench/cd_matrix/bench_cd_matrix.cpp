// Benchmark of the CD control engine's dense matrix: LU solve and inversion for
// 60, 200 and 480 unknowns (zones of the largest machines) beside Eigen's
// PartialPivLU on the same matrices in the same run, and the slice-lip spline
// calculation for 480 zones (a 1920 x 1920 system), whose solve with the kept
// factors is set beside Eigen's solve with factors it keeps likewise.
//
// Prints the best time of several runs per figure and "ratio: <figure> <ours/eigen>";
// a figure of ours against ours is printed as "self: <figure> <value>", not as a ratio.

#include <cdcontrolslicelip.h>
#include <matrix.h>

#include <benchcommandline.h>
#include <benchtiming.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using cdcontrol::matrix;
using cdcontrol::Vector;

namespace {

using benchtiming::bestMicroseconds;

volatile double g_sink = 0;

// Ours, in the model of the slice-lip part: the spline system and its solve opened
// for the comparisons.
class SliceLip : public cdcontrol::CdControlSliceLip
{
public:
    explicit SliceLip(int zones) : CdControlSliceLip(zones) {}
    using CdControlSliceLip::m_sliceLipCoefficients;
    using CdControlSliceLip::m_sliceLipRhs;
    using CdControlSliceLip::m_splineMatrix;
    using CdControlSliceLip::SolveSliceLipSpline;
    int notified = 0;
    void SliceLipBendingChanged(const cdcontrol::DoubleArray &, int) override { ++notified; }
};

void benchDense(std::uint32_t n)
{
    std::mt19937 gen(1000 + n);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    matrix a(n, n);
    Eigen::MatrixXd e(n, n);
    Vector b(n);
    Eigen::VectorXd eb(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) {
            const double v = dist(gen) + (i == j ? 2.0 : 0.0);
            a(i, j) = v;
            e(i, j) = v;
        }
        b[i] = eb[i] = dist(gen);
    }

    Vector x;
    Eigen::VectorXd ex;
    const double oursSolve = bestMicroseconds([&] {
        a.solve(b, x);
        g_sink = g_sink + x[0];
    });
    const double eigenSolve = bestMicroseconds([&] {
        Eigen::PartialPivLU<Eigen::MatrixXd> lu(e);
        ex = lu.solve(eb);
        g_sink = g_sink + ex[0];
    });
    double solveDiff = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        solveDiff = std::max(solveDiff, std::fabs(x[i] - ex[i]));

    matrix inv;
    Eigen::MatrixXd einv;
    const double oursInverse = bestMicroseconds([&] {
        inv = a.inverse();
        g_sink = g_sink + inv.at(0, 0);
    });
    const double eigenInverse = bestMicroseconds([&] {
        einv = Eigen::PartialPivLU<Eigen::MatrixXd>(e).inverse();
        g_sink = g_sink + einv(0, 0);
    });
    double inverseDiff = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j)
            inverseDiff = std::max(inverseDiff, std::fabs(inv.at(i, j) - einv(i, j)));

    std::printf("lu%u: solve ours %.1f us, eigen %.1f us (max difference %.3g)\n", n, oursSolve, eigenSolve, solveDiff);
    std::printf("inverse%u: ours %.1f us, eigen %.1f us (max difference %.3g)\n", n, oursInverse, eigenInverse,
                inverseDiff);
    std::printf("ratio: lu%u %.3f\n", n, oursSolve / eigenSolve);
    std::printf("ratio: inverse%u %.3f\n", n, oursInverse / eigenInverse);
}

void benchSliceLip(int zones)
{
    std::mt19937 gen(zones);
    std::uniform_real_distribution<double> dist(-30.0, 30.0);
    cdcontrol::DoubleArray positions;
    for (int i = 0; i < zones; ++i)
        positions.append(50.0 + dist(gen));

    const double init = bestMicroseconds([&] {
        SliceLip model(zones);
        g_sink = g_sink + model.m_splineMatrix.at(0, 0);
    });
    // First calculation of a fresh model: includes the one decomposition.
    const double first = bestMicroseconds([&] {
        SliceLip model(zones);
        model.CalculateSliceLipGeometry(positions, 2);
        g_sink = g_sink + model.notified;
    }) - init;
    SliceLip model(zones);
    model.CalculateSliceLipGeometry(positions, 2);
    const double reuse = bestMicroseconds([&] {
        positions[zones / 2] += 0.001;
        model.CalculateSliceLipGeometry(positions, 2);
    });
    // A dense solve of the same system, decomposing it each time.
    Vector x;
    const double fresh = bestMicroseconds([&] {
        model.m_splineMatrix.solve(model.m_sliceLipRhs, x);
        g_sink = g_sink + x[0];
    });

    // The solve with the kept factors beside Eigen's with factors kept likewise: both fill
    // the right-hand side from the positions and substitute.
    const double oursSolve = bestMicroseconds([&] {
        positions[zones / 2] += 0.001;
        model.SolveSliceLipSpline(positions);
        g_sink = g_sink + model.m_sliceLipCoefficients[0];
    });
    const std::uint32_t size = model.m_splineMatrix.rows();
    Eigen::MatrixXd spline(size, size);
    for (std::uint32_t i = 0; i < size; ++i)
        for (std::uint32_t j = 0; j < size; ++j)
            spline(i, j) = model.m_splineMatrix.at(i, j);
    const Eigen::PartialPivLU<Eigen::MatrixXd> splineLu(spline);
    Eigen::VectorXd rhs(size);
    Eigen::VectorXd coefficients;
    const double eigenSolve = bestMicroseconds([&] {
        positions[zones / 2] += 0.001;
        rhs.setZero();
        for (int i = 0; i < zones; ++i)
            rhs[4 * i] = rhs[4 * i + 3] = positions[i];
        coefficients = splineLu.solve(rhs);
        g_sink = g_sink + coefficients[0];
    });
    model.SolveSliceLipSpline(positions);
    // The coefficients reach 1e9 and more (x cubed at 480 zones): their difference is
    // stated relative to the largest.
    double solveDiff = 0;
    double largest = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        solveDiff = std::max(solveDiff, std::fabs(model.m_sliceLipCoefficients[i] - coefficients[i]));
        largest = std::max(largest, std::fabs(coefficients[i]));
    }

    std::printf("slicelip%d: model set-up %.1f us, first calculation %.1f us, "
                "calculation with the kept factors %.1f us, dense solve with a new decomposition %.1f us\n",
                zones, init, first, reuse, fresh);
    std::printf("slicelip%d_solve: with the kept factors ours %.1f us, eigen %.1f us "
                "(max difference %.3g of the largest coefficient)\n",
                zones, oursSolve, eigenSolve, largest > 0 ? solveDiff / largest : solveDiff);
    std::printf("ratio: slicelip%d_solve %.3f\n", zones, oursSolve / eigenSolve);
    std::printf("self: slicelip%d_reuse_vs_fresh_solve %.4f\n", zones, reuse / fresh);
}

} // namespace

// What --help says.
const char kDescription[] =
    "LU solve and inversion of the CD control matrix for 60, 200 and 480 unknowns beside\n"
    "Eigen's PartialPivLU, and the slice-lip spline of 480 zones, its solve with kept\n"
    "factors beside Eigen's; prints the best time of several runs per figure and\n"
    "\"ratio: <figure> <ours/eigen>\"; the slice-lip calculation with kept factors against\n"
    "our own dense solve is printed as \"self: <figure> <value>\". Takes no arguments.";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    benchcommandline::parse(parser, QString::fromLatin1(kDescription));
    for (std::uint32_t n : {60u, 200u, 480u})
        benchDense(n);
    benchSliceLip(480);
    return 0;
}
