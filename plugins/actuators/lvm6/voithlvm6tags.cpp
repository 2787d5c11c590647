#include "voithlvm6tags.h"

#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagpreparation.h>

#include <jorvcore/base/timescale.h>

namespace jvl {
namespace voithlvm6 {

namespace {

using Spec = VoithLVM6Tags::Spec;
using Tags = VoithLVM6Tags;
using I = VoithLVM6Instance;

constexpr int kDefaultSystem = 6;
constexpr int kDefaultZones = 10;
constexpr int kZoneLimit = 1600;
const int kOwnLine = kHandlerLogs;

const Spec kBase[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "Voith LVM-6 actuator setup data: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, "
         "3 extensive")
        .range(0, 5, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kOwnLine),
    // Read once at start: the box and switch counts follow it.
    Spec(".Setup.NbrZones", TagKind::StoredConfiguration, QMetaType::Int, kDefaultZones,
         "Voith LVM-6 actuator setup data: link's number of zones")
        .created(&Tags::takeNbrZones),
    // Per box and per switch: another count of boxes or switches starts from the defaults.
    Spec(".Link.Settings", TagKind::StoredResizable, QMetaType::QString, QStringLiteral("127.0.0.1:7"),
         "Voith LVM-6 actuator: link IP addresses:ports of ACB-6 controller boxes")
        .columns(1, Tags::Boxes)
        .handler(&Tags::Call<&I::UpdateLinkSettings>, TagSignal::WriteRequest, kOwnLine)
        .notPrimed()
        .created(&Tags::takeLinkSettings),
    Spec(".Link.MACAddr", TagKind::StoredResizable, QMetaType::QString, QStringLiteral("00-00-00-00-00-00"),
         "Voith LVM-6 actuator: link MAC addresses of ACB-6 controller boxes")
        .columns(1, Tags::Boxes)
        .handler(&Tags::Call<&I::UpdateLinkMACAddr>, TagSignal::WriteRequest, kOwnLine)
        .notPrimed()
        .created(&Tags::takeLinkMacs),
    Spec(".Switch.IPAddr", TagKind::StoredResizable, QMetaType::QString, QStringLiteral("127.0.0.1"),
         "Voith LVM-6 actuator: IP addresses of Hirschmann switches used for ACB-6 controller boxes")
        .columns(1, Tags::Switches)
        .handler(&Tags::Call<&I::UpdateSwitchIPAddr>, TagSignal::WriteRequest, kOwnLine)
        .notPrimed()
        .created(&Tags::takeSwitchIps),
    Spec(".Switch.MACAddr", TagKind::StoredResizable, QMetaType::QString, QStringLiteral("00-00-00-00-00-00"),
         "Voith LVM-6 actuator: MAC addresses of Hirschmann switches used for ACB-6 controller boxes")
        .columns(1, Tags::Switches)
        .handler(&Tags::Call<&I::UpdateSwitchMACAddr>, TagSignal::WriteRequest, kOwnLine)
        .notPrimed()
        .created(&Tags::takeSwitchMacs),
    // Any number is taken; one out of range becomes the default, published back.
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 5000,
         "Voith LVM-6 actuator: polling cycle time [ms], determines the global actuator polling")
        .range(500, 30000, 5000, Refusal::Fallback)
        .handler(&Tags::takePollCycle),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Voith LVM-6 actuator: link timeout [ms], determines receive timeout checking when waiting for a "
         "reply from the actuators")
        .range(1000, 60000, 30000, Refusal::Fallback)
        .handler(&Tags::takeLinkTimeout)
        .created(&Tags::presetLinkTimeout),
    // The parameter says the system type at every start; a written value lasts until then.
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, kDefaultSystem,
         "Voith LVM-6 actuator setup data: actuator system type, default 'LVM6ModuleJet=6'")
        .created(&Tags::takeActuatorSystem),
};

// Refuses writes.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Voith LVM-6 actuator actual data: setup items required for this plugin")
        .columns(1, Tags::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "Voith LVM-6 actuator: link status of ACB-6 controller boxes, false = disconnected, true = connected")
        .columns(1, Tags::Boxes),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Voith LVM-6 actuator: link heartbeat, increments every second and wraps around at 100"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv Serial actual data: alarm data with fixed assignments for all actuator alarms, 0 = general "
         "alarms, 1-1200 = zone alarms, 1201-1400 = controller box alarms")
        .columns(Lvm6AlarmLayout.size),
};

// Copies the values of a per-box or per-switch tag into the texts, logging each.
void TakeTexts(VoithLVM6Instance &t, const TagUpdate &u, QStringList &texts, int count, const char *line)
{
    texts.clear();
    for (int i = 0; i < count; ++i) {
        texts << u.values.value(i).toString();
        t.Log(1, QString::fromLatin1(line).arg(i + 1).arg(texts.last()));
    }
}

