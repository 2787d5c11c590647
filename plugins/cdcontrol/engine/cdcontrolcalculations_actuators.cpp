// Actuator feedback and setpoint checks: the four position arrays taken in
// and kept inside the actuator range, the setpoints initialised from the
// actuators at start, the retraction of the actuator beam and its return, the
// bump-test wait after a setpoint change outside AUTO, and the stored sets.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include "arraytexts.h"

#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::StoreConverted;
using Internal::ValuesText;

// Two branches hang on this answer. For a system that is not slow, real feedbacks are also
// published as the plain feedbacks. For a slow one that reports no positions, the real setpoints
// are published in place of real feedbacks. A time constant of exactly 100 already counts as slow.
bool CdControlCalculations::IsSlowActuatorSystem() const
{
    return m_actuatorAccelerationMode || m_actuatorTimeConstant >= 100.0;
}

// Gives the number of leading values the caller may store from zone index onwards, or 0 when the
// whole update has to be dropped. Callers write to index + k without a further bounds check, so
// they depend on this clipping. With 60 zones, 20 values at index 50 give min(20, 10) = 10, and
// any update at index 60 gives 0.
int CdControlCalculations::ActuatorUpdateCount(const JorvVArray &values, int index, const char *text) const
{
    const int zones = m_nbrZones;
    // Logged ahead of the checks, so an update that is then dropped still shows up in the log.
    if (VerboseLevel() >= 2)
        Log(QString::fromLatin1(text).arg(ValuesText(values, index, VerboseLevel())));
    // All seven arrays must have the zone count, because the real feedback check uses one index on
    // several of them in the same pass. One array not yet resized blocks the update for every
    // caller.
    const bool sized = m_actuatorFeedbackArray.size() == zones && m_actuatorFeedbackRealArray.size() == zones
        && m_actuatorSetpointArray.size() == zones && m_actuatorSetpointRealArray.size() == zones
        && m_remoteSetpoints.size() == zones && m_actuatorZoneStatus.size() == zones
        && m_actuatorZoneInLocal.size() == zones;
    const int n = std::min(int(values.size()), zones - index);
    return sized && index >= 0 && n >= 1 ? n : 0;
}

// Stores the update, then refreshes in turn what depends on it: the simulation reference, the
// feedback statistics, the real setpoints, and finally the retraction state.
void CdControlCalculations::CheckActuatorFeedbacks(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int n = ActuatorUpdateCount(values, index, "checking actuator feedbacks: %1");
    if (n < 1)
        return;
    StoreConverted(m_actuatorFeedbackArray, values, index, n, m_actuatorPositionMinimum, m_actuatorPositionMaximum);
    // The scanner simulation starts from the first feedbacks that are really there.
    const int middle = m_nbrZones / 2;
    // The middle zone alone decides whether the reference is still unset, for example zone 30 of
    // 60. Once it holds a value of at least 1e-6 in size, later feedbacks leave the reference
    // alone. While it stays near 0, each update copies the feedbacks again.
    if (m_simulationReferenceFeedbacks.size() == m_nbrZones && std::fabs(m_simulationReferenceFeedbacks[middle]) < 1e-6)
        m_simulationReferenceFeedbacks = m_actuatorFeedbackArray;

    CalculateActuatorStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats);
    UpdateChangesActuatorFeedbackStats(m_actuatorFeedbackStats, 0, 0);

    CalculateRealSetpoints();
    // The retraction check stands first on purpose: it has side effects and must run for every
    // actuator type, not just type 10. It returns true only on the update that detects the start
    // of a retraction, so the lip geometry is skipped that one time.
    if (!CheckActuatorSystemRetracted() && m_actuatorType == 10)
        CalculateSliceLipGeometry(m_actuatorFeedbackArray, 2);
}

