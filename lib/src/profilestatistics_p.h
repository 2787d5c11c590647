#ifndef JORV_PROFILESTATISTICS_P_H
#define JORV_PROFILESTATISTICS_P_H

#include <cmath>

namespace jvl {
namespace Internal {

// A value at or below this magnitude means no measurement.
constexpr double kNoMeasurement = 1e-6;
// Start values of running maxima and minima.
constexpr double kLowestStart = -1000000.0;
constexpr double kHighestStart = 1000000.0;

// Rounds x to the given number of decimals, half-way cases away from zero, as the
// system rounds every published figure. Decimals below 0 count as 0, above 9 as 9.
inline double RoundDecimals(double x, int decimals)
{
    static const double factors[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double factor = factors[decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals)];
    return std::round(x * factor) / factor;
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
