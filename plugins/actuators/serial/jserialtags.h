#ifndef JVL_JSERIALTAGS_H
#define JVL_JSERIALTAGS_H

// The tag tables of a serial actuator instance that the instance creates itself, and the
// steps of their creation that are the driver's own. Order: base (settings read at start),
// listing, link state and zone status.

#include "jserialinstance.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct JSerialTags
{
    using Spec = TagSpecFor<JSerialInstance>;
    using Slot = void (JSerialInstance::*)(JorvVArray, int, QVariant);

    // Units of the tables' extents (JSerialInstance::TagUnitCount).
    enum Unit { Zones = 1, ListedTags, Racks };

    // Verbose level, link settings and timing, system type and zone count.
    static TagTable base();
    // ".Setup.Items": the names of every tag created before it.
    static TagTable listing();
    // Link state, heartbeat, alarm data and the zone statuses.
    static TagTable linkState();

    template <Slot slot>
    static void Call(JSerialInstance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, u.index, u.updater);
    }

    static void takeLinkSettings(JSerialInstance &t, const TagUpdate &u);
    static void takeActuatorSystem(JSerialInstance &t, const TagUpdate &u);
    static void takeNbrZones(JSerialInstance &t, const TagUpdate &u);
    static JorvVArray tagNames(const JSerialInstance &t);
    static void publishNames(JSerialInstance &t, const TagUpdate &u);
    static JorvVArray statuses(const JSerialInstance &t);
};

} // namespace jvl

#endif // JVL_JSERIALTAGS_H
