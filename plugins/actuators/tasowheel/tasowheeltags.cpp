// The base, listing and link-state tag tables, and the order in which an instance creates
// its tables.
#include "tasowheeltags.h"

#include <jorvlib/bridgepublication.h>

namespace jvl {

namespace {

using Spec = TasoWheelTags::Spec;
using Tags = TasoWheelTags;
using I = TasoWheelInstance;

// Despite its name this is not an empty set of flags: it has the same value as kOwn in the setup
// table.
const int kNone = kHandlerLogs;

// The first table to be created, because its created hooks set what the later ones are sized by:
// the links, the zone count and the sensor count. The poll cycle stands before the timeout, whose
// hook computes from it.
const Spec kBase[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "TasoWheel actuator link: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, "
         "3 extensive")
        .handler(&Tags::Call<&I::UpdateVerboseLevel>, TagSignal::WriteRequest, kNone),
    // The mode in force is published once it is taken.
    Spec(".SimulationMode", TagKind::StoredConfiguration, QMetaType::Bool, false,
         "TasoWheel actuator link: simulation mode for actuator communication [false]")
        .handler(&Tags::Call<&I::UpdateSimulationMode>, TagSignal::WriteRequest, kNone)
        .notPrimed()
        .created(&Tags::primeSimulationMode),
    Spec(".Link.Settings", TagKind::Volatile, QMetaType::QString, QString(),
         "TasoWheel actuator link: link settings of Modbus link [COM4,19200,N,8,1]")
        .columns(1, Tags::Links)
        .initialValues(&Tags::linkSettings)
        .created(&Tags::takeLinkSettings),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 0,
         "TasoWheel actuator link: polling cycle time [5s], determines the global actuator polling")
        .handler(&Tags::Call<&I::UpdateLinkPollCycle>, TagSignal::WriteRequest, kNone),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 10000,
         "TasoWheel actuator link: link timeout [10000ms], determines receive timeout checking when waiting "
         "for a reply from the actuators")
        .handler(&Tags::Call<&I::UpdateLinkTimeout>, TagSignal::WriteRequest, kNone)
        .created(&Tags::presetLinkTimeout),
    Spec(".Link.NbrRetries", TagKind::StoredConfiguration, QMetaType::Int, 3,
         "TasoWheel actuator link: maximum number of Modbus link retries [3]")
        .handler(&Tags::Call<&I::UpdateLinkNbrRetries>, TagSignal::WriteRequest, kNone),
    // The counts and the system type come from the creation parameters; what a client
    // wrote to these tags is published over at every start.
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 50,
         "TasoWheel actuator setup data: actuator system type [50=TasoWheel ModCom Modbus/RTU based dilution "
         "actuators]")
        .created(&Tags::takeActuatorSystem),
    Spec(".Setup.NbrZones", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "TasoWheel actuator setup data: number of actuator zones [1]")
        .created(&Tags::takeNbrZones),
    Spec(".Setup.NbrSensors", TagKind::StoredConfiguration, QMetaType::Int, 0,
         "TasoWheel actuator setup data: number of purge air pressure sensors [0]")
        .created(&Tags::takeNbrSensors),
};

// Refuses writes.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "TasoWheel actuator actual data: setup items required for this plugin")
        .columns(1, Tags::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

// These rows have neither handler nor created hook, so a client's write reaches no slot of the
// instance through them. The 600 alarm columns cover the indices 0 to 599 named in the
// description.
const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "TasoWheel actuator link: link status of Modbus link")
        .columns(1, Tags::Links),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "TasoWheel actuator link: link heartbeat, increments every second and wraps around at 100"),
    Spec(".Link.StatusBits", TagKind::Volatile, QMetaType::UInt, 0u,
         "TasoWheel actuator link: link status bits. Please see the appropriate documentation"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "TasoWheel actual data: alarm data with fixed assignments for all actuator alarms, 0 = general "
         "alarms, 1-500 = zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(600),
};

} // namespace

TagTable TasoWheelTags::base()
{
    return TagTable(kBase);
}

TagTable TasoWheelTags::listing()
{
    return TagTable(kListing);
}

TagTable TasoWheelTags::linkState()
{
    return TagTable(kLinkState);
}

// Same pattern as primeAutoAddressingMode, except that the mode in force is a member of the
// instance, not of the working copy. createTags and startSetpoints read m_simulation later, so it
// must be settled while the base table is created.
void TasoWheelTags::primeSimulationMode(TasoWheelInstance &t, const TagUpdate &u)
{
    Settle<&I::UpdateSimulationMode, &I::m_simulation>(t, u);
}

