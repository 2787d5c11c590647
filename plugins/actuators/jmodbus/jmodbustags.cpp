// The instance's start and end, and its base tables: verbose level, link settings and
// timing, the counts, the setup listing, the link state and the alarm data.
#include "jmodbusinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QDateTime>

namespace jvl {

Q_LOGGING_CATEGORY(lcJModBus, "jorv.plugin.jmodbus")

struct JModBusInstance::BaseTags
{
    using I = JModBusInstance;

    static void takeLinkSettings(I &t, const TagUpdate &u)
    {
        t.m_linkSettings = u.values.value(0).toString().trimmed();
        t.Log(1, QStringLiteral("JModBus actuator: link settings: %1").arg(t.m_linkSettings));
    }
    // The running line keeps the settings it started with.
    static void linkSettingsWritten(I &t, const TagUpdate &u)
    {
        t.Log(1, QStringLiteral("link settings written by '%1', applied at the next start: %2")
                     .arg(u.updater.toString(), u.values.value(0).toString()));
    }
    static void updatePollCycle(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        t.TakeScalar(u, t.m_c.pollCycle);
        t.m_pollTimer.start(ScaledInterval(t.m_c.pollCycle));
        t.m_links.setExchangeWindow(t.m_c.pollCycle + qMax(0, t.m_c.linkTimeout));
    }
    static void updateLinkTimeout(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.LogUpdateRequest(1, u.tag, u.values, u.index);
        t.TakeScalar(u, t.m_c.linkTimeout);
        t.m_links.setRetryInterval(t.m_c.linkTimeout);
        t.m_links.setExchangeWindow(t.m_c.pollCycle + qMax(0, t.m_c.linkTimeout));
        // A lost line stays down until a positive timeout is written.
        if (t.m_c.linkTimeout < 1)
            t.m_links.stopReconnect();
        else if (t.m_links.count() > 0 && !t.Connected() && !t.m_c.simulationMode && t.m_countsAccepted)
            t.m_links.startReconnect(t.m_c.linkTimeout);
    }
    // The stored type stays in the database; every start publishes this driver's.
    static void takeActuatorSystem(I &t, const TagUpdate &u)
    {
        t.m_c.actuatorSystem = 40;
        u.tag->UpdateChanged(t.m_c.actuatorSystem, 0, QVariant());
    }
    static void takeZones(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_c.nbrZones);
    }
    static void takeGroupSize(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_c.groupSize);
        t.Log(1, QStringLiteral("JModBus actuator: group size per slave: %1").arg(t.m_c.groupSize));
    }
    static JorvVArray tagNames(const I &t)
    {
        return t.TagNames();
    }
    static void publishNames(I &t, const TagUpdate &u)
    {
        JorvVArray names = t.TagNames(u.tag);
        if (!names.isEmpty())
            u.tag->Update(names, 0, QStringLiteral("publisher"));
    }
};

namespace {

using I = JModBusInstance;
using Spec = TagSpecFor<I>;
using BaseTagSet = JModBusInstance::BaseTags;

Spec Setting(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description);
}

