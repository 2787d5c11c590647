// The instance's start and end, and its base tables: the link settings and timing, the
// counts of the zones and the bus modules, the setup listing, the link state and the alarm
// data; the heartbeat, the group barriers and the driver's callbacks.
#include "ibsg4sbxinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QDateTime>
#include <QtCore/QMutexLocker>

namespace jvl {

Q_LOGGING_CATEGORY(lcIbsG4Sbx, "jorv.plugin.ibsg4-sbx")

IbsG4SbxBusListener::~IbsG4SbxBusListener() = default;

// The sizes follow the module and channel counts as they stand at the call, so the counts have to
// be taken first. One analog module with 4 channels gives 4 words, which is room for the
// converters of groups 0 to 3. Every array starts again at zero or empty, so images filled earlier
// are lost.
void IbsG4SbxWorkingCopy::ZoneArraysResized()
{
    ResetArray(moduleList, 4 * kModuleRows, 0);
    moduleNames = QVector<QString>(kModuleRows);
    ResetArray(busConfigRef, 2 * kModuleRows, 0);
    ResetArray(digitalInputs, nbrDIModules, quint16(0));
    ResetArray(digitalOutputs, nbrDOModules, quint16(0));
    ResetArray(analogOutputs, nbrAOModules * nbrAOChannels, quint16(0));
}

// The callbacks the tables below point to. They are static and take the instance as an argument,
// so a table row can hold a plain function pointer; the nested type gives them access to the
// private members.
struct IbsG4SbxInstance::BaseTags
{
    using I = IbsG4SbxInstance;

    // A count taken from the tag when it lies in its range (else the fallback), then
    // published and logged.
    template <int IbsG4SbxCommon::*Field>
    static void takeCount(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_c.*Field);
        u.tag->UpdateChanged(t.m_c.*Field, 0, QVariant());
        t.Log(1, QStringLiteral("%1: %2").arg(QString::fromLatin1(u.spec.description)).arg(t.m_c.*Field));
    }
    // The stored type stays in the database; every start publishes this driver's.
    static void takeActuatorSystem(I &t, const TagUpdate &u)
    {
        t.m_c.actuatorSystem = 17;
        u.tag->UpdateChanged(t.m_c.actuatorSystem, 0, QVariant());
    }
    static void takeLinkSettings(I &t, const TagUpdate &u)
    {
        // Has to be filled before the constructor's last line, which hands this string to the
        // driver.
        t.m_linkSettings = u.values.value(0).toString().trimmed();
        t.Log(1, QStringLiteral("Jorv IbsG4-SBX actuator: link settings: %1").arg(t.m_linkSettings));
    }
    // The running driver keeps the controller it opened.
    static void linkSettingsWritten(I &t, const TagUpdate &u)
    {
        t.Log(1, QStringLiteral("link settings written by '%1', applied at the next start: %2")
                     .arg(u.updater.toString(), u.values.value(0).toString()));
    }
    static void updatePollCycle(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        // The value is stored first, because the timer and the exchange window below are both
        // worked out from m_c.
        t.TakeScalar(u, t.m_c.pollCycle);
        RestartTimer(t.m_driver.pollTimer(), t.m_c.pollCycle);
        t.SetExchangeWindow();
        t.Log(1, QStringLiteral("Jorv IbsG4-SBX actuator: link poll cycle: %1").arg(t.m_c.pollCycle));
    }
    static void updateLinkTimeout(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        t.TakeScalar(u, t.m_c.linkTimeout);
        RestartTimer(t.m_driver.timeoutTimer(), t.m_c.linkTimeout);
        t.SetExchangeWindow();
        t.Log(1, QStringLiteral("Jorv IbsG4-SBX actuator: link timeout: %1").arg(t.m_c.linkTimeout));
    }
    // The time-out starts at twice the poll cycle; a stored one replaces it.
    static void doubledPollCycle(I &t, const TagUpdate &)
    {
        // Reads m_c.pollCycle as it stands now, so the order of the rows in kLink matters. A poll
        // cycle of 20 ms gives 40 ms.
        t.m_c.linkTimeout = 2 * t.m_c.pollCycle;
    }
    static JorvVArray tagNames(const I &t) { return t.TagNames(); }
    static void publishNames(I &t, const TagUpdate &u) { PublishTagNames(t, u.tag); }
};