JorvVArray TasoWheelTags::linkSettings(const TasoWheelInstance &t)
{
    JorvVArray values;
    for (const QString &settings : t.m_parameters.linkSettings)
        values.append(QVariant(settings));
    return values;
}

void TasoWheelTags::takeLinkSettings(TasoWheelInstance &t, const TagUpdate &u)
{
    QStringList settings;
    // The loop runs over the number of links, not the values: createLinks gets exactly one entry
    // per link, an empty one where no value was supplied, and surplus values are dropped.
    for (int i = 0; i < t.m_nbrLinks; ++i)
        settings << u.values.value(i).toString().trimmed();
    t.createLinks(settings);
}

// Derives the link timing from the poll cycle and ignores the tag's own value. A poll cycle of
// 5000 gives a timeout and retry interval of 10000 and an exchange window of 15000.
void TasoWheelTags::presetLinkTimeout(TasoWheelInstance &t, const TagUpdate &)
{
    t.m_linkTimeout = 2 * t.m_pollCycle;
    t.m_links.setRetryInterval(t.m_linkTimeout);
    t.m_links.setExchangeWindow(t.m_pollCycle + t.m_linkTimeout);
}

void TasoWheelTags::takeActuatorSystem(TasoWheelInstance &t, const TagUpdate &u)
{
    t.m_actuatorSystem = t.m_parameters.actuatorSystem;
    u.tag->UpdateValue(t.m_actuatorSystem, 0, QVariant(QString()));
}

// The update's value is ignored in favour of the creation parameter. NbrZones must be set here
// because createTags sizes its arrays by it as soon as the base table is done.
void TasoWheelTags::takeNbrZones(TasoWheelInstance &t, const TagUpdate &u)
{
    t.NbrZones = t.m_parameters.nbrZones;
    u.tag->UpdateValue(t.NbrZones, 0, QVariant(QString()));
}

void TasoWheelTags::takeNbrSensors(TasoWheelInstance &t, const TagUpdate &u)
{
    t.NbrSensors = t.m_parameters.nbrSensors;
    u.tag->UpdateValue(t.NbrSensors, 0, QVariant(QString()));
}

JorvVArray TasoWheelTags::tagNames(const TasoWheelInstance &t)
{
    return t.TagNames();
}

void TasoWheelTags::publishNames(TasoWheelInstance &, const TagUpdate &u)
{
    JorvVArray names = u.values;
    u.tag->Update(names, 0, QStringLiteral("publisher"));
}

// The order is fixed: the base tags supply the counts, the counts size the arrays, and only then
// can the setup tags, and after them the actual data, be filled.
void TasoWheelInstance::createTags()
{
    CreateTags(TasoWheelTags::base());

    const int units = NbrUnits();
    unitResponding.resize(units);
    unitReadSetup.resize(units);
    unitRefusal.fill(0, units);
    // Each unit starts as not responding and with its setup still to be read, so nothing is
    // assumed about a controller before it has answered.
    for (int u = 0; u < units; ++u) {
        unitResponding[u] = false;
        unitReadSetup[u] = true;
    }
    zoneStarted.resize(NbrZones);
    zonePositioning.resize(NbrZones);
    for (int z = 0; z < NbrZones; ++z)
        zoneStarted[z] = zonePositioning[z] = false;
    linkScanSlave.resize(m_nbrLinks);
    linkAvailableSlaves.resize(m_nbrLinks);
    for (int i = 0; i < m_nbrLinks; ++i) {
        linkScanSlave[i] = 0;
        linkAvailableSlaves[i].clear();
    }
    // Has to precede the setup table, whose initial values are read from the zone arrays of the
    // working copy.
    SetNbrZones(NbrZones);

    CreateTags(TasoWheelTags::setup());
    // What the units hold of these is taken to be what the setup tags start with.
    writtenLocateMaxMoves = SetLocateMaxMoves;
    // These copies must be taken after the setup table is created; earlier they would miss the
    // values restored from storage.
    writtenLocateStepSize = SetLocateStepSize;
    writtenPositionDeadBand = SetPositionDeadBand;
    writtenLocateSensorDelay = SetLocateSensorDelay;

    CreateTags(TasoWheelTags::listing());
    CreateTags(TasoWheelTags::linkState());

    // Simulated actuators start where their setpoints are.
    if (m_simulation) {
        // Stands after the setup table, which gives the setpoints their start values, and before
        // the actual data tags are created.
        for (int z = 0; z < NbrZones; ++z)
            ActPosition[z] = SetPosition[z];
    }
    CreateTags(TasoWheelTags::actual());
}

} // namespace jvl
