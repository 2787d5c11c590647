#ifndef JVL_E4200THERMPHASE_H
#define JVL_E4200THERMPHASE_H

#include "e4200thermzone.h"

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMap>

namespace jvl {

// The zones fed from one supply phase. Their pulses follow one another through the cycle in
// ascending zone order, wrapping at the cycle's end, so that the phase's load is spread.
// Owns its zones; deleting the phase switches their outputs off (in the caches). Lives in the
// instance's thread.
class E4200ThermPhase
{
public:
    // cycleTime in ms, at least 1.
    E4200ThermPhase(moxa::MoxaE4200Array *array, int cycleTime, double filterFactor, E4200ThermClock clock,
                    E4200ThermLog log);
    virtual ~E4200ThermPhase();
    E4200ThermPhase(const E4200ThermPhase &) = delete;
    E4200ThermPhase &operator=(const E4200ThermPhase &) = delete;

    bool addZone(int zone, int phase, const moxa::MoxaAddress &output, const moxa::MoxaAddress &feedback);
    // Every zone of the phase its entry of values (indexed by zone); false without zones.
    bool setSetpoints(const JorvVArray &values);
    // False when the zone is not in this phase or the value is refused.
    bool setZoneSetpoint(int zone, const QVariant &value);
    bool setZoneDisabled(int zone, bool disabled);
    bool staggerStartTimes();
    void tick(int t);
    // Each zone's entries of the three arrays (indexed by zone, long enough).
    bool endOfCycle(int cycleLength, JorvVArray &setpointsRaw, JorvVArray &feedbacksRaw, JorvVArray &feedbacks);

    bool contains(int zone) const { return m_zones.contains(zone); }
    const E4200ThermZone *zone(int zone) const { return m_zones.value(zone); }

private:
    moxa::MoxaE4200Array *m_array;
    int m_cycleTime;
    double m_filterFactor;
    E4200ThermClock m_clock;
    E4200ThermLog m_log;
    QMap<int, E4200ThermZone *> m_zones;  // owned, ascending zone index
};

} // namespace jvl

#endif // JVL_E4200THERMPHASE_H
