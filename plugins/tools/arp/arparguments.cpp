/*
 * Looks up the PREFIX argument and falls back to the instance id, or to "NULL." when that is
 * empty.
 */
#include "arparguments.h"

#include <jorvlib/smath.h>

namespace jvl {
namespace arp {

QString Prefix(const QString &instanceId, const QStringList &arguments)
{
    const QString fallback = instanceId.isEmpty() ? QStringLiteral("NULL.") : instanceId;
    return algo::smath::DefaultValue(QStringLiteral("PREFIX"), arguments, fallback, true).toString();
}

} // namespace arp
} // namespace jvl
