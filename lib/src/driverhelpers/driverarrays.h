#ifndef JORV_DRIVERARRAYS_H
#define JORV_DRIVERARRAYS_H

#include <QtCore/QVarLengthArray>
#include <QtCore/QtGlobal>

namespace jvl {

// The plain per-zone and per-unit arrays of the driver instances: 256 elements inline,
// longer arrays spill to the heap, as a value array does.
typedef QVarLengthArray<int, 256> JorvIntArray;
typedef QVarLengthArray<unsigned int, 256> JorvUIntArray;
typedef QVarLengthArray<double, 256> JorvDoubleArray;
typedef QVarLengthArray<bool, 256> JorvBoolArray;
// Register images: each word is published as an int.
typedef QVarLengthArray<quint16, 256> JorvWordArray;

} // namespace jvl

#endif // JORV_DRIVERARRAYS_H
