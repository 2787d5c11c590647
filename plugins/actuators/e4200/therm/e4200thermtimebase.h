#ifndef JVL_E4200THERMTIMEBASE_H
#define JVL_E4200THERMTIMEBASE_H

#include "e4200thermphase.h"

#include <functional>
#include <memory>

namespace jvl {

// The time base of the heating zones: a tick every half period of the line frequency, the
// zones of the three supply phases walked at each tick, the array flushed after it (only
// changed outputs are written), and once per fast cycle a cycle end. The tick interval moves
// by one millisecond around 500 / f to stay on the half-period grid, and each cycle's
// lateness is carried into the next, so that neither the ticks nor the cycles drift from the
// clock. The caller runs a timer at Interval() and sets it to what Tick returns.
class E4200ThermTimeBase
{
public:
    // Called at a cycle end after the zones have reported (the arrays below), before the
    // zones' tick: the caller's publications, poll and status read-back.
    using CycleEnd = std::function<void(int cycleLength)>;

    // cycleTime in ms, at least 1; lineFrequency 50 or 60 Hz; zones: the length of the arrays.
    E4200ThermTimeBase(moxa::MoxaE4200Array *array, int cycleTime, double filterFactor, int lineFrequency,
                       int zones, E4200ThermClock clock, E4200ThermLog log);

    // Phase 1 to 3; null for another number.
    E4200ThermPhase *Phase(int number) const;
    // The phase holding the zone, or null.
    E4200ThermPhase *PhaseOf(int zone) const;
    void SetCycleEnd(CycleEnd cycleEnd) { m_cycleEnd = std::move(cycleEnd); }
    // Starts the cycle stopwatch; the first tick is due Interval() later.
    void Start();
    int Interval() const { return 500 / m_lineFrequency; }
    // One tick; returns the interval to the next one in ms.
    int Tick();

    // Per zone: the setpoint taken over last (one decimal), the last cycle's duty and the
    // filtered duty in %.
    const JorvVArray &SetpointsRaw() const { return m_setpointsRaw; }
    const JorvVArray &FeedbacksRaw() const { return m_feedbacksRaw; }
    const JorvVArray &Feedbacks() const { return m_feedbacks; }

private:
    moxa::MoxaE4200Array *m_array;
    int m_cycleTime;
    int m_lineFrequency;
    E4200ThermClock m_clock;
    std::unique_ptr<E4200ThermPhase> m_phases[3];
    CycleEnd m_cycleEnd;
    qint64 m_cycleStart = 0;
    int m_ticks = 0;
    qint64 m_offset = 0;
    JorvVArray m_setpointsRaw;
    JorvVArray m_feedbacksRaw;
    JorvVArray m_feedbacks;
};

} // namespace jvl

#endif // JVL_E4200THERMTIMEBASE_H
