/*
 * Simulates a line of actuators and pressure sensors behind Modbus registers, with motion worked
 * out on demand and no timer. A request reaches serve, which picks the units, takes a due fault
 * and reads or writes registers. A write to the set-point registers goes through applyWrite to
 * startRun, advance moves the position by the time passed, and compose puts the live state into
 * the registers before a read. One mutex guards units, speed and log: the public methods that
 * touch them take it, often through withUnit, and the helpers expect it held.
 */
#include "tasowheelsimulator.h"

#include <faultschedule.h>
#include <modbussimulator.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace jvl {

namespace {

// A steady clock does not jump when the system time is set, so the time passed cannot be negative.
typedef std::chrono::steady_clock Clock;

// The controller's two register areas: actual data from 0, setup data from 0xAC00.
const int kLowCount = 0x50;
const int kSetupBase = 0xAC00;
// The last setup register, 0xAC7F, is the lock that locked() looks at.
const int kSetupCount = 0x80;
// Full travel is 65535 counts, so 1 % is 655.35 counts.
const double kCountsPerPercent = 65535.0 / 100.0;
const size_t kLogLimit = 20000;

// Bits of Unit::flags. compose puts bits 0 to 7 into the low byte of register 20 and bits 8 to 15
// into that of register 14.
enum Flags {
    LocationReady = 1 << 0,
    LocationError = 1 << 2,
    AutoLocation = 1 << 3
};

// One slave on the line. low and setup are the registers as the master sees them; position,
// target, flags and the rest are the working state. compose overwrites registers 10, 15 and 20 and
// the low bytes of 4 and 14 from that state, so a value written there does not last.
struct Unit
{
    int slave = 1;
    // -1 means none is waiting; reset takes over only ids above 0.
    int pendingSlave = -1;   // from 0xAC04, taken over at the next reset
    TasoWheelSimulator::Kind kind = TasoWheelSimulator::Kind::Actuator;
    sim::FaultSchedule<TasoWheelSimulator::Fault> fault;
    uint16_t low[kLowCount] = {};
    uint16_t setup[kSetupCount] = {};
    double position = 0.0;   // counts
    // Signed 32 bits from registers 5 and 6, so it may lie outside 0 to 65535.
    int32_t target = 0;      // counts
    bool moving = false;
    int flags = 0;
    // 1 once a run has been started, 0 after a reset; shown in the high byte of register 20.
    int locateMoves = 0;
    // The moment up to which position has been worked out.
    Clock::time_point lastMove = Clock::now();
    double pressure = 0.5;   // bar
    int resets = 0;

    // An address outside both areas gives a scratch word that is zeroed on each such call: reading
    // it yields 0 and a write to it has no effect on the unit.
    uint16_t &reg(int address)
    {
        static uint16_t none;
        if (address >= 0 && address < kLowCount)
            return low[address];
        if (address >= kSetupBase && address < kSetupBase + kSetupCount)
            return setup[address - kSetupBase];
        none = 0;
        return none;
    }

    // A unit standing still holds its target in the set-point registers 5/6, as a real one
    // keeps the last set-point it was sent.
    void standAt(double counts)
    {
        position = counts;
        target = int32_t(std::lround(counts));
        // High word first. The cast to unsigned keeps the bits of a negative target: -1 is stored
        // as 0xFFFF 0xFFFF, and 65535 as 0 and 0xFFFF.
        low[5] = uint16_t(uint32_t(target) >> 16);
        low[6] = uint16_t(uint32_t(target) & 0xFFFF);
    }
};

// The whole block must lie in one area; writes are checked with it too. Address 0x4F with 2
// registers ends at 0x51, past 0x50, and fails. The count must be at least 1, which the callers
// check first.
bool Readable(int address, int count)
{
    return (address >= 0 && address + count <= kLowCount)
        || (address >= kSetupBase && address + count <= kSetupBase + kSetupCount);
}

// High byte first; 0 when the PDU ends before both bytes, so a short request is read as address 0
// or count 0.
uint16_t Word(const std::vector<uint8_t> &pdu, size_t i)
{
    return i + 1 < pdu.size() ? uint16_t((pdu[i] << 8) | pdu[i + 1]) : 0;
}

} // namespace