void PublishTexts(const TagUpdate &u, const QStringList &texts)
{
    JorvStringArray values;
    for (const QString &text : texts)
        values.append(text);
    u.tag->UpdateChanged(values, 0, 0, QVariant(), 2);
}

} // namespace

TagTable VoithLVM6Tags::base()
{
    return TagTable(kBase);
}

TagTable VoithLVM6Tags::listing()
{
    return TagTable(kListing);
}

TagTable VoithLVM6Tags::linkState()
{
    return TagTable(kLinkState);
}

void VoithLVM6Tags::takeNbrZones(VoithLVM6Instance &t, const TagUpdate &u)
{
    int stored = 0;
    const bool ok = !u.values.isEmpty() && elements::ToInt(u.values.at(0), &stored);
    const int zones = ok && stored >= 1 && stored <= kZoneLimit ? stored : kDefaultZones;
    u.tag->UpdateValue(zones, 0, QVariant());
    t.nbrZones = zones;
    t.nbrBoxes = VoithLVM6Instance::BoxCount(zones, t.zonesPerBox);
    t.nbrSwitches = VoithLVM6Instance::SwitchCount(t.nbrBoxes);
    t.SetNbrZones(zones);
}

void VoithLVM6Tags::takeLinkSettings(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeTexts(t, u, t.m_linkSettings, t.nbrBoxes, "link #%1 IP address: '%2'");
    PublishTexts(u, t.m_linkSettings);
}

void VoithLVM6Tags::takeLinkMacs(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeTexts(t, u, t.m_linkMacs, t.nbrBoxes, "link #%1 MAC address: '%2'");
    PublishTexts(u, t.m_linkMacs);
}

void VoithLVM6Tags::takeSwitchIps(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeTexts(t, u, t.m_switchIps, t.nbrSwitches, "switch #%1 IP address: '%2'");
    PublishTexts(u, t.m_switchIps);
}

void VoithLVM6Tags::takeSwitchMacs(VoithLVM6Instance &t, const TagUpdate &u)
{
    // A switch named by the parameter takes its MAC address from there; the others keep
    // the tag's and join the list the discovery searches.
    QStringList &list = t.m_discovery.switchAddressPorts;
    t.m_switchMacs.clear();
    for (int i = 0; i < t.nbrSwitches; ++i) {
        QString mac = QStringLiteral("00-00-00-00-00-00");
        const QString stored = u.values.value(i).toString();
        if (i < list.size() && !list.at(i).isEmpty()) {
            mac = list.at(i);
        } else if (!stored.isEmpty()) {
            mac = stored;
            list.append(stored);
        }
        t.m_switchMacs << mac;
        t.Log(1, QStringLiteral("switch #%1 MAC address: '%2'").arg(i + 1).arg(mac));
    }
    PublishTexts(u, t.m_switchMacs);
}

void VoithLVM6Tags::takePollCycle(VoithLVM6Instance &t, const TagUpdate &u)
{
    t.TakeScalar(u, t.m_pollCycle);
    // A running timer goes on with the new interval, a stopped one stays stopped.
    t.m_pollTimer.setInterval(ScaledInterval(t.m_pollCycle));
}

void VoithLVM6Tags::takeLinkTimeout(VoithLVM6Instance &t, const TagUpdate &u)
{
    // The links keep their own time-outs; this is the instance's setting.
    t.TakeScalar(u, t.m_linkTimeout);
}

void VoithLVM6Tags::presetLinkTimeout(VoithLVM6Instance &t, const TagUpdate &)
{
    t.m_linkTimeout = 2 * t.m_pollCycle;
}

void VoithLVM6Tags::takeActuatorSystem(VoithLVM6Instance &t, const TagUpdate &u)
{
    bool ok = false;
    const int system =
        GetParameterText(t.m_arguments, t.InstanceName() + QStringLiteral(".Setup.ActuatorSystem"))
            .trimmed()
            .toInt(&ok);
    t.actuatorSystem = ok && system >= 1 && system <= 51 ? system : kDefaultSystem;
    u.tag->UpdateValue(t.actuatorSystem, 0, QVariant());
}

JorvVArray VoithLVM6Tags::tagNames(const VoithLVM6Instance &t)
{
    return t.TagNames();
}

void VoithLVM6Tags::publishNames(VoithLVM6Instance &, const TagUpdate &u)
{
    JorvVArray names = u.values;
    u.tag->Update(names, 0, QStringLiteral("publisher"));
}

} // namespace voithlvm6
} // namespace jvl
