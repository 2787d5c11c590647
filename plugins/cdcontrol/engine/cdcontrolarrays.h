#pragma once

// Array types of the CD control engine: variable-length arrays with 256
// elements held inline, so profiles of up to 256 zones or databoxes need no
// heap allocation; longer ones move to the heap.

#include <QVarLengthArray>

namespace cdcontrol {

using DoubleArray = QVarLengthArray<double, 256>;

} // namespace cdcontrol