namespace {

// Every value of the update is 0 (or no number): what a driver shows before its first read.
bool UnreadFeedbacks(const JorvVArray &values, int n)
{
    for (int k = 0; k < n && k < values.size(); ++k) {
        double v = 0.0;
        // A value that does not convert to a finite number counts as unread, just like a zero. A
        // single value of at least 1e-6 in size is enough for the whole update to pass as read.
        if (FiniteDouble(values.at(k), v) && std::fabs(v) >= 1e-6)
            return false;
    }
    return true;
}

} // namespace

// Takes in the measured positions and, until the first accepted update, makes them the setpoints
// too, so that control begins from where the actuators stand. Afterwards only zones in local, or
// with status bit 0 set, keep following. The zone status is recalculated even when the values are
// unusable.
void CdControlCalculations::CheckActuatorRealFeedbacks(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int n = ActuatorUpdateCount(values, index, "checking actuator real feedbacks: %1");
    const int verbose = VerboseLevel();
    // This applies only until the first accepted update; after that an all-zero update is taken as
    // real positions. Systems without real feedbacks skip the test, since they start from their
    // setpoints and not from the received values.
    if (n >= 1 && !m_realFeedbacksInitialised && !m_actuatorNoRealFeedbacks && UnreadFeedbacks(values, n)) {
        // A driver that has not read its devices yet shows zeros: taken as set-points they
        // would drive every zone to 0.
        if (verbose >= 1)
            Log(QStringLiteral("actuator real feedbacks not read from the devices yet, setpoints kept.."));
        CalculateActuatorZoneStatus();
        return;
    }
    if (n >= 1) {
        const double minimum = m_actuatorPositionMinimum;
        const double maximum = m_actuatorPositionMaximum;
        // Positions may overshoot the range by 1 % of its width and still be accepted. With a
        // range of 0 to 100 the limits are -1 and 101, so 100.6 is stored and not cut back to 100,
        // while 102 is refused and the zone keeps its previous value.
        const double tolerance = (maximum - minimum) * 0.01;
        int valid = 0;
        for (int k = 0; k < n; ++k) {
            const int i = index + k;
            double v = 0.0;
            const bool ok = FiniteDouble(values.at(k), v);
            if (!ok || v < minimum - tolerance || v > maximum + tolerance)
                continue;
            ++valid;
            m_actuatorFeedbackRealArray[i] = jvl::algo::vmath::Round(v, 2);
            if (!m_actuatorNoRealFeedbacks) {
                // At start every zone, later the zones out of control follow the actuators.
                if (!m_realFeedbacksInitialised || m_actuatorZoneInLocal[i] || (m_actuatorZoneStatus[i] & 0x1)) {
                    m_remoteSetpoints[i] = m_actuatorFeedbackRealArray[i];
                    m_actuatorSetpointArray[i] = m_actuatorFeedbackRealArray[i];
                    m_actuatorSetpointRealArray[i] = m_actuatorFeedbackRealArray[i];
                }
            } else if (!m_realFeedbacksInitialised) {
                // The setpoints stand in for positions the system cannot report.
                m_remoteSetpoints[i] = m_actuatorSetpointArray[i];
                m_actuatorSetpointRealArray[i] = m_actuatorSetpointArray[i];
                // Replaces the received value stored a few lines above. On this path the received
                // number only decides whether the zone is handled at all.
                m_actuatorFeedbackRealArray[i] = m_actuatorSetpointArray[i];
            }
        }
        if (valid < n && verbose >= 1)
            Log(QStringLiteral("received %1 invalid actuator real feedbacks..").arg(n - valid));
        // If every value was refused, nothing is published and the start state remains, so the
        // next update gets another chance to initialise the setpoints.
        if (valid > 0) {
            if (!m_realFeedbacksInitialised && verbose >= 1)
                Log(QStringLiteral("initializing actuator setpoint arrays with actuator real feedbacks.."));
            if (verbose >= 2)
                Log(QStringLiteral("checked actuator real feedbacks: %1")
                        .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorFeedbackRealArray, 0, verbose, 1, 3))));
            QuantizePositions(m_actuatorFeedbackRealArray);
            CalculateActuatorStatistics(m_actuatorFeedbackRealArray, m_actuatorFeedbackRealStats);
            UpdateChangesActuatorFeedbackRealStats(m_actuatorFeedbackRealStats, 0, 0);
            // A slow system with a cycle time keeps its plain feedbacks separate from the real
            // ones. The exception is the first update of a system without real feedbacks, which
            // needs a starting position. This test must run before the initialised flag is set
            // below, or that exception could never apply.
            if (m_actuatorSystemCycleTime < 1e-6 || !IsSlowActuatorSystem()
                || (m_actuatorNoRealFeedbacks && !m_realFeedbacksInitialised)) {
                m_actuatorFeedbackStats = m_actuatorFeedbackRealStats;
                UpdateChangesActuatorFeedbackArray(m_actuatorFeedbackRealArray, 0, 0);
                UpdateChangesRemoteFeedbacks(m_actuatorFeedbackRealArray, 0, 0);
            }
            // Set before the set-points go out: from here on they stand where the actuators do.
            m_realFeedbacksInitialised = true;
            // Sent on every accepted update, not just the first, because zones in local or out of
            // control may have changed their setpoints in the loop above.
            UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
            UpdateChangesActuatorSetpointRealArray(m_actuatorSetpointRealArray, 0, 0);
            UpdateChangesRemoteSetpoints(m_actuatorSetpointArray, 0, 0);
            // The control integrates on these statistics (control mode 1): stale ones would
            // move every zone by their difference at the first action.
            CalculateActuatorStatistics(m_actuatorSetpointArray, m_actuatorSetpointStats);
            UpdateChangesActuatorSetpointStats(m_actuatorSetpointStats, 0, 0);
        }
    }
    CalculateActuatorZoneStatus();
}

