/*
 * Plays the master of an actuator bus: commands cut from the received bytes are answered from a
 * table of motors, a sparse memory per node and two schedules of faults. The motors have no thread
 * of their own; advance() brings them up to the present when the transport ticks, a command
 * arrives or a public method needs them current. A run begins with "S" and ends inside move(),
 * which queues the closing line for the next tick or command to send. One mutex guards the
 * changing state.
 */
#include "wylandsimulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace jvl {

namespace {

typedef std::chrono::steady_clock Clock;

const uint16_t kCodeZero = 0x8000;
const uint16_t kStartCode = 0x87D0;       // 50 %
const uint16_t kOpenStop = 0x7F38;        // 105 %
const uint16_t kClosedStop = 0x9068;      // -5 %
const double kDefaultSpeed = 80.0;        // codes per second: 2 % per second
// The longest, "P" with 128 entries, takes 1 + 128 * 6 + 127 = 896 characters.
const long kLineLimit = 1024;             // longer than any command the master knows
const int kMaxEntries = 128;
const int kMaxDump = 32;
const int kTickMs = 10;

// Index 0 is the master and index 1 + k is slave k, the same order as Private::memory, so a result
// of node() fits both.
const char kNodes[] = "M0123456789ABCDEF";
const char kNak[] = "? F03: Befehl unbekannt";
const char kMemoryLost[] = "? F02: Speicherverlust - Istpositionen";
const char kLowBattery[] = "? W01: Vorsicht, Batterie geht zur Neige";
const char kOverload[] = "? F01: Motorueberw.";

struct Motor
{
    // Kept as a fraction: a tick of 10 ms at 80 codes per second is a step of 0.8 codes, and
    // rounding each step to 1 would make the motor travel at 100.
    double position = kStartCode;
    double target = kStartCode;
    uint16_t openStop = kOpenStop;
    uint16_t closedStop = kClosedStop;
    bool moving = false;
    bool stalled = false;   // stopped short of its target in this run

