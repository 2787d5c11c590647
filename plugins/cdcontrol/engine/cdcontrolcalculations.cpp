/*
 * Constructs the engine, sizes and resets its arrays and matrices, and supplies do-nothing bodies
 * for the publishing hooks an instance overrides. Construction works from default counts; the
 * instance then sets its own counts and calls InitArrays, which resizes the storage and asks for
 * new control matrices. These come back from the matrix worker through the callback installed in
 * the constructor, which puts them in force, catches up on an awaited model delta and lets a
 * further requested build start. The statistics and zone-range helpers both read the mapped
 * profile statistics, so their answers follow the range last stored there.
 */
#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"
#include "controlmatrixworker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <jorvlib/profilestatistics.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

// Lengths of the arrays that do not follow the counts.
constexpr int kResponseLength = 101;
constexpr int kCoefficientCount = 441;
// Shared by the time trend and the seven value trends, so that one index can address the same
// sample in all of them.
constexpr int kTrendLength = 480;
constexpr int kStoredSets = 20;

} // namespace

// Makes an engine with no plug-in and an empty instance name. Delegating to the protected
// constructor gives it the same matrices, seed and matrix worker as the engine of a real instance.
CdControlCalculations::CdControlCalculations(QObject *parent)
    : CdControlCalculations(nullptr, QString(), &jvl::lcDriver, parent)
{
}

// Runs before a derived class can set its counts, so everything here is sized from the member
// defaults of 10 zones and 100 databoxes. The profile and zone arrays are left to InitArrays,
// which must run once the real counts are known. Hooks called from here would reach the empty
// bodies below, not the instance's overrides.
CdControlCalculations::CdControlCalculations(jvl::PluginInterface *plugin, QString instanceName,
                                             jvl::LogCategory category, QObject *parent)
    : jvl::DriverInstance(plugin, std::move(instanceName), category, parent), CdControlSliceLip(2)
{
    const auto zones = std::uint32_t(m_nbrZones);
    const auto databoxes = std::uint32_t(m_nbrDataboxes);
    // The shapes mirror each other: a D x Z matrix takes one value per zone to one per databox,
    // and the Z x D control matrix goes back the other way. InitArrays repeats these sizes and
    // must stay in step with them.
    m_modelMatrix = matrix(databoxes, zones);
    m_simulationModelMatrix = matrix(databoxes, zones);
    m_controlMatrix = matrix(zones, databoxes);
    m_positionMatrix = matrix(zones, zones);

    // Zone centres count from 1, so zone 1 reaches from 0.5 to 1.5, and 0.5 to Z + 0.5 covers all
    // zones edge to edge. If each of the 10 default zones counts as one full width of 100 mm, the
    // total is 1000 mm, which gives a sheet width maximum of 1000 and a minimum of 800.
    const double totalWidth = CalculateZoneRangeWidth(0.5, m_nbrZones + 0.5) * m_actuatorPhysicalWidth;
    m_scannerSheetWidthMaximum = totalWidth;
    m_scannerSheetWidthMinimum = totalWidth * 0.8;

    m_simulationPositionDeltas.assign(zones, 0.0);
    m_simulationResponse.assign(databoxes, 0.0);

    // The clock as seed makes the simulation's draws differ from run to run; a test that needs
    // repeatable draws has to seed m_random again itself.
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));

    // Called with each finished set of matrices. The order matters: the set goes into force first,
    // because the model delta due next is meant to be calculated with the new matrices, and only
    // then may the next build start.
    m_matrixWorker = std::make_unique<ControlMatrixWorker>(this, [this](ControlMatrixSet &set) {
        PutControlMatricesInForce(set);
        if (m_modelDeltaInBuild) {
            // Cleared before the call, because results leave through hooks whose handlers can run
            // nested inside it; they must already find this delta taken care of.
            m_modelDeltaInBuild = false;
            CalculateModelDelta();
        }
        // Picks up requests that arrived while this build was running; without it they would wait
        // for another request to come along.
        StartControlMatrixBuild();
    });
}

