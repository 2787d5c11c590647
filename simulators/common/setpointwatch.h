#ifndef JVL_SETPOINTWATCH_H
#define JVL_SETPOINTWATCH_H

// The set-points a simulator's device took, one watch per process, for the control port's
// "setpoints" read-out: how many, the lowest and the highest, and how many were zero, in the
// device's own units, since the start or the last "setpoints reset". A test reads it to
// check what reached the device while faults come and go, however short a value lasted.
//
// Threading: every member may be called from any thread.

#include <cstdint>
#include <mutex>
#include <string>

namespace jvl {
namespace sim {

class SetpointWatch
{
public:
    // The one watch of the program.
    static SetpointWatch &process();

    // One set-point the device took.
    void note(double value);
    void reset();

    // "count=<n> zeros=<n> low=<x> high=<x>" ("low=- high=-" before the first).
    std::string state() const;
    // Carries out "setpoints" or "setpoints reset"; the answer is "ok <state>" or "error <why>".
    std::string command(const std::string &line);
    // Whether the line is one of the watch's commands.
    static bool isCommand(const std::string &line);

private:
    mutable std::mutex m_mutex;
    int64_t m_count = 0;
    int64_t m_zeros = 0;
    double m_low = 0.0;
    double m_high = 0.0;
};

} // namespace sim
} // namespace jvl

#endif // JVL_SETPOINTWATCH_H
