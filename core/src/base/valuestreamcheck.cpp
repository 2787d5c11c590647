/*
 * Runs a WireScanner over the bytes and passes its first error to the caller.
 */
#include <jorvcore/base/valuestreamcheck.h>

#include "wirescanner_p.h"

namespace jvl {

bool CheckValueStream(const QByteArray &bytes, QString *why)
{
    Internal::WireScanner scanner(bytes);
    const bool ok = scanner.values();
    if (!ok && why)
        *why = scanner.error;
    return ok;
}

} // namespace jvl
