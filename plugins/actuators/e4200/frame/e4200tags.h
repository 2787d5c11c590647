#ifndef JVL_E4200TAGS_H
#define JVL_E4200TAGS_H

// The tags every E4200 plug-in has, in the frame's creation order. The descriptions here
// follow the plug-in's description prefix; the kind gives the texts that differ.

#include "e4200instance.h"

namespace jvl {
namespace E4200Tags {

using Spec = TagSpecFor<E4200Instance>;

enum Common {
    SystemTypeTag,
    NbrRacksTag,
    NbrPlanesTag,
    NbrZonesTag,
    PollCycleTimeTag,
    IpAddressesTag,
    TcpPortTag,
    TimeoutTag,
    RackStatusTag,
    HeartBeatTag,
    InfoNbrSlotsTag,
    InfoSystemTag,
    InfoModulesTag,
};

const Spec &common(Common which);

// The one-per-zone actuator tags of the plug-ins whose setpoints start at 0 %.
enum Zone {
    ZoneSetpointsTag,
    ZoneSetpointsStatusTag,
    ZoneFeedbacksTag,
    ZoneDisableTag,
};

const Spec &zone(Zone which);

// Setpoints 10, 20, 30, ... % per zone: where a plug-in's setpoints start at every start.
JorvVArray setpointRamp(const E4200Instance &instance);

} // namespace E4200Tags
} // namespace jvl

#endif // JVL_E4200TAGS_H
