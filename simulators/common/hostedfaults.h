#ifndef JVL_HOSTEDFAULTS_H
#define JVL_HOSTEDFAULTS_H

// The wire faults of a simulated back end that runs inside a host process (the stand-in of
// a vendor library, which no simulator program serves): a set of its own, switched on at
// start from one environment variable (the text --fault takes) and while it runs through
// the control port another names (a port number on 127.0.0.1; 0 picks a free one). The
// commands are the simulators' (WireFaults). What is worth a log line (the port opened, a
// value refused) goes to the log function, so that the host logs it its own way.

#include "controlport.h"
#include "wirefaults.h"

#include <functional>
#include <string>

namespace jvl {
namespace sim {

class HostedFaults
{
public:
    typedef std::function<void(bool warning, const std::string &line)> Log;

    // name: the back end as the lines name it ("MXIO stand-in"); refusal: what a refusal
    // answers with and its default code (empty: the back end has none).
    HostedFaults(const std::string &name, const char *portVariable, const char *faultVariable,
                 const std::string &refusal, int refusalCode, const Log &log);
    HostedFaults(const HostedFaults &) = delete;
    HostedFaults &operator=(const HostedFaults &) = delete;

    WireFaults &faults() { return m_faults; }
    // 0 while no control port is open.
    uint16_t controlPort() const { return m_open ? m_control.port() : 0; }

private:
    WireFaults m_faults;
    ControlPort m_control;
    bool m_open = false;
};

} // namespace sim
} // namespace jvl

#endif // JVL_HOSTEDFAULTS_H
