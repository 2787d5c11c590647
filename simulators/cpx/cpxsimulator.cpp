/*
 * Plays a set of Modbus terminals, each with its own listener, port, register areas and fault
 * schedule, which share one mutex, one request log and one error text. The constructor ties a
 * listener to its group number, and listen opens them. From then on a request reaches answer
 * through the listener's callback, where it is logged, meets the terminal's fault and then reads
 * or writes the registers. The setters and read-outs for registers take the same mutex, so they
 * see the state between two requests and not a half-done write.
 */
#include "cpxsimulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <mutex>

namespace jvl {

namespace {

using Failure = ModbusSimulator::Failure;

// A refusal is the function code with its top bit set, then the reason: function 3 refused for its
// address gives 0x83 0x02.
std::vector<uint8_t> Exception(uint8_t function, uint8_t code)
{
    return {uint8_t(function | 0x80), code};
}

// Reads two bytes, high byte first (0x9C 0x41 is 40001), with no length check: the caller makes
// sure that at + 1 is inside the PDU.
int Word(const std::vector<uint8_t> &pdu, size_t at)
{
    return (pdu[at] << 8) | pdu[at + 1];
}

} // namespace

struct CpxSimulator::Private
{
    struct Terminal
    {
        std::unique_ptr<ModbusSimulator> modbus;
        uint16_t port = 0;
        std::vector<uint16_t> inputs = std::vector<uint16_t>(kAreaWords, 0);
        std::vector<uint16_t> outputs = std::vector<uint16_t>(kAreaWords, 0);
        sim::FaultSchedule<Failure> faults;
    };

    // Not recursive, so groups(), which is called with it held, takes no lock; it can do without
    // because the constructor fixes the number of terminals.
    mutable std::mutex mutex;
    std::vector<Terminal> terminals;
    sim::RequestLog<Request> log;
    std::string error;
    bool valvesFollow = false;