CdControlCalculations::~CdControlCalculations()
{
    // Comes first, while all members still exist: a build under way would otherwise end in a
    // callback that uses this engine. The instance's part is already destroyed here, so a hook
    // called from this point on runs the empty body of the engine.
    StopControlMatrixBuilds();
    if (m_correlationTimer) {
        // The timer is a child object and is deleted only by the QObject base, after the members
        // of this class are gone. Stopping and disconnecting it keeps a timeout from reaching a
        // half-destroyed engine. The QPointer is null when no correlation ever needed the timer.
        m_correlationTimer->stop();
        disconnect(m_correlationTimer, nullptr, this, nullptr);
    }
}

// Can be called again whenever the counts change, but it discards measured values, modes and
// stored texts along with the old sizes. The two halves have separate guards: counts too small for
// the profile part leave that part as it was, and the grade tables are still set up.
void CdControlCalculations::InitArrays()
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    // With 9 databoxes or a single zone the whole block is skipped, including the request for
    // matrices, and the arrays keep their former sizes.
    if (databoxes > 9 && zones > 1) {
        jvl::FillArray(m_machineEdgesTrimOffset, 2, 0.0);
        jvl::FillArray(m_bumpTestZones, 2, 0);
        jvl::FillArray(m_bumpTestDataboxes, 2, 0.0);
        // The height is the one pair here that does not start at zero: 5 percent for each edge,
        // with width and offset still 0.
        jvl::FillArray(m_shrinkageEdgesHeight, 2, 5.0);
        jvl::FillArray(m_shrinkageEdgesWidth, 2, 0.0);
        jvl::FillArray(m_shrinkageEdgesOffset, 2, 0.0);
        jvl::FillArray(m_simulationEdgeDataboxes, 2, 0);
        jvl::FillArray(m_simulationEdgeOffsets, 2, 0.0);

        jvl::FillArray(m_cdControlMappingArray, zones, 0.0);
        jvl::FillArray(m_actuatorResponseArray, kResponseLength, 0.0);
        jvl::FillArray(m_actuatorResponseSum, databoxes, 0.0);
        jvl::FillArray(m_actuatorResponseDiff, databoxes, 0.0);

        // Everything in this list holds one value per zone. A new zone-long array has to be added
        // here, or it keeps its old length when the number of zones changes.
        for (DoubleArray *a : {&m_shrinkageProfileArray, &m_shrinkageProfileWidth,
                               &m_actuatorFeedbackArray, &m_actuatorFeedbackRealArray,
                               &m_actuatorSetpointArray, &m_actuatorSetpointRealArray,
                               &m_simulationReferenceFeedbacks, &m_actuatorStoredSetpointArray,
                               &m_mappedProfileArray, &m_mappedProfileAdjusted,
                               &m_mappedErrorProfileArray, &m_mappedTargetProfileArray,
                               &m_cdControlPositionDeltaArray, &m_feedbackSnapshot,
                               &m_feedbackShapeChange, &m_remoteSetpoints})
            jvl::FillArray(*a, zones, 0.0);
        // Zone mode 0 leaves the decision to the global mode, since the effective mode is the
        // larger of the two: zone mode 0 under global mode 2 gives 2.
        for (IntArray *a : {&m_actuatorZoneStatus, &m_actuatorZoneStatusBits, &m_actuatorZoneMode,
                            &m_actuatorZoneModeAct})
            jvl::FillArray(*a, zones, 0);
        for (BoolArray *a : {&m_actuatorZoneInLocal, &m_remoteZoneModes, &m_remoteZoneOpenCircuit,
                             &m_remoteZoneShortCircuit})
            jvl::FillArray(*a, zones, false);
        jvl::FillArray(m_actuatorZoneStatusMasks, 4, 0);
        // Integer division: 10 zones give 5 weights and 11 zones also give 5. The guard for more
        // than one zone ensures at least one weight.
        jvl::FillArray(m_cdControlOptimizationFrequencies, zones / 2, 0.0);

        // The counterpart of the zone list above for arrays with one value per databox; the same
        // rule holds for additions.
        for (DoubleArray *a : {&m_scannerRawProfile, &m_scannerRawProfile2, &m_scannerProfileArray,
                               &m_filteredProfileArray, &m_cdControlTargetProfileArray,
                               &m_cdControlErrorProfileArray, &m_cdControlRemainingErrorArray,
                               &m_cdControlModelDeltaArray, &m_cdControlModelDeltaFiltered,
                               &m_cdControlSensorDeltaArray, &m_cdControlSensorDeltaFiltered,
                               &m_cdControlCorrelationWeightArray})
            jvl::FillArray(*a, databoxes, 0.0);
        jvl::FillArray(m_scannerProfileRawFlags, databoxes, 0);
        jvl::FillArray(m_scannerProfile2RawFlags, databoxes, 0);

        jvl::FillArray(m_cdControlCorrelationCoeffMatrix, kCoefficientCount, 0.0);
        // A default-constructed QDateTime is null and invalid, which tells an unused trend slot
        // from a recorded one, whereas a 0.0 in the value trends could also be a real result.
        jvl::FillArray(m_correlationTrendTime, kTrendLength, QDateTime());
        for (DoubleArray *a : {&m_correlationTrendCoeff, &m_correlationTrendLowerRaw,
                               &m_correlationTrendLower, &m_correlationTrendUpperRaw,
                               &m_correlationTrendUpper, &m_correlationTrendGainRaw,
                               &m_correlationTrendGain})
            jvl::FillArray(*a, kTrendLength, 0.0);
        // The number of stored sets is fixed and does not follow the zones. Texts held before are
        // replaced by empty ones, so stored sets must be filled in after this call.
        jvl::FillArray(m_actuatorStoredSetpointTexts, kStoredSets, QString());
        jvl::FillArray(m_mappedTargetProfileTexts, kStoredSets, QString());

        // The guard above has made both counts positive, so the conversion to unsigned cannot wrap
        // round.
        const auto z = std::uint32_t(zones);
        const auto d = std::uint32_t(databoxes);
        m_modelMatrix = matrix(d, z);
        m_simulationModelMatrix = matrix(d, z);
        m_controlMatrix = matrix(z, d);
        m_positionMatrix = matrix(z, z);
        // The matrices have just been replaced by newly sized ones, so no built set counts as in
        // force until the worker delivers one for the new counts.
        m_controlMatricesBuilt = false;
        m_simulationPositionDeltas.assign(z, 0.0);
        m_simulationResponse.assign(d, 0.0);

        // Each edge history starts at the full width, lower edge 0 and upper edge D - 1, so 100
        // databoxes give 0 and 99. The upper value depends on the count and must be refilled when
        // it changes.
        m_scannerRawLowerEdges.fill(0);
        m_scannerRaw2LowerEdges.fill(0);
        m_scannerRawUpperEdges.fill(databoxes - 1);
        m_scannerRaw2UpperEdges.fill(databoxes - 1);

        InitSliceLip(zones);

        // Needs the counts and the arrays of the new size, and runs before the request so that the
        // build is asked for only when the sizing is complete.
        CalculateDataboxesPerZone();
        // Has no effect while m_initialised is clear, so an instance that sizes its arrays before
        // setting that flag has to make the request again afterwards.
        RequestControlMatrices();
    }

    // This 480 is the limit for grade entries, written out separately from kTrendLength; changing
    // one does not change the other. Outside 1 to 480 the grade tables stay untouched.
    if (m_nbrGradeEntries >= 1 && m_nbrGradeEntries <= 480) {
        m_gradeCodes.resize(m_nbrGradeEntries);  // keeps the texts it has
        // Each of the three kinds starts with a model count of 1 and its enable flag off. The
        // model tables themselves are not sized here.
        jvl::FillArray(m_gradeModelCounts, 3, 1);
        jvl::FillArray(m_gradeEnableModels, 3, false);
        jvl::FillArray(m_gradeGeneralTable, m_nbrGradeEntries, 0);
        jvl::FillArray(m_gradeResponseTable, m_nbrGradeEntries, 0);
        jvl::FillArray(m_gradeMappingTable, m_nbrGradeEntries, 0);
    }
}

