// The instance's start and end, and its base tables: the counts of the beam and its coupler
// modules, the link settings, the listing of the setup tags and the link state.
#include "solidssprayinstance.h"

#include <jorvlib/bridgepublication.h>

#include <QtCore/QtNumeric>

#include <algorithm>

namespace jvl {

struct SolidsSprayInstance::TagSet
{
    using I = SolidsSprayInstance;
    using Spec = TagSpecFor<I>;

    // A count taken from the tag when it lies in its range (else the default stays), then
    // published and logged.
    template <int SolidsSprayCounts::*Field>
    static void takeCount(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_counts.*Field);
        t.Log(1, QStringLiteral("%1: %2").arg(countText(u.spec.suffix)).arg(t.m_counts.*Field));
    }
    // A stored system type is kept in the database but every start publishes this driver's.
    static void takeActuatorSystem(I &t, const TagUpdate &u)
    {
        t.m_counts.actuatorSystem = 28;
        u.tag->UpdateChanged(t.m_counts.actuatorSystem, 0, QVariant());
    }
    static void takeLinkSettings(I &t, const TagUpdate &u)
    {
        t.m_linkSettings = u.values.value(0).toString().trimmed();
        t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link settings: %1").arg(t.m_linkSettings));
    }
    static void updatePollCycle(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.TakeScalar(u, t.m_pollCycle);
        t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link poll cycle: %1").arg(t.m_pollCycle));
    }
    static void updateLinkTimeout(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.TakeScalar(u, t.m_linkTimeout);
        t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link timeout: %1").arg(t.m_linkTimeout));
    }
    // The tags created before the listing (it is owned by the time it is published).
    static JorvVArray listedNames(const I &t, const BridgePublication *listing)
    {
        JorvVArray names;
        for (BridgePublication *tag : t.Tags()) {
            if (tag != listing)
                names.append(QVariant(tag->getName()));
        }
        return names;
    }
    static JorvVArray tagNames(const I &t) { return listedNames(t, nullptr); }
    static void publishNames(I &t, const TagUpdate &u)
    {
        JorvVArray names = listedNames(t, u.tag);
        if (!names.isEmpty())
            u.tag->Update(names, 0, QStringLiteral("publisher"));
    }
    static QString countText(const char *suffix);
    static JorvVArray conversionTable1(const I &) { return JorvVArray{0.0, 0.0, 0.17, 50.0, 0.68, 100.0}; }
    static JorvVArray conversionTable3(const I &) { return JorvVArray{0.0, 0.0, 0.17, 15.0, 0.68, 30.0}; }

    // A write of the conversion table of the set: pressures within 0..100 bar and flows
    // within 0..10000 l/min are taken, then the law is fitted again (a table that gives
    // none keeps the law in force) and published. A write reaching past the six values is
    // ignored as a whole.
    template <int Set>
    static void updateConversionTable(I &t, const TagUpdate &u)
    {
        if (u.index < 0 || u.values.isEmpty())
            return;
        t.Log(1, QStringLiteral("update triggered, index=%1, size=%2, array[0]=%3")
                     .arg(u.index).arg(u.values.size()).arg(u.values.at(0).toString()));
        FlowTable &table = t.m_conversionTable[Set];
        if (u.index + u.values.size() > int(table.size()))
            return;
        for (int k = u.index; k < u.index + u.values.size(); ++k) {
            bool ok = false;
            const double v = u.values.at(k - u.index).toDouble(&ok);
            const double limit = k % 2 == 0 ? 100.0 : 10000.0;
            if (ok && v >= 0.0 && v <= limit)
                table[k] = v;
        }
        FlowCoefficients &law = t.m_conversion[Set];
        FlowLogRange range;
        range.last = t.m_pressureDiffMaximum;
        range.step = 0.01;
        CalculateConversionCoefficients(table, law, range);
        if (BridgePublication *coefficients = t.Tag(QLatin1String(Set == 0 ? ".Setup.Conversion.Coeff1"
                                                                               : ".Setup.Conversion.Coeff3"))) {
            const JorvDoubleArray abc{law.a, law.b, law.c};
            coefficients->UpdateChanged(abc, 0, 0, QVariant(), 2);
        }
    }

    // Every update of the slopes, the instance's own included: a slope of (almost) zero
    // would divide the solids flow by zero, so it becomes the default and is published.
    static void updateSolidsFlowSlope(I &t, const TagUpdate &u)
    {
        if (u.index < 0 || u.values.isEmpty())
            return;
        JorvDoubleArray &slopes = t.m_solidsFlowSlopes;
        const int end = qMin(u.index + u.values.size(), int(slopes.size()));
        for (int k = u.index; k < end; ++k) {
            bool ok = false;
            const double v = u.values.at(k - u.index).toDouble(&ok);
            if (ok && qIsFinite(v))
                slopes[k] = v;
            if (qAbs(slopes[k]) < 0.001)
                slopes[k] = kDefaultSolidsFlowSlope;
        }
        u.tag->UpdateChanged(slopes, 0, 0, QVariant(), 2);
    }
    static void sizeZoneArrays(I &t)
    {
        t.m_solidsFlowSlopes.resize(t.m_counts.nbrZones);
        std::fill(t.m_solidsFlowSlopes.begin(), t.m_solidsFlowSlopes.end(), kDefaultSolidsFlowSlope);
    }

