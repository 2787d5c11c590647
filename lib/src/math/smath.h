#ifndef JORV_SMATH_H
#define JORV_SMATH_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {
namespace algo {

// Look-ups in plug-in argument lists: words of the form key=value and plain switches.
// Stateless; every operation is static and thread-safe.
//
// The list forms of DefaultValue and DefaultValueList remove every blank from the key
// and append "=" unless the key's first "=" is its last character; each entry is
// searched with its blanks removed, the key may stand anywhere in it, and the first
// occurrence counts. A hit yields the text after the key as a QString QVariant.
class JORV3LIB_EXPORT smath
{
public:
    // True when value's text contains text; false for an empty text or empty value.
    static bool Contains(QString text, QVariant value, bool ignoreCase);
    static bool Contains(QString text, QStringList list, bool ignoreCase);
    static bool Contains(QString text, QList<QVariant> list, bool ignoreCase);

    // The value of the first entry that holds the key, else a copy of defaultValue.
    static QVariant DefaultValue(QString key, QStringList list, QVariant defaultValue, bool ignoreCase);
    static QVariant DefaultValue(QString key, QList<QVariant> list, QVariant defaultValue, bool ignoreCase);
    static QVariant DefaultValue(QString key, JorvVArray list, QVariant defaultValue, bool ignoreCase);
    // The single value taken as a one-element list.
    static QVariant DefaultValue(QString key, QVariant value, QVariant defaultValue, bool ignoreCase);

    // The values of every entry that holds the key, in list order.
    static QStringList DefaultValueList(QString key, QStringList list, bool ignoreCase);

    smath &operator=(const smath &) = default;
};

} // namespace algo
} // namespace jvl

#endif // JORV_SMATH_H
