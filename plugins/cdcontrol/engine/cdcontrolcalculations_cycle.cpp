// Control cycle: the error profiles count down to the filter depth, the
// control declares itself ready, and once every control of the installation
// is ready (or the wait timed out) one control step acts; the effect is then
// awaited before the next countdown. The countdown timer is the instance's,
// started through StartMachineRemainingTimeTimer in the engine's thread.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include "arraytexts.h"

#include <jorvlib/profilestatistics.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::StoreConverted;
using Internal::ValuesText;

// An index outside the list reads as not ready, so such an instance counts down the wait for the
// effect, not the wait for the other controls.
bool CdControlCalculations::OwnReady() const
{
    return m_controlIndex >= 0 && m_controlIndex < m_controlReady.size() && m_controlReady[m_controlIndex];
}

// The own ready flag picks the phase, so it must be up to date before this runs. When set, the
// countdown limits the wait for the other controls; when clear, it covers the effect of the last
// action, first the positioning where that is awaited and then the transport delay.
void CdControlCalculations::BeginRemainingTime()
{
    if (OwnReady()) {
        // A negative timeout counts down by its magnitude: -10 gives 10 ticks, and as
        // ExecuteControlStep accepts the others' readiness only for a positive timeout, the step
        // then acts when they are over.
        m_machineRemainingTime = std::fabs(m_controlTimeout);
    } else {
        m_waitingForPositioned = m_actuatorWaitForPositioned;
        m_machineRemainingTime = m_waitingForPositioned ? kPositionedWait : m_machineTransportDelay;
    }
}

// Advances the phase chosen by BeginRemainingTime by one tick and returns true once nothing is
// left to wait for. The time is tested again at the end because both a step and the end of
// positioning can load a new one, which keeps the countdown going.
bool CdControlCalculations::RemainingTimeSecond()
{
    m_machineRemainingTime -= 1.0;
    // Fractions below half a tick count as elapsed: 1.4 becomes 0.4 and then 0, so the time never
    // goes negative.
    if (m_machineRemainingTime < 0.5)
        m_machineRemainingTime = 0.0;

    bool waiting = false;
    if (OwnReady()) {
        // Taking the minimum lets a timeout shortened during the wait act at once, while a longer
        // one does not extend a wait under way. The other two phases limit their time in the same
        // way.
        m_machineRemainingTime = std::min(m_machineRemainingTime, std::fabs(m_controlTimeout));
        // The step may restart the countdown for the wait after its action.
        ExecuteControlStep(m_machineRemainingTime < 0.5);
    } else if (m_waitingForPositioned) {
        m_machineRemainingTime = std::min(m_machineRemainingTime, kPositionedWait);
        // The transport delay begins only when the zones have arrived or the positioning wait has
        // run out, so an actuator that never arrives cannot hold up the cycle for good.
        if (CheckActuatorPositionsReached(0) || m_machineRemainingTime < 0.5) {
            m_machineRemainingTime = m_machineTransportDelay;
            m_waitingForPositioned = false;
        } else {
            waiting = true;
        }
    } else {
        m_machineRemainingTime = std::min(m_machineRemainingTime, m_machineTransportDelay);
    }
    return !waiting && m_machineRemainingTime < 0.5;
}

void CdControlCalculations::SetOwnReady(bool ready)
{
    if (m_controlIndex >= 0 && m_controlIndex < m_controlReady.size())
        m_controlReady[m_controlIndex] = ready;
}

