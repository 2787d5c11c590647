#ifndef JORV_TIMESCALE_H
#define JORV_TIMESCALE_H

#include <jorvcore/jorv3core_global.h>

namespace jvl {

// Every timer period and time-out of the system passes through here. The process-wide
// factor comes from the environment variable JORV_TIME_SCALE (default 1), so tests can
// run 5 s, 10 s or 120 s timers in a fraction of the time without changing the periods
// the system defines.
JORV3CORE_EXPORT double TimeScale();

// Period in milliseconds scaled by TimeScale(), at least 1 ms for any positive period.
JORV3CORE_EXPORT int ScaledInterval(int milliseconds);

} // namespace jvl

#endif // JORV_TIMESCALE_H
