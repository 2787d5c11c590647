/*
 * Serves Net2 requests from a map of items held in memory. The transport passes received bytes to
 * serve, which cuts them into messages, logs each payload and sends what answer returns. A client
 * registers its items first and gets the session number, which is then the message kind that polls
 * their descriptors. Independently, the transport's tick runs repeat when a period is over, moving
 * the stamps so that polls show the items as new. The public members work on the same items and
 * settings, so one mutex guards both sides.
 */
#include "net2simulator.h"

#include "net2wire.h"

#include <requestlog.h>
#include <simulatortransport.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>

namespace jvl {

using namespace net2wire;

namespace {

typedef std::pair<int32_t, int32_t> Key;
// Steady, so that a change of the system time neither delays nor triggers a repeat.
typedef std::chrono::steady_clock Clock;

// The payloads kept for the tests (a demo's simulator serves for days).
constexpr size_t kPayloadsKept = 2000;

// How often the transport looks whether a repeat is due.
constexpr int kTickMs = 20;

// Six int32 fields and the type byte make the 25 bytes of DescriptorBytes. The order is the wire's
// and must match the offsets in GetDescriptor.
void PutDescriptor(std::vector<uint8_t> &out, const Net2Simulator::Descriptor &d)
{
    for (const int32_t field : {d.id, d.path, d.count, d.reserved, d.stamp, d.valid})
        PutInt(out, field);
    out.push_back(d.type);
}

// Returns false, leaving *d as it was, when fewer than 25 bytes remain at pos. The registration
// loop ends on this: with a payload of 62 bytes it reads at 12 and 37 and stops at 62.
bool GetDescriptor(const std::vector<uint8_t> &payload, size_t pos, Net2Simulator::Descriptor *d)
{
    if (payload.size() < pos + DescriptorBytes)
        return false;
    const uint8_t *at = payload.data() + pos;
    d->id = GetInt(at);
    d->path = GetInt(at + 4);
    d->count = GetInt(at + 8);
    d->reserved = GetInt(at + 12);
    d->stamp = GetInt(at + 16);
    d->valid = GetInt(at + 20);
    d->type = at[24];
    return true;
}

} // namespace

struct Net2Simulator::Private
{
    explicit Private(int32_t s) : session(s) {}

    mutable std::mutex mutex;
    int32_t session;
    std::map<Key, Item> items;
    // In the order of the latest registration, which is also the order of a poll's answer. The
    // list is shared by all connections, so a new registration replaces that of another client.
    std::vector<Key> registered;
    sim::RequestLog<QByteArray> received{kPayloadsKept};
    std::map<Key, QVector<QVariant>> given;  // by setItem, for the noise
    int repeatMs = 0;
    double noise = 0.0;
    Clock::time_point nextRepeat;
    // The fixed seed gives the same sequence of noise in each run.
    std::minstd_rand random{4711};
    bool counting = false;
    Key counter{0, 0};
    qint32 beats = 0;
    // Declared last, so that the state its callback uses is constructed before it and destroyed
    // after it.
    sim::Transport transport{[this](sim::Connection &c) { serve(c); }};

