// The mode and set-point tags: per zone the disable modes, the command codes, the percentage,
// air flow and solids-weight set-points and the solids-flow scaling; per air channel the
// pressure and air flow set-points the control computes and the sensors' calibration
// offsets; per feed group the feeding pressure offsets.
#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>

#include <cmath>

namespace jvl {

using Tags = SolidsSprayInstance::TagSet;

namespace {

using I = SolidsSprayInstance;
using Spec = TagSpecFor<I>;
using Z = SolidsSprayZones;

#define SS_MODE "Jorv SolidsSpray actuator mode data: "
#define SS_SET "Jorv SolidsSpray actuator setup data: "

Spec ZoneSwitches(const char *suffix, const char *description, void (*update)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredResizable, QMetaType::Bool, false, description)
        .columns(1, I::Zones)
        .handler(update, TagSignal::WriteRequest, kHandlerLogs);
}

Spec ZoneNumbers(const char *suffix, double initial, const char *description,
                 void (*update)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredResizable, QMetaType::Double, initial, description)
        .columns(1, I::Zones)
        .handler(update, TagSignal::WriteRequest, kHandlerLogs);
}

// Computed by the poll cycle and published; a write changes only the tag.
Spec ChannelSetPoints(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::Volatile, QMetaType::Double, 0.0, description).columns(3).rows(1, I::Zones);
}

const Spec kSetPoints[] = {
    ZoneSwitches(".Mode.ZoneDisabled", SS_MODE "zone disabled mode", &Tags::updateZoneSwitches<&Z::zoneDisabled>),
    ZoneSwitches(".Mode.ControlDisabled", SS_MODE "control disabled mode",
                 &Tags::updateZoneSwitches<&Z::controlDisabled>),
    // The instance keeps the codes and acts on none of them.
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, Z::kReadActuatorPosition, SS_SET "actuator commands")
        .columns(1, I::Zones)
        .handler(&Tags::updateZoneInts<&Z::command>, TagSignal::WriteRequest, kHandlerLogs)
        .primed(),
    ZoneNumbers(".Set.Percentage", 0.0, SS_SET "percentage setpoints [%]",
                &Tags::updateLockedNumbers<&Z::percentage>)
        .initialValues(&Tags::startPercentages)
        .limitedToPositions(),
    ChannelSetPoints(".Set.Pressure", SS_SET "pressure setpoints [bar]"),
    Spec(".Set.FeedingOffset", TagKind::StoredResizable, QMetaType::Double, 0.0,
         SS_SET "calibration offsets of feeding pressure sensors to average of all pressure sensors [bar]")
        .columns(1, I::FeedGroups)
        .handler(&Tags::updateOffsets<&Z::feedingOffset>, TagSignal::EveryUpdate, kHandlerLogs),
    Spec(".Set.PressureOffset", TagKind::StoredResizable, QMetaType::Double, 0.0,
         SS_SET "calibration offsets of zone pressure sensors to average of all pressure sensors [bar]")
        .columns(3)
        .rows(1, I::Zones)
        .handler(&Tags::updateOffsets<&Z::pressureOffset>, TagSignal::EveryUpdate, kHandlerLogs),
    ChannelSetPoints(".Set.AirFlow", SS_SET "air flow setpoints [l/min]"),
    ZoneNumbers(".Set.CombinedAirFlows", 0.0, SS_SET "combined air flows setpoints [l/min]",
                &Tags::updateLockedNumbers<&Z::combinedAirFlows>),
    ZoneNumbers(".Set.AtomizingAirFlow", 0.0, SS_SET "atomizing air flow setpoints [l/min]",
                &Tags::updateLockedNumbers<&Z::atomizingAirFlow>),
    Spec(".Set.SolidsFlowSlope", TagKind::StoredResizable, QMetaType::Double, Z::kDefaultSolidsFlowSlope,
         SS_SET "slopes for solids flow scaling [163.83]")
        .columns(1, I::Zones)
        .handler(&Tags::updateSolidsFlowSlope, TagSignal::EveryUpdate, kHandlerLogs),
    Spec(".Set.SolidsFlowOffset", TagKind::StoredResizable, QMetaType::Double, 0.0,
         SS_SET "offsets for solids flow scaling [0.0]")
        .columns(1, I::Zones)
        .handler(&Tags::updateZoneNumbers<&Z::solidsFlowOffset>, TagSignal::EveryUpdate, kHandlerLogs),
    ZoneNumbers(".Set.SolidsWeight", 0.0, SS_SET "solids weight setpoints [g/m2]",
                &Tags::updateLockedNumbers<&Z::solidsWeight>),
};

#undef SS_MODE
#undef SS_SET

} // namespace

TagTable Tags::setPoints()
{
    return TagTable(kSetPoints);
}

// Every update of the slopes, the instance's own included: a slope of (almost) zero would
// divide the solids flow by zero, so it becomes the default and is published.
void Tags::updateSolidsFlowSlope(I &t, const TagUpdate &u)
{
    if (!triggered(t, u, false))
        return;
    JorvDoubleArray &slopes = t.m_zones.solidsFlowSlope;
    const int end = qMin(u.index + u.values.size(), int(slopes.size()));
    for (int k = u.index; k < end; ++k) {
        double v = 0.0;
        if (toDouble(u.values.at(k - u.index), &v))
            slopes[k] = v;
        if (qAbs(slopes[k]) < 0.001)
            slopes[k] = Z::kDefaultSolidsFlowSlope;
    }
    u.tag->UpdateChanged(slopes, 0, 0, QVariant(), ChangedWindow);
}

// Simulated zones start scattered normally around the middle of the position range, with
// a tenth of the range as standard deviation, in steps of the position scaling.
JorvVArray Tags::startPercentages(const I &t)
{
    const SolidsSpraySetup &s = t.m_setup;
    JorvVArray start(t.m_counts.nbrZones);
    std::fill(start.begin(), start.end(), QVariant(0.0));
    if (!s.simulationMode)
        return start;
    const double range = s.positionMaximum - s.positionMinimum;
    for (QVariant &percentage : start) {
        const double v = s.positionMinimum + 0.5 * range + 0.1 * range * t.m_random.normal();
        percentage = std::floor(v * s.positionSlope + 0.5) / s.positionSlope;
    }
    return start;
}

} // namespace jvl
