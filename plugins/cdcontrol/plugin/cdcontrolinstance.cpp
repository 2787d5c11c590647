/*
 * Builds a CD control instance up and takes it down again. The constructor runs Start(), which
 * opens the database, creates the tags group by group, restores the mapping and the real
 * feedbacks, and only then creates the profile statistics and the timers that drive the control
 * cycle. The order matters, because later groups are sized by counts that TagUnitCount() reads
 * from the members. Stop(), run by the destructor, first silences builds and timers, then removes
 * the statistics, the tags and the database.
 */
#include "cdcontrolinstance.h"

#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/profilestatistics.h>

#include <cmath>

namespace cdcontrol {

namespace {

// Both statistics objects get this fixed size; the smallest and largest number of scans per reel
// come from the settings and are applied separately.
constexpr int kStatisticsScans = 500;  // MD elements of the reel statistics

// The spec is a function-local static because AdoptTag() is given its address: it is built on
// first use and stays at that address until the program ends.
const TagSpec &SetupItemsSpec()
{
    static const TagSpec spec(".SetupItems", TagKind::Listing, QMetaType::QString, QString(),
                              QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                                "CD control actual data: setup items required for this plugin"));
    return spec;
}

} // namespace

CdControlInstance::CdControlInstance(jvl::PluginInterface *plugin, QString instance,
                                     QObject *parent)
    : CdControlCalculations(plugin, std::move(instance), &lcCdControl, parent)
{
    // The simulated scanner runs until its setting says otherwise.
    m_simulationScannerCycleTime = 10.0;
    // The handlers take what fits of a longer write and grow the tables with their settings.
    SetWritesBoundByShape(false);
    Log(1, QStringLiteral("constructing plugin instance <%1>").arg(InstanceName()));
    // Comes last, so that the default cycle time and the write rule above are in place before tags
    // are created. Virtual calls made from here resolve to this class, not to one derived from it.
    Start();
}

CdControlInstance::~CdControlInstance()
{
    Log(1, QStringLiteral("destructing plugin instance <%1>").arg(InstanceName()));
    Stop();
}

int CdControlInstance::VerboseLevel() const
{
    // The base class is named in this and the following forwarders because an unqualified call
    // would be the function itself.
    return jvl::DriverInstance::VerboseLevel();
}

const char *CdControlInstance::LogPrefix() const
{
    return jvl::DriverInstance::LogPrefix();
}

jvl::PluginInterface *CdControlInstance::Plugin() const
{
    return jvl::DriverInstance::Plugin();
}

jvl::vtype3::JorvDBThread3 *CdControlInstance::DatabaseThread() const
{
    return jvl::DriverInstance::DatabaseThread();
}

QString CdControlInstance::InstanceName() const
{
    return jvl::DriverInstance::InstanceName();
}

const char *CdControlInstance::TranslationContext() const
{
    // Has to equal the context given to QT_TRANSLATE_NOOP in the tag specs, which is not the name
    // of this class; otherwise the descriptions would not be found in the translations.
    return "cdcontrol::CdControl";
}

