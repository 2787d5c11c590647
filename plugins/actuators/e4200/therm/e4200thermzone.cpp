#include "e4200thermzone.h"

#include <jorvmoxa/moxaarray.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace jvl {

namespace {

// Applied start and pulse times are this much short of their base values.
const int kLead = 4;  // ms

int WholeMs(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// To the nearest tenth, halves away from zero.
double Tenth(double x)
{
    return std::round(x * 10.0) / 10.0;
}

QString TwoDecimals(double x)
{
    return QString::number(std::floor(100.0 * x + 0.5) / 100.0, 'f', 2);
}

QString General(double x)
{
    return QString::number(x, 'g', 6);
}

} // namespace

E4200ThermZone::E4200ThermZone(int zone, int phase, const moxa::MoxaAddress &output, const moxa::MoxaAddress &feedback,
                               moxa::MoxaE4200Array *array, int cycleTime, double filterFactor, E4200ThermClock clock,
                               E4200ThermLog log)
    : m_zone(zone), m_phase(phase), m_output(output), m_feedback(feedback), m_array(array),
      m_cycleTime(std::max(1, cycleTime)), m_filterFactor(filterFactor), m_clock(std::move(clock)), m_log(std::move(log))
{
    if (m_array)
        m_array->cacheDO(m_output, 0, 1);
    m_log(1, QStringLiteral("added zone #%1 @phase #%2, cycle time %3 [ms], out addr <%4>, in addr <%5>")
                 .arg(m_zone + 1)
                 .arg(m_phase)
                 .arg(m_cycleTime)
                 .arg(m_output.toString(), m_feedback.toString()));
}

E4200ThermZone::~E4200ThermZone()
{
    if (m_array)
        m_array->cacheDO(m_output, 0, 1);
}

QString E4200ThermZone::Name() const
{
    return QStringLiteral("zone #%1 @phase #%2").arg(m_zone + 1).arg(m_phase);
}

bool E4200ThermZone::setSetpoint(double value)
{
    if (!(value >= 0.0 && value <= 100.0))
        return false;
    if (std::fabs(m_setpoint - value) > 0.001) {
        m_setpoint = value;
        m_setpointChanged = true;
    }
    // Every write of the CD control: a routine line.
    m_log(2, QStringLiteral("%1, setpoint %2 [%]").arg(Name(), General(m_setpoint)));
    return true;
}

int E4200ThermZone::setStartTime(int t)
{
    if (t >= 0 && t < m_cycleTime)
        m_startTime = t;
    m_log(2, QStringLiteral("%1, start time %2 [ms]").arg(Name()).arg(m_startTime));
    return WholeMs(m_setpoint / 100.0 * m_cycleTime);
}

bool E4200ThermZone::tick(int t)
{
    if (m_on) {
        const qint64 elapsed = PulseElapsed();
        if (m_disabled || elapsed >= m_appliedPulseTime)
            switchOutput(false, static_cast<int>(std::min<qint64>(elapsed, m_cycleTime * 2)));
    } else if (!m_disabled && !m_pulsed && t >= m_appliedStartTime && m_nominalPulseTime > 0) {
        switchOutput(true, 0);
    }
    return true;
}

bool E4200ThermZone::switchOutput(bool on, int pulseElapsed)
{
    if (on == m_on)
        return false;
    m_on = on;
    if (on) {
        m_pulseStart = m_clock();
        m_pulsed = true;
        m_pulsePlanned = m_appliedPulseTime;
    } else {
        m_measuredOnTime = pulseElapsed;
        // A pulse held on far past its time (the process stalled while it was on) says nothing
        // about the duty the zone delivers.
        m_pulseOffTime = pulseElapsed - std::max(0, m_pulsePlanned) > OffTimeLimit();
    }
    m_log(3, QStringLiteral("%1, state %2, duty cycle %3 [ms], pulse time %4 [ms], start time %5 [ms], error %6 [ms]")
                 .arg(Name())
                 .arg(on ? 1 : 0)
                 .arg(m_measuredOnTime)
                 .arg(m_appliedPulseTime)
                 .arg(m_appliedStartTime)
                 .arg(TwoDecimals(m_error)));
    // The first failure shows at the normal level; the zone goes on failing at every switching.
    if (m_array && !m_array->cacheDO(m_output, on ? 1 : 0, 1)) {
        m_log(m_cacheFailed ? 2 : 1, QStringLiteral("*** FAILED to cache DO channel at <%1> ***").arg(m_output.toString()));
        m_cacheFailed = true;
    }
    return true;
}

void E4200ThermZone::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    // Enabled again: the filter and the pulse restart from the setpoint, as after a change.
    if (!disabled)
        m_setpointChanged = true;
}

bool E4200ThermZone::endOfCycle(int cycleLength, QVariant &setpointRaw, QVariant &feedbackRaw, QVariant &feedback)
{
    const int length = std::max(1, cycleLength);
    if (m_appliedStartTime != m_startTime - kLead)
        m_log(2, QStringLiteral("%1, start time set %2 [ms]").arg(Name()).arg(m_startTime));
    // A disabled zone that did not pulse was off the whole cycle.
    if (m_disabled && !m_pulsed && !m_on)
        m_measuredOnTime = 0;
    m_pulsed = false;
    // A cycle far off its time (a stalled process, or the short cycle that makes up for a
    // late one) holds a pulse measured over another span than its own: its duty could read
    // several times the setpoint. Such a cycle measures nothing and corrects nothing; the
    // duties stay as the last cycle on time measured them.
    const bool measured = std::abs(length - m_cycleTime) <= OffTimeLimit() && !m_pulseOffTime;
    m_pulseOffTime = false;
    if (measured) {
        m_rawDuty = Tenth(m_measuredOnTime * 100.0 / length);
        m_filteredDuty =
            m_measuredOnTime * m_filterFactor * 100.0 / length + (1.0 - m_filterFactor) * m_filteredDuty;
    } else {
        m_log(2, QStringLiteral("%1, cycle of %2 [ms], on for %3 [ms]: off its time, no duty measured")
                     .arg(Name()).arg(length).arg(m_measuredOnTime));
    }
    feedbackRaw = m_rawDuty;
    feedback = Tenth(m_filteredDuty);
    m_appliedStartTime = m_startTime - kLead;

    const bool taken = m_setpointChanged;
    if (taken) {
        m_filteredDuty = m_setpoint;
        m_appliedSetpoint = std::floor(10.0 * m_setpoint + 0.5) / 10.0;
        setpointRaw = m_appliedSetpoint;
        m_nominalPulseTime = WholeMs(m_cycleTime * m_setpoint / 100.0);
        m_measuredOnTime = m_nominalPulseTime;
    }
    m_log(2, QStringLiteral("%1, state %2, setpoint %3 [%], feedback %4 [%], old error %5 [ms]")
                 .arg(Name())
                 .arg(m_on ? 1 : 0)
                 .arg(General(m_setpoint), General(m_filteredDuty), TwoDecimals(m_error)));

    // No correction while disabled: it would wind up against a zone held off.
    if (!m_disabled && measured)
        m_error += (m_setpoint - m_filteredDuty) * m_cycleTime / 200.0;
    const double limit = kErrorLimit / 100.0 * m_cycleTime;
    const double lower = std::max(-double(m_nominalPulseTime), -limit);
    const double upper = std::min(double(m_cycleTime - m_nominalPulseTime), limit);
    m_error = std::min(std::max(m_error, lower), upper);
    m_appliedPulseTime = m_nominalPulseTime + WholeMs(m_error) - kLead;

    m_setpointChanged = false;
    return taken;
}

} // namespace jvl
