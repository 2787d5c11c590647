// The instance's start and end, and its base tables: verbose level, the counts of the zones
// and the terminal modules, the link settings and timing, the setup listing, the link state
// and the alarm data.
#include "festosbxinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QDateTime>

namespace jvl {

Q_LOGGING_CATEGORY(lcFestoSbx, "jorv.plugin.festo-sbx")

struct FestoSbxInstance::BaseTags
{
    using I = FestoSbxInstance;

    // A count taken from the tag when it lies in its range (else the default stays), then
    // published and logged.
    template <int FestoSbxCommon::*Field>
    static void takeCount(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_c.*Field);
        if (Field != &FestoSbxCommon::nbrZones)
            t.Log(1, QStringLiteral("actuator's %1: %2").arg(QString::fromLatin1(u.spec.description)
                                                                  .section(QLatin1String(": "), 1))
                         .arg(t.m_c.*Field));
    }
    // The stored type stays in the database; every start publishes this driver's.
    static void takeActuatorSystem(I &t, const TagUpdate &u)
    {
        t.m_c.actuatorSystem = 26;
        u.tag->UpdateChanged(t.m_c.actuatorSystem, 0, QVariant());
    }
    static void takeLinkSettings(I &t, const TagUpdate &u)
    {
        t.m_linkSettings.clear();
        for (int g = 0; g < t.m_c.groups(); ++g) {
            t.m_linkSettings << u.values.value(g).toString().trimmed();
            t.Log(1, QStringLiteral("link settings group #%1: %2").arg(g + 1).arg(t.m_linkSettings.last()));
        }
    }
    // The running links keep the settings they started with.
    static void linkSettingsWritten(I &t, const TagUpdate &u)
    {
        t.Log(1, QStringLiteral("link settings written by '%1', applied at the next start: %2")
                     .arg(u.updater.toString(), LinkSettingsText(u.values)));
    }
    static QString LinkSettingsText(const JorvVArray &values)
    {
        QStringList texts;
        for (const QVariant &v : values)
            texts << v.toString();
        return texts.join(QStringLiteral(", "));
    }
    static void updatePollCycle(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        // Applies from the poll timer's next start.
        t.TakeScalar(u, t.m_c.pollCycle);
    }
    static void updateLinkTimeout(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        t.TakeScalar(u, t.m_c.linkTimeout);
        t.m_links.setRetryInterval(t.m_c.linkTimeout);
        if (t.m_c.linkTimeout > 0 && t.ConnectedMask() == 0)
            t.m_links.startReconnect(t.m_c.linkTimeout);
        else
            t.m_links.stopReconnect();
    }
    static JorvVArray tagNames(const I &t) { return t.TagNames(); }
    static void publishNames(I &t, const TagUpdate &u) { PublishTagNames(t, u.tag); }
};

namespace {

using I = FestoSbxInstance;
using Spec = TagSpecFor<I>;
using BaseTagSet = FestoSbxInstance::BaseTags;
using C = FestoSbxCommon;

const char kDefaultLinkSettings[] = "192.168.10.220:502";

Spec Count(const char *suffix, int initial, int minimum, int maximum, const char *description,
           void (*take)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Int, initial, description)
        .range(minimum, maximum, initial, Refusal::KeepAndRepublish)
        .created(take);
}

const Spec kVerbose[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "Jorv Festo-SBX actuator: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
};

// Read once at start: a change takes effect at the next start of the instance.
const Spec kCounts[] = {
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 26,
         "Jorv Festo-SBX actuator setup data: actuator system type [26=FestoMultiplexedSteambox]")
        .created(&BaseTagSet::takeActuatorSystem),
    Count(".Setup.NbrZones", 10, 1, 500, "Jorv Festo-SBX actuator setup data: number of zones [10]",
          &BaseTagSet::takeCount<&C::nbrZones>),
    Count(".Setup.NbrDIModules", 0, 0, 16, "Jorv Festo-SBX actuator setup data: number of digital input modules [0]",
          &BaseTagSet::takeCount<&C::nbrDIModules>),
    Count(".Setup.NbrDOModules", 1, 1, 16,
          "Jorv Festo-SBX actuator setup data: number of digital output modules [1]",
          &BaseTagSet::takeCount<&C::nbrDOModules>),
    Count(".Setup.NbrDOChannels", 4, 1, 32,
          "Jorv Festo-SBX actuator setup data: number of digital output channels [4]",
          &BaseTagSet::takeCount<&C::nbrDOChannels>),
    Count(".Setup.NbrAIModules", 1, 1, 16, "Jorv Festo-SBX actuator setup data: number of analog input modules [1]",
          &BaseTagSet::takeCount<&C::nbrAIModules>),
    Count(".Setup.NbrAIChannels", 4, 1, 32,
          "Jorv Festo-SBX actuator setup data: number of analog input channels [4]",
          &BaseTagSet::takeCount<&C::nbrAIChannels>),
    Count(".Setup.NbrAOModules", 1, 1, 16,
          "Jorv Festo-SBX actuator setup data: number of analog output modules [1]",
          &BaseTagSet::takeCount<&C::nbrAOModules>),
    Count(".Setup.NbrAOChannels", 1, 1, 16,
          "Jorv Festo-SBX actuator setup data: number of analog output channels [1]",
          &BaseTagSet::takeCount<&C::nbrAOChannels>),
    Count(".Setup.ZoneGroupSize", 16, 1, 32,
          "Jorv Festo-SBX actuator setup data: zone group size per IP converter [16]",
          &BaseTagSet::takeCount<&C::zoneGroupSize>),
};

