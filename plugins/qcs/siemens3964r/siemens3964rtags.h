#ifndef JVL_SIEMENS3964RTAGS_H
#define JVL_SIEMENS3964RTAGS_H

// The 37 tags of a QCS link instance, their start steps and the handlers of the writable
// ones. Creation order: the set-up and link tags with the counters and counts; the extra
// response array (only with a size above 0); the data blocks' arrays and slopes.

#include "siemens3964rinstance.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct Siemens3964RTags
{
    using Spec = TagSpecFor<Siemens3964RInstance>;

    // Units of the tables' extents (Siemens3964RInstance::TagUnitCount).
    enum Unit { Zones = 1, Databoxes, ExtraResponse };

    static TagTable head();
    static TagTable extraResponse();
    static TagTable blocks();

    // Sizes the block arrays by the counts in force, each filled with its start value.
    static void sizeBlocks(Siemens3964RInstance &t);

    // A count from the argument words: "<tag's full name>=", else "<name>.<word>=" behind
    // ever shorter dotted prefixes of the name; out of 1..maximum the restored value, then
    // the fallback. Published when it changed.
    static int Count(const Siemens3964RInstance &t, const QString &suffix, const QString &word,
                     const JorvVArray &restored, int fallback, int maximum);

    static QVariant linkSettings(const Siemens3964RInstance &t);
    static QVariant linkThreaded(const Siemens3964RInstance &t);
    static QVariant linkConnected(const Siemens3964RInstance &t);
    static JorvVArray setupItems(const Siemens3964RInstance &t);
    static JorvVArray extraResponseDefaults(const Siemens3964RInstance &t);
    static JorvVArray processData19Slopes(const Siemens3964RInstance &t);
    static JorvVArray processData29Slopes(const Siemens3964RInstance &t);

    static void takeOkCounters(Siemens3964RInstance &t, const TagUpdate &u);
    static void takeErrorCounters(Siemens3964RInstance &t, const TagUpdate &u);
    static void takeZones(Siemens3964RInstance &t, const TagUpdate &u);
    static void takeDataboxes(Siemens3964RInstance &t, const TagUpdate &u);
    static void takeExtraResponseSize(Siemens3964RInstance &t, const TagUpdate &u);

    static void updateLinkTimeout(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateScannerProfileSlope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateScannerProfile2Slope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateTargetProfileSlope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateErrorProfileSlope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateActuatorPositionSlope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateExtraResponseArray(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateActuatorStatusArray(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateActuatorModeArray(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateActuatorGlobalMode(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateProcessData19Slope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateProcessData28Slope(Siemens3964RInstance &t, const TagUpdate &u);
    static void updateProcessData29Slope(Siemens3964RInstance &t, const TagUpdate &u);
};

} // namespace jvl

#endif // JVL_SIEMENS3964RTAGS_H
