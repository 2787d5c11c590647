#pragma once

// Small helpers shared by the engine's operations; not part of its interface.

#include "finitenumbers.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/conversions.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cdcontrol {
namespace Internal {

// Rounding to an integer, half up (also for negative x); defined for every x.
inline int RoundHalfUp(double x)
{
    return RoundedInt(x);
}

// Log text of received values at the detail levels 1 and 3.
inline QString ValuesText(const JorvVArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(values, index, verbose, 1, 3));
}

// Stores values[k] at target[index + k] for k = 0 .. n - 1, limited to
// minimum .. maximum; a value that does not convert to a finite number leaves its element.
template <typename Array>
void StoreConverted(Array &target, const JorvVArray &values, int index, int n,
                    double minimum = -std::numeric_limits<double>::infinity(),
                    double maximum = std::numeric_limits<double>::infinity())
{
    for (int k = 0; k < n; ++k) {
        double v = 0.0;
        if (FiniteDouble(values.at(k), v))
            target[index + k] = std::max(std::min(v, maximum), minimum);
    }
}

} // namespace Internal
} // namespace cdcontrol
