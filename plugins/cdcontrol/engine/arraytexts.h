#pragma once

// Log texts of typed arrays and single values, whose length follows the
// verbose level, and the conversions between typed arrays and value arrays.
//
// Array text: empty when index < 0 or verbose < level; otherwise the first 4
// values at verbose = level, the first 10 at level + 1 while level + 1 <
// topLevel, all above: "[0-2]: (1.5, 2, 3.25)", "[0-3]: (1.5, 2, 3.25, 4, ...)"
// when values were left out, "[5]: 7" for one value, "[???]: " for none.

#include "cdcontrolarrays.h"

#include <jorvcore/base/jorvvarray.h>

#include <QByteArray>

namespace cdcontrol {

QByteArray DoubleArray2Local8(const DoubleArray &values, int index, int verbose, int level, int topLevel);
QByteArray IntArray2Local8(const IntArray &values, int index, int verbose, int level, int topLevel);
QByteArray BoolArray2Local8(const BoolArray &values, int index, int verbose, int level, int topLevel);
QByteArray DateTimeArray2Local8(const DateTimeArray &values, int index, int verbose, int level,
                                int topLevel);

// "[index]: value" when verbose >= level, else empty.
QByteArray Double2Local8(double value, int index, int verbose, int level);
QByteArray Int2Local8(int value, int index, int verbose, int level);
QByteArray Bool2Local8(bool value, int index, int verbose, int level);

// The value array gets the same count and element i = values[i].
void DoubleArray2JorvVArray(const DoubleArray &values, JorvVArray &out);
// The typed array gets the same count; a value that does not convert gives
// 0.0 (an invalid date and time).
void JorvVArray2DoubleArray(const JorvVArray &values, DoubleArray &out);
void JorvVArray2DateTimeArray(const JorvVArray &values, DateTimeArray &out);

} // namespace cdcontrol
