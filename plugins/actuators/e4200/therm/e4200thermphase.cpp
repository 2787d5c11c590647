/*
 * Keeps the zones of one supply phase in a map sorted by zone index and hands calls on to them. An
 * accepted setpoint makes staggerStartTimes() work out all start times again, since one changed
 * pulse shifts those after it. The time base then drives the zones with tick() and closes each
 * cycle with endOfCycle().
 */
#include "e4200thermphase.h"

#include "e4200instance.h"

#include <algorithm>

namespace jvl {

E4200ThermPhase::E4200ThermPhase(moxa::MoxaE4200Array *array, int cycleTime, double filterFactor,
                                 E4200ThermClock clock, E4200ThermLog log)
    : m_array(array), m_cycleTime(std::max(1, cycleTime)), m_filterFactor(filterFactor), m_clock(std::move(clock)),
      m_log(std::move(log))
{
}

E4200ThermPhase::~E4200ThermPhase()
{
    qDeleteAll(m_zones);
    m_zones.clear();
}

bool E4200ThermPhase::addZone(int zone, int phase, const moxa::MoxaAddress &output, const moxa::MoxaAddress &feedback)
{
    // A zone already held under this index is deleted before its successor is made. Start times
    // are not worked out here; that takes a setSetpoints() after the last zone is added.
    delete m_zones.take(zone);
    m_zones.insert(zone, new E4200ThermZone(zone, phase, output, feedback, m_array, m_cycleTime, m_filterFactor,
                                            m_clock, m_log));
    return true;
}

bool E4200ThermPhase::setSetpoints(const JorvVArray &values)
{
    if (m_zones.isEmpty())
        return false;
    for (E4200ThermZone *z : qAsConst(m_zones)) {
        double v = 0.0;
        // A missing or non-numeric entry leaves the zone's setpoint as it is.
        if (z->zone() < values.size() && E4200Instance::Number(values.at(z->zone()), v))
            z->setSetpoint(v);
    }
    return staggerStartTimes();
}

bool E4200ThermPhase::setZoneSetpoint(int zone, const QVariant &value)
{
    E4200ThermZone *z = m_zones.value(zone);
    double v = 0.0;
    if (!z || !E4200Instance::Number(value, v) || !z->setSetpoint(v))
        return false;
    return staggerStartTimes();
}

bool E4200ThermPhase::setZoneDisabled(int zone, bool disabled)
{
    E4200ThermZone *z = m_zones.value(zone);
    if (!z)
        return false;
    // The start times stay as they are, so the pulses of the other zones do not move.
    z->setDisabled(disabled);
    return true;
}

bool E4200ThermPhase::staggerStartTimes()
{
    int t = 0;
    for (E4200ThermZone *z : qAsConst(m_zones)) {
        const int p = z->setStartTime(t);
        // In a 1000 ms cycle, three pulses of 400 ms start at 0, 400 and 800; the third wraps, and
        // a fourth zone would start at 200. The modulo needs the cycle time of at least 1 that the
        // constructor ensures.
        t = (t + p) % m_cycleTime;
    }
    return true;
}

void E4200ThermPhase::tick(int t)
{
    for (E4200ThermZone *z : qAsConst(m_zones))
        z->tick(t);
}

bool E4200ThermPhase::endOfCycle(int cycleLength, JorvVArray &setpointsRaw, JorvVArray &feedbacksRaw,
                                 JorvVArray &feedbacks)
{
    for (E4200ThermZone *z : qAsConst(m_zones)) {
        const int i = z->zone();
        // A zone beyond the arrays still ends its cycle.
        QVariant spare[3];
        z->endOfCycle(cycleLength, i < setpointsRaw.size() ? setpointsRaw[i] : spare[0],
                      i < feedbacksRaw.size() ? feedbacksRaw[i] : spare[1], i < feedbacks.size() ? feedbacks[i] : spare[2]);
    }
    return true;
}

} // namespace jvl
