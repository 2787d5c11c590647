#ifndef JVL_SETPOINTWATCH_H
#define JVL_SETPOINTWATCH_H

// The set-points a simulator's device took, one watch per process, for the control port's
// "setpoints" read-out: how many, the lowest and the highest, and how many were zero, in the
// device's own units, since the start or the last "setpoints reset". A test reads it to
// check what reached the device while faults come and go, however short a value lasted.
// A back end that serves several devices (the racks of a stand-in) notes each value under
// its device too, read with "setpoints <device>".
//
// Threading: every member may be called from any thread.

#include <cstdint>
#include <map>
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
    // One set-point that the named device took; counted in the whole watch too.
    void note(const std::string &device, double value);
    // Forgets what every device took.
    void reset();

    // "count=<n> zeros=<n> low=<x> high=<x>" ("low=- high=-" before the first), of all
    // devices or of the one named.
    std::string state() const;
    std::string state(const std::string &device) const;
    // Carries out "setpoints", "setpoints reset" or "setpoints <device>"; the answer is
    // "ok <state>" or "error <why>".
    std::string command(const std::string &line);
    // Whether the line is one of the watch's commands.
    static bool isCommand(const std::string &line);

private:
    struct Range
    {
        int64_t count = 0;
        int64_t zeros = 0;
        double low = 0.0;
        double high = 0.0;

        void note(double value);
        std::string text() const;
    };

    mutable std::mutex m_mutex;
    Range m_all;
    std::map<std::string, Range> m_devices;
};

} // namespace sim
} // namespace jvl

#endif // JVL_SETPOINTWATCH_H
