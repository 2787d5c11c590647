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

void SetpointWatch::note(double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_low = m_count == 0 ? value : std::min(m_low, value);
    m_high = m_count == 0 ? value : std::max(m_high, value);
    ++m_count;
    if (value == 0.0)
        ++m_zeros;
}

void SetpointWatch::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = m_zeros = 0;
    m_low = m_high = 0.0;
}

std::string SetpointWatch::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return "count=" + std::to_string(m_count) + " zeros=" + std::to_string(m_zeros)
           + " low=" + (m_count ? Number(m_low) : std::string("-"))
           + " high=" + (m_count ? Number(m_high) : std::string("-"));
}

bool SetpointWatch::isCommand(const std::string &line)
{
    const std::string t = Trimmed(line);
    return t.compare(0, 9, "setpoints") == 0 && (t.size() == 9 || t[9] == ' ');
}

std::string SetpointWatch::command(const std::string &line)
{
    const std::string t = Trimmed(line);
    const std::string argument = Trimmed(t.substr(std::min<size_t>(t.size(), 9)));
    if (argument == "reset")
        reset();
    else if (!argument.empty())
        return "error setpoints takes nothing or \"reset\"";
    return "ok " + state();
}

} // namespace sim
} // namespace jvl