    std::vector<uint8_t> answer(int group, int unit, const std::vector<uint8_t> &pdu, Failure *applied);
};

// Holds the mutex from start to end, so requests to different terminals are carried out one after
// another. An empty result stands for no answer.
std::vector<uint8_t> CpxSimulator::Private::answer(int group, int unit, const std::vector<uint8_t> &pdu,
                                                   Failure *applied)
{
    std::lock_guard<std::mutex> lock(mutex);
    Terminal &t = terminals[size_t(group)];
    Request request;
    request.group = group;
    request.unit = unit;
    request.function = pdu.empty() ? 0 : pdu[0];
    if (pdu.size() >= 5) {
        request.address = Word(pdu, 1);
        request.count = Word(pdu, 3);
    }
    // Words are copied only when the length fits the count (4 registers: 6 + 8 = 14 bytes), so
    // Word stays inside the PDU; a malformed write is logged without them.
    if (request.function == 16 && pdu.size() >= 6 && pdu.size() == size_t(6 + 2 * request.count)) {
        for (int k = 0; k < request.count; ++k)
            request.words.push_back(uint16_t(Word(pdu, size_t(6 + 2 * k))));
    }
    log.add(request);

    int code = 0;
    // Taken after logging, so a swallowed or refused request is in the log too. These two faults
    // return before the registers are touched; with another one the request is still carried out.
    const Failure failure = t.faults.take(&code);
    if (failure == Failure::NoAnswer)
        return {};
    if (failure == Failure::Exception)
        return Exception(uint8_t(request.function), uint8_t(code));
    *applied = failure;

    const uint8_t function = uint8_t(request.function);
    const int address = request.address;
    const int count = request.count;
    // Which area a request reaches, and where in it.
    auto inArea = [&](int base) { return address >= base && count >= 1 && address - base + count <= kAreaWords; };
    if (function == 16) {
        // The size test comes first because pdu[5] is read after it. The copy loop below relies on
        // count, byte count and length agreeing.
        if (pdu.size() < 6 || count < 1 || count > 123 || pdu[5] != 2 * count || pdu.size() != size_t(6 + 2 * count))
            return Exception(function, 3);
        // The whole run has to fit: two registers from 40512 give 511 + 2 > 512 and are refused.
        if (!inArea(kOutputRegister))
            return Exception(function, 2);
        for (int k = 0; k < count; ++k)
            t.outputs[size_t(address - kOutputRegister + k)] = uint16_t(Word(pdu, size_t(6 + 2 * k)));
        // The converter's word while a zone's valve is open is that zone's set-point, for
        // the control port's "setpoints" read-out.
        bool open = false;
        // Looks at the valve word as it stands after the write, so a valve left open earlier
        // counts even if this write did not touch it. The zone masks are 2, 8, 32 and 128.
        for (int zone = 0; zone < kValveZones; ++zone)
            open = open || (t.outputs[size_t(kValveWord)] & (1u << (2 * zone + 1)));
        if (open)
            sim::SetpointWatch::process().note(t.outputs[size_t(kConverterWord)]);
        if (valvesFollow) {
            for (int zone = 0; zone < kValveZones; ++zone) {
                if (t.outputs[size_t(kValveWord)] & (1u << (2 * zone + 1)))
                    t.inputs[size_t(kPositionWord + zone)] = t.outputs[size_t(kConverterWord)];
            }
        }
        return {function, pdu[1], pdu[2], pdu[3], pdu[4]};
    }
    if (function == 3) {
        if (pdu.size() != 5 || count < 1 || count > 125)
            return Exception(function, 3);
        // The areas, 40001 to 40512 and 45392 to 45903, do not overlap, so at most one can match.
        const std::vector<uint16_t> *area = inArea(kInputRegister) ? &t.inputs
                                            : inArea(kOutputRegister) ? &t.outputs : nullptr;
        if (!area)
            return Exception(function, 2);
        const int base = area == &t.inputs ? kInputRegister : kOutputRegister;
        std::vector<uint8_t> rsp{function, uint8_t(2 * count)};
        for (int k = 0; k < count; ++k) {
            const uint16_t w = (*area)[size_t(address - base + k)];
            rsp.push_back(uint8_t(w >> 8));
            rsp.push_back(uint8_t(w));
        }
        return rsp;
    }
    return Exception(function, 1);
}

CpxSimulator::CpxSimulator(int groups) : d(new Private)
{
    d->terminals.resize(size_t(groups < 1 ? 1 : groups));
    for (size_t g = 0; g < d->terminals.size(); ++g) {
        auto modbus = std::make_unique<ModbusSimulator>();
        // The callback keeps a plain pointer; it stays valid because Private owns the listeners
        // that call it.
        Private *p = d.get();
        const int group = int(g);
        modbus->setDevice([p, group](int unit, const std::vector<uint8_t> &pdu, const std::vector<uint8_t> &,
                                     Failure *applied) { return p->answer(group, unit, pdu, applied); });
        d->terminals[g].modbus = std::move(modbus);
    }
}

CpxSimulator::~CpxSimulator()
{
    stop();
}

int CpxSimulator::groups() const
{
    return int(d->terminals.size());
}

// Ends at the first terminal that cannot listen and keeps its number and reason for errorString;
// terminals opened before it stay open until stop.
bool CpxSimulator::listen(uint16_t basePort)
{
    for (size_t g = 0; g < d->terminals.size(); ++g) {
        Private::Terminal &t = d->terminals[g];
        if (!t.modbus->listenTcp(ModbusSimulator::Framing::Tcp, basePort ? uint16_t(basePort + g) : 0)) {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->error = "terminal " + std::to_string(g) + ": " + t.modbus->errorString();
            return false;
        }
        // With base 0 the system picks the port, so it is asked for here and kept for restart.
        t.port = t.modbus->port();
    }
    return true;
}

uint16_t CpxSimulator::port(int group) const
{
    return group >= 0 && group < groups() ? d->terminals[size_t(group)].port : 0;
}

std::string CpxSimulator::address(int group) const
{
    return "127.0.0.1:" + std::to_string(port(group));
}

void CpxSimulator::stop(int group)
{
    if (group >= 0 && group < groups())
        d->terminals[size_t(group)].modbus->stop();
}

// Uses the port stored by listen, which has to come first. Registers and faults belong to the
// terminal, not the listener, and outlast the stop.
bool CpxSimulator::restart(int group)
{
    if (group < 0 || group >= groups())
        return false;
    Private::Terminal &t = d->terminals[size_t(group)];
    return t.modbus->listenTcp(ModbusSimulator::Framing::Tcp, t.port);
}

void CpxSimulator::stop()
{
    for (Private::Terminal &t : d->terminals)
        t.modbus->stop();
}

std::string CpxSimulator::errorString() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

void CpxSimulator::setFailure(int group, ModbusSimulator::Failure failure, int exceptionCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (group >= 0 && group < groups())
        d->terminals[size_t(group)].faults.set(failure, exceptionCode, count);
}

// The word counts from the start of the area: word 3 is register 45395.
void CpxSimulator::setInput(int group, int word, uint16_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (group >= 0 && group < groups() && word >= 0 && word < kAreaWords)
        d->terminals[size_t(group)].inputs[size_t(word)] = value;
}

uint16_t CpxSimulator::input(int group, int word) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (group < 0 || group >= groups() || word < 0 || word >= kAreaWords)
        return 0;
    return d->terminals[size_t(group)].inputs[size_t(word)];
}

uint16_t CpxSimulator::output(int group, int word) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (group < 0 || group >= groups() || word < 0 || word >= kAreaWords)
        return 0;
    return d->terminals[size_t(group)].outputs[size_t(word)];
}

void CpxSimulator::setValvesFollow(bool follow)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->valvesFollow = follow;
}

std::vector<CpxSimulator::Request> CpxSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

int CpxSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

void CpxSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void CpxSimulator::setRequestHook(std::function<void(const Request &)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.setHook(std::move(hook));
}

} // namespace jvl