// A newly constructed engine answers true, because m_actuatorType starts at 4; the answer is
// meaningful only after the instance has set its own type.
bool CdControlCalculations::IsSliceLipActuatorType() const
{
    return m_actuatorType == 4 || m_actuatorType == 5 || m_actuatorType == 9;
}

void CdControlCalculations::Log(const QString &text) const
{
    SliceLipLog(text);
}

// The context string is the key under which the translations are filed and must match it exactly,
// although it is not the name of this class. Without a matching entry Qt returns the source text.
// As the text arrives in a variable, lupdate cannot collect it here; the literals must be marked
// where they are written.
QString CdControlCalculations::Notice(const char *text)
{
    return QCoreApplication::translate("cdcontrol::CdControl", text);
}

// Returns the timer without starting it. It must be called in the engine's thread, because a
// QObject child has to live in the thread of its parent.
QTimer *CdControlCalculations::CorrelationTimer()
{
    if (!m_correlationTimer) {
        m_correlationTimer = new QTimer(this);
        // One start gives one timeout, so a scan continues only when it starts the timer again.
        // With interval 0 the timeout comes through the event loop, which lets other events run
        // between two steps of a long scan.
        m_correlationTimer->setSingleShot(true);
        m_correlationTimer->setInterval(0);
        connect(m_correlationTimer, &QTimer::timeout, this,
                &CdControlCalculations::CorrelationCalculationTimerTriggered);
    }
    return m_correlationTimer;
}

