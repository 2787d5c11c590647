/*
 * Plays a line of Modbus slaves whose registers live in memory. The constructor installs a device
 * function on the ModbusSimulator; it hands a request to Private::answer, which logs it, looks up
 * the slave, applies a due fault and then reads or writes registers. The public setters and
 * getters work on the same slaves, log and follow switch, so both sides take the one mutex. The
 * slave list gets its size in the constructor and keeps it.
 */
#include "steamboxrtusimulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <mutex>

namespace jvl {

namespace {

using Failure = ModbusSimulator::Failure;

// Where a slave's eight valves take their set-points and report their positions.
constexpr int kSetpointRegister = 999;
constexpr int kPositionRegister = 1999;
constexpr int kValvesPerSlave = 8;

// The reply is the function code with its top bit set, then the code: function 3 refused with code
// 2 gives 0x83 0x02.
std::vector<uint8_t> Exception(uint8_t function, uint8_t code)
{
    return {uint8_t(function | 0x80), code};
}

// High byte first: 0x03 0xE7 gives 999. There is no bounds check, so the caller must know that at
// + 1 lies inside the PDU.
int Word(const std::vector<uint8_t> &pdu, size_t at)
{
    return (pdu[at] << 8) | pdu[at + 1];
}

} // namespace

struct SteamboxRtuSimulator::Private
{
    struct Slave
    {
        std::vector<uint16_t> registers = std::vector<uint16_t>(kRegisters, 0);
        sim::FaultSchedule<Failure> faults;
    };

    ModbusSimulator modbus;
    mutable std::mutex mutex;
    std::vector<Slave> slaves;
    sim::RequestLog<Request> log;
    bool valvesFollow = false;