    uint16_t code() const { return uint16_t(std::min(65535.0, std::max(0.0, std::round(position)))); }
};

// A run of hex digits of exactly `length`, or -1.
long Hex(const std::string &text, size_t start, size_t length)
{
    // Also catches a start past the end, so callers may probe fixed offsets in a text of any
    // length.
    if (start + length > text.size())
        return -1;
    long value = 0;
    for (size_t i = start; i < start + length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

std::string Format(const char *format, unsigned value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The whole text must be a number above zero: "0.1" is taken, while "0.1s", "0" and "-2" give 1.0,
// as does an unset variable.
double ScaleFromEnvironment()
{
    const char *text = getenv("JORV_TIME_SCALE");
    char *end = nullptr;
    const double scale = text ? strtod(text, &end) : 0.0;
    return text && end != text && *end == '\0' && scale > 0 ? scale : 1.0;
}

struct Entry
{
    int zone;
    uint16_t code;
};

} // namespace

// tick() and receive() lock the mutex themselves; the other methods that touch changing state
// expect it to be held. It is not recursive, so code running under it must use these methods and
// not the public ones that lock.
struct WylandSimulator::Private
{
    // The clamped slave count sizes motors, which keeps that size for good; slaveCount() and
    // motorCount() can therefore read without the mutex.
    Private(int slaveCount, size_t logLimit)
        : slaves(std::max(1, std::min(kMaxSlaves, slaveCount))), motors(size_t(slaves * kMotorsPerSlave)),
          log(logLimit), sent(logLimit), transport([this](sim::Connection &c) { receive(c); })
    {
        memory[0][0xF000] = uint8_t(256 - slaves);
        memory[0][0xFF02] = uint8_t(slaves);
        for (int k = 0; k < slaves; ++k) {
            memory[0][0xC080 + k] = 0;
            memory[1 + k][0xF000] = uint8_t(0xF0 | (15 - k));
            memory[1 + k][0xC0F1] = 0x50;
        }
        transport.setTick(kTickMs, [this] { return tick(); });
    }

    mutable std::mutex mutex;
    const int slaves;
    std::vector<Motor> motors;
    // Holds just the addresses that were written; readers use find() and take a missing one as 0.
    std::map<int, uint8_t> memory[1 + kMaxSlaves];
    double speed = kDefaultSpeed;
    double scale = ScaleFromEnvironment();
    bool frozen = false;
    Clock::time_point lastWall = Clock::now();
    bool running = false;
    int runs = 0;
    bool memoryLost = false;
    sim::FaultSchedule<Fault> faults;
    // Drawn from by "S" alone, so an overload is counted in runs and not in commands.
    sim::FaultSchedule<Fault> runFaults;
    // Every "I" answer carries every motor's position: kept by the thousand they take megabytes.
    sim::RequestLog<Request> log;
    sim::RequestLog<std::string> sent;
    std::string unasked;   // lines of the master not yet sent
    // Declared last, so it is built after, and destroyed before, the state its callbacks use.
    sim::Transport transport;

    Motor *motor(int zone)
    {
        return zone >= 0 && size_t(zone) < motors.size() ? &motors[size_t(zone)] : nullptr;
    }
    // Digits past the slave count give -1: with 2 slaves, 'M', '0' and '1' give 0, 1 and 2, but
    // '2' gives -1.
    int node(char c) const
    {
        for (int i = 0; i <= slaves; ++i) {
            if (kNodes[i] == c)
                return i;
        }
        return -1;
    }

    void advance();
    void move(double seconds);
    void endRun();
    void stopMotors();
    std::vector<uint8_t> tick();
    void receive(sim::Connection &c);
    Request serve(const std::string &command, bool *drop);
    bool execute(const std::string &command, bool badChecksum, std::vector<std::string> *out);
    bool parseEntries(const std::string &text, std::vector<Entry> *entries) const;
    std::string dump(const std::string &command) const;
    // Logged at once but sent later, by tick() or receive(), whichever comes first.
    void say(const std::string &line)
    {
        sent.add(line);
        unasked += line + "\r\n";
    }
};

void WylandSimulator::Private::advance()
{
    const Clock::time_point now = Clock::now();
    const double wall = std::chrono::duration<double>(now - lastWall).count();
    // Moves on even while frozen, so that frozen time is not caught up afterwards.
    lastWall = now;
    // With a scale of 0.1, one wall second counts as 10 seconds, or 800 codes at the default
    // speed. A step of 0 seconds still matters: it lets move() end a run whose motors all stand.
    move(frozen ? 0.0 : wall / scale);
}

void WylandSimulator::Private::move(double seconds)
{
    // With a speed of 0 or less the step is infinite, so each moving motor arrives in this call,
    // even for 0 seconds.
    const double step = speed > 0 ? seconds * speed : HUGE_VAL;
    bool anyMoving = false;
    for (Motor &m : motors) {
        if (!m.moving)
            continue;
        // The end stops hold a motor short of a target beyond them.
        const double reach = std::min<double>(m.closedStop, std::max<double>(m.openStop, m.target));
        const double distance = reach - m.position;
        if (std::fabs(distance) <= step) {
            m.position = reach;
            m.moving = false;
            // With a target of 0x9100 and the closed stop at 0x9068, the motor ends at 0x9068 and
            // counts as stalled. The target is kept, so another "S" stalls it again on the next
            // move().
            m.stalled = m.stalled || reach != m.target;
        } else {
            m.position += distance > 0 ? step : -step;
            anyMoving = true;
        }
    }
    // Also ends a run in which nothing had to move, at the first advance() after "S", so the
    // closing line comes after "Mot-EIN".
    if (running && !anyMoving)
        endRun();
}

// Zone 10 is motor 2 of slave 1 and is reported as "*12". The stalled flags stay set until the
// next "S" works them out anew.
void WylandSimulator::Private::endRun()
{
    running = false;
    std::string overloaded;
    for (size_t i = 0; i < motors.size(); ++i) {
        if (motors[i].stalled) {
            overloaded += '*';
            overloaded += kNodes[1 + i / kMotorsPerSlave];
            overloaded += char('0' + i % kMotorsPerSlave);
        }
    }
    say(overloaded.empty() ? std::string("Mot-AUS") : kOverload + overloaded);
}

// Clearing running keeps move() from calling endRun(), so a run stopped here gets no closing line.
// Position and target take the same rounded code; otherwise a leftover fraction would set the
// motor moving on the next "S".
void WylandSimulator::Private::stopMotors()
{
    running = false;
    for (Motor &m : motors) {
        m.moving = false;
        m.target = m.position = m.code();
    }
}

std::vector<uint8_t> WylandSimulator::Private::tick()
{
    std::lock_guard<std::mutex> lock(mutex);
    advance();
    std::vector<uint8_t> bytes(unasked.begin(), unasked.end());
    unasked.clear();
    return bytes;
}

// The buffer may hold several commands or a part of one; what follows the last CR waits there for
// the next call.
void WylandSimulator::Private::receive(sim::Connection &c)
{
    std::vector<uint8_t> &in = c.received();
    in.erase(std::remove(in.begin(), in.end(), uint8_t('\n')), in.end());
    for (auto end = std::find(in.begin(), in.end(), '\r'); end != in.end();
         end = std::find(in.begin(), in.end(), '\r')) {
        // An endless line keeps only its start, which no command matches.
        const std::string command(in.begin(), in.begin() + std::min<long>(end - in.begin(), kLineLimit));
        in.erase(in.begin(), end + 1);
        if (command.empty())
            continue;
        std::string bytes;
        bool drop = false;
        {
            // Covers serving but not sending, so other threads need not wait for the line.
            std::lock_guard<std::mutex> lock(mutex);
            // What the master said before this command goes first.
            advance();
            const Request request = serve(command, &drop);
            // The swap leaves unasked empty, so the next tick does not send these lines again.
            bytes.swap(unasked);
            for (const std::string &line : request.replies)
                bytes += line + "\r\n";
        }
        const std::vector<uint8_t> reply(bytes.begin(), bytes.end());
        // The command has already taken effect; the fault cuts its answer alone.
        if (drop)
            c.sendPartAndDrop(reply);
        else if (!reply.empty())
            c.send(reply);
        if (!c.isOpen())
            return;
    }
    // Bounds the buffer while no CR arrives.
    if (in.size() > size_t(kLineLimit))
        in.resize(size_t(kLineLimit));
}

// Takes one fault per command. Nak and SlaveDefect answer in place of execute(), Silence skips it
// without an answer, and the other values, None included, let it run. The same replies are sent
// and logged.
WylandSimulator::Request WylandSimulator::Private::serve(const std::string &command, bool *drop)
{
    Request request;
    request.command = command;
    int argument = 0;
    const Fault fault = faults.take(&argument);
    *drop = fault == Fault::Disconnect;
    std::vector<std::string> &out = request.replies;
    if (fault == Fault::Nak) {
        out.push_back(kNak);
    } else if (fault == Fault::SlaveDefect) {
        // Two characters after the last entry, so a reader that stops three before the end
        // still reads it.
        out.push_back(std::string("? F04: Slave defekt *") + kNodes[1 + (argument & 0x0F)] + "  ");
    } else if (fault != Fault::Silence) {
        // Done once per loss, so counters preset while memoryLost stands are not wiped by the next
        // command. stopMotors() copies 0x8000 into the targets. "CLEAR" lifts the flag without
        // restoring positions, and if the fault is still in force the command after it starts a
        // new loss.
        if (fault == Fault::MemoryLoss && !memoryLost) {
            memoryLost = true;
            for (Motor &m : motors)
                m.position = kCodeZero;
            stopMotors();
        }
        if (memoryLost && command != "CLEAR")
            out.push_back(kMemoryLost);
        if (fault == Fault::LowBattery)
            out.push_back(kLowBattery);
        if (!execute(command, fault == Fault::ChecksumMismatch, &out))
            out.push_back(kNak);
    }
    for (const std::string &line : out)
        sent.add(line);
    // False under Silence alone, since execute() adds a line whenever it returns true.
    request.answered = !out.empty();
    log.add(request);
    return request;
}

// Skips the command letter and reads groups of six characters: "P128FA0:0087D0" gives zone 1 * 8 +
// 2 = 10 the code 0x8FA0 and zone 0 the code 0x87D0. On false, the entries before the bad one
// remain in the vector and must not be used.
bool WylandSimulator::Private::parseEntries(const std::string &text, std::vector<Entry> *entries) const
{
    size_t p = 1;
    // The second condition forces a pass for a lone "P", where Hex() fails and the command is
    // refused.
    while (p < text.size() || entries->empty()) {
        const long slave = Hex(text, p, 1);
        const long motor = Hex(text, p + 1, 1);
        const long code = Hex(text, p + 2, 4);
        if (slave < 0 || slave >= slaves || motor < 0 || motor >= kMotorsPerSlave || code < 0
            || int(entries->size()) >= kMaxEntries)
            return false;
        entries->push_back({int(slave * kMotorsPerSlave + motor), uint16_t(code)});
        p += 6;
        if (p < text.size() && text[p++] != ':')
            return false;
        // A separator needs an entry after it; without this test the loop would end here and
        // accept "P128FA0:".
        if (p == text.size() && text[p - 1] == ':')
            return false;
    }
    return true;
}

// With two slaves at their starting values, "MD1 F000 F001" gives "F000 1 FE 00", the second byte
// never having been written. An empty result makes execute() refuse the command.
std::string WylandSimulator::Private::dump(const std::string &command) const
{
    // "MD<c> <first> <last>"
    const long first = Hex(command, 4, 4);
    const long last = Hex(command, 9, 4);
    // The length is tested first, so the fixed positions read below exist.
    const int n = command.size() == 13 ? node(command[2]) : -1;
    if (n < 0 || command[3] != ' ' || command[8] != ' ' || first < 0 || last < first)
        return std::string();
    std::string line = command.substr(4, 4) + ' ' + command[2];
    for (long a = first; a <= last && a < first + kMaxDump; ++a) {
        const auto value = memory[n].find(int(a));
        line += Format(" %02X", value == memory[n].end() ? 0u : value->second);
    }
    return line;
}

// Returns false only before anything has changed, so a refused command has no effect here. Whole
// words are compared first: a lone "I" reads the positions, while "I" with entries presets them.
bool WylandSimulator::Private::execute(const std::string &command, bool badChecksum, std::vector<std::string> *out)
{
    const unsigned wrong = badChecksum ? 1u : 0u;
    if (command == "CLEAR") {
        stopMotors();
        memoryLost = false;
        out->push_back("O.K.");
        return true;
    }
    if (command.compare(0, 2, "MD") == 0) {
        const std::string line = dump(command);
        if (!line.empty())
            out->push_back(line);
        return !line.empty();
    }
    if (command == "I") {
        std::string line = "Istpos ";
        // Cannot overflow: 128 motors at 0xFFFF add up to 0x7FFF80.
        uint32_t sum = 0;
        for (const Motor &m : motors) {
            sum += m.code();
            line += Format(":%04X", m.code());
        }
        out->push_back(line);
        out->push_back(Format("Checksumme Ist :%08X", sum + wrong));
        return true;
    }
    if (command == "S") {
        ++runs;
        running = true;
        int argument = -1;
        const bool overload = runFaults.take(&argument) == Fault::Overload;
        for (size_t i = 0; i < motors.size(); ++i) {
            Motor &m = motors[i];
            m.moving = m.target != m.position;
            // Needs the moving flag set just above: an argument of -1 stalls the motors that were
            // about to move, while a named zone is reported even if it already stood at its
            // target.
            m.stalled = overload && (argument == int(i) || (argument < 0 && m.moving));
            if (m.stalled)
                m.moving = false;
        }
        out->push_back("Mot-EIN");
        return true;
    }
    if (command == "H") {
        stopMotors();
        out->push_back("Halt");
        return true;
    }
    if (command[0] == 'I' || command[0] == 'P') {
        std::vector<Entry> entries;
        if (!parseEntries(command, &entries))
            return false;
        // The whole list was parsed before the first motor is touched. A zone named twice counts
        // twice in the sum, and its later code stands.
        uint32_t sum = 0;
        for (const Entry &e : entries) {
            Motor &m = motors[size_t(e.zone)];
            sum += e.code;
            // For "P" this is the only change to the motor: one under way heads for the new target
            // at the next move(), a standing one waits for "S".
            m.target = e.code;
            if (command[0] == 'P')
                jvl::sim::SetpointWatch::process().note(e.code);
            if (command[0] == 'I') {
                m.position = e.code;
                m.moving = false;
            }
        }
        out->push_back(Format(command[0] == 'I' ? "Checksumme Ist :%08X" : "Checksumme Soll:%08X", sum + wrong));
        return true;
    }
    return false;
}

WylandSimulator::WylandSimulator(int slaves, size_t logLimit) : d(new Private(slaves, logLimit))
{
    d->faults.setRefusal(Fault::Nak, "\"? F03: Befehl unbekannt\"");
}

WylandSimulator::~WylandSimulator()
{
    stop();
}

int WylandSimulator::slaveCount() const
{
    return d->slaves;
}

int WylandSimulator::motorCount() const
{
    return int(d->motors.size());
}

bool WylandSimulator::listen(uint16_t port)
{
    return d->transport.listen(port);
}

uint16_t WylandSimulator::port() const
{
    return d->transport.port();
}

std::string WylandSimulator::openPty()
{
    return d->transport.openPty();
}

bool WylandSimulator::openSerial(const std::string &device)
{
    return d->transport.openSerial(device);
}

bool WylandSimulator::open(const sim::Endpoint &endpoint)
{
    return d->transport.open(endpoint);
}

void WylandSimulator::stop()
{
    d->transport.stop();
}

const sim::Transport &WylandSimulator::transport() const
{
    return d->transport;
}

std::string WylandSimulator::errorString() const
{
    return d->transport.errorString();
}

// Catching up may end the run here, which queues its closing line. An unknown zone gives 0.
uint16_t WylandSimulator::position(int zone) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    const Motor *m = d->motor(zone);
    return m ? m->code() : 0;
}

void WylandSimulator::setPosition(int zone, uint16_t code)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (Motor *m = d->motor(zone)) {
        m->position = m->target = code;
        m->moving = false;
    }
}

uint16_t WylandSimulator::target(int zone) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const Motor *m = d->motor(zone);
    return m ? uint16_t(m->target) : 0;
}