// Converts the fractional positions counted from 1 into array indices. Without statistics first
// and last keep their old values; with them both are written even when the result is false, so
// callers may use them only after true.
bool CdControlCalculations::OnSheetZoneRange(int &first, int &last) const
{
    if (m_mappedProfileStats.size() < 2)
        return false;
    // Rounds before subtracting 1: entries 2.5 and 8.0 become zones 3 and 8, hence indices 2 and
    // 7.
    first = RoundHalfUp(m_mappedProfileStats[StatsFirst]) - 1;
    last = RoundHalfUp(m_mappedProfileStats[StatsLast]) - 1;
    // Both ends must lie inside the zone arrays, and a range of a single zone is refused because
    // first must be less than last.
    return first >= 0 && first < m_nbrZones && last >= 0 && last < m_nbrZones && first < last;
}

// Hands the limits 0 and 0 to the statistics when no on-sheet range applies. That is the case for
// a new engine, whose off-sheet mode starts at 4.
bool CdControlCalculations::CalculateActuatorStatistics(const DoubleArray &positions,
                                                        DoubleArray &stats) const
{
    int lower = 0;
    int upper = 0;
    if (m_mappedProfileStats.size() > StatsLast && m_actuatorGlobalMode == 0
        && (m_actuatorOffsheetZonesMode == 0 || m_actuatorOffsheetZonesMode == 1)) {
        // The limits stay counted from 1 here, as the statistics entries do, and are not checked
        // against the zone count: entries 3.0 and 8.0 pass on 3 and 8, where OnSheetZoneRange
        // would give 2 and 7.
        lower = RoundHalfUp(m_mappedProfileStats[StatsFirst]);
        upper = RoundHalfUp(m_mappedProfileStats[StatsLast]);
    }
    // The reference is the full travel of the actuators, not the average of the positions; with
    // the default limits it is 100 - 0 = 100.
    return jvl::ProfileStatistics::CalculateProfileStatistics(
        positions, stats, m_actuatorPositionMaximum - m_actuatorPositionMinimum, 0, lower, upper);
}

// Update all trend arrays before calling this: a handler can run inside the first hook call and
// would otherwise see old and new trends mixed.
void CdControlCalculations::PublishCorrelationTrends(bool withTime)
{
    // The times go out ahead of the values they belong to. Without withTime, receivers keep the
    // times they were last given.
    if (withTime)
        UpdateChangesCdControlCorrelationTrendTime(m_correlationTrendTime, 0, 0);
    UpdateChangesCdControlCorrelationTrendCoeff(m_correlationTrendCoeff, 0, 0);
    UpdateChangesCdControlCorrelationTrendLowerRaw(m_correlationTrendLowerRaw, 0, 0);
    UpdateChangesCdControlCorrelationTrendLower(m_correlationTrendLower, 0, 0);
    UpdateChangesCdControlCorrelationTrendUpperRaw(m_correlationTrendUpperRaw, 0, 0);
    UpdateChangesCdControlCorrelationTrendUpper(m_correlationTrendUpper, 0, 0);
    UpdateChangesCdControlCorrelationTrendGainRaw(m_correlationTrendGainRaw, 0, 0);
    UpdateChangesCdControlCorrelationTrendGain(m_correlationTrendGain, 0, 0);
}

// Hooks: nothing is published by the engine itself.

