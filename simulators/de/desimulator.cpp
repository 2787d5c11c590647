/*
 * Plays boards of actuators that answer bracketed text requests such as "[3:STATUS]", with one
 * transport per port. Received bytes go to handle, which cuts out the requests, takes a fault for
 * each, lets answer update the actuator and word the reply, logs it, and then sends, holds or
 * queues it. A tick calls due, which hands over the queued bytes whose time has come; scanner
 * frames leave through the same queue. Actuators, faults and modes are shared by the ports under
 * one mutex, while queues, held replies and counters are kept per port.
 */
#include "desimulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace jvl {

namespace {

// A steady clock, so that a change of the system's time neither holds up nor hurries a queued
// reply.
typedef std::chrono::steady_clock Clock;

const int kMaxPorts = 8;
// How often a port looks into its queue, and so about how late a queued reply can be beyond its
// due time.
const int kTickMs = 5;
const size_t kBufferLimit = 4096;  // far beyond any request: noise without "]" is dropped
const int kStartPosition = 50;

// The starting values are what an address shows on first use, since the map makes an entry when a
// request names a new one: its first STATUS reports 50.
struct Actuator
{
    int position = kStartPosition;
    int slope = 9000;
    int offset = -4100;
    int adcOffset = 0;
};

struct Pending
{
    Clock::time_point due;
    std::string bytes;
};

// Keeps empty fields and returns at least one, even for an empty text ("A::B" gives "A", "" and
// "B"), so callers may read the first field unchecked.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The whole text has to be a number: "12x" and "" fail and leave *value alone. The range also
// catches overflow, for which strtol returns its largest or smallest long.
bool ReadInt(const std::string &text, int *value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const long v = strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000)
        return false;
    *value = int(v);
    return true;
}

std::vector<uint8_t> Bytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

struct DeSimulator::Private
{
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<sim::Transport>> ports;
    std::vector<std::vector<Pending>> pending;  // per port
    std::vector<int> perPort;
    std::map<std::string, Actuator> actuators;
    std::set<std::string> silent;
    // Addresses that acknowledge a set-point without moving.
    std::set<std::string> stuck;
    std::set<std::string> held;
    // Replies kept back on a port, with the connection they were meant for.
    struct Held
    {
        uint64_t connection = 0;  // its number
        std::string replies;
    };
    std::vector<Held> heldReplies;  // per port
    sim::FaultSchedule<Fault> faults;
    // Used by the Split and Late faults: how long the queued part waits.
    int delayMs = 0;
    bool edgesReported = true;
    int lowerEdge = 5;
    int upperEdge = 95;
    bool echo = false;
    bool scanner = false;
    sim::RequestLog<Request> log;
    std::string error;

    void handle(int port, sim::Connection &c);
    std::vector<uint8_t> due(int port);
    // The reply of a request ("[...]"), empty for none.
    std::string answer(const std::string &request);
};

