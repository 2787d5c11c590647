// The instance's base tables: the counts of the beam and its coupler modules, the link
// settings, the listing of the setup tags and the link state; the element conversions.
#include "waterspraytags.h"

#include <jorvlib/elementconversions.h>

#include <jorvcore/base/timescale.h>


namespace jvl {

using Tags = WaterSprayInstance::TagSet;

namespace {

using I = WaterSprayInstance;
using Spec = TagSpecFor<I>;
using C = WaterSprayCounts;

const char kDefaultLinkSettings[] = "192.168.10.200:502";

#define WS_SETUP "Jorv WaterSpray actuator setup data: "

Spec Count(const char *suffix, int initial, int minimum, int maximum, const char *description,
           void (*take)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Int, initial, description)
        .range(minimum, maximum, initial, Refusal::KeepAndRepublish)
        .created(take);
}

const Spec kCounts[] = {
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 27,
         WS_SETUP "actuator system type [27=EtherCatEK9000WaterSpray]")
        .created(&Tags::takeActuatorSystem),
    Count(".Setup.NbrZones", 8, 1, 1000, WS_SETUP "number of zones [8]", &Tags::takeCount<&C::nbrZones>),
    Count(".Setup.ZoneGroupSize", 8, 1, 32, WS_SETUP "zones per group of PWM and zone pressure modules [8]",
          &Tags::takeCount<&C::zoneGroupSize>),
    Count(".Setup.NbrDIModules", 1, 0, 2, WS_SETUP "number of EL1008 digital input modules [1]",
          &Tags::takeCount<&C::nbrDIModules>),
    Count(".Setup.NbrDIChannels", 8, 1, 8, WS_SETUP "digital input channels per module [8]",
          &Tags::takeCount<&C::nbrDIChannels>),
    Count(".Setup.NbrDOModules", 0, 0, 2, WS_SETUP "number of EL2008 digital output modules [0]",
          &Tags::takeCount<&C::nbrDOModules>),
    Count(".Setup.NbrDOChannels", 8, 1, 8, WS_SETUP "digital output channels per module [8]",
          &Tags::takeCount<&C::nbrDOChannels>),
    Count(".Setup.NbrAIModules", 0, 0, 2, WS_SETUP "number of general analog input modules [0]",
          &Tags::takeCount<&C::nbrAIModules>),
    Count(".Setup.NbrAIChannels", 8, 1, 8, WS_SETUP "channels per general analog input module [8]",
          &Tags::takeCount<&C::nbrAIChannels>),
    Count(".Setup.NbrAOModules", 0, 0, 2, WS_SETUP "number of EL4022 analog output modules [0]",
          &Tags::takeCount<&C::nbrAOModules>),
    Count(".Setup.NbrAOChannels", 2, 1, 8, WS_SETUP "channels per analog output module [2]",
          &Tags::takeCount<&C::nbrAOChannels>),
    Count(".Setup.NbrPWMChannels", 2, 1, 8, WS_SETUP "PWM output channels per EL2502 module [2]",
          &Tags::takeCount<&C::nbrPWMChannels>),
    Count(".Setup.NbrZoneAIChannels", 8, 1, 8, WS_SETUP "zone pressure input channels per module [8]",
          &Tags::takeCount<&C::nbrZoneAIChannels>),
};

#undef WS_SETUP

const Spec kLink[] = {
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QString::fromLatin1(kDefaultLinkSettings),
         "Jorv WaterSpray actuator: link settings of EtherCAT EK9000 controller: address[:port[:slave]]")
        .created(&Tags::takeLinkSettings)
        .notPrimed(),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 200,
         "Jorv WaterSpray actuator: polling cycle time [200ms], determines the global actuator polling")
        .range(0, 10000, 200, Refusal::Fallback)
        .handler(&Tags::updatePollCycle),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Jorv WaterSpray actuator: link timeout [30000ms], determines receive timeout checking when waiting "
         "for a reply from the actuators")
        .range(0, 60000, 30000, Refusal::Fallback)
        .handler(&Tags::updateLinkTimeout),
};

const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv WaterSpray actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv WaterSpray actuator: link status of EtherCAT EK9000 controller, each group uses one bit in "
         "ascending order"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv WaterSpray actuator: link heartbeat, increments every second and wraps around after 1 hour at "
         "3600"),
};

} // namespace

TagTable Tags::counts()
{
    return TagTable(kCounts);
}

TagTable Tags::link()
{
    return TagTable(kLink);
}

TagTable Tags::listing()
{
    return TagTable(kListing);
}

TagTable Tags::linkState()
{
    return TagTable(kLinkState);
}

// A stored system type stays in the database but every start publishes this driver's.
void Tags::takeActuatorSystem(I &t, const TagUpdate &u)
{
    t.m_counts.actuatorSystem = 27;
    u.tag->UpdateChanged(t.m_counts.actuatorSystem, 0, QVariant());
}

void Tags::takeLinkSettings(I &t, const TagUpdate &u)
{
    t.m_linkSettings = u.values.value(0).toString().trimmed();
    t.Log(1, QStringLiteral("Jorv WaterSpray actuator: link settings: %1").arg(t.m_linkSettings));
}

void Tags::updatePollCycle(I &t, const TagUpdate &u)
{
    if (!u.oneValueAtStart())
        return;
    t.TakeScalar(u, t.m_pollCycle);
    if (t.m_pollTimer.isActive())
        t.m_pollTimer.start(ScaledInterval(t.m_pollCycle));
    t.m_links.setExchangeWindow(t.m_pollCycle + t.m_linkTimeout);
}

void Tags::updateLinkTimeout(I &t, const TagUpdate &u)
{
    if (!u.oneValueAtStart())
        return;
    t.TakeScalar(u, t.m_linkTimeout);
    t.m_links.setRetryInterval(t.m_linkTimeout);
    t.m_links.setExchangeWindow(t.m_pollCycle + t.m_linkTimeout);
    if (t.m_links.isReconnectPending())
        t.m_links.restartReconnect();
}

JorvVArray Tags::tagNames(const I &t)
{
    return t.TagNames();
}

void Tags::publishNames(I &t, const TagUpdate &u)
{
    JorvVArray names = t.TagNames(u.tag);
    if (!names.isEmpty())
        u.tag->Update(names, 0, QStringLiteral("publisher"));
}

bool Tags::triggered(I &t, const TagUpdate &u, bool scalar)
{
    if (u.values.isEmpty() || (scalar ? u.index != 0 : u.index < 0))
        return false;
    t.Log(0, QStringLiteral("update triggered for: %1").arg(u.tag->getName()));
    return true;
}

bool Tags::toDouble(const QVariant &v, double *out)
{
    return elements::ToDouble(v, out);
}

bool Tags::toInt(const QVariant &v, int *out)
{
    return elements::ToInt(v, out);
}

bool Tags::toUInt(const QVariant &v, quint32 *out)
{
    return elements::ToUInt(v, out);
}

bool Tags::toDecimalInt(const QVariant &v, int *out)
{
    return elements::ToDecimalInt(v, out);
}

bool Tags::toBoolPlain(const QVariant &v, bool *out)
{
    *out = v.toBool();
    return true;
}

bool Tags::toTextPlain(const QVariant &v, QString *out)
{
    *out = v.toString();
    return true;
}

} // namespace jvl