// Stores new setpoints and, outside AUTO, may open a waiting period in which their effect is
// followed. Statistics and real setpoints are refreshed whether or not that period starts.
void CdControlCalculations::CheckActuatorSetpoints(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int n = ActuatorUpdateCount(values, index, "checking actuator setpoints: %1");
    if (n < 1)
        return;
    StoreConverted(m_actuatorSetpointArray, values, index, n, m_actuatorPositionMinimum, m_actuatorPositionMaximum);
    const int verbose = VerboseLevel();
    if (verbose >= 2)
        Log(QStringLiteral("checked actuator setpoints: %1")
                .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorSetpointArray, 0, verbose, 1, 3))));

    // A setpoint change in REMOTE or MANUAL is a bump test: its effect is followed like a control action's.
    if ((m_actuatorGlobalMode == 1 || m_actuatorGlobalMode == 2) && m_cdControlCounter <= 0
        && StartMachineRemainingTimeTimer()) {
        if (verbose >= 1)
            Log(QStringLiteral("tracking actuator setpoints for bump tests.."));
        // Reached only when no countdown is running and the timer could be started; the timer call
        // comes last in the condition so that it is not made needlessly. A further setpoint change
        // during the wait therefore keeps the first snapshot and does not restart the count.
        m_controlActionPending = true;
        m_cdControlCounter = m_adaptiveDepth;
        // Keeps the feedbacks as they stand when the wait begins, as the baseline from before the
        // new setpoints take effect.
        m_feedbackSnapshot = m_actuatorFeedbackArray;
        m_feedbackSnapshotStats = m_actuatorFeedbackStats;
        UpdateChangesCdControlCounter(m_cdControlCounter);
    }

    CalculateActuatorStatistics(m_actuatorSetpointArray, m_actuatorSetpointStats);
    UpdateChangesActuatorSetpointStats(m_actuatorSetpointStats, 0, 0);
    CalculateRealSetpoints();
}