struct TasoWheelSimulator::Private
{
    mutable std::mutex mutex;
    ModbusSimulator transport{1, 1};
    std::vector<Unit> units;
    double speed = 10.0;  // % per second
    sim::RequestLog<Request> log{kLogLimit};

    // Runs f on unit `index` under the lock; fallback for an index out of range.
    template <typename R, typename F>
    R withUnit(int index, R fallback, F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (index < 0 || size_t(index) >= units.size())
            return fallback;
        // f runs with the mutex held, and the mutex is not recursive, so f must not call a public
        // method that locks. The result has the type of fallback, which is why callers write
        // uint16_t(0).
        return f(units[size_t(index)]);
    }

    // The first unit with the id wins, so of two units sharing an id the later one is reached only
    // by a broadcast. Null if nobody has it.
    Unit *find(int slave)
    {
        for (Unit &u : units) {
            if (u.slave == slave)
                return &u;
        }
        return nullptr;
    }

    void initialise(Unit &u, int index);
    void advance(Unit &u);
    void compose(Unit &u);
    void startRun(Unit &u);
    void reset(Unit &u);
    // Anything but the open value counts as locked, and so does the 0 a new unit starts with.
    bool locked(const Unit &u) const
    {
        return u.setup[kSetupCount - 1] != kRegisterLockOpen;
    }
    // Applies a write; false when a locked register refuses it.
    bool applyWrite(Unit &u, int address, const std::vector<uint16_t> &words, bool *resetAfter);
    std::vector<uint8_t> serve(int unit, const std::vector<uint8_t> &pdu, const std::vector<uint8_t> &frame,
                               ModbusSimulator::Failure *failure);
};

// Fills in the registers and state of a new unit, at rest at 50 % and ready. slave and kind are
// left as addUnit set them; index only numbers the board id.
void TasoWheelSimulator::Private::initialise(Unit &u, int index)
{
    // Actual data: currents 1.0 A / 0.61 A (temperature offset 69), 2 rps, 5 V, 24 V, 35 C.
    u.low[1] = 0x7145;
    u.low[2] = 0xC800;
    u.low[7] = 625;
    u.low[8] = 500;
    u.low[9] = 88;
    // First setup block: firmware 4.06, 19,200 baud, location on and errors ignored,
    // calibration points every 10 %, a board id.
    u.setup[0x07] = 0x0406;
    u.setup[0x0A] = 19;
    u.setup[0x13] = 0x0022;
    for (int i = 0; i < 11; ++i)
        u.setup[0x20 + i] = uint16_t(std::lround(i * 6553.5));
    const std::string id = "TASOWHEEL SIM " + std::to_string(index + 1);
    for (int r = 0; r < 20; ++r) {
        const size_t k = size_t(2 * r);
        // Two characters to a register, the first in the low byte: "TA" becomes 0x4154. Registers
        // past the end of the text are 0.
        const uint8_t lo = k < id.size() ? uint8_t(id[k]) : 0;
        const uint8_t hi = k + 1 < id.size() ? uint8_t(id[k + 1]) : 0;
        u.setup[0x2C + r] = uint16_t((hi << 8) | lo);
    }
    // Second setup block: linear table, A/D scale, gear ratio, locate step 30, dead band
    // 0.25 % (164 counts), sensor delay 50 ms; locked.
    for (int i = 0; i < 21; ++i)
        u.setup[0x40 + i] = uint16_t(std::lround(i * 3276.75));
    u.setup[0x60] = 65535;
    u.setup[0x62] = 1875;
    u.setup[0x63] = 30;
    u.setup[0x64] = 164;
    u.setup[0x65] = 50;
    u.setup[0x6A] = 50;
    // Also fills registers 5 and 6, so the set-point of a new unit agrees with where it stands.
    u.standAt(50.0 * kCountsPerPercent);
    u.flags = LocationReady;
}

