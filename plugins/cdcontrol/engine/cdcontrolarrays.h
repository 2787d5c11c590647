#pragma once

// Array types of the CD control engine: variable-length arrays with 256
// elements held inline, so profiles of up to 256 zones or databoxes need no
// heap allocation; longer ones move to the heap.

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace cdcontrol {

using DoubleArray = QVarLengthArray<double, 256>;
using IntArray = QVarLengthArray<int, 256>;
using BoolArray = QVarLengthArray<bool, 256>;
using DateTimeArray = QVarLengthArray<QDateTime, 256>;
using StringArray = QVarLengthArray<QString, 256>;

// The last four sheet edges found in a raw profile, newest first (databox
// indices counted from 0).
using EdgeHistory = std::array<int, 4>;

} // namespace cdcontrol

namespace jvl {

// Resizes the array to n (when that is another count) and sets every element.
template <typename T, int Prealloc, typename V>
void FillArray(QVarLengthArray<T, Prealloc> &array, int n, const V &value)
{
    if (n != array.size())
        array.resize(std::max(n, 0));
    std::fill(array.begin(), array.end(), T(value));
}

// Sets every element without resizing.
template <typename T, int Prealloc, typename V>
void FillArray(QVarLengthArray<T, Prealloc> &array, const V &value)
{
    std::fill(array.begin(), array.end(), T(value));
}

} // namespace jvl

namespace cdcontrol {

// n copies of value.
template <typename Array>
Array Filled(int n, const typename Array::value_type &value)
{
    Array array;
    jvl::FillArray(array, n, value);
    return array;
}

} // namespace cdcontrol

// Profiles travel in queued signals and test data. Other headers of the system
// may declare the same type; the guard keeps the declaration single.
#ifndef JORV_QVARLENGTHARRAY_DOUBLE_METATYPE
#define JORV_QVARLENGTHARRAY_DOUBLE_METATYPE
Q_DECLARE_METATYPE(QVarLengthArray<double>)
#endif
