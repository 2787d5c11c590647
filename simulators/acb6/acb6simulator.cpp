/*
 * Plays one or more boxes that answer encrypted 16-byte blocks, each box on its own transport.
 * receive() cuts the incoming bytes into blocks, decrypts them, has answer() work out the plain
 * reply, then encrypts, sends or holds it back and logs the exchange. Replies come from a table of
 * values per box, which moves and writes change and a test can read or set. Silenced slots,
 * faults, held replies and delays alter that path. The key must be set before a box is added, and
 * one mutex guards the boxes, the log and the error text.
 */
#include "acb6simulator.h"

#include "acb6cipher.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace jvl {

namespace {

using acb6sim::kBlock;

const size_t kLogLimit = 20000;
const char kStx = 0x02;
const char kEtx = 0x03;
const uint16_t kWrite = 1;
const int32_t kStatusOk = 0x60000008;  // the status a zone reports until told otherwise

struct Box
{
    std::unique_ptr<sim::Transport> transport;
    // Its faults; a refusal switched on at run time is an error parameter.
    sim::FaultSchedule<Acb6Simulator::Fault> faults;
    int delay = 0;  // ms
    std::map<std::pair<int, char>, int> silentSlots;  // (slot, command): blocks left unanswered
    std::map<std::pair<int, char>, int> heldSlots;    // (slot, command): replies held back (-1: all)
    uint64_t heldOn = 0;                              // the connection of heldReply
    std::vector<uint8_t> heldReply;                   // sealed, goes out with the next reply
    std::map<std::tuple<int, char, uint16_t>, int32_t> values;
};

// Takes capital digits only: "7F" gives 7 * 16 + 15 = 127, "7f" fails. The caller makes sure that
// the range lies within the text; up to 8 digits fit the result.
bool Hex(const std::string &text, size_t from, size_t count, uint32_t *value)
{
    *value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        *value = *value * 16 + uint32_t(digit);
    }
    return true;
}

} // namespace

struct Acb6Simulator::Private
{
    mutable std::mutex mutex;
    acb6sim::BoxCipher cipher;
    std::vector<std::unique_ptr<Box>> boxes;
    sim::RequestLog<Request> log{kLogLimit};
    std::string error;

    void receive(int box, sim::Connection &c);
    // The plain reply to a plain block, empty for none; under the lock.
    std::string answer(Box &b, const std::string &block);
};

// A block is STX, slot digit, command letter, 8 digits of value, 4 of parameter and ETX: 1 + 1 + 1
// + 8 + 4 + 1 = 16. Malformed blocks are dropped first, so they use up neither a silence count nor
// a fault.
std::string Acb6Simulator::Private::answer(Box &b, const std::string &block)
{
    uint32_t slot = 0;
    uint32_t value = 0;
    uint32_t parameter = 0;
    if (block.size() != kBlock)
        return std::string();
    const char command = block[2];
    if (block[0] != kStx || block[15] != kEtx || !Hex(block, 1, 1, &slot)
        || slot > 8 || command < 'A' || command > 'Z' || !Hex(block, 3, 8, &value) || !Hex(block, 11, 4, &parameter))
        return std::string();

    // Silence comes before the faults and before any storing: a block swallowed here takes no
    // fault from the schedule and changes no value. A count of 2 drops two blocks, and the entry
    // goes with the second.
    const auto silent = b.silentSlots.find(std::make_pair(int(slot), command));
    if (silent != b.silentSlots.end()) {
        if (--silent->second <= 0)
            b.silentSlots.erase(silent);
        return std::string();
    }

    int errorParameter = 0;
    const Fault fault = b.faults.take(&errorParameter);
    if (fault == Fault::Silent)
        return std::string();

    uint32_t reply = 0;
    // An error reply carries value 0 and the error in the parameter field; nothing is stored.
    if (fault == Fault::ErrorParameter) {
        parameter = uint32_t(errorParameter) & 0xFFFF;
    } else if (parameter == kWrite || command == 'A' || command == 'H' || command == 'I' || command == 'X') {
        // Writes and actions answer with what they were given; a move is where the zone goes.
        const char stored = command == 'A' ? 'P' : command;
        // Writes land at parameter 0, where a plain read looks. Command P with parameter 1 and
        // value 00001388 stores 5000 under (slot, P, 0), and a later P with parameter 0 returns
        // it. A move is stored as P too, so the position read afterwards is its target.
        const uint16_t at = command == 'A' ? 0 : uint16_t(parameter == kWrite ? 0 : parameter);
        b.values[std::make_tuple(int(slot), stored, at)] = int32_t(value);
        reply = value;
        // A move and a written position are the zone's set-point, for the control port's
        // "setpoints" read-out.
        if (stored == 'P')
            sim::SetpointWatch::process().note(int32_t(value));
    } else {
        const auto it = b.values.find(std::make_tuple(int(slot), command, uint16_t(parameter)));
        // The default status applies only while nothing is stored for that slot and parameter; a
        // stored 0 is reported as 0.
        reply = uint32_t(it != b.values.end() ? it->second : command == 'S' ? kStatusOk : 0);
    }
    // One byte more than a block, for the terminator snprintf writes; it is left out of the
    // returned string. The reply repeats the command in lower case: slot 3, P, 5000 and parameter
    // 0 give "3p000013880000" between STX and ETX.
    char text[kBlock + 1];
    std::snprintf(text, sizeof text, "%c%1X%c%08X%04X%c", kStx, unsigned(slot), char(command - 'A' + 'a'),
                  unsigned(reply), unsigned(parameter & 0xFFFF), kEtx);
    return std::string(text, kBlock);
}

