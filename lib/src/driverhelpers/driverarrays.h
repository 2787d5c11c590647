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

// Resizes a per-zone, per-unit or per-link array to n elements (none for n below 0), each
// the value; earlier contents go.
template <typename Array, typename T>
void ResetArray(Array &array, int n, const T &value)
{
    array.resize(qMax(0, n));
    for (auto &element : array)
        element = value;
}

} // namespace jvl

#endif // JORV_DRIVERARRAYS_H