    void serve(sim::Connection &c);
    // The reply payload, empty for none; under the lock.
    std::vector<uint8_t> answer(const std::vector<uint8_t> &payload);
    void repeat();
};

// Answers as many complete messages as the buffer holds. An incomplete one stays in the buffer
// until the rest has come.
void Net2Simulator::Private::serve(sim::Connection &c)
{
    std::vector<uint8_t> payload;
    for (;;) {
        const Take taken = TakeMessage(c.received(), &payload);
        if (taken == Take::Broken) {
            // No message boundary to start again from: the client has to reconnect.
            c.received().clear();
            c.sendPartAndDrop({});
            return;
        }
        if (taken != Take::Message)
            return;
        std::vector<uint8_t> reply;
        {
            // Covers the log and the answer but not the sending, so a send does not hold up
            // callers of the public members.
            std::lock_guard<std::mutex> lock(mutex);
            received.add(QByteArray(reinterpret_cast<const char *>(payload.data()), int(payload.size())));
            reply = answer(payload);
        }
        if (!reply.empty())
            c.send(Message(reply));
    }
}

// The payload starts with three int32 fields, the first being the kind; anything shorter than
// these 12 bytes gets no reply. A registration is answered with the session number alone, the
// other kinds with 12 zero bytes and then their data.
std::vector<uint8_t> Net2Simulator::Private::answer(const std::vector<uint8_t> &payload)
{
    if (payload.size() < 12)
        return {};
    const int32_t kind = GetInt(payload.data());
    std::vector<uint8_t> reply;
    Descriptor d;
    if (kind == Registration) {
        registered.clear();
        for (size_t pos = 12; GetDescriptor(payload, pos, &d); pos += DescriptorBytes) {
            const Key key(d.id, d.path);
            registered.push_back(key);
            // An item not known yet gets a placeholder of type 5, no values, with stamp 0. A later
            // setItem fills the same entry, while items that exist already keep their values.
            if (!items.count(key)) {
                Item &item = items[key];
                item.descriptor.id = d.id;
                item.descriptor.path = d.path;
                item.descriptor.type = 5;
            }
        }
        PutInt(reply, session);
        return reply;
    }
    for (int i = 0; i < 3; ++i)
        PutInt(reply, 0);
    if (kind == ItemRead) {
        if (!GetDescriptor(payload, 12, &d))
            return {};
        const Item &item = items[Key(d.id, d.path)];
        PutDescriptor(reply, item.descriptor);
        for (const QVariant &value : item.values)
            PutValue(reply, item.descriptor.type, value.toDouble());
    } else if (kind == Write) {
        if (!GetDescriptor(payload, 12, &d))
            return {};
        Item &item = items[Key(d.id, d.path)];
        const int32_t index = GetInt(payload.data() + 4);
        const int32_t count = GetInt(payload.data() + 8);
        const size_t size = ValueBytes(d.type);
        QVector<QVariant> values;
        // Stops at the announced count or at the end of the payload, whichever is first. With type
        // 1, count 3 and 41 bytes, values are read at 37 and 39 and the third is dropped. A type
        // without a value size yields none.
        for (size_t pos = 12 + DescriptorBytes; size > 0 && values.size() < count && pos + size <= payload.size();
             pos += size) {
            const double v = GetValue(payload.data() + pos, d.type);
            values.append(d.type == 3 || d.type == 4 ? QVariant(v) : QVariant(int(v)));
        }
        // The bound keeps a request from growing the item without limit; outside it nothing is
        // stored, but the descriptor is still returned. Writing 3 values at index 2 into an item
        // of one value makes it 5 long, and the gap at index 1 reads as 0.
        if (index >= 0 && index <= 1 << 16) {
            if (item.values.size() < index + values.size())
                item.values.resize(index + values.size());
            for (int i = 0; i < values.size(); ++i)
                item.values[index + i] = values.at(i);
        }
        PutDescriptor(reply, item.descriptor);
    } else if (kind == session) {
        // The fixed kinds are compared first, so the session number must not be 100, 102 or 103,
        // or polls would be taken for those requests.
        for (const Key &key : registered)
            PutDescriptor(reply, items[key].descriptor);
    } else {
        return {};
    }
    return reply;
}

// The caller holds the mutex; the tick set in the constructor does.
void Net2Simulator::Private::repeat()
{
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    for (auto &entry : items) {
        Item &item = entry.second;
        if (item.values.isEmpty())  // registered only: nothing to report
            continue;
        item.descriptor.stamp += 1;
        if (counting && entry.first == counter) {
            // Counts 10, 20 and so on up to 100000000, then starts at 10 again, which keeps it
            // well inside 32 bits.
            beats = beats < 100000000 ? beats + 10 : 10;
            item.values = {QVariant(beats)};
            continue;
        }
        const auto givenValues = given.find(entry.first);
        if (noise <= 0.0 || givenValues == given.end())
            continue;
        // Starts from the values given to setItem, not from the last noisy ones, so the noise does
        // not add up: 100 with noise 2 stays between 98 and 102. Values a client wrote into such
        // an item are replaced here too.
        item.values = givenValues->second;
        for (QVariant &value : item.values) {
            const double x = value.toDouble();
            if (x != 0.0)
                value = x + spread(random) * noise;
        }
    }
}

Net2Simulator::Net2Simulator(qint32 session) : d(new Private(session))
{
    d->transport.setTick(kTickMs, [this] {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->repeatMs > 0 && Clock::now() >= d->nextRepeat) {
            // Counted from now, not from the missed deadline, so a late tick shifts the following
            // repeats and does not cause a burst of them.
            d->nextRepeat = Clock::now() + std::chrono::milliseconds(d->repeatMs);
            d->repeat();
        }
        return std::vector<uint8_t>();
    });
}

Net2Simulator::~Net2Simulator()
{
    // Ends the serving while the state used by the transport's callbacks still exists.
    stop();
}

bool Net2Simulator::listen(quint16 port)
{
    return d->transport.listen(port);
}

void Net2Simulator::stop()
{
    d->transport.stop();
}

quint16 Net2Simulator::port() const
{
    return d->transport.port();
}

qint32 Net2Simulator::session() const
{
    // Needs no lock, as the number is set at construction and not changed afterwards.
    return d->session;
}

sim::Transport &Net2Simulator::transport()
{
    return d->transport;
}

void Net2Simulator::setItem(qint32 id, qint32 path, quint8 type, const QVector<QVariant> &values)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Item &item = d->items[Key(id, path)];
    item.descriptor.id = id;
    item.descriptor.path = path;
    item.descriptor.type = type;
    item.descriptor.valid = 1;
    item.descriptor.count = values.size();
    // Continues from the entry's previous stamp, so a client that saw the old one notices the
    // change.
    item.descriptor.stamp += 1;
    item.values = values;
    d->given[Key(id, path)] = values;
}

void Net2Simulator::repeatItems(int ms, double noise)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->noise = noise;
    d->repeatMs = ms > 0 ? ms : 0;
    // The first repeat comes one full period from now; zero or a negative ms switches repeats off.
    d->nextRepeat = Clock::now() + std::chrono::milliseconds(d->repeatMs);
}

void Net2Simulator::countRepeats(qint32 id, qint32 path)
{
    constexpr quint8 kInt32 = 2;
    // Has to come before the lock below: setItem takes the same mutex, which is not recursive.
    setItem(id, path, kInt32, {QVariant(qint32(0))});
    std::lock_guard<std::mutex> lock(d->mutex);
    d->counting = true;
    d->counter = Key(id, path);
    d->given.erase(d->counter);
}

Net2Simulator::Item Net2Simulator::item(qint32 id, qint32 path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->items.find(Key(id, path));
    // Returns a copy, and for an unknown key a default Item, without creating an entry.
    return it != d->items.end() ? it->second : Item();
}

QVector<QByteArray> Net2Simulator::received() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const std::vector<QByteArray> kept = d->received.requests();
    return QVector<QByteArray>(kept.begin(), kept.end());
}

bool Net2Simulator::connected() const
{
    return d->transport.connectionCount() > 0;
}

} // namespace jvl