const Spec kLink[] = {
    // Read at start only: a write is stored and applies from the next start.
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString,
         QString::fromLatin1(kDefaultLinkSettings),
         "Jorv Festo-SBX actuator: link settings of Festo CPX-FB36 controller, one column per zone group: "
         "address[:port[:slave]], e.g. 192.168.10.220, 192.168.10.220:502, or 127.0.0.1:7:1 for simulation")
        .columns(1, I::Groups)
        .created(&BaseTagSet::takeLinkSettings)
        .handler(&BaseTagSet::linkSettingsWritten)
        .notPrimed(),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 25,
         "Jorv Festo-SBX actuator: polling cycle time [50ms], determines the global actuator polling")
        .range(0, 10000, 25, Refusal::Fallback)
        .handler(&BaseTagSet::updatePollCycle, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Jorv Festo-SBX actuator: link timeout [30000ms], determines receive timeout checking when waiting for a "
         "reply from the actuators")
        .range(0, 60000, 30000, Refusal::Fallback)
        .handler(&BaseTagSet::updateLinkTimeout, TagSignal::WriteRequest, kHandlerLogs),
};

const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv Festo-SBX actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&BaseTagSet::tagNames)
        .created(&BaseTagSet::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator: link status of Festo CPX-FB36 controller, each group uses one bit in ascending "
         "order"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, -1,
         "Jorv Festo-SBX actuator: link heartbeat, increments every second and wraps around at 999999999"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv Festo-SBX actual data: alarm data with fixed assignments for all actuator alarms, 0 = general "
         "alarms, 1-500 = zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(600),
};

} // namespace

int FestoSbxInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_c.nbrZones;
    case Groups:
        return m_c.groups();
    case DIWords:
        return m_c.diWordsPerGroup();
    case DOWords:
        return m_c.doWordsPerGroup();
    case AIWords:
        return m_c.aiWordsPerGroup();
    case AOWords:
        return m_c.aoWordsPerGroup();
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

FestoSbxInstance::FestoSbxInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcFestoSbx)
{
    if (!OpenDatabase(name, 0))
        return;
    SetInstanceName(name + QStringLiteral(".FestoSBX"));
    // The simulated setpoints' draws.
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));
    CreateTags(TagTable(kVerbose));
    CreateTags(TagTable(kCounts));
    CreateTags(TagTable(kLink));
    m_c.SetNbrZones(m_c.nbrZones);
    SetupTags::create(*this);

    m_analogReports = QVector<int>(m_c.groups(), 0);
    m_digitalReports = QVector<int>(m_c.groups(), 0);
    m_statusReports = QVector<int>(m_c.groups(), 0);
    m_groupRead = QVector<bool>(m_c.groups(), false);
    for (int g = 0; g < m_c.groups(); ++g)
        m_sequencers.append(new FestoSbxSequencer(this, g, this));

    CreateTags(TagTable(kListing));
    CreateTags(TagTable(kLinkState));
    ActualTags::create(*this);

    createLinks();
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &FestoSbxInstance::LinkPollCycleTriggered);
    if (m_c.simulationMode) {
        initSimulatedInputs();
        QTimer::singleShot(ScaledInterval(5000), this, &FestoSbxInstance::LinkReconnectTriggered);
    } else {
        m_links.startReconnect(5000);
    }
    Log(1, QStringLiteral("starting link reconnect timer with an interval of %1 [ms]").arg(5000));
}

FestoSbxInstance::~FestoSbxInstance()
{
    m_links.stopReconnect();
    m_pollTimer.stop();
    if (m_c.simulationMode) {
        m_c.systemRetracted = 1;
        PublishChanged(".Act.SystemRetracted", JorvIntArray{m_c.systemRetracted});
    }
    disconnect(&m_links, nullptr, this, nullptr);
    m_links.releaseAll();
    qDeleteAll(m_sequencers);
    m_sequencers.clear();
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(0), 0, QStringLiteral("publisher"));
    m_heartBeat = 0;
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->Update(QVariant(m_heartBeat), 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase(0);
}

void FestoSbxInstance::SequencerLog(int level, const QString &text) const
{
    Log(level, text);
}

} // namespace jvl