void CdControlInstance::Start()
{
    Log(1, QStringLiteral("starting plugin instance <%1>").arg(InstanceName()));

    // Without its database the control would run on defaults and store nothing: the
    // loader refuses it.
    if (!OpenDatabase(InstanceName()))
        return;

    CreateTags(BaseTags());
    InitArrays();

    Log(1, QStringLiteral("loading setup data of plugin instance <%1>").arg(InstanceName()));
    for (const TagTable &table : SetupDataTables())
        CreateTags(table);

    CdControlAlarms::CreateTags();
    CheckControlIndex();

    JorvVArray names;
    for (jvl::BridgePublication *tag : qAsConst(m_tagList))
        names.append(tag->getName());
    // m_tagList holds only the tags created so far, so the names of the late tables are composed
    // from the instance name and the suffix.
    for (const TagTable &table : LateSetupDataTables()) {
        for (int i = 0; i < table.count; ++i)
            names.append(InstanceName() + QLatin1String(table.specs[i].suffix));
    }
    const TagSpec &itemsSpec = SetupItemsSpec();
    JorvVArray values;
    if (jvl::BridgePublication *items =
            jvl::CreateTag(Owner(), itemsSpec, TagDescription(itemsSpec.description), names.size(), 1,
                           QString(), values)) {
        AdoptTag(items, &itemsSpec);
        items->Update(names, 0, QStringLiteral("publisher"));
    }

    CreateTags(LinkTags());

    Log(1, QStringLiteral("loading actual data of plugin instance <%1>").arg(InstanceName()));
    // Set before the actual data tags are created, so that code testing the flag during their
    // creation already sees an initialised instance.
    m_initialised = true;
    for (const TagTable &table : ActualDataTables())
        CreateTags(table);

    CalculateShrinkageMapping();

    jvl::BridgePublication *realFeedbacks = Tag(QStringLiteral(".Actuator.FeedbackReal.Array"));
    jvl::BridgePublication *statusBits = Tag(QStringLiteral(".Actuator.ZoneStatusBits"));
    if (realFeedbacks && statusBits) {
        JorvVArray feedbacks;
        realFeedbacks->RequestData(feedbacks, 0, 0);
        bool anyFeedback = false;
        // Looks for one finite position that differs from 0. If all are 0, the array is taken as
        // not yet reported, and initialisation from it is skipped unless the actuators have no
        // real feedbacks.
        for (int i = 0; i < qMin(m_nbrZones, feedbacks.size()); ++i) {
            double value = 0.0;
            const bool ok = FiniteDouble(feedbacks.at(i), value);
            anyFeedback = anyFeedback || (ok && std::fabs(value) >= 1e-6);
        }
        if (m_actuatorNoRealFeedbacks || anyFeedback) {
            Log(1, QStringLiteral("initializing real actuator zone status, feedbacks and setpoints.."));
            CheckActuatorRealFeedbacks(feedbacks, 0);
            JorvVArray bits;
            statusBits->RequestData(bits, 0, m_nbrZones);
            RunHandler(QStringLiteral(".Actuator.ZoneStatusBits"), bits);
        }
    }

    // Created after the tags: the hooks test these pointers, so profiles published while loading
    // are not counted as scans.
    m_scannerProfileStatistics =
        new jvl::ProfileStatistics(m_nbrDataboxes, kStatisticsScans, m_machineReelNumber);
    m_mappedProfileStatistics =
        new jvl::ProfileStatistics(m_nbrZones, kStatisticsScans, m_machineReelNumber);
    for (jvl::ProfileStatistics *statistics : {m_scannerProfileStatistics, m_mappedProfileStatistics}) {
        statistics->setProfileCountMax(m_machineReelMaxScans);
        statistics->setProfileCountMin(m_machineReelMinScans);
    }
    // reelNumber is overloaded, so the signal has to be picked by its argument. It is connected
    // for the scanner statistics alone, which gives one update per reel instead of two.
    connect(m_scannerProfileStatistics, qOverload<qulonglong>(&jvl::ProfileStatistics::reelNumber), this,
            &CdControlInstance::UpdateReelNumber2DStatistics);
    connect(m_scannerProfileStatistics, &jvl::ProfileStatistics::UpdateScanGeneral2DStatistics, this,
            &CdControlInstance::UpdateScannerProfileScan2DStatistics);
    connect(m_scannerProfileStatistics, &jvl::ProfileStatistics::UpdateReelGeneral2DStatistics, this,
            &CdControlInstance::UpdateScannerProfileReel2DStatistics);
    connect(m_mappedProfileStatistics, &jvl::ProfileStatistics::UpdateScanGeneral2DStatistics, this,
            &CdControlInstance::UpdateMappedProfileScan2DStatistics);
    connect(m_mappedProfileStatistics, &jvl::ProfileStatistics::UpdateReelGeneral2DStatistics, this,
            &CdControlInstance::UpdateMappedProfileReel2DStatistics);

    // The timers report through the event loop, so starting them one by one here cannot run a
    // handler before Start() has returned.
    connect(&m_scannerProfileTimeoutTimer, &QTimer::timeout, this,
            &CdControlInstance::ScannerProfileTimeoutTriggered);
    if (m_scannerProfileTimeout > 1e-6)
        StartTimer(m_scannerProfileTimeoutTimer, m_scannerProfileTimeout);
    connect(&m_scannerProfileDelayTimer, &QTimer::timeout, this,
            &CdControlInstance::ScannerProfileDelayTriggered);
    m_scannerProfileDelayTimer.setSingleShot(true);
    m_scannerProfileDelayTimer.setInterval(jvl::ScaledInterval(5000));
    connect(&m_simulationScannerCycleTimer, &QTimer::timeout, this,
            &CdControlInstance::SimulationScannerCycleTimerTriggered);
    // A cycle time below 1 s means no simulated scanner; the default of 10 s from the constructor
    // keeps it on.
    if (m_simulationScannerCycleTime >= 1.0) {
        StartTimer(m_simulationScannerCycleTimer, m_simulationScannerCycleTime);
        InitScannerSimulation();
    }
    connect(&m_actuatorSystemCycleTimer, &QTimer::timeout, this,
            &CdControlInstance::ActuatorSystemCycleTimerTriggered);
    if (m_actuatorSystemCycleTime > 1e-6)
        StartTimer(m_actuatorSystemCycleTimer, m_actuatorSystemCycleTime);
    connect(&m_machineRemainingTimeTimer, &QTimer::timeout, this,
            &CdControlInstance::MachineRemainingTimeTimerTriggered);
    // Only the interval is set here. The countdown begins with StartMachineRemainingTimeTimer().
    m_machineRemainingTimeTimer.setInterval(jvl::ScaledInterval(1000));
    connect(&m_machineSheetBreakTimer, &QTimer::timeout, this,
            &CdControlInstance::MachineSheetBreakTimerTriggered);
    m_machineSheetBreakTimer.setSingleShot(true);
    m_machineSheetBreakTimer.setInterval(jvl::ScaledInterval(10000));
    // The flushing timer is wired up for actuator type 5 only; for the others it has no handler.
    if (m_actuatorType == 5) {
        connect(&m_actuatorFlushingTimer, &QTimer::timeout, this,
                &CdControlInstance::ActuatorFlushingTimerTriggered);
        m_actuatorFlushingTimer.setSingleShot(true);
    }
    connect(&m_cdControlHeartBeatTimer, &QTimer::timeout, this,
            &CdControlInstance::CdControlHeartBeatTimerTriggered);
    m_cdControlHeartBeatTimer.start(jvl::ScaledInterval(1000));
    connect(&m_actuatorLinkHeartBeatTimer, &QTimer::timeout, this,
            &CdControlInstance::ActuatorLinkHeartBeatTimerTriggered);
    m_actuatorLinkHeartBeatTimer.setSingleShot(true);
    // The watchdog runs from the start, so a link that does not deliver a single heartbeat is
    // reported as well.
    m_actuatorLinkHeartBeatTimer.start(jvl::ScaledInterval(120000));
    connect(&m_scannerLinkHeartBeatTimer, &QTimer::timeout, this,
            &CdControlInstance::ScannerLinkHeartBeatTimerTriggered);
    m_scannerLinkHeartBeatTimer.setSingleShot(true);
    StartTimer(m_scannerLinkHeartBeatTimer, m_scannerProfileTimeout);
}

