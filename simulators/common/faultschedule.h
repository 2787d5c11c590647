#ifndef JVL_FAULTSCHEDULE_H
#define JVL_FAULTSCHEDULE_H

// A fault a test switches on in a simulator: the simulator's own fault kinds (an enum with
// a None), an exception code for faults that answer with one, and how many requests it
// lasts. Not locked: the simulator keeps it under its own lock.

namespace jvl {
namespace sim {

template <typename Fault>
class FaultSchedule
{
public:
    // The fault for the next `count` requests (-1: until changed).
    void set(Fault fault, int exceptionCode = 0, int count = -1)
    {
        m_fault = fault;
        m_code = exceptionCode;
        m_count = count;
    }
    Fault fault() const { return m_fault; }
    int exceptionCode() const { return m_code; }

    // The fault that applies to the request now being answered; a counted fault ends
    // with its last request.
    Fault take(int *exceptionCode = nullptr)
    {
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
};

} // namespace sim
} // namespace jvl

#endif // JVL_FAULTSCHEDULE_H
