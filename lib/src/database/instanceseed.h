#ifndef JORV_INSTANCESEED_H
#define JORV_INSTANCESEED_H

// Preparing an instance database while its instance is not running: how tests and the demo
// configure an instance before it starts, through the same records and value tables the
// instance itself reads at start.

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QString>

namespace jvl {
namespace vtype3 {

// Stores values for the tag `suffix` (as the instance names it, ".Link.Settings") in the
// database file. A record the instance wrote at an earlier start stays as it is, shape
// included. Without one a record is written from the values; unless keepNewRecord is set it
// is removed again, so that the instance writes its own (description, shape) at its first
// start and restores the seeded values, except a tag that takes its initial values whenever
// its record is new (property action 2): such a tag is seeded after one start.
JORV3LIB_EXPORT bool SeedTagValues(const QString &file, const QString &suffix, const JorvVArray &values,
                                   bool keepNewRecord = false);

// Makes the tag's record name the tag it follows, a bridge: `followed` is a full tag name
// or one that begins with "." (taken under the instance's prefix), index and count the
// followed window (count 0: as many as the tag holds). The instance takes it at its next
// start. False, with nothing written, when the database holds no record of the tag.
JORV3LIB_EXPORT bool SeedTagFollows(const QString &file, const QString &suffix, const QString &followed,
                                    int index = 0, int count = 0);

} // namespace vtype3
} // namespace jvl

#endif // JORV_INSTANCESEED_H
