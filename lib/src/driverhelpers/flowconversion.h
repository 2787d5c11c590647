#ifndef JORV_FLOWCONVERSION_H
#define JORV_FLOWCONVERSION_H

// The square-root law with which the spray drivers turn the pressure across a nozzle into a
// flow and back: (F - C)^2 = A x (P - P0) + B, its three coefficients fitted from three
// measured (pressure, flow) pairs. Stateless and reentrant; nothing here returns inf or NaN.

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <array>

namespace jvl {

struct FlowCoefficients {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// P0, F0, P1, F1, P2, F2: three pressure (bar) and flow pairs, in that order.
typedef std::array<double, 6> FlowTable;

// What a root argument of exactly 0 gives: the solids spray takes the offset C (when it is
// positive), the water spray takes no flow. Below 0 both give no flow.
enum class FlowAtZeroRoot { Offset, None };

// Flow at the pressure, 0 where the law gives none (or no finite value).
JORV3LIB_EXPORT double ConvertPressure2Flow(const FlowCoefficients &k, double pressure,
                                            double reference,
                                            FlowAtZeroRoot atZero = FlowAtZeroRoot::Offset);
// Pressure for the flow; the reference pressure when A is 0 (|A| <= 1e-6) or the result is
// not finite.
JORV3LIB_EXPORT double ConvertFlow2Pressure(const FlowCoefficients &k, double flow,
                                            double reference);
// A valve position within [minimum, maximum] as that share of the maximum flow, to one
// decimal; 0 when the range is empty.
JORV3LIB_EXPORT double ConvertPosition2Flow(double position, double minimum, double maximum,
                                            double maximumFlow);

// The pressures for which a fit logs its flows (and their share of the flow at `last`):
// from `first` in steps of `step` while not above last (+1e-6).
struct FlowLogRange {
    double first = 0.0;
    double last = 0.0;
    double step = 0.1;
    // What the lines begin with: the prefix of the instance whose table it is (none if null).
    const char *logPrefix = nullptr;
};

// Fits k to the table so that the law holds at its three points. Pressures and flows must
// both rise strictly and the points must not lie on one line; otherwise, or when the fit
// gives no finite coefficients, k is left as it was, the reason is logged and false comes
// back. The table, the coefficients, the check at the three points and the flows over
// `range` are logged.
JORV3LIB_EXPORT bool CalculateConversionCoefficients(const FlowTable &table, FlowCoefficients &k,
                                                     const FlowLogRange &range,
                                                     FlowAtZeroRoot atZero = FlowAtZeroRoot::Offset);

// A tag's six values as a table; false when it holds fewer than six numbers.
JORV3LIB_EXPORT bool FlowTableFromValues(const JorvVArray &values, FlowTable &table);

} // namespace jvl

#endif // JORV_FLOWCONVERSION_H
