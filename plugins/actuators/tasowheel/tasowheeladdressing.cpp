/*
 * Works out the next id from its arguments alone and keeps no state, so the caller has to store
 * the result and pass it back as previous.
 */
#include "tasowheeladdressing.h"

namespace jvl {
namespace tasowheel {

int NextProbeSlave(int previous, int mode, int units, bool answeringChanged, const JorvBoolArray &responding)
{
    int id = previous - 1;
    if (mode == 2 && id <= units) {
        while (id > 0 && id - 1 < responding.size() && responding[id - 1])
            --id;
    }
    // With 3 units all answering, mode 2 and previous 4, the skip above runs from 3 down to 0, and
    // the search restarts at 247.
    if (answeringChanged || id < 1 || (mode == 1 && id <= units))
        id = 247;
    return id;
}

} // namespace tasowheel
} // namespace jvl