// Needs the lock held and a request that starts with "[" and ends with "]", as handle cuts it; the
// first and last characters are removed unseen. The text between is split at the colons, and the
// field count has to fit the command.
std::string DeSimulator::Private::answer(const std::string &request)
{
    const std::vector<std::string> fields = Split(request.substr(1, request.size() - 2), ':');
    const std::string &address = fields[0];
    // Comes before the map is touched, so a silent address gets no actuator and its set-points
    // change nothing.
    if (address.empty() || silent.count(address))
        return std::string();
    Actuator &a = actuators[address];
    const std::string head = "[" + address + ":";
    const std::string command = fields.size() > 1 ? fields[1] : std::string();
    int first = 0;
    int second = 0;
    // The count includes address and command: "[3:SET POINT:40]" has three fields, one of them an
    // argument.
    const bool one = fields.size() == 3 && ReadInt(fields[2], &first);
    const bool two = fields.size() == 4 && ReadInt(fields[2], &first) && ReadInt(fields[3], &second);
    if (command == "STATUS" && fields.size() == 2)
        return head + "POSITION:" + std::to_string(a.position) + ":" + std::to_string(a.position) + "]";
    if (command == "SET POINT" && one) {
        // Noted before the stuck test: the watch records what was asked for, not where the
        // actuator ended up.
        sim::SetpointWatch::process().note(first);
        if (!stuck.count(address))
            a.position = first;
        return head + "ACK]";
    }
    if (command == "VERSION" && fields.size() == 2)
        return head + "1.99]";
    // With the edges switched off this does not match, and the request falls through to the NAK at
    // the end.
    if (command == "GETLIMITS" && fields.size() == 2 && edgesReported)
        return head + std::to_string(lowerEdge) + ":" + std::to_string(upperEdge) + "]";
    if (command == "GETSLOPE" && fields.size() == 2)
        return head + "POSITION:" + std::to_string(a.slope) + ":" + std::to_string(a.offset) + "]";
    if (command == "SETSLOPE" && two) {
        a.slope = first;
        a.offset = second;
        return head + "ACK]";
    }
    if ((command == "SETADCOFS" || command == "GETADCOFS") && fields.size() == 2) {
        // The set command puts the offset back to 0 and then shares the read-out of the get
        // command.
        if (command == "SETADCOFS")
            a.adcOffset = 0;
        return head + "ADO:" + std::to_string(a.adcOffset) + "]";
    }
    if (command == "SETADCOFSMAN" && one) {
        a.adcOffset = first;
        return head + "ADO:" + std::to_string(a.adcOffset) + "]";
    }
    if (command == "ADC" && fields.size() == 2)
        return head + "ADC:2048]";
    if ((command == "EDGE" && fields.size() == 2)
        || (command == "VOLT" && fields.size() == 3 && (fields[2] == "ON" || fields[2] == "OFF")))
        return head + "ACK]";
    // Reached by unknown commands, wrong field counts and numbers that cannot be read alike.
    return head + "NAK]";
}

// Works through every complete request in the buffer, since one read may bring several or a part
// of one. What is left without a "]" stays for the next call.
void DeSimulator::Private::handle(int port, sim::Connection &c)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t> &buffer = c.received();
    // Tested before echo, so scanner mode wins when both are on.
    if (scanner) {
        // The board only talks.
        buffer.clear();
        return;
    }
    if (echo) {
        c.send(buffer);
        buffer.clear();
        return;
    }
    for (;;) {
        const auto close = std::find(buffer.begin(), buffer.end(), uint8_t(']'));
        if (close == buffer.end()) {
            if (buffer.size() > kBufferLimit)
                buffer.clear();
            return;
        }
        const std::string taken(buffer.begin(), close + 1);
        buffer.erase(buffer.begin(), close + 1);
        // The last "[" counts, so noise or a broken-off request in front is skipped:
        // "[1:STA[2:STATUS]" yields "[2:STATUS]".
        const size_t open = taken.rfind('[');
        if (open == std::string::npos)
            continue;
        Request r;
        r.port = port;
        r.request = taken.substr(open);
        ++perPort[size_t(port)];
        // Taken once per request found, even if its address then gives no reply, so a counted
        // fault runs down by requests.
        const Fault fault = faults.take();
        // Under Silence the request is not carried out at all. Under Nak it is, so a set-point can
        // move the actuator although the reply refuses it; a silent address stays silent.
        std::string reply = fault == Fault::Silence ? std::string() : answer(r.request);
        if (fault == Fault::Nak && !reply.empty())
            reply = "[" + Split(r.request.substr(1), ':')[0] + ":NAK]";
        r.reply = reply;
        r.answered = !reply.empty();
        // Logs the reply as worded, before it is held, split or delayed.
        log.add(r);
        if (reply.empty())
            continue;
        Held &h = heldReplies[size_t(port)];
        // A reply held for an earlier connection is thrown away, so that a new client does not
        // receive it.
        if (h.connection != c.number())
            h = Held{c.number(), std::string()};
        // A reply held here goes past the switch below, so a fault that shapes the sending does
        // not touch it.
        if (held.count(Split(r.request.substr(1, r.request.size() - 2), ':')[0])) {
            // Out with the next reply, or alone before this one if it was held too.
            if (!h.replies.empty())
                c.send(Bytes(h.replies));
            h.replies = reply;
            continue;
        }
        // Both leave in one piece: a held "[1:ACK]" and this "[2:ACK]" become "[1:ACK][2:ACK]",
        // and the fault shapes them together.
        reply = h.replies + reply;
        h.replies.clear();
        const Clock::time_point later = Clock::now() + std::chrono::milliseconds(delayMs);
        switch (fault) {
        case Fault::LeadingCrLf:
            c.send(Bytes("\r\n" + reply));
            break;
        case Fault::Split:
            // The halves round down at the front: of the 7 bytes of "[1:ACK]", "[1:" goes now and
            // "ACK]" when the delay is over.
            c.send(Bytes(reply.substr(0, reply.size() / 2)));
            pending[size_t(port)].push_back({later, reply.substr(reply.size() / 2)});
            break;
        case Fault::Late:
            pending[size_t(port)].push_back({later, reply});
            break;
        case Fault::Disconnect:
            c.sendPartAndDrop(Bytes(reply));
            // Requests behind this one in the buffer are dropped with the connection.
            buffer.clear();
            return;
        default:
            c.send(Bytes(reply));
        }
    }
}

