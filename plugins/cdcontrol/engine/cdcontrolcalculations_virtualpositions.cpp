// Calculated actuator positions, one step per cycle of the actuator system:
// slow actuators follow their real feedbacks as a first-order lag (with the
// real setpoints pushed beyond the setpoints in acceleration mode), actuators
// without real feedbacks move toward their real setpoints at a fixed speed.

#include "cdcontrolcalculations.h"

#include <algorithm>
#include <cmath>

namespace cdcontrol {

void CdControlCalculations::CalculateVirtualPositions()
{
    const int zones = m_nbrZones;
    if (!m_initialised || zones < 1 || !m_realFeedbacksInitialised)
        return;
    if (m_actuatorFeedbackArray.size() != zones || m_actuatorFeedbackRealArray.size() != zones
        || m_actuatorSetpointArray.size() != zones || m_actuatorSetpointRealArray.size() != zones
        || m_actuatorZoneMode.size() != zones)
        return;

    const int verbose = VerboseLevel();
    const double minimum = m_actuatorPositionMinimum;
    const double maximum = m_actuatorPositionMaximum;
    const double deadband = m_actuatorPositionDeadband;
    const double cycle = m_actuatorSystemCycleTime;
    const double timeConstant = m_actuatorTimeConstant;
    auto limited = [&](double v) { return std::max(std::min(v, maximum), minimum); };

    if (IsSlowActuatorSystem()) {
        if (verbose > 1)
            Log(QStringLiteral("calculating virtual positions for VovadiDaz type actuators.."));
        // Share of the remaining distance a first-order lag covers in one cycle
        // (cycles below 1 s count as 1 s); without a time constant the whole distance.
        double k = 1.0;
        if (timeConstant > 1e-6)
            k = 1.0 - std::exp(-std::max(cycle, 1.0) / timeConstant);
        else if (verbose >= 1)
            Log(QStringLiteral("actuator time constant %1 s: calculated feedbacks take the real feedbacks at once")
                    .arg(timeConstant));
        k = std::max(std::min(k, 1.0), 1e-6);
        const double g = m_actuatorAccelerationMode ? k : 1.0;
        const bool retracted = m_actuatorSystemRetracted != 0 && !IsSliceLipActuatorType();

        DoubleArray feedbacks(zones);
        DoubleArray setpoints(zones);
        for (int i = 0; i < zones; ++i) {
            const double feedback = m_actuatorFeedbackArray[i];
            const double setpoint = m_actuatorSetpointArray[i];
            const double a = limited(feedback + (m_actuatorFeedbackRealArray[i] - feedback) * k);
            feedbacks[i] = a;
            if (std::fabs(a - setpoint) <= deadband || m_actuatorZoneMode[i] != 0)
                setpoints[i] = setpoint;
            else
                setpoints[i] = limited(a + (setpoint - a) / g);  // in acceleration mode one lag step beyond
            if (retracted)
                setpoints[i] = minimum;
        }
        QuantizePositions(setpoints);
        bool moved = false;
        for (int i = 0; i < zones && !moved; ++i)
            moved = std::fabs(setpoints[i] - m_actuatorSetpointRealArray[i]) > deadband;
        if (moved)
            UpdateChangesActuatorSetpointRealArray(setpoints, 0, 0);
        UpdateChangesActuatorFeedbackArray(feedbacks, 0, 0);
        UpdateChangesRemoteFeedbacks(feedbacks, 0, 0);
    } else if (m_actuatorNoRealFeedbacks) {
        if (verbose > 1)
            Log(QStringLiteral("calculating positions for actuators without real feedbacks.."));
        // Below 100 the time constant is a speed in position units per second.
        const double step = cycle * timeConstant;
        DoubleArray positions(zones);
        bool moved = false;
        for (int i = 0; i < zones; ++i) {
            const double r = m_actuatorFeedbackRealArray[i];
            const double s = m_actuatorSetpointRealArray[i];
            if (std::fabs(r - s) <= step)
                positions[i] = s;
            else
                positions[i] = s > r ? r + step : r - step;
            moved = moved || std::fabs(positions[i] - r) > deadband;
        }
        if (moved)
            UpdateChangesActuatorFeedbackRealArray(positions, 0, 0);
    }

    CalculateActuatorZoneStatus();
    if (verbose > 1)
        Log(QStringLiteral("actuator calculated feedback positions updated.."));
}

} // namespace cdcontrol