// Moves the unit by the time since the last call. At 10 % per second, half a second is 5 % or
// 3276.75 counts.
void TasoWheelSimulator::Private::advance(Unit &u)
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - u.lastMove).count();
    // Updated at rest as well; otherwise the idle time before a run would count as travel.
    u.lastMove = now;
    if (!u.moving)
        return;
    // With a speed of 0 or less the step is larger than the span of a 32-bit target, so the run
    // ends in this call.
    const double step = speed > 0 ? seconds * speed * kCountsPerPercent : 1e12;
    const double distance = u.target - u.position;
    // When the step covers what is left the unit lands exactly on the target, so it cannot
    // overshoot and swing around it.
    if (std::fabs(distance) <= step) {
        u.position = u.target;
        u.moving = false;
        u.flags = (u.flags & ~AutoLocation) | LocationReady;
    } else {
        u.position += distance > 0 ? step : -step;
    }
}

// Must run before registers are read, as those showing live state are refreshed only here.
void TasoWheelSimulator::Private::compose(Unit &u)
{
    advance(u);
    // The high byte is what the master wrote; the low byte is the present slave id.
    u.low[4] = uint16_t((u.low[4] & 0xFF00) | (u.slave & 0xFF));
    // A sensor shows its pressure on the same scale: 0.5 bar gives 1.1107 * 26207, about 29108
    // counts.
    double counts = u.kind == Kind::Actuator ? u.position : (u.pressure + 0.6107) * 26207.0;
    // A target may lie beyond the travel, and without the limits the value would wrap in the
    // 16-bit register. position itself is not limited.
    counts = std::min(65535.0, std::max(0.0, counts));
    u.low[10] = uint16_t(std::lround(counts));
    u.low[15] = u.low[10];
    u.low[14] = uint16_t((u.low[14] & 0xFF00) | ((u.flags >> 8) & 0xFF));
    // During a run this reads 0x0108, after arrival 0x0101, and 0x0104 for a stuck unit.
    u.low[20] = uint16_t(((u.locateMoves & 0xFF) << 8) | (u.flags & 0xFF));
}

void TasoWheelSimulator::Private::startRun(Unit &u)
{
    // Settles the travel toward the old target before the target changes.
    advance(u);
    u.target = int32_t((uint32_t(u.low[5]) << 16) | u.low[6]);
    jvl::sim::SetpointWatch::process().note(u.target);
    u.locateMoves = 1;
    // A stuck unit takes the new target but stays where it is and shows the error flag; the write
    // itself is still answered as usual.
    if (u.fault.fault() == Fault::Stuck) {
        u.moving = false;
        u.flags = (u.flags & ~(AutoLocation | LocationReady)) | LocationError;
        return;
    }
    u.moving = true;
    u.flags = (u.flags & ~(LocationReady | LocationError)) | AutoLocation;
    // Hardly any time has passed since the first call, so this matters when the speed is 0 or
    // less: the unit is then at its target before the write is answered.
    advance(u);
}

// Takes over a waiting slave id and halts the actuator where it is. Registers 5 and 6 keep the
// last set-point, so they may differ from target afterwards.
void TasoWheelSimulator::Private::reset(Unit &u)
{
    ++u.resets;
    if (u.pendingSlave > 0)
        u.slave = u.pendingSlave;
    u.pendingSlave = -1;
    // Works out the position up to now; once moving is cleared, that travel would be lost.
    advance(u);
    u.moving = false;
    u.target = int32_t(std::lround(u.position));
    u.flags = 0;
    u.locateMoves = 0;
    // serve has already counted the request that caused the reset, so the next one brings the
    // counter to 1.
    u.low[0x4A] = 0;  // message counter
}