// Stores the new values, refreshes the statistics and the zone mapping, and lets the profile count
// towards the filter depth. Each early return also skips the countdown, so a profile without
// usable statistics brings the next action no closer.
void CdControlCalculations::CheckErrorProfile(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int databoxes = std::min(m_nbrDataboxes, int(m_cdControlErrorProfileArray.size()));
    // Limits the count to the room behind index: 20 values at index 90 of 100 databoxes give n =
    // 10. An index past the end makes n negative, which the test below rejects before anything is
    // stored.
    const int n = std::min(int(values.size()), databoxes - index);
    if (VerboseLevel() >= 2)
        Log(QStringLiteral("checking error profile: %1").arg(ValuesText(values, index, VerboseLevel())));
    if (n < 1 || index < 0)
        return;
    StoreConverted(m_cdControlErrorProfileArray, values, index, n);

    if (m_filteredProfileStats.size() <= StatsAverage)
        return;
    const double average = m_filteredProfileStats[StatsAverage];
    if (!jvl::ProfileStatistics::CalculateProfileStatistics(m_cdControlErrorProfileArray,
                                                            m_cdControlErrorProfileStats, average, 1, 0, 0))
        return;
    UpdateChangesCdControlErrorProfileStats(m_cdControlErrorProfileStats, 0, 0);

    // The filtered profile's mean is the reference of the relative entries only: the
    // average shown stays the mapped error profile's own, between its minimum and maximum.
    MapProfileToZones(m_cdControlErrorProfileArray, m_cdControlErrorProfileStats, m_mappedErrorProfileArray);
    jvl::ProfileStatistics::CalculateProfileStatistics(m_mappedErrorProfileArray, m_mappedErrorProfileStats,
                                                       average, 1, 0, 0);
    UpdateChangesMappedErrorProfileStats(m_mappedErrorProfileStats, 0, 0);
    UpdateChangesMappedErrorProfileArray(m_mappedErrorProfileArray, 0, 0);

    // A flat profile never counts down.
    if (!(m_cdControlErrorProfileStats[StatsTwoSigma] > 1e-6))
        return;
    // The counter stands still while an action is pending, during flushing and with a retracted
    // actuator, the slice lip excepted, so those profiles do not count towards the depth.
    if (m_cdControlCounter > 0 && !m_controlActionPending && m_actuatorFlushingStepCount == 0
        && (m_actuatorSystemRetracted == 0 || IsSliceLipActuatorType()))
        --m_cdControlCounter;
    UpdateChangesCdControlCounter(m_cdControlCounter);

    // Tested apart from the decrement, so a counter that reached 0 while the global mode was not 0
    // still announces readiness with a later profile. The own flag limits this to one announcement
    // per cycle.
    if (m_cdControlCounter <= 0 && m_actuatorGlobalMode == 0 && !OwnReady()) {
        // Must come before the timer starts, since BeginRemainingTime chooses the wait for the
        // other controls by this flag.
        SetOwnReady(true);
        if (VerboseLevel() >= 2)
            Log(QStringLiteral("CD control index #%1: setting our CD control ready to true").arg(m_controlIndex + 1));
        UpdateChangesCdControlControlReady(OwnReady(), m_controlIndex);
        StartMachineRemainingTimeTimer();
    }
}

