#include "cdcontrolinstance.h"

#include "cdcontrolvalues.h"
#include "taggroups.h"

#include <arraypublication.h>

#include <jorvcore/cloudinstance.h>
#include <jorvcore/plugininterface.h>
#include <jorvcore/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/profilestatistics.h>

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <cmath>

namespace cdcontrol {

namespace {

constexpr int kStatisticsScans = 500;  // MD elements of the reel statistics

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
    : CdControlCalculations(parent), m_plugin(plugin), m_instanceName(std::move(instance))
{
    m_logPrefix = (plugin ? plugin->GetLocalPluginName() : QString()).toLocal8Bit() + ':';
    // The simulated scanner runs until its setting says otherwise.
    m_simulationScannerCycleTime = 10.0;
    Log(1, QStringLiteral("constructing plugin instance <%1>").arg(m_instanceName));
    Start();
}

CdControlInstance::~CdControlInstance()
{
    Log(1, QStringLiteral("destructing plugin instance <%1>").arg(m_instanceName));
    Stop();
}

int CdControlInstance::VerboseLevel() const
{
    return m_verboseLevel;
}

const char *CdControlInstance::LogPrefix() const
{
    return m_logPrefix.constData();
}

jvl::PluginInterface *CdControlInstance::Plugin() const
{
    return m_plugin;
}

jvl::vtype3::JorvDBThread3 *CdControlInstance::DatabaseThread() const
{
    return m_database;
}

QString CdControlInstance::InstanceName() const
{
    return m_instanceName;
}

jvl::BridgePublication *CdControlInstance::Tag(const QString &suffix) const
{
    return m_tags.value(suffix).tag;
}

void CdControlInstance::Log(int level, const QString &text) const
{
    if (m_verboseLevel >= level)
        qDebug().noquote() << m_logPrefix.constData() << text;
}

void CdControlInstance::Start()
{
    Log(1, QStringLiteral("starting plugin instance <%1>").arg(m_instanceName));

    QString directory = m_plugin ? m_plugin->getJorvCloud()->GetStorageLocation() : QString();
    if (directory.isEmpty() && m_plugin)
        directory = QFileInfo(m_plugin->GetLocalPluginFileName()).absolutePath();
    const QString file = jvl::vtype3::JorvDBThread3::InstanceDatabaseFile(
        directory, m_instanceName, m_plugin ? m_plugin->GetLocalPluginName() : QString());
    if (!file.isEmpty()) {
        // SQLite has no login: the database is opened without credentials.
        m_database = new jvl::vtype3::JorvDBThread3(file, QString(), QStringLiteral("localhost"),
                                                    QString(), QStringLiteral("QSQLITE"));
        Log(1, QStringLiteral("opened SQL database: '%1'").arg(m_database->getDatabaseName()));
    }

    CreateTags(BaseTags());
    InitArrays();

    Log(1, QStringLiteral("loading setup data of plugin instance <%1>").arg(m_instanceName));
    for (const TagTable &table : SetupDataTables())
        CreateTags(table);

    CdControlAlarms::CreateTags();

    JorvVArray names;
    for (jvl::BridgePublication *tag : qAsConst(m_tagList))
        names.append(tag->getName());
    const TagSpec &itemsSpec = SetupItemsSpec();
    JorvVArray values;
    if (jvl::BridgePublication *items = cdcontrol::CreateTag(
            TagOwner{m_plugin, m_database, m_instanceName}, itemsSpec, names.size(), 1,
            QString(), values)) {
        m_tagList.append(items);
        m_tags.insert(QString::fromLatin1(itemsSpec.suffix), TagEntry{items, &itemsSpec});
        items->Update(names, 0, QStringLiteral("publisher"));
    }

    CreateTags(LinkTags());

    Log(1, QStringLiteral("loading actual data of plugin instance <%1>").arg(m_instanceName));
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
        for (int i = 0; i < qMin(m_nbrZones, feedbacks.size()); ++i) {
            bool ok = false;
            const double value = feedbacks.at(i).toDouble(&ok);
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

    m_scannerProfileStatistics =
        new jvl::ProfileStatistics(m_nbrDataboxes, kStatisticsScans, m_machineReelNumber);
    m_mappedProfileStatistics =
        new jvl::ProfileStatistics(m_nbrZones, kStatisticsScans, m_machineReelNumber);
    for (jvl::ProfileStatistics *statistics : {m_scannerProfileStatistics, m_mappedProfileStatistics}) {
        statistics->setProfileCountMax(m_machineReelMaxScans);
        statistics->setProfileCountMin(m_machineReelMinScans);
    }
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
    m_machineRemainingTimeTimer.setInterval(jvl::ScaledInterval(1000));
    connect(&m_machineSheetBreakTimer, &QTimer::timeout, this,
            &CdControlInstance::MachineSheetBreakTimerTriggered);
    m_machineSheetBreakTimer.setSingleShot(true);
    m_machineSheetBreakTimer.setInterval(jvl::ScaledInterval(10000));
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
    m_actuatorLinkHeartBeatTimer.start(jvl::ScaledInterval(120000));
    connect(&m_scannerLinkHeartBeatTimer, &QTimer::timeout, this,
            &CdControlInstance::ScannerLinkHeartBeatTimerTriggered);
    m_scannerLinkHeartBeatTimer.setSingleShot(true);
    StartTimer(m_scannerLinkHeartBeatTimer, m_scannerProfileTimeout);
}

void CdControlInstance::Stop()
{
    Log(1, QStringLiteral("stopping plugin instance <%1>").arg(m_instanceName));
    for (QTimer *timer : {&m_scannerProfileTimeoutTimer, &m_scannerProfileDelayTimer,
                          &m_simulationScannerCycleTimer, &m_actuatorSystemCycleTimer,
                          &m_machineRemainingTimeTimer, &m_machineSheetBreakTimer,
                          &m_actuatorFlushingTimer, &m_cdControlHeartBeatTimer,
                          &m_actuatorLinkHeartBeatTimer, &m_scannerLinkHeartBeatTimer}) {
        timer->stop();
        disconnect(timer, &QTimer::timeout, this, nullptr);
    }

    delete m_scannerProfileStatistics;
    m_scannerProfileStatistics = nullptr;
    delete m_mappedProfileStatistics;
    m_mappedProfileStatistics = nullptr;

    ShutDown();

    // No handler may run on a half-deleted set of tags: the down markers of the first
    // deleted tags would otherwise reach handlers that look up the others.
    for (jvl::BridgePublication *tag : qAsConst(m_tagList))
        disconnect(tag, nullptr, this, nullptr);
    m_tags.clear();
    qDeleteAll(m_tagList);
    m_tagList.clear();

    if (m_database) {
        Log(1, QStringLiteral("closing SQL database: '%1'").arg(m_database->getDatabaseName()));
        delete m_database;
        m_database = nullptr;
    }
}

int CdControlInstance::Extent(const TagExtent &extent) const
{
    return Multiple(extent) + extent.plus;
}

int CdControlInstance::Multiple(const TagExtent &extent) const
{
    switch (extent.unit) {
    case TagUnit::One:
        return extent.times;
    case TagUnit::Zones:
        return extent.times * m_nbrZones;
    case TagUnit::HalfZones:
        return extent.times * (m_nbrZones / 2);
    case TagUnit::Databoxes:
        return extent.times * m_nbrDataboxes;
    case TagUnit::Controls:
        return extent.times * m_nbrControls;
    case TagUnit::GradeEntries:
        return extent.times * m_nbrGradeEntries;
    case TagUnit::GeneralModels:
        return extent.times * m_gradeModelCounts.value(0, 1);
    case TagUnit::ResponseModels:
        return extent.times * m_gradeModelCounts.value(1, 1);
    case TagUnit::MappingModels:
        return extent.times * m_gradeModelCounts.value(2, 1);
    }
    return extent.times;
}

void CdControlInstance::CreateTags(const TagTable &table)
{
    for (int i = 0; i < table.count; ++i)
        CreateTag(table.specs[i]);
}

jvl::BridgePublication *CdControlInstance::CreateTag(const TagSpec &spec)
{
    const QVariant initial = spec.initialSource ? spec.initialSource(*this) : spec.initial;
    const JorvVArray initialValues =
        spec.initialValuesSource ? spec.initialValuesSource(*this) : JorvVArray();
    JorvVArray values;
    jvl::BridgePublication *tag =
        cdcontrol::CreateTag(TagOwner{m_plugin, m_database, m_instanceName}, spec,
                             Extent(spec.columnExtent), Extent(spec.rowExtent), initial, values,
                             initialValues);
    if (!tag)
        return nullptr;
    m_tagList.append(tag);
    m_tags.insert(QString::fromLatin1(spec.suffix), TagEntry{tag, &spec});

    if (spec.updateHandler) {
        if (spec.updateSignal == TagSignal::EveryUpdate) {
            connect(tag, &jvl::Publication::NotifyUpdatePluginsSignal, this,
                    [this, &spec, tag](PLUGINID pluginId, JORVID entryId, const JorvVArray &v,
                                       int index, int count, const QVariant &updater) {
                        Dispatch(spec, tag, pluginId, entryId, v, index, count, updater, true);
                    });
        } else {
            connect(tag, &jvl::Publication::RequestedUpdateCompleted, this,
                    [this, &spec, tag](const JorvVArray &v, int index, const QVariant &updater) {
                        Dispatch(spec, tag, 0, 0, v, index, v.size(), updater, false);
                    });
        }
    }
    if (spec.createdHandler) {
        const QVariant none;
        spec.createdHandler(*this, TagUpdate{spec, tag, 0, 0, values, 0, values.size(), none});
    }
    const bool stored = spec.kind == TagKind::StoredConfiguration || spec.kind == TagKind::StoredResizable;
    if (spec.updateHandler && (stored || spec.primedAtCreation)) {
        const QVariant empty{QString()};
        Dispatch(spec, tag, 0, 0, values, 0, values.size(), empty,
                 spec.updateSignal == TagSignal::EveryUpdate);
    }
    return tag;
}

void CdControlInstance::Dispatch(const TagSpec &spec, jvl::BridgePublication *tag,
                                 PLUGINID pluginId, JORVID entryId, const JorvVArray &values,
                                 int index, int count, const QVariant &updater, bool everyUpdate)
{
    if (index < 0 || (everyUpdate && count <= 0))
        return;
    if (spec.updateLogLevel != kHandlerLogs && m_verboseLevel >= spec.updateLogLevel) {
        Log(spec.updateLogLevel,
            QStringLiteral("update request to '%1' %2")
                .arg(tag->getName(),
                     QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(values, index, m_verboseLevel, 1, 3))));
    }
    spec.updateHandler(*this, TagUpdate{spec, tag, pluginId, entryId, values, index, count, updater});
}

void CdControlInstance::RunHandler(const QString &suffix, const JorvVArray &values)
{
    const TagEntry entry = m_tags.value(suffix);
    if (!entry.tag || !entry.spec->updateHandler)
        return;
    Dispatch(*entry.spec, entry.tag, 0, 0, values, 0, values.size(), QVariant(),
             entry.spec->updateSignal == TagSignal::EveryUpdate);
}

namespace {

template <typename T>
T ConvertValue(const QVariant &value, bool *ok);

template <>
int ConvertValue<int>(const QVariant &value, bool *ok)
{
    return value.toInt(ok);
}

template <>
quint32 ConvertValue<quint32>(const QVariant &value, bool *ok)
{
    return value.toUInt(ok);
}

template <>
quint64 ConvertValue<quint64>(const QVariant &value, bool *ok)
{
    return value.toULongLong(ok);
}

template <>
double ConvertValue<double>(const QVariant &value, bool *ok)
{
    return value.toDouble(ok);
}

template <>
bool ConvertValue<bool>(const QVariant &value, bool *ok)
{
    QVariant converted = value;
    *ok = converted.convert(QMetaType::Bool);
    return converted.toBool();
}

// The held value after a refusal: unchanged, or the fallback when it is out of range.
template <typename T>
void KeepInRange(const TagRange &range, T &held)
{
    if (range.refusal != Refusal::Ignore && range.isSet() && !range.contains(double(held)))
        held = range.fallback.value<T>();
}

} // namespace

template <typename T>
bool CdControlInstance::TakeScalar(const TagUpdate &update, T &held)
{
    if (update.index != 0 || update.values.size() != 1 || update.count != 1)
        return false;
    return TakeCreated(update.spec, update.tag, update.values, held);
}

template <typename T>
bool CdControlInstance::TakeCreated(const TagSpec &spec, jvl::BridgePublication *tag,
                                    const JorvVArray &values, T &held)
{
    const TagRange &range = spec.valueRange;
    bool ok = false;
    const T value = values.isEmpty() ? T() : ConvertValue<T>(values.at(0), &ok);
    const bool taken = ok && (!range.isSet() || range.contains(double(value)));
    if (taken)
        held = value;
    else
        KeepInRange(range, held);
    if (range.refusal == Refusal::KeepAndRepublish)
        jvl::UpdateValue(tag, QVariant::fromValue(held), 0);
    return taken;
}

// The value types of scalar tags.
#define CDCONTROL_INSTANTIATE_TAKE(T) \
    template bool CdControlInstance::TakeScalar<T>(const TagUpdate &, T &); \
    template bool CdControlInstance::TakeCreated<T>(const TagSpec &, jvl::BridgePublication *, \
                                                    const JorvVArray &, T &);
CDCONTROL_INSTANTIATE_TAKE(int)
CDCONTROL_INSTANTIATE_TAKE(quint32)
CDCONTROL_INSTANTIATE_TAKE(quint64)
CDCONTROL_INSTANTIATE_TAKE(double)
CDCONTROL_INSTANTIATE_TAKE(bool)
#undef CDCONTROL_INSTANTIATE_TAKE

void CdControlInstance::StartTimer(QTimer &timer, double seconds)
{
    timer.start(jvl::ScaledInterval(int(std::llround(seconds * 1000.0))));
}

} // namespace cdcontrol
