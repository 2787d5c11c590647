#ifndef JVL_FAULTSCHEDULE_H
#define JVL_FAULTSCHEDULE_H

// A fault a test switches on in a simulator: the simulator's own fault kinds (an enum with
// a None), an exception code for faults that answer with one, how many requests it lasts
// and how many go by before it starts. Not locked: the simulator keeps it under its own lock. The schedule of a
// simulator's requests also carries the refusal switched on at run time (WireFaults): the
// simulator names which of its faults is its protocol's refusal.

#include "wirefaults.h"

#include <string>

namespace jvl {
namespace sim {

template <typename Fault>
class FaultSchedule
{
public:
    // The fault for the next `count` requests (-1: until changed), after `skip` requests
    // answered as usual.
    void set(Fault fault, int exceptionCode = 0, int count = -1, int skip = 0)
    {
        m_fault = fault;
        m_code = exceptionCode;
        m_count = count;
        m_skip = skip;
    }
    Fault fault() const { return m_fault; }

    // The fault that answers a refusal switched on in the process's wire faults; what says
    // what it is, for the control port.
    void setRefusal(Fault refusal, const std::string &what, int defaultCode = 0)
    {
        m_refusal = refusal;
        m_hasRefusal = true;
        WireFaults::process().describeRefusal(what, defaultCode);
    }
    int exceptionCode() const { return m_code; }

    // The fault that applies to the request now being answered; a counted fault ends
    // with its last request.
    Fault take(int *exceptionCode = nullptr)
    {
        int code = 0;
        if (m_fault == Fault::None && m_hasRefusal && WireFaults::process().takeRefusal(&code)) {
            if (exceptionCode)
                *exceptionCode = code;
            return m_refusal;
        }
        if (m_skip > 0) {
            --m_skip;
            return Fault::None;
        }
        const Fault fault = m_fault;
        if (exceptionCode)
            *exceptionCode = m_code;
        if (m_fault != Fault::None && m_count > 0 && --m_count == 0)
            m_fault = Fault::None;
        return fault;
    }

private:
    Fault m_fault = Fault::None;
    int m_code = 0;
    int m_count = -1;
    int m_skip = 0;
    Fault m_refusal = Fault::None;
    bool m_hasRefusal = false;
};

} // namespace sim
} // namespace jvl

#endif // JVL_FAULTSCHEDULE_H
