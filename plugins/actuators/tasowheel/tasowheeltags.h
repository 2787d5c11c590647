#ifndef JVL_TASOWHEELTAGS_H
#define JVL_TASOWHEELTAGS_H

// The tag tables of a Tasowheel instance and the few steps of their creation that are the
// driver's own. The instance creates the tables in this order: base, setup, listing, link
// state, actual (TasoWheelInstance::createTags).

#include "tasowheelinstance.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct TasoWheelTags
{
    using Spec = TagSpecFor<TasoWheelInstance>;
    using Slot = void (TasoWheelInstance::*)(JorvVArray, int, QVariant);

    // Units of the tables' extents (TasoWheelInstance::TagUnitCount).
    enum Unit { Zones = 1, Units, Links, SensorsAtLeastOne, ListedTags };

    // Verbose level, simulation mode, link settings and timing, system type and counts.
    static TagTable base();
    // Address table, scaling and limits, zone modes, setpoints, device parameters,
    // calibration requests.
    static TagTable setup();
    // ".Setup.Items": the names of every tag created before it.
    static TagTable listing();
    // Link state, heartbeat, status bits and alarm data.
    static TagTable linkState();
    // What the units report, published at the end of every poll cycle.
    static TagTable actual();

    // A writable tag's handler: its Update<Tag> slot, which writes its own log line.
    template <Slot slot>
    static void Call(TasoWheelInstance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, u.index, u.updater);
    }
    // Initial values from the working copy: an array, or one setting.
    template <auto array>
    static JorvVArray Current(const TasoWheelInstance &t)
    {
        JorvVArray values;
        values.reserve((t.*array).size());
        for (const auto &element : t.*array)
            values.append(QVariant(element));
        return values;
    }
    template <auto setting>
    static QVariant Value(const TasoWheelInstance &t)
    {
        return QVariant(t.*setting);
    }
    // Runs the slot once on the values the tag starts with, then shows the setting it
    // settled on.
    template <Slot slot, auto setting>
    static void Settle(TasoWheelInstance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, 0, QVariant(QString(QLatin1String(""))));
        JorvVArray v = u.values;
        if (!v.isEmpty())
            v[0] = QVariant(t.*setting);
        u.tag->UpdateChanged(v, 0, 0, QVariant(QString()), 2);
    }

    // Base steps.
    static void takeLinkSettings(TasoWheelInstance &t, const TagUpdate &u);
    static JorvVArray linkSettings(const TasoWheelInstance &t);
    static void primeSimulationMode(TasoWheelInstance &t, const TagUpdate &u);
    static void presetLinkTimeout(TasoWheelInstance &t, const TagUpdate &u);
    static void takeActuatorSystem(TasoWheelInstance &t, const TagUpdate &u);
    static void takeNbrZones(TasoWheelInstance &t, const TagUpdate &u);
    static void takeNbrSensors(TasoWheelInstance &t, const TagUpdate &u);
    // Setup steps.
    static JorvVArray defaultAddresses(const TasoWheelInstance &t);
    static void sizeAddressTable(TasoWheelInstance &t, const TagUpdate &u);
    static void updateAddressTable(TasoWheelInstance &t, const TagUpdate &u);
    static void primeAutoAddressingMode(TasoWheelInstance &t, const TagUpdate &u);
    static JorvVArray startSetpoints(const TasoWheelInstance &t);
    static void presetCalibrationOffsets(TasoWheelInstance &t, const TagUpdate &u);
    // Listing steps.
    static JorvVArray tagNames(const TasoWheelInstance &t);
    static void publishNames(TasoWheelInstance &t, const TagUpdate &u);
};

} // namespace jvl

#endif // JVL_TASOWHEELTAGS_H
