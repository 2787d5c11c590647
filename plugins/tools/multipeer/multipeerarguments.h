#ifndef JORV_MULTIPEERARGUMENTS_H
#define JORV_MULTIPEERARGUMENTS_H

#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {
namespace multipeer {

// The destination of an instance's argument list, lower case: the text after "dest=", a
// word that begins with "null:", or a word without "="; each word simplified first; the
// last such word wins; "null" when there is none.
QString Destination(const QStringList &arguments);

// A run flag's value: empty, "0" and "false" in any case read false, anything else true.
bool IsTrue(const QVariant &value);

} // namespace multipeer
} // namespace jvl

#endif // JORV_MULTIPEERARGUMENTS_H