// Stored in ascending order because move() relies on it: with the stops swapped, its clamp would
// yield closedStop for every target.
void WylandSimulator::setEndStops(int zone, uint16_t openStop, uint16_t closedStop)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (Motor *m = d->motor(zone)) {
        m->openStop = std::min(openStop, closedStop);
        m->closedStop = std::max(openStop, closedStop);
    }
}

bool WylandSimulator::running() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    return d->running;
}

int WylandSimulator::runsStarted() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->runs;
}

void WylandSimulator::setSpeed(double codesPerSecond)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts the time already passed at the old speed before the new one applies.
    d->advance();
    d->speed = codesPerSecond;
}

void WylandSimulator::setTimeScale(double scale)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    d->scale = scale > 0 ? scale : ScaleFromEnvironment();
}

void WylandSimulator::setClockFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // On freezing, this counts the time up to now; on thawing, it runs with the old flag and so
    // discards the frozen time.
    d->advance();
    d->frozen = frozen;
}

void WylandSimulator::advanceClock(double seconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    // Adds to whatever wall time has just been counted, so it works on a running clock too.
    // Negative seconds count as 0.
    d->move(std::max(0.0, seconds));
}

uint8_t WylandSimulator::memory(char node, int address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const int n = d->node(node);
    if (n < 0)
        return 0;
    const auto value = d->memory[n].find(address);
    return value == d->memory[n].end() ? 0 : value->second;
}

