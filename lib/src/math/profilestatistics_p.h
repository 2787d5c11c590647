#ifndef JORV_PROFILESTATISTICS_P_H
#define JORV_PROFILESTATISTICS_P_H

#include <jorvlib/vmath.h>

#include <cmath>

namespace jvl {
namespace Internal {

// A value at or below this magnitude means no measurement.
constexpr double kNoMeasurement = 1e-6;
// Start values of running maxima and minima.
constexpr double kLowestStart = -1000000.0;
constexpr double kHighestStart = 1000000.0;

// Every published figure is rounded the system's one way: half-way cases away from zero.
inline double RoundDecimals(double x, int decimals)
{
    return algo::vmath::Round(x, decimals);
}

// Twice the sample standard deviation from a count, a sum and a sum of squares; the
// difference is clamped at 0 against rounding.
inline double TwoSigma(int count, double sum, double sumSquares)
{
    if (count < 2)
        return 0;
    const double variance = (sumSquares - sum * sum / count) / (count - 1);
    return 2 * std::sqrt(variance > 0 ? variance : 0);
}

} // namespace Internal
} // namespace jvl

#endif // JORV_PROFILESTATISTICS_P_H