const Spec kLink[] = {
    Setting(".VerboseLevel", QMetaType::Int, 1,
           "JModBus actuator: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
    // Read at start only: a write is stored and applies from the next start.
    Setting(".Link.Settings", QMetaType::QString, QStringLiteral("COM2,38400,N,8,1"),
           "JModBus actuator: link settings of Modbus serial link [COM2,38400,N,8,1]")
        .created(&BaseTagSet::takeLinkSettings)
        .handler(&BaseTagSet::linkSettingsWritten)
        .notPrimed(),
    Setting(".Link.PollCycle", QMetaType::Int, 10000,
           "JModBus actuator: polling cycle time [5s], determines the global actuator polling")
        .range(1000, 30000, 10000, Refusal::Fallback)
        .handler(&BaseTagSet::updatePollCycle, TagSignal::WriteRequest, kHandlerLogs),
    Setting(".Link.Timeout", QMetaType::Int, 10000,
           "JModBus actuator: link timeout [10000ms], determines receive timeout checking when waiting for a reply "
           "from the actuators")
        .range(0, 60000, 10000, Refusal::Fallback)
        .handler(&BaseTagSet::updateLinkTimeout, TagSignal::WriteRequest, kHandlerLogs),
};

// Read once at start: a change takes effect at the next start of the instance.
const Spec kCounts[] = {
    Setting(".Setup.ActuatorSystem", QMetaType::Int, 40,
           "JModBus actuator setup data: actuator system type [21=Valmet/Metso steambox]")
        .created(&BaseTagSet::takeActuatorSystem),
    Setting(".Setup.NbrZones", QMetaType::Int, 8, "JModBus actuator setup data: number of zones of the link [8]")
        .range(1, JModBusCommon::kMaxZones, 8)
        .created(&BaseTagSet::takeZones),
    Setting(".Setup.GroupSize", QMetaType::Int, 8, "JModBus actuator setup data: group size per slave [8]")
        .range(1, JModBusCommon::kMaxGroupSize, 8)
        .created(&BaseTagSet::takeGroupSize),
};

const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "JModBus actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&BaseTagSet::tagNames)
        .created(&BaseTagSet::publishNames),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "JModBus actuator: link status of Modbus serial link"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "JModBus actuator: link heartbeat, increments every second and wraps around at 100"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "JModBus actual data: alarm data with fixed assignments for all actuator alarms, 0 = general alarms, "
         "1-500 = zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(JModBusCommon::kAlarmWords),
};

} // namespace

int JModBusInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_c.nbrZones;
    case Slaves:
        return m_c.nbrSlaves;
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

JModBusInstance::JModBusInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcJModBus)
{
    if (!OpenDatabase(name, 0))
        return;
    SetInstanceName(name + QStringLiteral(".JModBus"));
    // The simulated setpoints' draws.
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));
    CreateTags(TagTable(kLink));
    CreateTags(TagTable(kCounts));

    m_c.nbrSlaves = JModBusCommon::SlavesFor(m_c.nbrZones, m_c.groupSize);
    Log(1, QStringLiteral("JModBus actuator: number of slaves: %1").arg(m_c.nbrSlaves));
    const QString problem = JModBusCommon::CountsProblem(m_c.nbrZones, m_c.groupSize);
    if (!problem.isEmpty()) {
        // Served as configured, every cycle would fail or leave zones out.
        m_countsAccepted = false;
        Log(0, QStringLiteral("*** configuration refused: %1; the Modbus link is not set up ***").arg(problem));
    }
    m_c.SetNbrZones(m_c.nbrZones);
    SetupTags::create(*this);
    CreateTags(TagTable(kListing));
    CreateTags(TagTable(kLinkState));
    ActualTags::create(*this);

    createLink();
    connect(&m_pollTimer, &QTimer::timeout, this, &JModBusInstance::LinkPollCycleTriggered);
    m_pollTimer.start(ScaledInterval(m_c.pollCycle));
    if (m_c.simulationMode) {
        m_links.setAllConnected(true);
        publishConnected();
    } else if (m_countsAccepted && !m_linkSettings.isEmpty()) {
        if (m_c.linkTimeout > 0)
            m_links.startReconnect(m_c.linkTimeout);
        LinkReconnectTriggered();
    }
}

JModBusInstance::~JModBusInstance()
{
    m_pollTimer.stop();
    m_links.stopReconnect();
    m_links.stopHeartBeat();
    disconnect(&m_links, nullptr, this, nullptr);
    m_links.releaseAll();
    m_links.setAllConnected(false);
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(false), 0, QStringLiteral("publisher"));
    m_links.resetHeartBeat();
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->Update(QVariant(0), 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase(0);
}

} // namespace jvl
