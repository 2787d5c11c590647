// The MXIO calls against the stand-in's simulated racks: every call is logged with its
// result (the latest kCallsKept of them), takes a pending injected result first, then the fault of the wire in force, and
// reaches its rack through its handle. A call waits for its answer no longer than its
// handle's time-out, as MXIO does: an answer delayed past it is dropped and the call ends
// with the time-out (2001).
#include "mxio.h"

#include "mxiostate_p.h"

#include <setpointwatch.h>

#include <QtCore/QDateTime>

#include <chrono>
#include <thread>

using namespace mxiostandin;
using namespace mxiostandin::Internal;
using jvl::sim::WireFaults;

namespace {

// One call in progress, under the stand-in's lock: logged with its result when it ends.
class CallScope
{
public:
    CallScope(const char *function, int handle) : m_state(Internal::state()), m_lock(&m_state.mutex)
    {
        m_call.function = QLatin1String(function);
        m_call.handle = handle;
        const Handle h = m_state.handles.value(handle);
        m_call.ip = h.ip;
        m_timeoutMs = h.timeoutMs;
    }
    CallScope(const char *function, int handle, int slot, int first, int count)
        : CallScope(function, handle)
    {
        m_call.slot = slot;
        m_call.first = first;
        m_call.count = count;
    }
    ~CallScope()
    {
        m_call.msecs = m_state.clock ? m_state.clock() : QDateTime::currentMSecsSinceEpoch();
        m_call.number = ++m_state.callCount;
        m_state.log.push_back(m_call);
        if (m_state.log.size() > size_t(kCallsKept))
            m_state.log.pop_front();
    }

    State &state() { return m_state; }
    Call &call() { return m_call; }
    // The time-out of a call that names its own (MXEIO_CheckConnection).
    void setTimeout(quint32 timeoutMs) { m_timeoutMs = timeoutMs; }
    // Whether the caller takes the call's answer: not when it came later than the time-out.
    bool answered() const { return !m_late; }

    // The call's result: the time-out for a call whose answer came too late, whatever the
    // rack made of the request.
    int end(int result)
    {
        if (m_late)
            result = MXIO_EIO_TIME_OUT;
        m_call.result = result;
        return result;
    }

    // An injected result for this call, or 0. A lost socket closes the handle.
    int injected()
    {
        for (int i = 0; i < m_state.injections.size(); ++i) {
            Injection &in = m_state.injections[i];
            if ((!in.function.isEmpty() && in.function != m_call.function)
                || (!in.ip.isEmpty() && in.ip != m_call.ip))
                continue;
            const int code = in.code;
            if (--in.times <= 0)
                m_state.injections.remove(i);
            if (code == MXIO_EIO_SOCKET_DISCONNECT)
                m_state.handles.remove(m_call.handle);
            return code;
        }
        return 0;
    }

    // The rack of the handle: 0 with the rack, or the code the call returns.
    int reach(Rack *&rack)
    {
        rack = nullptr;
        if (const int code = injected())
            return code;
        if (!m_state.handles.contains(m_call.handle))
            return MXIO_HANDLE_ERROR;
        if (const int code = wireFault())
            return code;
        // A delay may have let another thread close it.
        if (!m_state.handles.contains(m_call.handle))
            return MXIO_HANDLE_ERROR;
        auto found = m_state.racks.find(m_call.ip);
        if (found == m_state.racks.end() || !found->reachable)
            return MXIO_EIO_TIME_OUT;
        rack = &*found;
        return 0;
    }

    // The I/O module of the call's slot, of the kind the call needs, with the call's
    // channels inside it; wired inputs in it first take what their outputs drive.
    int module(Module *&m, Kind kind)
    {
        m = nullptr;
        Rack *rack = nullptr;
        if (const int code = reach(rack))
            return code;
        if (m_call.slot < 1 || m_call.slot >= rack->modules.size())
            return MXIO_SLOT_OUT_OF_RANGE;
        Module &found = rack->modules[m_call.slot];
        if (found.kind != kind)
            return MXIO_FUNCTION_NOT_SUPPORT;
        if (m_call.count < 1 || m_call.first + m_call.count > found.channels)
            return MXIO_CHANNEL_OUT_OF_RANGE;
        followWires(*rack, m_call.slot);
        m = &found;
        return 0;
    }

private:
    // The fault of the wire in force (platform/README.md: what each one returns), for a
    // call on an open handle: 0, or the code the call returns.
    int wireFault()
    {
        WireFaults &faults = Internal::wireFaults();
        if (faults.refusing())
            return lose();
        int code = 0;
        if (faults.takeRefusal(&code))
            return 1000 + code;
        int delayMs = 0;
        switch (faults.takeExchange(&delayMs)) {
        case WireFaults::Silence:
            // No answer comes: the caller waits out its time-out.
            waitUnlocked(timeoutWallMs(0));
            return MXIO_EIO_TIME_OUT;
        case WireFaults::Corrupt:
        case WireFaults::Drop:
        case WireFaults::Truncate:
        case WireFaults::Garbage:
            return MXIO_EIO_RESPONSE_BAD;
        case WireFaults::Cut:
            return lose();
        case WireFaults::Delay: {
            // The request reaches the rack; its answer comes after the delay, and the caller
            // waits for it no longer than the time-out.
            const int timeoutMs = timeoutWallMs(delayMs);
            m_late = delayMs > timeoutMs;
            waitUnlocked(m_late ? timeoutMs : delayMs);
            return 0;
        }
        default:
            return 0;
        }
    }