    static constexpr double kDefaultSolidsFlowSlope = 163.835;
};

namespace {

using I = SolidsSprayInstance;
using Spec = TagSpecFor<I>;
using Tags = SolidsSprayInstance::TagSet;
using C = SolidsSprayCounts;

const char kDefaultLinkSettings[] = "192.168.10.200:502";

struct CountText
{
    const char *suffix;
    const char *text;
};

const CountText kCountTexts[] = {
    {".Setup.NbrZones", "Jorv SolidsSpray actuator: number of zones"},
    {".Setup.FeedGroupSize", "Jorv SolidsSpray actuator: actuator's feed group size per commonly fed zones [4]"},
    {".Setup.ZoneGroupSize", "Jorv SolidsSpray actuator: actuator's zone group size per zone PWM + AI group [2]"},
    {".Setup.NbrDIModules", "Jorv SolidsSpray actuator: actuator's number of digital input modules [0]"},
    {".Setup.NbrDIChannels", "Jorv SolidsSpray actuator: actuator's number of digital input channels [8]"},
    {".Setup.NbrDOModules", "Jorv SolidsSpray actuator: actuator's number of digital output modules [0]"},
    {".Setup.NbrDOChannels", "Jorv SolidsSpray actuator: actuator's number of digital output channels [8]"},
    {".Setup.NbrAIModules", "Jorv SolidsSpray actuator: actuator's number of analog input modules [0]"},
    {".Setup.NbrAIChannels", "Jorv SolidsSpray actuator: actuator's number of analog input channels [8]"},
    {".Setup.NbrAOModules", "Jorv SolidsSpray actuator: actuator's number of analog output modules [0]"},
    {".Setup.NbrAOChannels", "Jorv SolidsSpray actuator: actuator's number of analog output channels [2]"},
    {".Setup.NbrPWMModules", "Jorv SolidsSpray actuator: actuator's number of PWM output modules [1]"},
    {".Setup.NbrPWMChannels", "Jorv SolidsSpray actuator: actuator's number of PWM output channels [2]"},
    {".Setup.NbrZoneAIChannels",
     "Jorv SolidsSpray actuator: actuator's number of zone pressure analog input channels [8]"},
};

Spec Count(const char *suffix, int initial, int minimum, int maximum, const char *description,
           void (*take)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Int, initial, description)
        .range(minimum, maximum, initial, Refusal::KeepAndRepublish)
        .created(take);
}

const Spec kCounts[] = {
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 28,
         "Jorv SolidsSpray actuator setup data: actuator system type [28=EtherCatEK9000SolidsSpray]")
        .created(&Tags::takeActuatorSystem),
    Count(".Setup.NbrZones", 2, 1, 200, "Jorv SolidsSpray actuator setup data: number of zones [2]",
          &Tags::takeCount<&C::nbrZones>),
    Count(".Setup.FeedGroupSize", 4, 1, 16,
          "Jorv SolidsSpray actuator setup data: zones fed by one feeding pressure [4]",
          &Tags::takeCount<&C::feedGroupSize>),
    Count(".Setup.ZoneGroupSize", 2, 1, 8,
          "Jorv SolidsSpray actuator setup data: zones sharing one group of PWM and analog input modules [2]",
          &Tags::takeCount<&C::zoneGroupSize>),
    Count(".Setup.NbrDIModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: digital input modules [0]",
          &Tags::takeCount<&C::nbrDIModules>),
    Count(".Setup.NbrDIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per digital input module [8]",
          &Tags::takeCount<&C::nbrDIChannels>),
    Count(".Setup.NbrDOModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: digital output modules [0]",
          &Tags::takeCount<&C::nbrDOModules>),
    Count(".Setup.NbrDOChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per digital output module [8]",
          &Tags::takeCount<&C::nbrDOChannels>),
    Count(".Setup.NbrAIModules", 0, 0, 2,
          "Jorv SolidsSpray actuator setup data: general analog input modules [0]",
          &Tags::takeCount<&C::nbrAIModules>),
    Count(".Setup.NbrAIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per general analog input module [8]",
          &Tags::takeCount<&C::nbrAIChannels>),
    Count(".Setup.NbrAOModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: analog output modules [0]",
          &Tags::takeCount<&C::nbrAOModules>),
    Count(".Setup.NbrAOChannels", 2, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per analog output module [2]",
          &Tags::takeCount<&C::nbrAOChannels>),
    Count(".Setup.NbrPWMModules", 0, 0, 32, "Jorv SolidsSpray actuator setup data: general PWM modules [0]",
          &Tags::takeCount<&C::nbrPWMModules>),
    Count(".Setup.NbrPWMChannels", 2, 1, 8, "Jorv SolidsSpray actuator setup data: channels per PWM module [2]",
          &Tags::takeCount<&C::nbrPWMChannels>),
    Count(".Setup.NbrZoneAIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per zone analog input module [8]",
          &Tags::takeCount<&C::nbrZoneAIChannels>),
};

