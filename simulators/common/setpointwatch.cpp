/*
 * Keeps running totals of set-points and answers the text commands that read or clear them. A
 * noted value goes into the total of the whole watch and, when a device is named, into that
 * device's own range, created at its first value. Public calls lock m_mutex for themselves, while
 * Range does no locking and relies on its caller.
 */
#include "setpointwatch.h"

#include <algorithm>
#include <cstdio>

namespace jvl {
namespace sim {

namespace {

std::string Number(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

std::string Trimmed(const std::string &line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

} // namespace

SetpointWatch &SetpointWatch::process()
{
    static SetpointWatch watch;
    return watch;
}

// The first value sets both bounds, so the initial 0.0 never counts as a low or high. After 5, 0
// and 3 the text is "count=3 zeros=1 low=0 high=5".
void SetpointWatch::Range::note(double value)
{
    low = count == 0 ? value : std::min(low, value);
    high = count == 0 ? value : std::max(high, value);
    ++count;
    if (value == 0.0)
        ++zeros;
}

std::string SetpointWatch::Range::text() const
{
    return "count=" + std::to_string(count) + " zeros=" + std::to_string(zeros)
           + " low=" + (count ? Number(low) : std::string("-")) + " high=" + (count ? Number(high) : std::string("-"));
}

void SetpointWatch::note(double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.note(value);
}

void SetpointWatch::note(const std::string &device, double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.note(value);
    m_devices[device].note(value);
}

void SetpointWatch::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all = Range();
    m_devices.clear();
}

std::string SetpointWatch::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_all.text();
}

std::string SetpointWatch::state(const std::string &device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_devices.find(device);
    // A device not heard of reads as an empty range, and asking does not add it to the map.
    return found != m_devices.end() ? found->second.text() : Range().text();
}

bool SetpointWatch::isCommand(const std::string &line)
{
    const std::string t = Trimmed(line);
    // The tenth character must be a space, so "setpointsx" is not taken for this command.
    return t.compare(0, 9, "setpoints") == 0 && (t.size() == 9 || t[9] == ' ');
}

// Holds no lock itself: reset and state each take the mutex, which is not recursive. After a reset
// the answer is the state of the whole watch.
std::string SetpointWatch::command(const std::string &line)
{
    const std::string t = Trimmed(line);
    const std::string argument = Trimmed(t.substr(std::min<size_t>(t.size(), 9)));
    if (argument == "reset")
        reset();
    else if (!argument.empty())
        return argument.find_first_of(" \t") == std::string::npos ? "ok " + state(argument)
                                                                   : "error setpoints takes nothing, \"reset\" or a device";
    return "ok " + state();
}

} // namespace sim
} // namespace jvl
