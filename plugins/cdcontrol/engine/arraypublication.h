#pragma once

// Publication of the changed part of a typed array (the driver kit's change-only
// family, jvl::UpdateChangedValues and jvl::UpdateValue), the fills of typed
// arrays and the initial values of tags. Header templates without state.

#include "cdcontrolarrays.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/tagpreparation.h>

#include <QVariant>

namespace jvl {

// The typed forms of FillArray live with the array types.
inline void FillArray(JorvVArray &array, int n, quint64 value)
{
    FillArray(array, n, QVariant(value));
}

// Shape and description of a new tag; with rows x columns > 0 the initial
// values become that many copies of value, and a type of 0 becomes the type of
// that value.
template <typename V>
void InitPublicationValue(JorvVArray &initial, const V &value, UserDataProperty &property,
                          QString description, int rows, int columns, bool global, int type)
{
    InitTagValues(initial, QVariant::fromValue(value), property, description, rows, columns, global,
                  type);
}

} // namespace jvl
