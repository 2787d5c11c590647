#ifndef JVL_JSERIALLEGACYTAGS_H
#define JVL_JSERIALLEGACYTAGS_H

// The tags of the legacy line systems (15 and 16), and the start of their protocol.

#include "jserialinstance.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct JSerialLegacyTags
{
    using Spec = TagSpecFor<JSerialInstance>;

    // Attaches the line protocol to the instance, sizes its arrays and creates its tags: the
    // four that only these systems have, and the set-point, command and position tags when
    // the instance has not created them already.
    static void Start(JSerialInstance &t);

    static TagTable legacyOnly();
    static JorvVArray slaveSwitches(const JSerialInstance &t);
    static JorvVArray busTimeouts(const JSerialInstance &t);
    static JorvVArray setpoints(const JSerialInstance &t);
    static JorvVArray positions(const JSerialInstance &t);
    static void takeSetpoints(JSerialInstance &t, const TagUpdate &u);
    static void updateSetpoints(JSerialInstance &t, const TagUpdate &u);
    static void updateCommands(JSerialInstance &t, const TagUpdate &u);
};

} // namespace jvl

#endif // JVL_JSERIALLEGACYTAGS_H