const Spec kConversion[] = {
    // Not stored: the instance publishes the sets it fits from the tables at every start.
    Spec(".Setup.Conversion.Coeff1", TagKind::Volatile, QMetaType::Double, 0.0,
         "Jorv SolidsSpray actuator setup data: pressure / flow conversion coefficients #1 A(0), B(1) & C(2)")
        .columns(3),
    Spec(".Setup.Conversion.Coeff3", TagKind::Volatile, QMetaType::Double, 0.0,
         "Jorv SolidsSpray actuator setup data: pressure / flow conversion coefficients #3 A(0), B(1) & C(2)")
        .columns(3),
    Spec(".Setup.Conversion.Table1", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "Jorv SolidsSpray actuator setup data: pressure / flow conversion table #1 with pressure -> flow value "
         "pairs")
        .columns(2)
        .rows(3)
        .initialValues(&Tags::conversionTable1)
        .handler(&Tags::updateConversionTable<0>, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Setup.Conversion.Table3", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "Jorv SolidsSpray actuator setup data: pressure / flow conversion table #3 with pressure -> flow value "
         "pairs")
        .columns(2)
        .rows(3)
        .initialValues(&Tags::conversionTable3)
        .handler(&Tags::updateConversionTable<1>, TagSignal::WriteRequest, kHandlerLogs),
};

const Spec kSetPoints[] = {
    Spec(".Set.SolidsFlowSlope", TagKind::StoredResizable, QMetaType::Double, 163.835,
         "Jorv SolidsSpray actuator setup data: slopes for solids flow scaling [163.83]")
        .columns(1, I::Zones)
        .handler(&Tags::updateSolidsFlowSlope, TagSignal::EveryUpdate),
};

const Spec kLink[] = {
    // A write is stored; the running link keeps the settings it started with.
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QString::fromLatin1(kDefaultLinkSettings),
         "Jorv SolidsSpray actuator: link settings of EtherCAT EK9000 controller: address[:port[:slave]], "
         "e.g. 192.168.10.200, 192.168.10.200:502, or 127.0.0.1:7 for simulation")
        .created(&Tags::takeLinkSettings),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 200,
         "Jorv SolidsSpray actuator: polling cycle time [200ms], determines the global actuator polling")
        .range(0, 10000, 200, Refusal::Fallback)
        .handler(&Tags::updatePollCycle),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Jorv SolidsSpray actuator: link timeout [30000ms], determines receive timeout checking when waiting "
         "for a reply from the actuators")
        .range(0, 60000, 30000, Refusal::Fallback)
        .handler(&Tags::updateLinkTimeout),
};

// Refuses writes.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv SolidsSpray actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv SolidsSpray actuator: link status of EtherCAT EK9000 controller, each group uses one bit in "
         "ascending order"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv SolidsSpray actuator: link heartbeat, increments every second and wraps around after 1 hour at "
         "3600"),
};

} // namespace

QString SolidsSprayInstance::TagSet::countText(const char *suffix)
{
    for (const CountText &c : kCountTexts) {
        if (qstrcmp(c.suffix, suffix) == 0)
            return QString::fromLatin1(c.text);
    }
    return QString::fromLatin1(suffix);
}

SolidsSprayInstance::SolidsSprayInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcSolidsSpray)
{
    Log(1, QStringLiteral("<%1>").arg(name));
    if (!OpenDatabase(name))
        return;
    SetInstanceName(name + QStringLiteral(".SolidsSpray"));
    CreateTags(TagTable(kCounts));
    Log(1, QStringLiteral("Jorv SolidsSpray actuator: feed groups: %1, zone groups: %2, zone PWMs: %3, zone AIs: %4")
               .arg(m_counts.feedGroups())
               .arg(m_counts.zoneGroups())
               .arg(m_counts.zonePWMModules())
               .arg(m_counts.zoneAIModules()));
    CreateTags(TagTable(kLink));
    TagSet::sizeZoneArrays(*this);
    CreateTags(TagTable(kConversion));
    CreateTags(TagTable(kSetPoints));
    CreateTags(TagTable(kListing));
    CreateTags(TagTable(kLinkState));
}

SolidsSprayInstance::~SolidsSprayInstance()
{
    Log(1, QStringLiteral("<%1>").arg(InstanceName()));
    PublishValue(".Link.Connected", 0);
    m_heartBeat = 0;
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->UpdateChanged(m_heartBeat, 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase();
}

} // namespace jvl