bool TasoWheelSimulator::Private::applyWrite(Unit &u, int address, const std::vector<uint16_t> &words,
                                             bool *resetAfter)
{
    const int lock = kSetupBase + kSetupCount - 1;
    // The whole block is checked before anything is stored, so a refused write changes nothing.
    // While locked, only the set-point registers 5 and 6 and the lock itself can be written.
    if (locked(u)) {
        for (size_t i = 0; i < words.size(); ++i) {
            const int a = address + int(i);
            if (a != 5 && a != 6 && a != lock)
                return false;
        }
    }
    bool setpoint = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const int a = address + int(i);
        const uint16_t w = words[i];
        if (a == 4) {
            // A high byte of 0xFF asks for a reset, which the caller carries out. Any other
            // replaces the high byte and leaves the slave id in the low byte.
            if ((w >> 8) == 0xFF)
                *resetAfter = true;
            else
                u.low[4] = uint16_t((w & 0xFF00) | (u.low[4] & 0xFF));
            continue;
        }
        if (a == kSetupBase + 4) {
            // The unit keeps answering to its old id until a reset. 0x0005 makes 5 the waiting id;
            // an id of 0 is dropped by reset.
            u.pendingSlave = w & 0xFF;
            u.low[4] = uint16_t((w & 0xFF00) | (u.low[4] & 0xFF));
        }
        u.reg(a) = w;
        setpoint = setpoint || a == 5 || a == 6;
    }
    // Started after the loop, so both halves of a set-point written to 5 and 6 are in place. If
    // only one is written, the run uses the other as it stood. Sensors just store the words.
    if (setpoint && u.kind == Kind::Actuator)
        startRun(u);
    return true;
}

// Carries out one request and returns the reply, empty for no answer. unitId 0 is a broadcast and
// goes to every unit.
std::vector<uint8_t> TasoWheelSimulator::Private::serve(int unitId, const std::vector<uint8_t> &pdu,
                                                        const std::vector<uint8_t> &frame,
                                                        ModbusSimulator::Failure *failure)
{
    std::lock_guard<std::mutex> lock(mutex);
    Request request;
    request.slave = unitId;
    request.function = pdu.empty() ? 0 : pdu[0];
    request.address = Word(pdu, 1);
    request.count = Word(pdu, 3);
    request.frame = frame;
    if (request.function == 16) {
        // Stops at the end of the PDU: a count of 3 with four data bytes yields two words.
        for (int i = 0; i < request.count && size_t(6 + 2 * i + 1) < pdu.size(); ++i)
            request.words.push_back(Word(pdu, size_t(6 + 2 * i)));
    } else if (request.function == 6) {
        // Function 6 has its value where the others have the count, so the word read as the count
        // is moved here.
        request.words.push_back(Word(pdu, 3));
        request.count = 1;
    }

    std::vector<uint8_t> rsp;
    const uint8_t fc = request.function;
    auto exception = [fc](int code) { return std::vector<uint8_t>{uint8_t(fc | 0x80), uint8_t(code)}; };
    std::vector<Unit *> targets;
    if (unitId == 0) {
        for (Unit &u : units)
            targets.push_back(&u);
    } else if (Unit *u = find(unitId)) {
        targets.push_back(u);
    }
    for (Unit *u : targets) {
        int code = 0;
        const Fault fault = u->fault.take(&code);
        // A silent unit does nothing with the request and does not count it either.
        if (fault == Fault::Silent) {
            rsp.clear();
            continue;
        }
        // Counted before the registers are read, so a read of 0x4A includes itself.
        u->low[0x4A] = uint16_t(u->low[0x4A] + 1);
        if (fault == Fault::Exception) {
            rsp = exception(code);
            continue;
        }
        // These two faults concern only the reply: the request is still carried out, and the
        // transport is told through failure.
        if (fault == Fault::BadCheck)
            *failure = ModbusSimulator::Failure::BadChecksum;
        else if (fault == Fault::Disconnect)
            *failure = ModbusSimulator::Failure::Disconnect;
        if (fc == 3) {
            if (request.count < 1 || request.count > 125) {
                rsp = exception(3);
                continue;
            }
            if (!Readable(request.address, request.count)) {
                rsp = exception(2);
                continue;
            }
            compose(*u);
            rsp = {fc, uint8_t(request.count * 2)};
            for (int i = 0; i < request.count; ++i) {
                const uint16_t v = u->reg(request.address + i);
                rsp.push_back(uint8_t(v >> 8));
                rsp.push_back(uint8_t(v));
            }
        } else if (fc == 16 || fc == 6) {
            // A write without a complete data word ends here, so at least one word is present
            // below.
            if (request.words.empty() || request.count > 123) {
                rsp = exception(3);
                continue;
            }
            if (!Readable(request.address, int(request.words.size()))) {
                rsp = exception(2);
                continue;
            }
            bool resetAfter = false;
            // A locked register is refused with code 2, the same as an address outside the map.
            if (!applyWrite(*u, request.address, request.words, &resetAfter)) {
                rsp = exception(2);
                continue;
            }
            // Function 6 is confirmed with the whole request, function 16 with function, address
            // and count. With at least one word the PDU has 8 bytes or more, so the first five
            // exist.
            rsp = fc == 6 ? pdu : std::vector<uint8_t>(pdu.begin(), pdu.begin() + 5);
            // Done after the block is stored: a write of 4 to 6 with 0xFF in the high byte of 4
            // first starts the run, and the reset then halts it.
            if (resetAfter)
                reset(*u);
        } else {
            rsp = exception(1);
        }
    }
    // A broadcast is logged as not answered, whatever its units left in rsp.
    request.answered = !rsp.empty() && unitId != 0;
    log.add(request);
    return rsp;
}