// Takes out what is due and returns it as one run of bytes, empty if nothing is.
std::vector<uint8_t> DeSimulator::Private::due(int port)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Pending> &queue = pending[size_t(port)];
    const Clock::time_point now = Clock::now();
    std::string bytes;
    // Moves the entries still waiting to the front and the due ones behind them. It has to be the
    // stable form, or entries due at the same tick could leave in the wrong order.
    auto keep = std::stable_partition(queue.begin(), queue.end(), [&](const Pending &p) { return p.due > now; });
    for (auto it = keep; it != queue.end(); ++it)
        bytes += it->bytes;
    queue.erase(keep, queue.end());
    return Bytes(bytes);
}

DeSimulator::DeSimulator(int ports) : d(new Private)
{
    d->faults.setRefusal(Fault::Nak, "\"[<a>:NAK]\"");
    // From 1 to 8 ports, whatever was asked for. The per-port vectors get this size before the
    // transports exist, because the callbacks index them by port.
    const int n = std::max(1, std::min(kMaxPorts, ports));
    d->pending.resize(size_t(n));
    d->heldReplies.resize(size_t(n));
    d->perPort.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        d->ports.emplace_back(new sim::Transport([this, i](sim::Connection &c) { d->handle(i, c); }));
        d->ports.back()->setTick(kTickMs, [this, i] { return d->due(i); });
    }
}

DeSimulator::~DeSimulator()
{
    stop();
}

int DeSimulator::portCount() const
{
    return int(d->ports.size());
}

// Either all ports listen or none: a failure stops those already open. The error text counts ports
// from 1, unlike port().
bool DeSimulator::listen(uint16_t firstPort)
{
    for (size_t i = 0; i < d->ports.size(); ++i) {
        const uint16_t wanted = firstPort == 0 ? 0 : uint16_t(firstPort + i);
        if (!d->ports[i]->listen(wanted)) {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->error = "port " + std::to_string(i + 1) + ": " + d->ports[i]->errorString();
            for (auto &p : d->ports)
                p->stop();
            return false;
        }
    }
    return true;
}

uint16_t DeSimulator::port(int index) const
{
    return index >= 0 && index < portCount() ? d->ports[size_t(index)]->port() : 0;
}

void DeSimulator::stop()
{
    for (auto &p : d->ports)
        p->stop();
    std::lock_guard<std::mutex> lock(d->mutex);
    // Emptied after the ports have stopped, so that replies from before do not reach a client of
    // the next listen.
    for (auto &queue : d->pending)
        queue.clear();
    for (auto &h : d->heldReplies)
        h = Private::Held{};
}

std::string DeSimulator::errorString() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

void DeSimulator::setEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->echo = echo;
}

void DeSimulator::setScannerMode(bool scanner)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scanner = scanner;
}