    // The call's time-out in wall time; without one, unbounded.
    int timeoutWallMs(int unbounded) const
    {
        return m_timeoutMs > 0 ? WireFaults::wallMs(int(qMin(m_timeoutMs, 86400000u))) : unbounded;
    }

    // Other handles' calls go on meanwhile.
    void waitUnlocked(int ms)
    {
        if (ms <= 0)
            return;
        m_lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        m_lock.relock();
    }

    // The socket is lost: the handle is closed.
    int lose()
    {
        m_state.handles.remove(m_call.handle);
        return MXIO_EIO_SOCKET_DISCONNECT;
    }

    State &m_state;
    QMutexLocker m_lock;
    Call m_call;
    quint32 m_timeoutMs = 0;
    bool m_late = false;
};

quint32 lowBits(int count)
{
    return count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u);
}

int readBits(const char *function, Kind kind, int handle, uint8_t slot, uint8_t first, uint8_t count,
             uint32_t *bits)
{
    CallScope c(function, handle, slot, first, count);
    Module *m = nullptr;
    if (const int code = c.module(m, kind))
        return c.end(code);
    const quint32 read = (m->bits >> first) & lowBits(count);
    c.call().bits = read;
    if (bits && c.answered())
        *bits = read;
    return c.end(0);
}

int readValues(const char *function, Kind kind, int handle, uint8_t slot,
               uint8_t first, uint8_t count, double *values)
{
    CallScope c(function, handle, slot, first, count);
    Module *m = nullptr;
    if (const int code = c.module(m, kind))
        return c.end(code);
    for (int i = 0; i < count; ++i) {
        const double v = m->open.at(first + i) ? 32768.0 : m->values.at(first + i);
        c.call().values.append(v);
        if (values && c.answered())
            values[i] = v;
    }
    return c.end(0);
}

// A call on the CPU with no data of its own.
int cpuCall(const char *function, int handle)
{
    CallScope c(function, handle);
    Rack *rack = nullptr;
    return c.end(c.reach(rack));
}

} // namespace

int MXEIO_Init(void)
{
    CallScope c("MXEIO_Init", -1);
    return c.end(c.injected());
}

void MXEIO_Exit(void)
{
    CallScope c("MXEIO_Exit", -1);
    c.end(0);
}

int MXEIO_Connect(const char *ip, uint16_t port, uint32_t timeout, int *handle)
{
    CallScope c("MXEIO_Connect", -1);
    c.call().ip = QString::fromLatin1(ip ? ip : "");
    c.call().first = port;
    c.call().count = int(timeout);
    if (const int code = c.injected())
        return c.end(code);
    if (Internal::wireFaults().refuseConnection())
        return c.end(MXIO_EIO_CREATING_SOCKET_ERROR);
    State &s = c.state();
    auto rack = s.racks.find(c.call().ip);
    if (rack == s.racks.end() || !rack->reachable)
        return c.end(MXIO_EIO_TIME_OUT);
    const int h = s.nextHandle++;
    s.handles.insert(h, Handle{c.call().ip, timeout});
    c.call().handle = h;
    if (handle)
        *handle = h;
    return c.end(0);
}

int MXEIO_Disconnect(int handle)
{
    CallScope c("MXEIO_Disconnect", handle);
    if (const int code = c.injected())
        return c.end(code);
    if (!c.state().handles.remove(handle))
        return c.end(MXIO_HANDLE_ERROR);
    return c.end(0);
}

int MXEIO_CheckConnection(int handle, uint32_t timeout, uint8_t *state)
{
    CallScope c("MXEIO_CheckConnection", handle);
    c.setTimeout(timeout);
    Rack *rack = nullptr;
    const int code = c.end(c.reach(rack));
    if (state)
        *state = code == 0 ? 0 : 1;
    return code;
}