TasoWheelSimulator::TasoWheelSimulator() : d(new Private)
{
    d->transport.setDevice([this](int unit, const std::vector<uint8_t> &pdu, const std::vector<uint8_t> &frame,
                                  ModbusSimulator::Failure *failure) { return d->serve(unit, pdu, frame, failure); });
}

TasoWheelSimulator::~TasoWheelSimulator()
{
    // The device function uses d, so serving ends before d is released.
    stop();
}

// Returns the unit's index, counted from 0, which the other methods take in place of the slave id.
// The list may move its units when it grows, so no Unit pointer may be kept past the lock.
int TasoWheelSimulator::addUnit(int slaveId, Kind kind)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Unit u;
    u.slave = slaveId;
    u.kind = kind;
    d->initialise(u, int(d->units.size()));
    d->units.push_back(u);
    return int(d->units.size()) - 1;
}

int TasoWheelSimulator::unitCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->units.size());
}

bool TasoWheelSimulator::listenRtuOverTcp(uint16_t port)
{
    return d->transport.listenTcp(ModbusSimulator::Framing::RtuOverTcp, port);
}

uint16_t TasoWheelSimulator::port() const
{
    return d->transport.port();
}

std::string TasoWheelSimulator::openPty()
{
    return d->transport.openPty(ModbusSimulator::Framing::Rtu);
}

bool TasoWheelSimulator::openSerial(const std::string &device)
{
    return d->transport.openSerial(ModbusSimulator::Framing::Rtu, device);
}

bool TasoWheelSimulator::open(const sim::Endpoint &endpoint)
{
    return d->transport.open(endpoint.kind == sim::Endpoint::Tcp ? ModbusSimulator::Framing::RtuOverTcp
                                                                 : ModbusSimulator::Framing::Rtu,
                             endpoint);
}

const sim::Transport &TasoWheelSimulator::transport() const
{
    return d->transport.transport();
}