namespace {

// Also the lower limit of the exchange window in SetExchangeWindow, so a change here moves both.
constexpr int kHeartBeatPeriod = 1000;  // ms

using I = IbsG4SbxInstance;
using Spec = TagSpecFor<I>;
using BaseTagSet = IbsG4SbxInstance::BaseTags;
using C = IbsG4SbxCommon;

// The initial value doubles as the fallback of the range, so it has to lie between minimum and
// maximum. Only the creation callback is set: no handler carries a later write into m_c.
Spec Count(const char *suffix, int initial, int minimum, int maximum, const char *description,
           void (*take)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Int, initial, description)
        .range(minimum, maximum, initial, Refusal::KeepAndRepublish)
        .created(take);
}

// Both timing rows accept 0, and RestartTimer then stops the driver's timer instead of starting it
// with no delay.
const Spec kLink[] = {
    // Read at start only: a write is stored and applies from the next start.
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("IBB1N1"),
         "Jorv IbsG4-SBX actuator: link settings of Interbus-S G4 controller [IBB1N1]")
        .created(&BaseTagSet::takeLinkSettings)
        .handler(&BaseTagSet::linkSettingsWritten)
        .notPrimed(),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 20,
         "Jorv IbsG4-SBX actuator: polling cycle time [10ms], determines the global actuator polling")
        .range(0, 1000, 20, Refusal::Fallback)
        .handler(&BaseTagSet::updatePollCycle)
        .primed(),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 10000,
         "Jorv IbsG4-SBX actuator: link timeout [10000ms], determines receive timeout checking when waiting for a "
         "reply from the actuators")
        .range(0, 60000, 10000, Refusal::Fallback)
        .created(&BaseTagSet::doubledPollCycle)
        .handler(&BaseTagSet::updateLinkTimeout)
        .primed(),
};

// Read once at start: a change takes effect at the next start of the instance.
const Spec kCounts[] = {
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 17,
         "Jorv IbsG4-SBX actuator setup data: actuator system type [16=VoithMultiplexedSteambox]")
        .created(&BaseTagSet::takeActuatorSystem),
    Count(".Setup.NbrZones", 10, 1, 500, "Jorv IbsG4-SBX actuator: number of zones [10]",
          &BaseTagSet::takeCount<&C::nbrZones>),
    Count(".Setup.NbrDIModules", 1, 1, 16,
          "Jorv IbsG4-SBX actuator: actuator's number of digital input modules [1]",
          &BaseTagSet::takeCount<&C::nbrDIModules>),
    Count(".Setup.NbrDOModules", 2, 2, 16,
          "Jorv IbsG4-SBX actuator: actuator's number of digital output modules [2]",
          &BaseTagSet::takeCount<&C::nbrDOModules>),
    Count(".Setup.NbrDOChannels", 16, 8, 32,
          "Jorv IbsG4-SBX actuator: actuator's number of digital output channels [16]",
          &BaseTagSet::takeCount<&C::nbrDOChannels>),
    Count(".Setup.NbrAOModules", 1, 1, 16,
          "Jorv IbsG4-SBX actuator: actuator's number of analog output modules [1]",
          &BaseTagSet::takeCount<&C::nbrAOModules>),
    Count(".Setup.NbrAOChannels", 4, 1, 16,
          "Jorv IbsG4-SBX actuator: actuator's number of analog output channels [4]",
          &BaseTagSet::takeCount<&C::nbrAOChannels>),
    Count(".Setup.ZoneGroupSize", 16, 1, 32,
          "Jorv IbsG4-SBX actuator: actuator's zone group size per IP converter [16]",
          &BaseTagSet::takeCount<&C::zoneGroupSize>),
};

// The number of rows is the size of m_tagList when TagUnitCount is asked, so the tables whose tags
// belong in the list have to be created before this one.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv IbsG4-SBX actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&BaseTagSet::tagNames)
        .created(&BaseTagSet::publishNames),
};

// The 600 columns of the alarm data are the indexes 0 to 599 that its description assigns.
const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "Jorv IbsG4-SBX actuator: link status of Interbus-S G4 controller"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv IbsG4-SBX actuator: link heartbeat, increments every second and wraps around at 100"),
    Spec(".AlarmData", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv IbsG4-SBX actual data: alarm data with fixed assignments for all actuator alarms, 0 = general "
         "alarms, 1-500 = zone alarms, 501-564 = controller alarms, 565-599 = spare alarms")
        .columns(600),
};