void CdControlCalculations::CheckActuatorRealSetpoints(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int n = ActuatorUpdateCount(values, index, "checking actuator real setpoints: %1");
    if (n < 1)
        return;
    int valid = 0;
    for (int k = 0; k < n; ++k) {
        double v = 0.0;
        const bool ok = FiniteDouble(values.at(k), v);
        // No tolerance here, unlike for the real feedbacks: with a range of 0 to 100, a value of
        // 100.5 is refused.
        if (!ok || v < m_actuatorPositionMinimum || v > m_actuatorPositionMaximum)
            continue;
        m_actuatorSetpointRealArray[index + k] = v;
        ++valid;
    }
    const int verbose = VerboseLevel();
    if (valid < n) {
        if (verbose >= 1)
            Log(QStringLiteral("received %1 invalid actuator real setpoints..").arg(n - valid));
        // One refused value is enough to hold back the statistics and the substitute positions
        // below. The accepted values of the same update have already been stored by then.
        return;
    }
    if (verbose >= 2)
        Log(QStringLiteral("checked actuator real setpoints: %1")
                .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorSetpointRealArray, 0, verbose, 1, 3))));
    CalculateActuatorStatistics(m_actuatorSetpointRealArray, m_actuatorSetpointRealStats);
    UpdateChangesActuatorSetpointRealStats(m_actuatorSetpointRealStats, 0, 0);
    if (verbose >= 2)
        Log(QStringLiteral("checked actuator real setpoints stats: %1")
                .arg(QString::fromLocal8Bit(DoubleArray2Local8(m_actuatorSetpointRealStats, 0, verbose, 1, 3))));

    // With nothing measured, a slow system is assumed to stand at its real setpoints, and these
    // are published as its positions.
    if (m_actuatorNoRealFeedbacks && IsSlowActuatorSystem()) {
        if (verbose >= 2)
            Log(QStringLiteral("calculating new real feedbacks for systems without those.."));
        DoubleArray positions = m_actuatorSetpointRealArray;
        // While the beam is retracted the zones are reported at the minimum, whatever the
        // setpoints say. Slice lip types cannot retract, so the flag is ignored for them.
        if (m_actuatorSystemRetracted != 0 && !IsSliceLipActuatorType())
            jvl::FillArray(positions, m_actuatorPositionMinimum);
        UpdateChangesActuatorFeedbackRealArray(positions, 0, 0);
    }
}

// Acts on changes of the retraction flag, not on its level. Going from 0 to 1 sends the zones to
// the minimum and returns true; staying at 1 does nothing and returns false; going back to 0 sends
// the kept setpoints out again and also returns false.
bool CdControlCalculations::CheckActuatorSystemRetracted()
{
    const int verbose = VerboseLevel();
    if (IsSliceLipActuatorType()) {
        if (verbose >= 2)
            Log(QStringLiteral("no actuator system retraction possible with this actuator type!!!"));
        return false;
    }
    const int retracted = m_actuatorSystemRetracted;
    const int before = m_retractionMemory;
    // Remember the edge before publishing: the publications come back nested.
    m_retractionMemory = retracted;
    if (retracted != 0 && before == 0) {
        if (verbose >= 1)
            Log(QStringLiteral("actuator system retracted, zeroing setpoints.."));
        // Ends the start phase, so that the next real feedbacks are not taken as the first ones.
        // Otherwise the retracted positions would be copied into the setpoints of every zone and
        // nothing would be left to reload on return.
        m_realFeedbacksInitialised = true;
        if (m_actuatorGlobalMode != 0) {
            // Outside AUTO a running wait is dropped; a count of 0 also lets the next setpoint
            // change start a new one. In AUTO a fresh wait of the minimum depth is begun instead.
            m_cdControlCounter = 0;
        } else {
            m_adaptiveDepth = m_adaptiveDepthMinimum;
            m_cdControlCounter = m_adaptiveDepth;
        }
        // Only the real setpoints are sent to the minimum. The array of wanted setpoints is not
        // written here, as it is the source for the reload.
        UpdateChangesActuatorSetpointRealArray(Filled<DoubleArray>(m_nbrZones, m_actuatorPositionMinimum), 0, 0);
        if (m_initialised)
            UpdateChangesCdControlCounter(m_cdControlCounter);
        return true;
    }
    if (retracted == 0 && before != 0) {
        if (verbose >= 1)
            Log(QStringLiteral("actuator system operational, reloading setpoints.."));
        UpdateChangesActuatorSetpointRealArray(m_actuatorSetpointArray, 0, 0);
        // No measurement will report the return of such a system, so its positions are set along
        // with the setpoints.
        if (m_actuatorNoRealFeedbacks && IsSlowActuatorSystem())
            UpdateChangesActuatorFeedbackRealArray(m_actuatorSetpointArray, 0, 0);
    }
    return false;
}