void Acb6Simulator::Private::receive(int box, sim::Connection &c)
{
    std::vector<uint8_t> &in = c.received();
    // Bytes short of a block stay for the next call: of 40 received, two blocks are handled and 8
    // bytes wait.
    while (in.size() >= kBlock) {
        uint8_t plain[kBlock];
        Request request;
        request.box = box;
        int delay = 0;
        bool hold = false;
        std::vector<uint8_t> before;  // a reply held back, out first
        {
            std::lock_guard<std::mutex> lock(mutex);
            cipher.open(in.data(), plain);
            request.block.assign(reinterpret_cast<const char *>(plain), kBlock);
            Box &b = *boxes[size_t(box)];
            request.reply = answer(b, request.block);
            request.answered = !request.reply.empty();
            delay = b.delay;
            // A held reply belongs to the connection it was made on; when another one sends a
            // block, it is discarded.
            if (b.heldOn != c.number()) {
                b.heldOn = c.number();
                b.heldReply.clear();
            }
            // An answered block's slot is a digit 0-8.
            const auto held = b.heldSlots.find(std::make_pair(request.block[1] - '0', request.block[2]));
            if (request.answered && held != b.heldSlots.end()) {
                hold = true;
                request.held = true;
                // A positive count runs down and ends the holding at zero; a negative one is left
                // alone and holds until holdSlot() is called with 0.
                if (held->second > 0 && --held->second == 0)
                    b.heldSlots.erase(held);
            }
            // Only an answered block releases a held reply; the swap also empties the place for a
            // new one.
            if (request.answered)
                before.swap(b.heldReply);
        }
        in.erase(in.begin(), in.begin() + kBlock);
        // The pause is made without the lock, so other boxes and the caller's own calls go on.
        // Later blocks of this connection wait for it.
        if (request.answered && delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (request.answered) {
            std::vector<uint8_t> sealed(kBlock);
            cipher.seal(reinterpret_cast<const uint8_t *>(request.reply.data()), sealed.data());
            if (hold) {
                // Out with the next reply; one held before goes out alone now.
                if (!before.empty())
                    c.send(before);
                std::lock_guard<std::mutex> lock(mutex);
                // The box is looked up again because the lock was released in between and the
                // vector may have grown.
                boxes[size_t(box)]->heldReply = sealed;
            } else {
                // Held and current reply leave in a single send, 32 bytes with the older one
                // first, so the client gets them back to back.
                before.insert(before.end(), sealed.begin(), sealed.end());
                c.send(before);
            }
        }
        // Logged after the send: a client can have its reply a moment before requests() shows the
        // exchange.
        std::lock_guard<std::mutex> lock(mutex);
        log.add(request);
    }
}

Acb6Simulator::Acb6Simulator() : d(new Private)
{
}

Acb6Simulator::~Acb6Simulator()
{
    // The transports' handlers use this object, so they are stopped before its members go.
    stop();
}

bool Acb6Simulator::setKey(const std::vector<uint8_t> &key, std::string *why)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->cipher.setKey(key, why);
}