// The two configuration tags are published through this copy at the full length the bus sent,
// while the working copy keeps only what fits its rows.
JorvIntArray ToInts(const ibsg4::IbsG4Ints &ints)
{
    JorvIntArray a;
    for (int v : ints)
        a.append(v);
    return a;
}

} // namespace

// Turns the symbolic extents of the tables into sizes, read from the counts at the time of the
// call. The analog extent is a product: 2 modules with 4 channels give 8 words. Units not known
// here go to the base class.
int IbsG4SbxInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_c.nbrZones;
    case DIWords:
        return m_c.nbrDIModules;
    case DOWords:
        return m_c.nbrDOModules;
    case AOWords:
        return m_c.nbrAOModules * m_c.nbrAOChannels;
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

// The order matters: the counts size the arrays, the setup tables follow, and the sequencers come
// after both because their constructors read the address table and the image sizes. The driver
// starts last, since its callbacks publish to tags. If the database does not open, nothing after
// that is set up, neither sequencers nor heartbeat nor driver, and the destructor has to cope with
// that state.
IbsG4SbxInstance::IbsG4SbxInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcIbsG4Sbx)
{
    Log(1, QStringLiteral("<%1>").arg(name));
    if (!OpenDatabase(name, 1))
        return;
    SetInstanceName(name + QStringLiteral(".IbsG4-SBX"));
    // The simulated setpoints' draws.
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));
    CreateTags(TagTable(kLink));
    CreateTags(TagTable(kCounts));
    // takeCount has only stored the number in the field; this call gives the zone arrays and the
    // bus images their sizes.
    m_c.SetNbrZones(m_c.nbrZones);
    CreateSetupDataTags();

    // Rounds up, so a partly filled last group counts: with a group size of 16, 16 zones give 31 /
    // 16 = 1 group and 17 zones give 32 / 16 = 2. The count's range starts at 1, which keeps the
    // divisor from being zero.
    m_c.nbrZoneGroups = (m_c.nbrZones - 1 + m_c.zoneGroupSize) / m_c.zoneGroupSize;
    // One counter per group for each kind of report. BarrierReached uses the group number as index
    // into both the counters and m_sequencers, so their lengths have to agree.
    m_analogReports = QVector<int>(m_c.nbrZoneGroups, 0);
    m_digitalReports = m_analogReports;
    m_positionReports = m_analogReports;
    m_statusReports = m_analogReports;
    for (int g = 0; g < m_c.nbrZoneGroups; ++g)
        m_sequencers.append(new IbsG4SbxSequencer(this, g, this));

    CreateTags(TagTable(kListing));
    CreateTags(TagTable(kLinkState));
    CreateActualDataTags();

    connect(&m_heartBeatTimer, &QTimer::timeout, this, &IbsG4SbxInstance::LinkHeartBeatTriggered);
    m_heartBeatTimer.start(ScaledInterval(kHeartBeatPeriod));
    SetExchangeWindow();
    // BusStatusChanged and DigitalInputsChanged leave these two values alone in simulation, so
    // they are set here once. Without the link flag the sequencers would stay in their restart
    // step.
    if (m_c.simulationMode) {
        m_c.linkConnected = true;
        PublishLinkConnected();
        m_c.systemRetracted = 0;
        PublishRetracted();
    }
    m_driver.startIbsG4Driver(m_c.pollCycle, m_c.linkTimeout, m_linkSettings);
}

// The driver stops first, so that its callbacks no longer arrive while the sequencers and tags are
// taken down. The closing values are published before DeleteTags removes the tags they go to. The
// lookups by name are checked for null because the constructor may have returned before creating
// any tag.
IbsG4SbxInstance::~IbsG4SbxInstance()
{
    Log(1, QStringLiteral("<%1>").arg(InstanceName()));
    m_driver.stopIbsG4Driver();
    if (m_c.simulationMode) {
        m_c.linkConnected = false;
        PublishLinkConnected();
        m_c.systemRetracted = 1;
        PublishRetracted();
    }
    // Deleted by hand although the instance is also their QObject parent: the parent would delete
    // them only after the members are gone, and the sequencers hold a reference to m_c and log
    // through this host when destroyed.
    qDeleteAll(m_sequencers);
    m_sequencers.clear();
    m_heartBeatTimer.stop();
    disconnect(&m_heartBeatTimer, nullptr, this, nullptr);
    m_c.linkConnected = false;
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(false), 0, QStringLiteral("publisher"));
    m_c.heartBeat = 0;
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->Update(QVariant(m_c.heartBeat), 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase(1);
}

