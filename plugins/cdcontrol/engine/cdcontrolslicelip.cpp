#include "cdcontrolslicelip.h"
#include "cdcontrollogging.h"
#include "matrix_p.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

namespace cdcontrol {

namespace {

// Bending scale: a lone zone raised by 1 above flat neighbours has a spline
// second derivative of about -4.3923 there; this factor makes its bending 1.0.
constexpr double kBendingScale = -0.22767115178835692;

// x rounded half away from zero to the given decimals (0 to 3 here).
double roundDecimals(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals < 0 ? 0 : decimals);
    return std::round(x * scale) / scale;
}

} // namespace

CdControlSliceLip::CdControlSliceLip(int zones)
{
    InitSliceLip(zones);
}

CdControlSliceLip::~CdControlSliceLip() = default;

int CdControlSliceLip::VerboseLevel() const
{
    return 0;
}

const char *CdControlSliceLip::LogPrefix() const
{
    return nullptr;
}

void CdControlSliceLip::SliceLipGeometryChanged(const DoubleArray &, int) {}

void CdControlSliceLip::SliceLipBendingChanged(const DoubleArray &, int) {}

void CdControlSliceLip::SliceLipLog(const QString &text) const
{
    // The prefix ends in the instance's name: the same line form as the instance's others.
    const char *prefix = LogPrefix();
    if (prefix)
        qCDebug(lcCdControl).noquote() << prefix << text;
    else
        qCDebug(lcCdControl).noquote() << text;
}

void CdControlSliceLip::InitSliceLip(int n)
{
    if (n <= 1)
        return;
    const std::size_t size = 4 * std::size_t(n);
    m_sliceLipRhs.assign(size, 0.0);
    m_sliceLipCoefficients.assign(size, 0.0);
    m_splineMatrix.resize(std::uint32_t(size), std::uint32_t(size));
    m_splineMatrix.clear();
    m_sliceLipGeometry.resize(10 * (n + 1));
    std::fill(m_sliceLipGeometry.begin(), m_sliceLipGeometry.end(), 0.0);
    m_sliceLipBending.resize(n);
    std::fill(m_sliceLipBending.begin(), m_sliceLipBending.end(), 0.0);
    BuildSplineMatrix();
}

void CdControlSliceLip::BuildSplineMatrix()
{
    // Drop the factors first, so that filling the matrix does not copy it.
    m_splineFactorSource = matrix();
    m_splineFactors = matrix();
    m_splinePermutation.clear();
    m_splineDecomposed = false;

    const std::uint32_t n = m_splineMatrix.rows() / 4;
    if (n == 0)
        return;
    matrix &m = m_splineMatrix;
    // Left line L(x) = mL x + bL at node 0: value, and slope continuity.
    m(0, 0) = 1.0;
    m(0, 1) = 1.0;
    m(1, 0) = 1.0;
    for (std::uint32_t k = 1; k < n; ++k) {
        // Segment k at its left end x = k (node k - 1): minus slope, minus
        // curvature, value.
        const double x = k;
        const std::uint32_t a = 4 * k - 2;  // column of a_k; b, c, d follow
        m(4 * k - 3, a) = -3.0 * x * x;
        m(4 * k - 3, a + 1) = -2.0 * x;
        m(4 * k - 3, a + 2) = -1.0;
        m(4 * k - 2, a) = -6.0 * x;
        m(4 * k - 2, a + 1) = -2.0;
        m(4 * k - 1, a) = x * x * x;
        m(4 * k - 1, a + 1) = x * x;
        m(4 * k - 1, a + 2) = x;
        m(4 * k - 1, a + 3) = 1.0;
        // Segment k at its right end x = k + 1 (node k): value, slope, curvature.
        const double y = k + 1;
        m(4 * k, a) = y * y * y;
        m(4 * k, a + 1) = y * y;
        m(4 * k, a + 2) = y;
        m(4 * k, a + 3) = 1.0;
        m(4 * k + 1, a) = 3.0 * y * y;
        m(4 * k + 1, a + 1) = 2.0 * y;
        m(4 * k + 1, a + 2) = 1.0;
        m(4 * k + 2, a) = 6.0 * y;
        m(4 * k + 2, a + 1) = 2.0;
    }
    // Right line R(x) = mR x + bR at node n - 1: minus slope, value.
    m(4 * n - 3, 4 * n - 2) = -1.0;
    m(4 * n - 1, 4 * n - 2) = n;
    m(4 * n - 1, 4 * n - 1) = 1.0;
}

void CdControlSliceLip::SolveSliceLipSpline(const DoubleArray &positions)
{
    std::fill(m_sliceLipRhs.begin(), m_sliceLipRhs.end(), 0.0);
    const std::size_t zones = m_sliceLipRhs.size() / 4;
    for (std::size_t i = 0; i < zones && i < std::size_t(positions.size()); ++i) {
        m_sliceLipRhs[4 * i] = positions[int(i)];
        m_sliceLipRhs[4 * i + 3] = positions[int(i)];
    }
    try {
        if (matrixBlockId(m_splineFactorSource) != matrixBlockId(m_splineMatrix)) {
            matrix factors(m_splineMatrix);
            IndexVector permutation;
            const bool ok = factors.luDecompose(permutation);
            m_splineFactorSource = m_splineMatrix;
            m_splineFactors = factors;
            m_splinePermutation.swap(permutation);
            m_splineDecomposed = ok;
        }
        if (m_splineDecomposed)
            m_splineFactors.luSolve(m_splinePermutation, m_sliceLipRhs, m_sliceLipCoefficients);
    } catch (const std::exception &e) {
        SliceLipLog(QStringLiteral("ERROR: ") + QString::fromLocal8Bit(e.what()));
    }
}