uint16_t MXIO_GetDllVersion(void)
{
    CallScope c("MXIO_GetDllVersion", -1);
    c.end(0);
    return c.state().version;
}

uint32_t MXIO_GetDllBuildDate(void)
{
    CallScope c("MXIO_GetDllBuildDate", -1);
    c.end(0);
    return c.state().buildDate;
}

int MXIO_GetModuleType(int handle, uint8_t slot, uint16_t *type)
{
    CallScope c("MXIO_GetModuleType", handle, slot, -1, -1);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    if (slot >= rack->modules.size())
        return c.end(MXIO_SLOT_OUT_OF_RANGE);
    c.call().bits = rack->modules.at(slot).type;
    if (type && c.answered())
        *type = rack->modules.at(slot).type;
    return c.end(0);
}

int MXIO_Reset(int handle)
{
    return cpuCall("MXIO_Reset", handle);
}

int MXIO_Restart(int handle)
{
    return cpuCall("MXIO_Restart", handle);
}

int E42_ReadStatus(int handle, uint16_t *word1, uint16_t *word2)
{
    CallScope c("E42_ReadStatus", handle);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    c.call().values = {double(rack->word1), double(rack->word2)};
    if (word1 && c.answered())
        *word1 = rack->word1;
    if (word2 && c.answered())
        *word2 = rack->word2;
    return c.end(0);
}

int E42_ClearStatus(int handle)
{
    return cpuCall("E42_ClearStatus", handle);
}

int E42_ClearSafeStatus(int handle)
{
    CallScope c("E42_ClearSafeStatus", handle);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    if (rack->word1 == 3)
        rack->word1 = 1;
    return c.end(0);
}

int E42_ReadFirmwareRevision(int handle, uint8_t revision[4])
{
    CallScope c("E42_ReadFirmwareRevision", handle);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    const uint8_t fixed[4] = {1, 2, 3, 4};
    for (int i = 0; revision && c.answered() && i < 4; ++i)
        revision[i] = fixed[i];
    return c.end(0);
}

int E42_ReadFirmwareDate(int handle, uint16_t date[2])
{
    CallScope c("E42_ReadFirmwareDate", handle);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    if (date && c.answered()) {
        date[0] = 0x1017;
        date[1] = 0x2018;
    }
    return c.end(0);
}

int E42_ReadSlotAmount(int handle, uint16_t *amount)
{
    CallScope c("E42_ReadSlotAmount", handle);
    Rack *rack = nullptr;
    if (const int code = c.reach(rack))
        return c.end(code);
    c.call().count = rack->modules.size() - 1;
    if (amount && c.answered())
        *amount = uint16_t(rack->modules.size() - 1);
    return c.end(0);
}

int E42_DI_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t *bits)
{
    return readBits("E42_DI_Reads", Kind::DigitalIn, handle, slot, first, count, bits);
}

int E42_DO_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t *bits)
{
    return readBits("E42_DO_Reads", Kind::DigitalOut, handle, slot, first, count, bits);
}

int E42_DO_Writes(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t bits)
{
    CallScope c("E42_DO_Writes", handle, slot, first, count);
    c.call().bits = bits & lowBits(count);
    Module *m = nullptr;
    if (const int code = c.module(m, Kind::DigitalOut))
        return c.end(code);
    const quint32 mask = lowBits(count) << first;
    m->bits = (m->bits & ~mask) | ((bits << first) & mask);
    return c.end(0);
}

int E42_AI_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values)
{
    return readValues("E42_AI_Reads", Kind::AnalogIn, handle, slot, first, count, values);
}

int E42_AO_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values)
{
    return readValues("E42_AO_Reads", Kind::AnalogOut, handle, slot, first, count, values);
}

int E42_RTD_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values)
{
    return readValues("E42_RTD_Reads", Kind::Rtd, handle, slot, first, count, values);
}

int E42_TC_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values)
{
    return readValues("E42_TC_Reads", Kind::Thermocouple, handle, slot, first, count,
                      values);
}

int E42_AO_Writes(int handle, uint8_t slot, uint8_t first, uint8_t count, const double *values)
{
    CallScope c("E42_AO_Writes", handle, slot, first, count);
    for (int i = 0; values && i < count; ++i)
        c.call().values.append(values[i]);
    Module *m = nullptr;
    if (const int code = c.module(m, Kind::AnalogOut))
        return c.end(code);
    for (int i = 0; i < count; ++i) {
        m->values[first + i] = c.call().values.value(i);
        // The currents the outputs took, for the control port's "setpoints" read-out, of
        // all racks and of this one ("setpoints <address>").
        jvl::sim::SetpointWatch::process().note(c.call().ip.toStdString(), m->values[first + i]);
    }
    return c.end(0);
}
