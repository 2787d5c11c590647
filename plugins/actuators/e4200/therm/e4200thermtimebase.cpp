/*
 * Counts half mains periods and turns them into cycles for the three phases. Start() sets the
 * reference time, and each Tick() passes the time within the cycle to the phases and returns the
 * interval to the next tick, which the caller has to set on its timer.
 */
#include "e4200thermtimebase.h"

#include <jorvmoxa/moxaarray.h>

#include <algorithm>

namespace jvl {

E4200ThermTimeBase::E4200ThermTimeBase(moxa::MoxaE4200Array *array, int cycleTime, double filterFactor,
                                       int lineFrequency, int zones, E4200ThermClock clock, E4200ThermLog log)
    : m_array(array), m_cycleTime(std::max(1, cycleTime)), m_lineFrequency(lineFrequency == 50 ? 50 : 60),
      m_clock(std::move(clock))
{
    for (auto &phase : m_phases)
        phase.reset(new E4200ThermPhase(array, m_cycleTime, filterFactor, m_clock, log));
    for (int z = 0; z < zones; ++z) {
        m_setpointsRaw.append(0.0);
        m_feedbacksRaw.append(0.0);
        m_feedbacks.append(0.0);
    }
}

E4200ThermPhase *E4200ThermTimeBase::Phase(int number) const
{
    return number >= 1 && number <= 3 ? m_phases[number - 1].get() : nullptr;
}

E4200ThermPhase *E4200ThermTimeBase::PhaseOf(int zone) const
{
    for (const auto &phase : m_phases)
        if (phase->contains(zone))
            return phase.get();
    return nullptr;
}

void E4200ThermTimeBase::Start()
{
    m_cycleStart = m_clock();
    m_ticks = 0;
    m_offset = 0;
}

int E4200ThermTimeBase::Tick()
{
    const int f = m_lineFrequency;
    const int n = ++m_ticks;
    // n half periods, to the nearest millisecond.
    const qint64 ideal = (qint64(n) * 500 + f / 2) / f;
    const qint64 now = m_clock();
    qint64 elapsed = now - m_cycleStart;
    const qint64 t = elapsed + m_offset;
    int next = 500 / f;
    if (t < ideal)
        ++next;
    else if (t > ideal)
        --next;

    // The 1 ms of tolerance lets a tick at 999 of 1000 ms end the cycle; otherwise it would last
    // another half period.
    if (t >= m_cycleTime - 1) {
        // The lateness of this cycle shortens the next, so that cycles average the cycle time.
        m_cycleStart = now;
        // Held within one cycle: a stalled process does not make a burst of short cycles.
        m_offset = std::max<qint64>(-m_cycleTime, std::min<qint64>(m_offset + elapsed - m_cycleTime, m_cycleTime));
        // The zones fill the arrays before the callback, which publishes them.
        for (const auto &phase : m_phases)
            phase->endOfCycle(int(std::max<qint64>(1, elapsed)), m_setpointsRaw, m_feedbacksRaw, m_feedbacks);
        m_ticks = 0;
        if (m_cycleEnd)
            m_cycleEnd(int(elapsed));
        elapsed = 0;
    }
    for (const auto &phase : m_phases)
        phase->tick(int(elapsed));
    if (m_array)
        m_array->flush();
    return next;
}

} // namespace jvl
