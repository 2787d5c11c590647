/*
 * Sets up wire faults from two environment variables while the object is constructed: one gives a
 * fault to switch on at once, the other a port for changing it later. An unset or empty variable
 * is skipped, and a bad value is logged without stopping the host.
 */
#include "hostedfaults.h"

#include <cstdlib>

namespace jvl {
namespace sim {

HostedFaults::HostedFaults(const std::string &name, const char *portVariable, const char *faultVariable,
                           const std::string &refusal, int refusalCode, const Log &log)
    : m_control(m_faults)
{
    if (!refusal.empty())
        m_faults.describeRefusal(refusal, refusalCode);
    const char *fault = getenv(faultVariable);
    if (fault && *fault) {
        const std::string answer = m_faults.command(fault);
        // An answer "ok corrupt" is logged as "corrupt"; any other answer is logged whole, as a
        // warning.
        const bool taken = answer.compare(0, 3, "ok ") == 0;
        log(!taken, name + ": " + faultVariable + (taken ? ": " + answer.substr(3) : " ignored: " + answer));
    }
    const char *portText = getenv(portVariable);
    if (!portText || !*portText)
        return;
    char *end = nullptr;
    const long port = strtol(portText, &end, 10);
    // A number followed by other text, such as "80x", leaves end at the x and is refused.
    if (*end != '\0' || port < 0 || port > 65535) {
        log(true, name + ": " + portVariable + " ignored: \"" + portText + "\" is no port");
        return;
    }
    m_open = m_control.listen(uint16_t(port));
    if (m_open)
        log(false, name + ": fault control on 127.0.0.1 port " + std::to_string(m_control.port()));
    else
        log(true, name + ": cannot open the fault control port " + portText + ": " + m_control.errorString());
}

} // namespace sim
} // namespace jvl