// Starting a QTimer that already runs begins its interval anew, so even a write of the same period
// puts off the next tick. A null timer is passed over; the value still stays in m_c.
void IbsG4SbxInstance::RestartTimer(QTimer *timer, int period)
{
    if (!timer)
        return;
    if (period > 0)
        timer->start(ScaledInterval(period));
    else
        timer->stop();
}

void IbsG4SbxInstance::SequencerLog(const QString &text) const
{
    Log(1, text);
}

void IbsG4SbxInstance::PublishLinkConnected()
{
    if (BridgePublication *t = Tag(QStringLiteral(".Link.Connected")))
        t->UpdateChanged(m_c.linkConnected, 0, QVariant());
}

void IbsG4SbxInstance::PublishRetracted()
{
    if (BridgePublication *t = Tag(QStringLiteral(".Act.SystemRetracted")))
        t->UpdateChanged(m_c.systemRetracted, 0, QVariant());
}

void IbsG4SbxInstance::LinkHeartBeatTriggered()
{
    // A running bus is what the controller said last; the heartbeat counts its answers.
    if (!m_c.linkConnected || (!m_c.simulationMode && !m_exchanges.exchangeRecent()))
        return;
    // Counts 0 to 99: 98 becomes 99, and 99 becomes 0. The wrap goes from odd to even, so the
    // output bit taken from the count below keeps alternating there too.
    m_c.heartBeat = m_c.heartBeat + 1 > 99 ? 0 : m_c.heartBeat + 1;
    if (BridgePublication *t = Tag(QStringLiteral(".Link.HeartBeat")))
        t->Update(QVariant(m_c.heartBeat), 0, QStringLiteral("publisher"));
    QMutexLocker lock(&m_mutex);
    if (m_c.digitalOutputs.isEmpty())
        return;
    // Bit 0 of the first output word follows the count: set when odd, cleared when even. Only this
    // bit is touched, so the valve bits the sequencers have set in the same word go out unchanged.
    if (m_c.heartBeat & 1)
        m_c.digitalOutputs[0] |= 1u;
    else
        m_c.digitalOutputs[0] &= quint16(~1u);
    m_driver.updateIbsG4DigitalOutputs(m_c.digitalOutputs);
    PublishChanged(".IbsG4.DigitalOutputs", m_c.digitalOutputs);
}

bool IbsG4SbxInstance::TakesPart(int group) const
{
    return group >= 0 && group < m_sequencers.size() && !m_sequencers.at(group)->Zones().isEmpty();
}

// Counts the report, then compares the groups that have one outstanding with the groups that have
// zones. The caller holds m_mutex, which is not recursive, so nothing called from here may report
// back to the host.
bool IbsG4SbxInstance::BarrierReached(QVector<int> &counters, int group, bool syncOnCompletion)
{
    if (!TakesPart(group))
        return false;
    ++counters[group];
    int reported = 0;
    int taking = 0;
    for (int g = 0; g < counters.size(); ++g) {
        if (!TakesPart(g))
            continue;
        ++taking;
        if (counters[g] > 0)
            ++reported;
    }
    if (reported < taking)
        return false;
    Log(2, QStringLiteral("number of updates: %1").arg(reported));
    for (int g = 0; g < counters.size(); ++g) {
        if (counters[g] <= 0)
            continue;
        // The groups that have set their converters open their valves together.
        if (syncOnCompletion)
            m_sequencers.at(g)->SyncSequencer();
        // Takes off one report rather than clearing, so a group that runs ahead keeps its surplus.
        // With two groups, counters of 2 and 1 complete the barrier and become 1 and 0; the next
        // round then waits only for the second group.
        --counters[g];
    }
    return true;
}

// The driver gets the whole image on every report, since a converter must not wait for the other
// groups; only the tag waits for the barrier. The groups are synchronised only while
// positionDeltaDelay is practically zero, because otherwise each zone adds a settling time of its
// own and the groups drift apart anyway.
void IbsG4SbxInstance::ReportAnalogOutputUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    m_driver.updateIbsG4AnalogOutputs(m_c.analogOutputs);
    if (BarrierReached(m_analogReports, group, m_c.positionDeltaDelay < 1e-6))
        PublishChanged(".IbsG4.AnalogOutputs", m_c.analogOutputs);
}

