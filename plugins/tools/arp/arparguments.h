#ifndef JORV_ARPARGUMENTS_H
#define JORV_ARPARGUMENTS_H

#include <QtCore/QStringList>

namespace jvl {
namespace arp {

// The prefix an instance publishes under: the argument "PREFIX=<text>" (key case and
// blanks ignored), else the instance id, else "NULL.". Used as given: no "." is added.
QString Prefix(const QString &instanceId, const QStringList &arguments);

} // namespace arp
} // namespace jvl

#endif // JORV_ARPARGUMENTS_H
