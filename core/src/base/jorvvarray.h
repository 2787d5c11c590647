#ifndef JORV_JORVVARRAY_H
#define JORV_JORVVARRAY_H

#include <QtCore/QMetaType>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVariant>

namespace jvl {

// The values of a tag: element 0 carries a scalar tag's value. 256 elements are held
// inline; a longer array spills to the heap and is equally valid. The core takes value
// arrays by reference and sends copies in its signals, so a receiver owns its copy.
typedef QVarLengthArray<QVariant, 256> JorvVArray;

} // namespace jvl

// Plug-ins and the libraries spell the type with and without the namespace.
using jvl::JorvVArray;

Q_DECLARE_METATYPE(jvl::JorvVArray)

#endif // JORV_JORVVARRAY_H