void TasoWheelSimulator::stop()
{
    d->transport.stop();
}

std::string TasoWheelSimulator::errorString() const
{
    return d->transport.errorString();
}

int TasoWheelSimulator::slaveId(int unit) const
{
    return d->withUnit(unit, 0, [](Unit &u) { return u.slave; });
}

void TasoWheelSimulator::setSlaveId(int unit, int slaveId)
{
    // Takes effect at once, unlike an id written to 0xAC04, and leaves a waiting id in place.
    d->withUnit(unit, 0, [slaveId](Unit &u) { return u.slave = slaveId; });
}

uint16_t TasoWheelSimulator::registerValue(int unit, int address) const
{
    return d->withUnit(unit, uint16_t(0), [this, address](Unit &u) {
        // Brings the registers up to the present moment, as for a read over the line, but without
        // counting a message or logging.
        d->compose(u);
        return u.reg(address);
    });
}

void TasoWheelSimulator::setRegister(int unit, int address, uint16_t value)
{
    // Stores the bare word: the lock is not checked, and a set-point written here starts no run.
    d->withUnit(unit, uint16_t(0), [=](Unit &u) { return u.reg(address) = value; });
}

void TasoWheelSimulator::setFault(int unit, Fault fault, int exceptionCode)
{
    d->withUnit(unit, 0, [=](Unit &u) {
        u.fault.set(fault, exceptionCode);
        // withUnit needs a value to return; it is not used.
        return 0;
    });
}

void TasoWheelSimulator::setRegisterLockOpen(int unit, bool open)
{
    d->withUnit(unit, uint16_t(0), [open](Unit &u) {
        return u.setup[kSetupCount - 1] = open ? kRegisterLockOpen : 0;
    });
}

void TasoWheelSimulator::setFirmware(int unit, int major, int minor)
{
    d->withUnit(unit, uint16_t(0), [=](Unit &u) {
        // One byte for each part: 4 and 6 give 0x0406.
        return u.setup[0x07] = uint16_t(((major & 0xFF) << 8) | (minor & 0xFF));
    });
}

void TasoWheelSimulator::setPressure(int unit, double bar)
{
    d->withUnit(unit, 0.0, [bar](Unit &u) { return u.pressure = bar; });
}

void TasoWheelSimulator::setPosition(int unit, double percent)
{
    d->withUnit(unit, false, [percent](Unit &u) {
        // Sets target and set-point registers along with the position; clearing moving then ends a
        // run still under way.
        u.standAt(percent * kCountsPerPercent);
        return u.moving = false;
    });
}

double TasoWheelSimulator::position(int unit) const
{
    return d->withUnit(unit, 0.0, [this](Unit &u) {
        // Moves the unit up to now first. The result can pass 100 % for a target beyond the
        // travel, while register 10 stops at 65535.
        d->advance(u);
        return u.position / kCountsPerPercent;
    });
}

int32_t TasoWheelSimulator::setpointCount(int unit) const
{
    // Taken from the registers and not from target, so it still shows the last set-point after a
    // reset.
    return d->withUnit(unit, int32_t(0),
                       [](Unit &u) { return int32_t((uint32_t(u.low[5]) << 16) | u.low[6]); });
}

int TasoWheelSimulator::resetCount(int unit) const
{
    return d->withUnit(unit, 0, [](Unit &u) { return u.resets; });
}

void TasoWheelSimulator::setSpeed(double percentPerSecond)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Units are not advanced here, so a moving unit's travel since its last update is worked out
    // at the new speed.
    d->speed = percentPerSecond;
}

std::vector<TasoWheelSimulator::Request> TasoWheelSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returned by value under the lock, so the caller can go through the list while the line keeps
    // serving.
    return d->log.requests();
}

void TasoWheelSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void TasoWheelSimulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.setHook(std::move(log));
}

} // namespace jvl