int Acb6Simulator::addBox(uint16_t port)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    if (!d->cipher.hasKey()) {
        d->error = "no AES key set";
        return -1;
    }
    const int index = int(d->boxes.size());
    auto box = std::make_unique<Box>();
    box->faults.setRefusal(Fault::ErrorParameter, "an error parameter (the parameter, default 0xFFFF)", 0xFFFF);
    box->transport = std::make_unique<sim::Transport>([this, index](sim::Connection &c) { d->receive(index, c); });
    sim::Transport *transport = box->transport.get();
    // The box is in the list before it listens, since receive() finds it by index. The lock is
    // released for listen() because a handler started by it needs the same lock. The raw pointer
    // stays valid, as growth of the vector moves only the owning pointers.
    d->boxes.push_back(std::move(box));
    lock.unlock();
    if (!transport->listen(port)) {
        lock.lock();
        d->error = transport->errorString();
        return -1;
    }
    return index;
}

int Acb6Simulator::boxCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->boxes.size());
}

uint16_t Acb6Simulator::port(int box) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return box >= 0 && box < int(d->boxes.size()) ? d->boxes[size_t(box)]->transport->port() : 0;
}

void Acb6Simulator::stop()
{
    // Pointers are collected under the lock and stopped without it: a stop that waits for a
    // running handler would never end if that handler waited for the lock. Boxes are not removed
    // before destruction, so the pointers hold.
    std::vector<sim::Transport *> transports;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto &b : d->boxes)
            transports.push_back(b->transport.get());
    }
    for (sim::Transport *t : transports)
        t->stop();
}

// The text of the latest failed addBox(); a later success does not clear it.
std::string Acb6Simulator::errorString() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

void Acb6Simulator::setFault(int box, Fault fault, int count, int skip, uint16_t errorParameter)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box < 0 || box >= int(d->boxes.size()))
        return;
    d->boxes[size_t(box)]->faults.set(fault, errorParameter, count, skip);
}

// A new call replaces the remaining count, and a count of 0 or less is ignored. The command is the
// capital letter as it stands in the request.
void Acb6Simulator::silenceSlot(int box, int slot, char command, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box >= 0 && box < int(d->boxes.size()) && count > 0)
        d->boxes[size_t(box)]->silentSlots[std::make_pair(slot, command)] = count;
}

void Acb6Simulator::holdSlot(int box, int slot, char command, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box < 0 || box >= int(d->boxes.size()))
        return;
    // Zero ends the holding for later replies only; one already held still goes out with the next
    // answered block.
    if (count == 0)
        d->boxes[size_t(box)]->heldSlots.erase(std::make_pair(slot, command));
    else
        d->boxes[size_t(box)]->heldSlots[std::make_pair(slot, command)] = count;
}

void Acb6Simulator::setDelay(int box, int milliseconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box >= 0 && box < int(d->boxes.size()))
        d->boxes[size_t(box)]->delay = milliseconds;
}

int32_t Acb6Simulator::value(int box, int slot, char command, uint16_t parameter) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box < 0 || box >= int(d->boxes.size()))
        return 0;
    const auto &values = d->boxes[size_t(box)]->values;
    const auto it = values.find(std::make_tuple(slot, command, parameter));
    // Values never stored read as 0 here, also for command S, although the box itself answers such
    // a request with kStatusOk.
    return it != values.end() ? it->second : 0;
}

// Changes what the box reports without passing through answer(), so a position set here is not
// noted as a set-point.
void Acb6Simulator::setValue(int box, int slot, char command, uint16_t parameter, int32_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (box >= 0 && box < int(d->boxes.size()))
        d->boxes[size_t(box)]->values[std::make_tuple(slot, command, parameter)] = value;
}

std::vector<Acb6Simulator::Request> Acb6Simulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

void Acb6Simulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void Acb6Simulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // receive() adds to the log with the mutex held, so a hook called from there must not call the
    // simulator back: std::mutex is not recursive.
    d->log.setHook(std::move(log));
}

} // namespace jvl