// Picks the part of an update that falls into the selected set; index counts from the start of the
// whole tag, not of the set.
void CdControlCalculations::CheckActuatorStoredSetpoints(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int verbose = VerboseLevel();
    if (verbose >= 1)
        Log(QStringLiteral("checking stored actuator setpoints: %1").arg(ValuesText(values, index, verbose)));
    const int zones = m_nbrZones;
    if (zones <= 0 || m_actuatorStoredSetpointArray.size() != zones)
        return;
    // The tag holds the sets one after the other; the engine keeps the selected one.
    const int begin = zones * m_actuatorStoredSetpointIndex;
    const int from = std::max(begin, index);
    // With 60 zones and set index 1, the set covers 60 to 119. An update of 30 values at index 50
    // covers 50 to 79, so the loop runs from 60 to 79: value 10 of the update goes to zone 0 and
    // value 29 to zone 19.
    const int to = std::min(begin + zones, index + int(values.size()));  // exclusive
    // The update lies wholly in other sets, so neither the kept set nor its statistics change.
    if (from >= to)
        return;
    for (int i = from; i < to; ++i) {
        double v = 0.0;
        const bool ok = FiniteDouble(values.at(i - index), v);
        // A value that is no finite number leaves the zone's earlier stored value in place. No
        // position range is applied at this point.
        if (ok)
            m_actuatorStoredSetpointArray[i - begin] = v;
    }
    jvl::ProfileStatistics::CalculateProfileStatistics(m_actuatorStoredSetpointArray, m_actuatorStoredSetpointStats,
                                                       0, 0, 0);
    UpdateChangesActuatorStoredSetpointStats(m_actuatorStoredSetpointStats, 0, 0);
}

void CdControlCalculations::ClearStoredSetpoints()
{
    if (VerboseLevel() >= 1)
        Log(QStringLiteral("clearing stored actuator setpoints.."));
    // Here the engine's own set is changed directly before publishing, whereas saving leaves it to
    // the returning update.
    jvl::FillArray(m_actuatorStoredSetpointArray, 0.0);
    UpdateChangesActuatorStoredSetpointArray(m_actuatorStoredSetpointArray, 0, 0);
}

void CdControlCalculations::SaveStoredSetpoints()
{
    if (VerboseLevel() >= 1)
        Log(QStringLiteral("saving stored actuator setpoints.."));
    // The engine's own set changes when this comes back through the stored-set check.
    UpdateChangesActuatorStoredSetpointArray(m_actuatorSetpointArray, 0, 0);
}

void CdControlCalculations::LoadStoredSetpoints()
{
    if (VerboseLevel() >= 1)
        Log(QStringLiteral("loading stored actuator setpoints.."));
    // The smallest of the three sizes bounds the loop, as this method does not check that the
    // arrays have been sized to the zones.
    const int zones = std::min({m_nbrZones, int(m_actuatorSetpointArray.size()),
                                int(m_actuatorStoredSetpointArray.size())});
    for (int i = 0; i < zones; ++i) {
        // Only zones whose effective mode is 2 take the stored value; the others keep their
        // present setpoint, and the array is then published as a whole.
        if (EffectiveZoneMode(i) == 2)
            m_actuatorSetpointArray[i] = m_actuatorStoredSetpointArray[i];
    }
    UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
}

} // namespace cdcontrol