std::vector<uint8_t> DeSimulator::EncodeScannerFrame(const ScannerFrame &frame)
{
    std::vector<uint8_t> bytes(kScannerFrameSize, 0);
    // Low byte first, so the opening 0xbeef goes out as ef be.
    auto put16 = [&bytes](size_t at, uint16_t value) {
        bytes[at] = uint8_t(value & 0xff);
        bytes[at + 1] = uint8_t(value >> 8);
    };
    put16(0, 0xbeef);
    put16(2, frame.scanStart);
    put16(4, frame.scanStop);
    bytes[6] = frame.databoxes;
    bytes[7] = frame.direction;
    bytes[8] = frame.centre;
    // The values start behind a head of 9 bytes. Those that do not fit are left out, and unused
    // places stay 0, so the frame size is the same in either case.
    const size_t n = std::min<size_t>(frame.values.size(), (kScannerFrameSize - 9) / 2);
    for (size_t k = 0; k < n; ++k)
        put16(9 + 2 * k, frame.values[k]);
    return bytes;
}

// Only queues the bytes; the port's next tick sends them. The delay matters for the Split form
// alone, and an unknown port is ignored.
void DeSimulator::sendScannerFrame(int port, const ScannerFrame &frame, FrameForm form, int delayMs)
{
    if (port < 0 || port >= portCount())
        return;
    const std::vector<uint8_t> encoded = EncodeScannerFrame(frame);
    const std::string bytes(encoded.begin(), encoded.end());
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<Pending> &queue = d->pending[size_t(port)];
    switch (form) {
    case FrameForm::Whole:
        queue.push_back({now, bytes});
        break;
    case FrameForm::Split:
        queue.push_back({now, bytes.substr(0, 200)});
        // The second piece waits in the queue while the first goes out; a negative delay counts as
        // none.
        queue.push_back({now + std::chrono::milliseconds(std::max(0, delayMs)), bytes.substr(200)});
        break;
    case FrameForm::JunkPrefix:
        // The length is given because the text contains a zero byte, at which a plain C string
        // would end.
        queue.push_back({now, std::string("\x12\x34\xef\x00\xbe", 5) + bytes});
        break;
    case FrameForm::Incomplete:
        queue.push_back({now, bytes.substr(0, bytes.size() / 2)});
        break;
    case FrameForm::BackToBack:
        // One queue entry, so the second frame follows the first with no gap between ticks.
        queue.push_back({now, bytes + bytes});
        break;
    }
}

int DeSimulator::connectionCount(int port) const
{
    return port >= 0 && port < portCount() ? d->ports[size_t(port)]->connectionCount() : 0;
}

// Replies already queued keep their due time; a new delay applies to those that follow.
void DeSimulator::setFault(Fault fault, int delayMs, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.set(fault, 0, count);
    d->delayMs = std::max(0, delayMs);
}

// Replaces the earlier set, so an empty one lets every address answer again.
void DeSimulator::setSilentAddresses(const std::set<std::string> &addresses)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->silent = addresses;
}

void DeSimulator::setHeldAddresses(const std::set<std::string> &addresses)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->held = addresses;
}

void DeSimulator::setEdges(bool reported, int lower, int upper)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->edgesReported = reported;
    d->lowerEdge = lower;
    d->upperEdge = upper;
}

void DeSimulator::setStuckAddresses(const std::set<std::string> &addresses)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stuck = addresses;
}

// Returns -1 for an address with no actuator yet. Looks it up with find, as operator[] would
// create one.
int DeSimulator::position(const std::string &address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->actuators.find(address);
    return it == d->actuators.end() ? -1 : it->second.position;
}

// Sets the position directly, making the actuator if needed, and so also moves one that is stuck.
void DeSimulator::setPosition(const std::string &address, int position)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->actuators[address].position = position;
}

std::vector<DeSimulator::Request> DeSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

int DeSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

int DeSimulator::requestCount(int port) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return port >= 0 && port < int(d->perPort.size()) ? d->perPort[size_t(port)] : 0;
}

// Empties the log and the counters per port; the actuators keep their positions.
void DeSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
    std::fill(d->perPort.begin(), d->perPort.end(), 0);
}

void DeSimulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.setHook(std::move(log));
}

} // namespace jvl