bool CdControlSliceLip::CalculateSliceLipGeometry(const DoubleArray &positions, int mode)
{
    const std::size_t size = m_sliceLipRhs.size();
    if ((size & ~std::size_t(3)) < 8 || std::size_t(positions.size()) != size / 4)
        return false;
    if (VerboseLevel() > 1)
        SliceLipLog(QStringLiteral("calculating actuator slice lip geometry.."));

    SolveSliceLipSpline(positions);

    if (VerboseLevel() > 2)
        std::cout << " solution:" << std::endl << m_sliceLipCoefficients << std::endl;

    return CalculateGeometryProfile(mode) && CalculateSliceLipBending(mode);
}

bool CdControlSliceLip::CalculateGeometryProfile(int mode)
{
    const int m = m_sliceLipGeometry.size();
    const std::size_t count = m_sliceLipCoefficients.size();
    if (m < 20 || count < 2)
        return false;
    const Vector &c = m_sliceLipCoefficients;
    const double lastNode = m / 10 - 1;
    for (int j = 0; j < m; ++j) {
        const double x = (j + 1) / 10.0;
        double y;
        if (x <= 1.0) {
            y = c[0] * x + c[1];
        } else if (x >= lastNode) {
            y = c[count - 2] * x + c[count - 1];
        } else {
            // The 0.05 puts an x on a node onto the segment that starts there.
            const long e = long(std::floor((x + 0.05 - 0.5) + 0.5));
            const double powers[4] = {x * x * x, x * x, x, 1.0};
            y = 0.0;
            for (long t = 0; t < 4; ++t)
                y += powers[t] * c[std::min(std::size_t(4 * e - 2 + t), count - 1)];
        }
        m_sliceLipGeometry[j] = roundDecimals(y, 2);
    }
    SliceLipGeometryChanged(m_sliceLipGeometry, mode);
    return true;
}

double CdControlSliceLip::UpdateSliceLipBending()
{
    const int n = m_sliceLipBending.size();
    const Vector &c = m_sliceLipCoefficients;
    m_sliceLipBending[0] = 0.0;
    m_sliceLipBending[n - 1] = 0.0;
    double largest = 0.0;
    for (int i = 1; i <= n - 2; ++i) {
        // Second derivative of segment i at its right end x = i + 1 (zone i).
        const double s = 6.0 * c[4 * i - 2] * (i + 1) + 2.0 * c[4 * i - 1];
        m_sliceLipBending[i] = roundDecimals(kBendingScale * s, 1);
        largest = std::max(largest, std::fabs(s));
    }
    return largest;
}

bool CdControlSliceLip::CalculateSliceLipBending(int mode)
{
    const int n = m_sliceLipBending.size();
    if (n < 2 || m_sliceLipCoefficients.size() < 4 * std::size_t(n))
        return false;
    const double largest = UpdateSliceLipBending();
    if (VerboseLevel() > 1)
        SliceLipLog(QStringLiteral("maximum slice lip bending: %1").arg(largest));
    SliceLipBendingChanged(m_sliceLipBending, mode);
    return true;
}

bool CdControlSliceLip::IterateSliceLipSetpoints(DoubleArray start, DoubleArray &target, double bendingMaximum,
                                                 double steppingMaximum, double deadband, int mode)
{
    const std::size_t size = m_sliceLipRhs.size();
    const int n = int(std::floor(double(size) * 0.25 + 0.5));
    if ((size & ~std::size_t(3)) < 8 || m_sliceLipBending.size() < 2 || start.size() != n || target.size() < n)
        return false;
    if (VerboseLevel() > 1)
        SliceLipLog(QStringLiteral("starting iteration of actuator slice lip setpoints.."));

    DoubleArray &p = start;
    const double bm = bendingMaximum;
    int loops = 0;
    int converged = 0;
    while (converged < n) {
        if (++loops >= 100)
            break;
        SolveSliceLipSpline(p);
        UpdateSliceLipBending();
        converged = 0;
        for (int i = 0; i < n; ++i) {
            const double b = m_sliceLipBending[i];
            double d = target[i] - p[i];
            // Near the limit a zone moves only by the room left below it; beyond
            // it, it is pushed back by up to a tenth of the limit per pass.
            if (bm > 1e-6 && std::fabs(b) > 0.9 * bm) {
                if ((d > 0.0 && b > 0.0) || b > bm)
                    d = std::min(d, bm - std::min(b, 1.1 * bm));
                else if ((d < 0.0 && b < 0.0) || b < -bm)
                    d = std::max(d, -(std::max(b, -1.1 * bm) + bm));
            }
            if (steppingMaximum > 1e-6)
                d = std::max(std::min(d, steppingMaximum), -steppingMaximum);
            p[i] += d;
            if (std::fabs(target[i] - p[i]) <= deadband || std::fabs(d) <= deadband)
                ++converged;
        }
    }
    if (VerboseLevel() > 1)
        SliceLipLog(QStringLiteral("finished iteration of actuator slice lip setpoints, loops: %1").arg(loops));

    for (int i = 0; i < n; ++i)
        target[i] = p[i];
    // The evaluations see the last pass's solve: the positions before its steps.
    return CalculateGeometryProfile(mode) && CalculateSliceLipBending(mode);
}

} // namespace cdcontrol
