#ifndef JVL_TASOWHEELADDRESSING_H
#define JVL_TASOWHEELADDRESSING_H

#include <jorvlib/driverarrays.h>

namespace jvl {
namespace tasowheel {

// The slave id the address search probes next on a link, one id per poll cycle, walking
// down from 247: mode 1 stays above the unit count, mode 2 skips the ids of answering units
// that sit in sequence (unit index + 1), mode 0 runs down to 1. A change of the answering
// count starts over at 247. responding holds one flag per unit.
int NextProbeSlave(int previous, int mode, int units, bool answeringChanged, const JorvBoolArray &responding);

} // namespace tasowheel
} // namespace jvl

#endif // JVL_TASOWHEELADDRESSING_H