// Returns false only while other controls are still awaited. True means that the step was due,
// even if the actuator's mode or retraction kept it from calculating an output.
bool CdControlCalculations::ExecuteControlStep(bool timedOut)
{
    bool allReady = true;
    if (!m_controlReady.isEmpty()) {
        // A control timeout of 0 never waits for the other controls.
        allReady = m_controlTimeout > 0.0
            && std::all_of(m_controlReady.cbegin(), m_controlReady.cend(), [](bool ready) { return ready; });
    }
    if (!allReady && !timedOut)
        return false;
    const bool acted = allReady || timedOut;
    if (m_actuatorGlobalMode != 0 || (m_actuatorSystemRetracted != 0 && !IsSliceLipActuatorType()))
        return acted;

    const int verbose = VerboseLevel();
    SetOwnReady(false);
    if (verbose >= 2)
        Log(QStringLiteral("CD control index #%1: setting our CD control ready to false").arg(m_controlIndex + 1));

    // Adaptive depth: a quiet profile (2-sigma in % below the limit) filters
    // over more scans; a noisy one goes back to the minimum.
    if (m_adaptiveDepthMinimum < m_adaptiveDepthMaximum && m_filteredProfileStats.size() > StatsTwoSigmaPercent) {
        // The gap between limit and 1.5 times limit keeps the depth from swinging. With a limit of
        // 2, a spread of 1.8 raises a depth of 4 to 6, 2.5 leaves it alone and 3.1 drops it to the
        // minimum.
        const double spread = m_filteredProfileStats[StatsTwoSigmaPercent];
        const double limit = m_filteredProfile2SigmaLimit;
        if (m_adaptiveDepth < m_adaptiveDepthMaximum && limit > spread)
            m_adaptiveDepth = std::min(m_adaptiveDepth + 2, m_adaptiveDepthMaximum);
        else if (m_adaptiveDepth > m_adaptiveDepthMinimum && spread > 1.5 * limit)
            m_adaptiveDepth = m_adaptiveDepthMinimum;
    }

    if (!m_mappedProfileStats.isEmpty() && m_actuatorGlobalMode == 0
        && (m_actuatorOffsheetZonesMode == 0 || m_actuatorOffsheetZonesMode == 1)) {
        // Refreshed before the shape change below, which subtracts this average, and before the
        // snapshot that keeps these statistics for the next step.
        CalculateActuatorStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats);
        CalculateActuatorStatistics(m_actuatorSetpointArray, m_actuatorSetpointStats);
        UpdateChangesActuatorFeedbackStats(m_actuatorFeedbackStats, 0, 0);
        UpdateChangesActuatorSetpointStats(m_actuatorSetpointStats, 0, 0);
        if (verbose >= 2) {
            Log(QStringLiteral("actuator feedback stats: %1")
                    .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorFeedbackStats, 0, verbose, 1, 3))));
            Log(QStringLiteral("actuator setpoint stats: %1")
                    .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorSetpointStats, 0, verbose, 1, 3))));
        }
    }

    const int zones = m_nbrZones;
    if (m_actuatorFeedbackStats.size() > StatsAverage && m_feedbackSnapshotStats.size() > StatsAverage
        && m_actuatorFeedbackArray.size() >= zones && m_feedbackSnapshot.size() >= zones) {
        m_feedbackShapeChange.resize(zones);
        // Both profiles are compared without their averages, so a uniform shift of all zones gives
        // 0. Feedback 12 with average 11 against a snapshot of 9 with average 10 gives 12 - 11 - 9
        // + 10 = 2.
        const double average = m_actuatorFeedbackStats[StatsAverage];
        const double snapshotAverage = m_feedbackSnapshotStats[StatsAverage];
        for (int i = 0; i < zones; ++i)
            m_feedbackShapeChange[i] =
                m_actuatorFeedbackArray[i] - average - m_feedbackSnapshot[i] + snapshotAverage;
    }

    if (m_scannerSheetWidthTracking != 0 && m_scannerSheetWidth >= m_scannerSheetWidthMinimum
        && m_scannerSheetWidth <= m_scannerSheetWidthMaximum
        && std::fabs(m_scannerSheetWidth - m_mappedSheetWidth) > 0.1)
        CalculateShrinkageMapping();

    CalculateControlOutput();
    // The own flag is clear now: the instance starts the wait for the effect.
    if (StartMachineRemainingTimeTimer()) {
        // Only a started wait marks the action as pending and reloads the counter. Otherwise a
        // counter at 0 stays there with the own flag clear, and the next usable error profile can
        // announce readiness again.
        m_controlActionPending = true;
        m_feedbackSnapshot = m_actuatorFeedbackArray;
        m_feedbackSnapshotStats = m_actuatorFeedbackStats;
        m_cdControlCounter = m_adaptiveDepth;
        UpdateChangesCdControlCounter(m_cdControlCounter);
    }
    return acted;
}

// Zones whose effective mode is above maximumMode are left out, so they cannot block the wait.
// With no zones to compare the positions count as reached.
bool CdControlCalculations::CheckActuatorPositionsReached(int maximumMode)
{
    const int zones = std::min({m_nbrZones, int(m_actuatorFeedbackArray.size()),
                                int(m_actuatorSetpointArray.size()), int(m_actuatorZoneMode.size())});
    const double tolerance = 5.0 * m_actuatorPositionDeadband;
    for (int i = 0; i < zones; ++i) {
        if (EffectiveZoneMode(i) <= maximumMode
            && std::fabs(m_actuatorFeedbackArray[i] - m_actuatorSetpointArray[i]) > tolerance)
            return false;
    }
    return true;
}

} // namespace cdcontrol