void WylandSimulator::setMemory(char node, int address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const int n = d->node(node);
    if (n >= 0)
        d->memory[n][address] = value;
}

bool WylandSimulator::memoryLost() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->memoryLost;
}

void WylandSimulator::setFault(Fault fault, int argument, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (fault == Fault::Overload)
        d->runFaults.set(fault, argument, count);
    else if (fault == Fault::None) {
        // Either schedule may hold a fault, so None has to reach both.
        d->runFaults.set(fault);
        d->faults.set(fault);
    } else
        d->faults.set(fault, argument, count);
}

std::vector<WylandSimulator::Request> WylandSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

int WylandSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

std::vector<std::string> WylandSimulator::lines() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->sent.requests();
}

void WylandSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
    d->sent.clear();
}

void WylandSimulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.setHook(std::move(log));
}

// For 50 %, (50 - 100) * -40 = 2000, and adding 0x8000 gives 0x87D0. Results outside 16 bits are
// held at 0 or 0xFFFF.
uint16_t WylandSimulator::code(double percent, double slope, double offset)
{
    const double m = std::floor((percent + offset) * slope + 0.5);
    return uint16_t(std::min(65535.0, std::max(0.0, m + kCodeZero)));
}

// Inverts code(): 0x87D0 gives 2000 / -40 + 100 = 50. With the default slope one code is 0.025 %,
// finer than the hundredths kept here. A slope of 0 has no inverse and gives 0.
double WylandSimulator::percent(uint16_t code, double slope, double offset)
{
    if (slope == 0)
        return 0.0;
    return std::round((double(int(code) - kCodeZero) / slope - offset) * 100.0) / 100.0;
}

} // namespace jvl
