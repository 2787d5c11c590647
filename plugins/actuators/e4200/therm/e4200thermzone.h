#ifndef JVL_E4200THERMZONE_H
#define JVL_E4200THERMZONE_H

#include <jorvmoxa/moxaaddress.h>

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

namespace moxa {
class MoxaE4200Array;
}

namespace jvl {

// Milliseconds of a monotonic clock; the instance's runs at the process time scale, tests
// drive their own.
using E4200ThermClock = std::function<qint64()>;
// A log line at a verbose level.
using E4200ThermLog = std::function<void(int level, const QString &text)>;

// One heating zone: a solid state relay on one digital output, pulsed once per cycle for
// the share of the cycle its setpoint asks. The pulse starts at the zone's start time in the
// cycle (given by its phase) and its length is corrected in a closed loop: the measured
// on-time, filtered over the slow cycle, is compared with the setpoint and the integrated
// error (at most 5 % of the cycle) lengthens or shortens the next pulses. Start and pulse are
// both applied 4 ms short of their base values. A disabled zone switches its output off and
// does not pulse; its correction is held until it is enabled again.
//
// Outputs are only cached in the array (the instance flushes after every tick). Lives in the
// instance's thread.
class E4200ThermZone
{
public:
    // cycleTime in ms, at least 1; filterFactor the fast over the slow cycle (0..1].
    E4200ThermZone(int zone, int phase, const moxa::MoxaAddress &output, const moxa::MoxaAddress &feedback,
                   moxa::MoxaE4200Array *array, int cycleTime, double filterFactor, E4200ThermClock clock,
                   E4200ThermLog log);
    virtual ~E4200ThermZone();
    E4200ThermZone(const E4200ThermZone &) = delete;
    E4200ThermZone &operator=(const E4200ThermZone &) = delete;

    // False (nothing changed, nothing logged) below 0, above 100 % or not a number. The new
    // setpoint is taken over at the next cycle end.
    bool setSetpoint(double value);
    // Sets the start time when 0 <= t < cycle time; returns the setpoint's pulse time.
    int setStartTime(int t);
    // t: ms since the cycle began (0 on the tick that ends a cycle).
    bool tick(int t);
    // cycleLength: the measured length in ms of the cycle that ended (at least 1). Writes the
    // applied setpoint (when taken over), the last cycle's duty and the filtered duty;
    // true when a changed setpoint was taken over. A cycle more than a quarter of the cycle
    // time off its length, or whose last pulse ran that much past its time, measures no duty.
    bool endOfCycle(int cycleLength, QVariant &setpointRaw, QVariant &feedbackRaw, QVariant &feedback);
    bool switchOutput(bool on, int pulseElapsed);
    // A disabled zone's output goes off at its next tick.
    void setDisabled(bool disabled);

    int zone() const { return m_zone; }
    double setpoint() const { return m_setpoint; }
    bool outputOn() const { return m_on; }
    bool disabled() const { return m_disabled; }
    int startTime() const { return m_startTime; }
    int appliedStartTime() const { return m_appliedStartTime; }
    int appliedPulseTime() const { return m_appliedPulseTime; }
    double error() const { return m_error; }

private:
    QString Name() const;
    qint64 PulseElapsed() const { return m_clock() - m_pulseStart; }
    // How far (ms) a cycle's length or a pulse may be off its time and still be measured.
    int OffTimeLimit() const { return m_cycleTime / 4; }

    int m_zone;
    int m_phase;
    moxa::MoxaAddress m_output;
    moxa::MoxaAddress m_feedback;
    moxa::MoxaE4200Array *m_array;
    int m_cycleTime;
    double m_filterFactor;
    E4200ThermClock m_clock;
    E4200ThermLog m_log;
    double m_setpoint = 0.0;
    double m_appliedSetpoint = 0.0;
    bool m_setpointChanged = false;
    double m_rawDuty = 0.0;
    double m_filteredDuty = 0.0;
    bool m_on = false;
    bool m_pulsed = false;
    bool m_disabled = false;
    bool m_cacheFailed = false;
    int m_nominalPulseTime = 0;
    int m_appliedPulseTime = 0;
    int m_measuredOnTime = 0;
    int m_startTime = 0;
    int m_appliedStartTime = 0;
    double m_error = 0.0;
    qint64 m_pulseStart = 0;
    int m_pulsePlanned = 0;       // the applied pulse time when the pulse began
    bool m_pulseOffTime = false;  // the last pulse ran far past its time
    static constexpr double kErrorLimit = 5.0;  // % of the cycle
};

} // namespace jvl

#endif // JVL_E4200THERMZONE_H