void CdControlInstance::Stop()
{
    Log(1, QStringLiteral("stopping plugin instance <%1>").arg(InstanceName()));
    // Stopped first, before the data of the instance is taken apart.
    StopControlMatrixBuilds();
    for (QTimer *timer : {&m_scannerProfileTimeoutTimer, &m_scannerProfileDelayTimer,
                          &m_simulationScannerCycleTimer, &m_actuatorSystemCycleTimer,
                          &m_machineRemainingTimeTimer, &m_machineSheetBreakTimer,
                          &m_actuatorFlushingTimer, &m_cdControlHeartBeatTimer,
                          &m_actuatorLinkHeartBeatTimer, &m_scannerLinkHeartBeatTimer}) {
        timer->stop();
        disconnect(timer, &QTimer::timeout, this, nullptr);
    }

    delete m_scannerProfileStatistics;
    // Cleared at once because the hooks test this pointer: a profile published during the rest of
    // the shutdown then skips the statistics.
    m_scannerProfileStatistics = nullptr;
    delete m_mappedProfileStatistics;
    m_mappedProfileStatistics = nullptr;

    ShutDown();

    // No handler may run on a half-deleted set of tags (the instance base disconnects
    // them all first).
    DeleteTags();
    CloseDatabase();
}

// Translates the unit in a tag spec into a number of elements. Half of an odd zone count is
// rounded down, 49 giving 24, and a model count without an entry is taken as 1, as is a unit
// outside the enumeration.
int CdControlInstance::TagUnitCount(int unit) const
{
    switch (TagUnit(unit)) {
    case TagUnit::One:
        return 1;
    case TagUnit::Zones:
        return m_nbrZones;
    case TagUnit::HalfZones:
        return m_nbrZones / 2;
    case TagUnit::Databoxes:
        return m_nbrDataboxes;
    case TagUnit::Controls:
        return m_nbrControls;
    case TagUnit::GradeEntries:
        return m_nbrGradeEntries;
    case TagUnit::GeneralModels:
        return m_gradeModelCounts.value(0, 1);
    case TagUnit::ResponseModels:
        return m_gradeModelCounts.value(1, 1);
    case TagUnit::MappingModels:
        return m_gradeModelCounts.value(2, 1);
    }
    return 1;
}

void CdControlInstance::StartTimer(QTimer &timer, double seconds)
{
    // Seconds are rounded to whole milliseconds before scaling: 2.5 gives 2500, while anything
    // below 0.0005 gives 0.
    timer.start(jvl::ScaledInterval(int(std::llround(seconds * 1000.0))));
}

} // namespace cdcontrol
