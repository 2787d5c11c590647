// The water-spray plug-in's own tags and texts.
#include "e4200aquainstance.h"
#include "e4200tags.h"

namespace jvl {

namespace {

using I = E4200AquaInstance;
using Spec = TagSpecFor<E4200Instance>;

// Shared by the array tags here, whose size follows the zone and plane counts.
const TagKind kArray = TagKind::StoredResizable;

const Spec kSlowCycle = Spec(".System.SlowCycleOrBreakDelay", TagKind::StoredConfiguration, QMetaType::Int, 0,
                             "slow cycle time [ms]");

// One row per zone and one column per plane, so plane j of zone z is element z * planes + j: with
// four planes, zone 1 (counted from 0) starts at element 4.
const Spec kAddresses = Spec(".Actuator.Addresses", kArray, QMetaType::QString, QStringLiteral("-1:-1:-1"),
                             "actuator addresses, each zone / plane represented by the triple rack:slot:channel")
                            .columns(1, I::PlaneUnit)
                            .rows(1, I::ZoneUnit);

} // namespace

void E4200AquaInstance::CreateActuatorTags()
{
    // A stored 70000 becomes 60000 and is written back. ClampedScalar returns only the number, so
    // the tag itself is looked up by its name afterwards.
    m_slowCycleTime = ClampedScalar(kSlowCycle, nullptr, 0, 0, 60000, "System: slow cycle time: %1 [ms]");
    m_slowCycleTag = Tag(QStringLiteral(".System.SlowCycleOrBreakDelay"));
    m_setpointsTag = CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneSetpointsTag), m_setpoints);
    CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneSetpointsStatusTag), m_setpointsStatus);
    CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneFeedbacksTag), m_feedbacks);
    m_zoneDisableTag = CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneDisableTag), m_zoneDisable);
}

const TagSpec &E4200AquaInstance::AddressesSpec() const
{
    return kAddresses;
}

} // namespace jvl
