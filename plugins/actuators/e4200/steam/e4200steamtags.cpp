// The steambox plug-in's own tags and texts.
#include "e4200steaminstance.h"
#include "e4200tags.h"

namespace jvl {

namespace {

using I = E4200SteamInstance;
using Spec = TagSpecFor<E4200Instance>;

const TagKind kScalar = TagKind::StoredConfiguration;
const TagKind kArray = TagKind::StoredResizable;

const Spec kBreakDelay = Spec(".System.SlowCycleOrBreakDelay", kScalar, QMetaType::Int, 100, "break delay time [ms]");
const Spec kMakeDelay = Spec(".System.LineFrequencyOrMakeDelay", kScalar, QMetaType::Int, 200, "make delay time [ms]");

const Spec kAddresses = Spec(".Actuator.Addresses", kArray, QMetaType::QString, QStringLiteral("-1:-1:-1"),
                             "actuator addresses, each zone / plane represented by the triple rack:slot:channel")
                            .columns(1, I::AddressColumnUnit)
                            .rows(1, I::BankUnit);

} // namespace

void E4200SteamInstance::CreateActuatorTags()
{
    JorvVArray values;
    m_breakDelayTag = CreateE4200Tag(kBreakDelay, values);
    Log(1, QStringLiteral("System: break delay time: %1 [ms]").arg(values.value(0).toString()));
    m_makeDelayTag = CreateE4200Tag(kMakeDelay, values);
    Log(1, QStringLiteral("System: make delay time: %1 [ms]").arg(values.value(0).toString()));
    m_setpointsTag = CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneSetpointsTag), m_setpoints);
    CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneSetpointsStatusTag), m_setpointsStatus);
    CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneFeedbacksTag), m_feedbacks);
    m_zoneDisableTag = CreateE4200Tag(E4200Tags::zone(E4200Tags::ZoneDisableTag), values);
}

const TagSpec &E4200SteamInstance::AddressesSpec() const
{
    return kAddresses;
}

} // namespace jvl