    // Ids count from 1, so id 1 is slaves[0]; id 0 and ids past the end give null. Call it with
    // the mutex held.
    Slave *slave(int id) { return id >= 1 && id <= int(slaves.size()) ? &slaves[size_t(id - 1)] : nullptr; }
    std::vector<uint8_t> answer(int unit, const std::vector<uint8_t> &pdu, Failure *applied);
};

std::vector<uint8_t> SteamboxRtuSimulator::Private::answer(int unit, const std::vector<uint8_t> &pdu,
                                                           Failure *applied)
{
    std::lock_guard<std::mutex> lock(mutex);
    Request request;
    request.slave = unit;
    request.function = pdu.empty() ? 0 : pdu[0];
    // A shorter PDU keeps address and count at 0; it is still logged and then refused below.
    if (pdu.size() >= 5) {
        request.address = Word(pdu, 1);
        request.count = Word(pdu, 3);
    }
    const uint8_t function = uint8_t(request.function);
    const int address = request.address;
    const int count = request.count;
    // The size is tested before pdu[5] is read. Two registers need a byte count of 4 and a PDU of
    // 6 + 4 = 10 bytes.
    const bool wellFormedWrite = function == 16 && pdu.size() >= 6 && count >= 1 && count <= 123 &&
                                 pdu[5] == 2 * count && pdu.size() == size_t(6 + 2 * count);
    if (wellFormedWrite) {
        for (int k = 0; k < count; ++k)
            request.words.push_back(uint16_t(Word(pdu, size_t(6 + 2 * k))));
    }
    // Logged before the slave lookup and the faults, so requests that get no answer are in the log
    // too.
    log.add(request);

    Slave *s = slave(unit);
    // Nobody on the line has the address (a broadcast is never answered either).
    if (!s)
        return {};
    int code = 0;
    // The schedule is asked before the request is checked, so a request that would be refused
    // anyway also passes through it.
    const Failure failure = s->faults.take(&code);
    if (failure == Failure::NoAnswer)
        return {};
    if (failure == Failure::Exception)
        return Exception(function, uint8_t(code));
    *applied = failure;

    // Address 4092 with 8 registers ends at 4100, past 4096, and is outside. Both values come from
    // 16 bits, so the sum cannot overflow.
    const bool inMap = address >= 0 && count >= 1 && address + count <= kRegisters;
    if (function == 16) {
        // A malformed write gets code 3 even if its address is outside too; the copy below relies
        // on both checks.
        if (!wellFormedWrite)
            return Exception(function, 3);
        if (!inMap)
            return Exception(function, 2);
        std::copy(request.words.begin(), request.words.end(), s->registers.begin() + address);
        for (int k = 0; k < count; ++k) {
            // Index of the valve this word belongs to. In a write of ten words from 998, k = 1 is
            // valve 0 and k = 9 gives 8, which is skipped.
            const int valve = address + k - kSetpointRegister;
            if (valve >= 0 && valve < kValvesPerSlave)
                jvl::sim::SetpointWatch::process().note(request.words[size_t(k)]);
        }
        if (valvesFollow) {
            for (int k = 0; k < count; ++k) {
                const int valve = address + k - kSetpointRegister;
                if (valve >= 0 && valve < kValvesPerSlave)
                    s->registers[size_t(kPositionRegister + valve)] = request.words[size_t(k)];
            }
        }
        // A write is confirmed with its own function, address and count, without the data.
        return {function, pdu[1], pdu[2], pdu[3], pdu[4]};
    }
    if (function == 3) {
        // 125 registers make 250 data bytes, which still fits the one-byte length in the reply.
        if (pdu.size() != 5 || count < 1 || count > 125)
            return Exception(function, 3);
        if (!inMap)
            return Exception(function, 2);
        std::vector<uint8_t> rsp{function, uint8_t(2 * count)};
        for (int k = 0; k < count; ++k) {
            const uint16_t w = s->registers[size_t(address + k)];
            rsp.push_back(uint8_t(w >> 8));
            rsp.push_back(uint8_t(w));
        }
        return rsp;
    }
    return Exception(function, 1);
}

SteamboxRtuSimulator::SteamboxRtuSimulator(int slaves) : d(new Private)
{
    // Clamped to 1 to 247, so there is at least one slave.
    d->slaves.resize(size_t(slaves < 1 ? 1 : slaves > 247 ? 247 : slaves));
    Private *p = d.get();
    d->modbus.setDevice([p](int unit, const std::vector<uint8_t> &pdu, const std::vector<uint8_t> &,
                            Failure *applied) { return p->answer(unit, pdu, applied); });
}

SteamboxRtuSimulator::~SteamboxRtuSimulator()
{
    // The device function holds a bare pointer to Private, so serving ends before d is released.
    stop();
}

int SteamboxRtuSimulator::slaves() const
{
    // Needs no lock, as the list is not resized after construction.
    return int(d->slaves.size());
}

void SteamboxRtuSimulator::setValvesFollow(bool follow)
{
    // Positions change with the next set-point write, not by the switch itself.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->valvesFollow = follow;
}

bool SteamboxRtuSimulator::listen(uint16_t port)
{
    return d->modbus.listenTcp(ModbusSimulator::Framing::RtuOverTcp, port);
}

uint16_t SteamboxRtuSimulator::port() const
{
    return d->modbus.port();
}

std::string SteamboxRtuSimulator::address() const
{
    return "127.0.0.1:" + std::to_string(port());
}

bool SteamboxRtuSimulator::openSerial(const std::string &device)
{
    return d->modbus.openSerial(ModbusSimulator::Framing::Rtu, device);
}

std::string SteamboxRtuSimulator::openPty()
{
    return d->modbus.openPty(ModbusSimulator::Framing::Rtu);
}

bool SteamboxRtuSimulator::open(const sim::Endpoint &endpoint)
{
    return d->modbus.open(endpoint.kind == sim::Endpoint::Tcp ? ModbusSimulator::Framing::RtuOverTcp
                                                               : ModbusSimulator::Framing::Rtu,
                          endpoint);
}

std::string SteamboxRtuSimulator::announcement() const
{
    return d->modbus.transport().announcement();
}

void SteamboxRtuSimulator::stop()
{
    d->modbus.stop();
}

std::string SteamboxRtuSimulator::errorString() const
{
    return d->modbus.errorString();
}

void SteamboxRtuSimulator::setFailure(int slave, ModbusSimulator::Failure failure, int exceptionCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (Private::Slave *s = d->slave(slave))
        s->faults.set(failure, exceptionCode, count);
}

void SteamboxRtuSimulator::setRegister(int slave, int address, uint16_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Private::Slave *s = d->slave(slave);
    // Writes past the log and the valve logic: setting 999 here leaves 1999 alone even when valves
    // follow. A bad slave or address is ignored.
    if (s && address >= 0 && address < kRegisters)
        s->registers[size_t(address)] = value;
}

uint16_t SteamboxRtuSimulator::registerValue(int slave, int address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const Private::Slave *s = d->slave(slave);
    // An unknown slave or address reads as 0, the same as a register holding 0.
    return s && address >= 0 && address < kRegisters ? s->registers[size_t(address)] : 0;
}

std::vector<SteamboxRtuSimulator::Request> SteamboxRtuSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

int SteamboxRtuSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

void SteamboxRtuSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void SteamboxRtuSimulator::setRequestHook(std::function<void(const Request &)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // answer holds this mutex while it adds to the log, so the hook is not swapped in the middle
    // of a request.
    d->log.setHook(std::move(hook));
}

} // namespace jvl
