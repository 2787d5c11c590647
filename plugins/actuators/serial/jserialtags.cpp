#include "jserialtags.h"


#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/argumentreader.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

namespace jvl {

namespace {

using Spec = JSerialTags::Spec;
using Tags = JSerialTags;
using I = JSerialInstance;

constexpr int kDefaultSystem = 3;
constexpr int kDefaultZones = 10;
constexpr int kZoneLimit = 252;
constexpr int kRackZoneLimit = 500;

const Spec kBase[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "Jorv Serial actuator setup data: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, "
         "3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
    // Read once at start; an argument word overrides it.
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("127.0.0.1:7"),
         "Jorv Serial actuator: link IP address/port for StarTech or MOXA TCP/RS232C/RS422/RS485 device")
        .notPrimed()
        .created(&Tags::takeLinkSettings),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 5000,
         "Jorv Serial actuator: polling cycle time [ms], determines the global actuator polling")
        .handler(&Tags::Call<&I::UpdateLinkPollCycle>),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 10000,
         "Jorv Serial actuator: link timeout [ms], determines receive timeout checking when waiting for a "
         "reply from the actuators")
        .handler(&Tags::Call<&I::UpdateLinkTimeout>),
    // The system type and the zone count take effect at the next start.
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, kDefaultSystem,
         "Jorv Serial actuator setup data: actuator system type")
        .created(&Tags::takeActuatorSystem),
    Spec(".Setup.NbrZones", TagKind::StoredConfiguration, QMetaType::Int, kDefaultZones,
         "Jorv Serial actuator setup data: link's number of actuator zones")
        .created(&Tags::takeNbrZones),
};

// Refuses writes.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv Serial actuator actual data: setup items required for this plugin")
        .columns(1, Tags::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "Jorv Serial actuator: link status of StarTech or MOXA TCP/RS232C/RS422/RS485 device"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv Serial actuator: link heartbeat, increments every second and wraps around at 100"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv Serial actual data: alarm data with fixed assignments for all actuator alarms, 0 = general "
         "alarms, 1-500 = zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(ActuatorAlarmLayout.size),
    Spec(".Act.Status", TagKind::Volatile, QMetaType::Int, int(ActuatorStatus::NoResponse),
         "Jorv Serial actuator actual data: actuator status")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::statuses)
        .handler(&Tags::Call<&I::UpdateActStatus>, TagSignal::WriteRequest, kHandlerLogs),
};

// A start value that converts to an int within the bounds, else the fallback.
int StartValue(const JorvVArray &values, int low, int high, int fallback)
{
    int value = 0;
    const bool ok = !values.isEmpty() && elements::ToInt(values.at(0), &value);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

TagTable JSerialTags::base()
{
    return TagTable(kBase);
}

TagTable JSerialTags::listing()
{
    return TagTable(kListing);
}

TagTable JSerialTags::linkState()
{
    return TagTable(kLinkState);
}

void JSerialTags::takeLinkSettings(JSerialInstance &t, const TagUpdate &u)
{
    ArgumentReader words(t.m_arguments);
    const QString key = t.InstanceName() + QStringLiteral(".Link.Settings");
    const QString word = words.text(key);
    if (!word.isEmpty())
        t.m_linkSettings = word;
    else if (!u.values.isEmpty())
        t.m_linkSettings = u.values.at(0).toString();
    if (word.isEmpty() && words.has(key)) {
        words.complain(key, QStringLiteral("empty value"), QStringLiteral("'%1'").arg(t.m_linkSettings));
        t.WarnArguments(words);
    }
    JorvVArray shown{QVariant(t.m_linkSettings)};
    u.tag->UpdateChanged(shown, 0, 0, QVariant(QString()), 2);
    t.Log(1, QStringLiteral("link settings IP:port : %1").arg(t.m_linkSettings));
}

void JSerialTags::takeActuatorSystem(JSerialInstance &t, const TagUpdate &u)
{
    t.actuatorSystem = StartValue(u.values, 1, 51, kDefaultSystem);
    u.tag->UpdateValue(t.actuatorSystem, 0, QVariant(QString()));
    t.SetSystem(t.actuatorSystem);
    t.chooseQueryCommands();
}

void JSerialTags::takeNbrZones(JSerialInstance &t, const TagUpdate &u)
{
    const int zones = StartValue(u.values, 1, t.IsRackSystem() ? kRackZoneLimit : kZoneLimit, kDefaultZones);
    u.tag->UpdateValue(zones, 0, QVariant(QString()));
    t.m_nbrActuators = zones;
    t.SetZoneCount(zones);
}

JorvVArray JSerialTags::tagNames(const JSerialInstance &t)
{
    return t.TagNames();
}

void JSerialTags::publishNames(JSerialInstance &, const TagUpdate &u)
{
    JorvVArray names = u.values;
    u.tag->Update(names, 0, QStringLiteral("publisher"));
}

JorvVArray JSerialTags::statuses(const JSerialInstance &t)
{
    JorvVArray values;
    for (int status : t.statuses)
        values.append(QVariant(status));
    return values;
}

} // namespace jvl
