#ifndef JVL_JSERIALLEGACYTAGS_H
#define JVL_JSERIALLEGACYTAGS_H

// The tags of the legacy line systems (15 and 16), and the start of their protocol.

#include "jserialinstance.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct JSerialLegacyTags
{
    using Spec = TagSpecFor<JSerialInstance>;

    // Attaches the line protocol to the instance, sizes its arrays and creates the four tags
    // that only these systems have.
    static void Start(JSerialInstance &t);

    static TagTable legacyOnly();
    static JorvVArray slaveSwitches(const JSerialInstance &t);
    static JorvVArray busTimeouts(const JSerialInstance &t);
};

} // namespace jvl

#endif // JVL_JSERIALLEGACYTAGS_H
