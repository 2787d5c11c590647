// Real setpoints: the CD control's setpoints walked within the bending limit of
// a slice lip, rounded to the actuators' resolution, and the bending status of
// the zones that comes with the slice-lip notifications.

#include "cdcontrolcalculations.h"

#include <algorithm>
#include <cmath>

namespace cdcontrol {

namespace {

constexpr int kUpperBendingLimit = 0x100;
constexpr int kLowerBendingLimit = 0x200;
constexpr int kPublish = 2;  // slice-lip calculation mode that publishes its results

} // namespace

void CdControlCalculations::CalculateRealSetpoints()
{
    // While the system stays retracted its real setpoints stay at the minimum,
    // not only on the edge the retraction check reports.
    if (CheckActuatorSystemRetracted() || m_retractionMemory != 0)
        return;
    // Slow systems with a cycle: the calculated positions stand for the actuators.
    if (m_actuatorSystemCycleTime >= 1e-6 && IsSlowActuatorSystem())
        return;
    DoubleArray positions = m_actuatorSetpointArray;
    if (IsSliceLipActuatorType()
        && !IterateSliceLipSetpoints(m_actuatorFeedbackArray, positions, m_actuatorBendingMaximum,
                                     m_actuatorSteppingMaximum, m_actuatorPositionDeadband, kPublish))
        return;
    QuantizePositions(positions);
    UpdateChangesActuatorSetpointRealArray(positions, 0, 0);
}

void CdControlCalculations::QuantizePositions(DoubleArray &positions) const
{
    const int steps = m_actuatorStepsForFullRange;
    if (steps <= 1)
        return;
    const double minimum = m_actuatorPositionMinimum;
    const double maximum = m_actuatorPositionMaximum;
    const double step = (maximum - minimum) / (steps - 1);
    if (!(step > 1e-12)) {
        Log(QStringLiteral("positions not quantised: actuator range %1 .. %2 has no step").arg(minimum).arg(maximum));
        return;
    }
    // The grid counts from 0, not from the minimum.
    for (double &v : positions)
        v = std::max(std::min(std::floor((v + step / 2.0) / step) * step, maximum), minimum);
}

void CdControlCalculations::SliceLipGeometryChanged(const DoubleArray &geometry, int mode)
{
    if (mode == kPublish)
        UpdateChangesActuatorSliceLipGeometry(geometry, 0, 0);
}

void CdControlCalculations::SliceLipBendingChanged(const DoubleArray &bending, int mode)
{
    if (mode != kPublish)
        return;
    const double limit = 0.9 * m_actuatorBendingMaximum;
    const int zones = std::min({m_nbrZones, int(bending.size()), int(m_actuatorZoneStatus.size())});
    for (int i = 0; i < zones; ++i) {
        const int old = m_actuatorZoneStatus[i];
        int &status = m_actuatorZoneStatus[i];
        // Exactly at the limit a zone keeps its bits.
        if (m_actuatorBendingMaximum < 1e-6 || std::fabs(bending[i]) < limit)
            status &= ~(kUpperBendingLimit | kLowerBendingLimit);
        else if (bending[i] > limit)
            status |= kUpperBendingLimit;
        else if (bending[i] < -limit)
            status |= kLowerBendingLimit;
        if (status == old)
            continue;
        if ((status & kUpperBendingLimit) && !(old & kUpperBendingLimit))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 at upper bending limit +++")).arg(i + 1));
        else if ((status & kLowerBendingLimit) && !(old & kLowerBendingLimit))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 at lower bending limit +++")).arg(i + 1));
        else if (!(status & (kUpperBendingLimit | kLowerBendingLimit)))
            AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "+++ actuator zone #%1 within bending limit +++")).arg(i + 1));
    }
    UpdateChangesActuatorSliceLipBending(bending, 0, 0);
    UpdateChangesActuatorZoneStatus(m_actuatorZoneStatus, 0, 0);
    if (m_initialised)
        UpdateChangesRemoteZoneStatus(m_actuatorZoneStatus, 0, 0);
}

} // namespace cdcontrol
