#ifndef JVL_VOITHLVM6_TAGS_H
#define JVL_VOITHLVM6_TAGS_H

// The tag tables of an LVM-6 instance that the instance creates itself, and the steps of
// their creation that are the driver's own. Order: base (verbose level, zone count, link and
// switch addresses, link timing, system type), listing, link state, actual data.

#include "voithlvm6instance.h"

#include <jorvlib/tagtable.h>

namespace jvl {
namespace voithlvm6 {

struct VoithLVM6Tags
{
    using Spec = TagSpecFor<VoithLVM6Instance>;
    using Slot = void (VoithLVM6Instance::*)(JorvVArray, int, QVariant);

    // Units of the tables' extents (VoithLVM6Instance::TagUnitCount).
    enum Unit { Boxes = 1, Switches, ListedTags, Zones };

    static TagTable base();
    // ".Setup.Items": the names of every tag created before it.
    static TagTable listing();
    // Link states, heartbeat and alarm data.
    static TagTable linkState();
    // The actual-data tags of the instance's system type.
    static void createActual(VoithLVM6Instance &t);
    static JorvVArray startFeedback(const VoithLVM6Instance &t);

    template <Slot slot>
    static void Call(VoithLVM6Instance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, u.index, u.updater);
    }

    static void takeNbrZones(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkSettings(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkMacs(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeSwitchIps(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeSwitchMacs(VoithLVM6Instance &t, const TagUpdate &u);
    static void takePollCycle(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkTimeout(VoithLVM6Instance &t, const TagUpdate &u);
    static void presetLinkTimeout(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeActuatorSystem(VoithLVM6Instance &t, const TagUpdate &u);
    static JorvVArray tagNames(const VoithLVM6Instance &t);
    static void publishNames(VoithLVM6Instance &t, const TagUpdate &u);
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_TAGS_H
