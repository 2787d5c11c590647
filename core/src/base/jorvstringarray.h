#ifndef JORV_JORVSTRINGARRAY_H
#define JORV_JORVSTRINGARRAY_H

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

namespace jvl {

// An array of texts with the same inline capacity as a value array.
typedef QVarLengthArray<QString, 256> JorvStringArray;

} // namespace jvl

using jvl::JorvStringArray;

Q_DECLARE_METATYPE(jvl::JorvStringArray)

#endif // JORV_JORVSTRINGARRAY_H