void IbsG4SbxInstance::ReportDigitalOutputUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    m_driver.updateIbsG4DigitalOutputs(m_c.digitalOutputs);
    if (BarrierReached(m_digitalReports, group))
        PublishChanged(".IbsG4.DigitalOutputs", m_c.digitalOutputs);
}

void IbsG4SbxInstance::ReportPositionUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    // The reports of this round are used up here, even if the check below then holds the positions
    // back. They are published at a later completed round.
    if (!BarrierReached(m_positionReports, group))
        return;
    // The sequencers serve one zone at a time: until each has served all of its zones once,
    // the zones still waiting hold no position, and a CD control would take their zeros as
    // where the actuators stand (and its set-points from them).
    for (const IbsG4SbxSequencer *sequencer : m_sequencers) {
        if (!sequencer->Zones().isEmpty() && !sequencer->AllZonesRecorded()) {
            if (!m_positionsHeldLogged)
                Log(1, QStringLiteral("positions held back until every zone has been served once"));
            // Not reset afterwards in this method, so the log line appears once and not at every
            // held round.
            m_positionsHeldLogged = true;
            return;
        }
    }
    PublishChanged(".Act.Position", m_c.positions);
}

// Both arrays share one barrier, so the status and its bits are published together.
void IbsG4SbxInstance::ReportStatusUpdate(int group)
{
    QMutexLocker lock(&m_mutex);
    if (BarrierReached(m_statusReports, group)) {
        PublishChanged(".Act.Status", m_c.status);
        PublishChanged(".Act.StatusBits", m_c.statusBits);
    }
}

void IbsG4SbxInstance::BusStatusChanged(int status)
{
    PublishValue(".IbsG4.BusStatus", status);
    if (m_c.simulationMode)
        return;
    // Any status other than running counts as a lost link. Each sequencer notices at its next
    // timer tick and goes to its restart step, which closes its valves.
    m_c.linkConnected = status == ibsg4::IbsG4BusRunning;
    PublishLinkConnected();
}

void IbsG4SbxInstance::SetExchangeWindow()
{
    // Never shorter than the heartbeat's period: a poll of a few ms would otherwise have to
    // land just before the count, which a loaded machine delays.
    m_exchanges.setExchangeWindow(qMax(kHeartBeatPeriod, m_c.pollCycle + qMax(0, m_c.linkTimeout)));
}

// LinkHeartBeatTriggered asks this clock. If the answers cease, the heartbeat stands still even
// while the last reported bus status is still running.
void IbsG4SbxInstance::PollAnswered()
{
    m_exchanges.exchangeCompleted();
}

void IbsG4SbxInstance::BusCommandChanged(int command)
{
    PublishValue(".IbsG4.BusCommand", command);
}

void IbsG4SbxInstance::BusDiagnosticsChanged(const ibsg4::IbsG4Words &words)
{
    PublishChanged(".IbsG4.BusDiagnostics", words);
}

void IbsG4SbxInstance::BusConfigRefChanged(const ibsg4::IbsG4Ints &ints)
{
    // Copies only as far as both arrays reach. A shorter list leaves the later rows as they were,
    // and entries beyond the table are published below but not kept.
    for (int i = 0; i < ints.size() && i < m_c.busConfigRef.size(); ++i)
        m_c.busConfigRef[i] = ints[i];
    PublishChanged(".IbsG4.BusConfig.Ref", ToInts(ints));
}

void IbsG4SbxInstance::BusConfigActChanged(const ibsg4::IbsG4Ints &ints)
{
    PublishChanged(".IbsG4.BusConfig.Act", ToInts(ints));
}

void IbsG4SbxInstance::DigitalInputsChanged(const ibsg4::IbsG4Words &words)
{
    // The copy keeps the configured number of words whatever the bus sends. The sequencers read
    // their interlock from word 0 of it.
    for (int i = 0; i < words.size() && i < m_c.digitalInputs.size(); ++i)
        m_c.digitalInputs[i] = words[i];
    PublishChanged(".IbsG4.DigitalInputs", m_c.digitalInputs);
    // Bit 15 of the first word is the not-retracted input. A simulated box stays extended,
    // as its link stays up, whatever a controller behind the driver reports.
    if (m_c.simulationMode)
        return;
    // The input is inverted: a first word of 0x8000 gives 0, extended, and 0x7FFF gives 1,
    // retracted.
    m_c.systemRetracted = (m_c.digitalInputs.value(0) & 0x8000u) == 0 ? 1 : 0;
    PublishRetracted();
}

} // namespace jvl