void CdControlCalculations::AddLogEntry(QString) {}

// The second argument is the index of a CD control, not a start index into an array as in the
// array hooks. An override must match its signature exactly, or the engine goes on calling the
// empty body.
int CdControlCalculations::UpdateChangesCdControlControlReady(bool, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlMappingArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMachineTransportDelay(double) { return 0; }
// False tells the caller that no countdown was started; a bare engine has no countdown timer of
// its own.
bool CdControlCalculations::StartMachineRemainingTimeTimer() { return false; }
int CdControlCalculations::UpdateChangesMachineFlowRatioPercent(double) { return 0; }
int CdControlCalculations::UpdateChangesMachineFlowRatioReference(double) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCounter(int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFlushingStart(int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFlushingStepCount(int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFlushingLoopCount(int) { return 0; }
int CdControlCalculations::UpdateChangesBumpTestZones(const IntArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesBumpTestDataboxes(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorGainReference(double) { return 0; }
int CdControlCalculations::UpdateChangesDataboxPhysicalWidth(double) { return 0; }
int CdControlCalculations::UpdateChangesCdControlMappingModel(int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageEdgesHeight(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageEdgesWidth(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageEdgesOffset(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesSimulationEdgeDataboxes(const IntArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesSimulationEdgeOffsets(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlPositionAverage(double) { return 0; }
int CdControlCalculations::UpdateChangesActuatorResponseStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorResponseArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorResponseSum(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorResponseDiff(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageProfileWidth(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesShrinkageSheetWidth(double) { return 0; }
int CdControlCalculations::UpdateChangesMachineTrimWidth(double) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFeedbackRealStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFeedbackRealArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSetpointRealStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSetpointRealArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSetpointStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSetpointArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFeedbackStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorFeedbackArray(const DoubleArray &, int, int) { return 0; }
// The history hooks take a JorvVArray, unlike the hooks for a single profile or its statistics,
// which take a typed array.
int CdControlCalculations::UpdateChangesActuatorFeedbackHistory(const JorvVArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSliceLipGeometry(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorSliceLipBending(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorZoneInLocal(const BoolArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorZoneStatus(const IntArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorZoneMode(const IntArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorZoneModeAct(const IntArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorStatusHistory(const JorvVArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorModeHistory(const JorvVArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorStoredSetpointStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesActuatorStoredSetpointArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerSheetWidthTracking(int) { return 0; }
int CdControlCalculations::UpdateChangesScannerSheetWidthMaximum(double) { return 0; }
int CdControlCalculations::UpdateChangesScannerSheetWidthMinimum(double) { return 0; }
int CdControlCalculations::UpdateChangesScannerSheetWidth(double) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileOffset(int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileAutoCenter(bool) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileRawArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfile2RawArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileHistory(const JorvVArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesScannerProfileAdjusted(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesFilteredProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesFilteredProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedProfileHistory(const JorvVArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedProfileAdjusted(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedErrorProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedErrorProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlTargetProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlTargetProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedTargetProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesMappedTargetProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlErrorProfileStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlErrorProfileArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlPositionDeltaStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlPositionDeltaArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlRemainingErrorStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlRemainingErrorArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlModelDeltaStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlModelDeltaArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlModelDeltaFiltered(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlSensorDeltaStats(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlSensorDeltaArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlSensorDeltaFiltered(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationWeightArray(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationCoeffMatrix(const DoubleArray &, int, int) { return 0; }
// From here to the gain trend the hooks stand in the order in which PublishCorrelationTrends calls
// them; this one is skipped when only the values have changed.
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendTime(const DateTimeArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendCoeff(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendLowerRaw(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendLower(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendUpperRaw(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendUpper(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendGainRaw(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlCorrelationTrendGain(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesCdControlAdaptiveGain(double) { return 0; }
int CdControlCalculations::UpdateChangesRemoteFeedbacks(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesRemoteSetpoints(const DoubleArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesRemoteZoneModes(const BoolArray &, int, int) { return 0; }
int CdControlCalculations::UpdateChangesRemoteZoneStatus(const IntArray &, int, int) { return 0; }

} // namespace cdcontrol
