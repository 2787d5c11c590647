#pragma once

// Small helpers shared by the engine's operations; not part of its interface.

#include <jorvcore/jorvvarray.h>
#include <jorvlib/conversions.h>

#include <QString>

#include <cmath>

namespace cdcontrol {
namespace Internal {

// Rounding to an integer, half up (also for negative x).
inline int RoundHalfUp(double x)
{
    return int(std::floor(x + 0.5));
}

// Log text of received values at the detail levels 1 and 3.
inline QString ValuesText(const JorvVArray &values, int index, int verbose)
{
    return QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(values, index, verbose, 1, 3));
}

} // namespace Internal
} // namespace cdcontrol
