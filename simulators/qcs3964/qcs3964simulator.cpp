/*
 * Plays the active side of the line, one job at a time. run() waits for its turn, queues an STX
 * and sleeps on a condition variable, while receive() hands the partner's bytes one by one to
 * take(), which moves the exchange on and calls finish() at its end. Bytes to send collect in
 * outgoing until the transport's tick fetches them. One mutex guards the job in progress, the
 * buffers, the faults and the log, since callers and transport share them.
 */
#include "qcs3964simulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include "qcs3964wire.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace jvl {

namespace {

// Keep this well below kGapMs: a job's closing DLE leaves at a tick, and the gap keeps the next
// STX out of the same write.
const int kTickMs = 2;
// Quiet time on the line before a job's STX, so that it never shares a read with the end of
// the job before (a line procedure tells an STX by its read of its own).
const int kGapMs = 20;
const size_t kMaxReceived = 1 << 20;  // bytes kept of the line, the oldest dropped first
const size_t kMaxReaction = 1 << 17;  // bytes of one reaction at most

// Where the exchange stands. A job that goes well passes WaitDle, WaitAck, WaitStx and
// WaitReaction, then returns to Idle.
enum class Step {
    Idle,
    WaitDle,       // STX sent: the partner's DLE lets the telegram go
    WaitAck,       // telegram sent: DLE (taken) or NAK (refused)
    WaitStx,       // the partner's STX opens its reaction
    WaitReaction,  // reaction bytes up to DLE ETX BCC
    // Left only when run() gives up after waitMs, so such a job ends as NoAnswer.
    Silent,        // the fault: nothing more is answered
};

QByteArray ToBytes(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

std::vector<uint8_t> FromBytes(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

struct Qcs3964Simulator::Private
{
    Private() : transport([this](sim::Connection &c) { receive(c); })
    {
        transport.setTick(kTickMs, [this] { return takeOutgoing(); });
    }

    void receive(sim::Connection &connection);
    std::vector<uint8_t> takeOutgoing();
    void take(uint8_t byte);
    void finish(Outcome outcome);
    Request run(Request job, int waitMs);

    sim::Transport transport;
    mutable std::mutex lock;
    // Waited on for two conditions, done and the size of received, hence notify_all throughout.
    mutable std::condition_variable changed;
    sim::FaultSchedule<Fault> faults;
    sim::RequestLog<Request> log;
    std::function<void(const Request &)> hook;

    std::vector<uint8_t> received;   // every byte from the partner
    std::vector<uint8_t> outgoing;   // sent at the next tick
    Step step = Step::Idle;
    Request current;
    QByteArray reactionBytes;
    // True while no exchange runs; it starts true so that the first job need not wait.
    bool done = true;
};

void Qcs3964Simulator::Private::receive(sim::Connection &connection)
{
    std::vector<uint8_t> &bytes = connection.received();
    std::lock_guard<std::mutex> guard(lock);
    for (uint8_t byte : bytes) {
        received.push_back(byte);
        // Recorded before take(), which may end the job: the other way round, the closing block
        // check would be missing from the job's line.
        if (!done)
            current.line.push_back(byte);
        take(byte);
    }
    if (received.size() > kMaxReceived)
        received.erase(received.begin(), received.begin() + (received.size() - kMaxReceived));
    bytes.clear();
    changed.notify_all();
}

std::vector<uint8_t> Qcs3964Simulator::Private::takeOutgoing()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<uint8_t> out;
    out.swap(outgoing);
    return out;
}

// Call with the lock held. A telegram may arrive in pieces or together with other bytes, because
// all progress is kept in step and reactionBytes.
void Qcs3964Simulator::Private::take(uint8_t byte)
{
    const auto is = [byte](char control) { return byte == uint8_t(control); };
    switch (step) {
    case Step::Idle:
    case Step::Silent:
        return;
    case Step::WaitDle:
        if (is(qcs3964wire::Dle)) {
            // Without a 0x10 among its bytes, a fetch command takes 13 bytes on the line: 10 of
            // header, then DLE, ETX and the block check.
            QByteArray framed = qcs3964wire::Framed(
                qcs3964wire::Command(current.job, current.db, current.offset, current.size,
                                     QVector<quint16>(current.words.begin(), current.words.end())));
            // Flipped after framing, so that only the block check is wrong: 0x5A goes out as 0xA5.
            if (current.fault == Fault::BadBcc)
                framed[framed.size() - 1] = char(framed.at(framed.size() - 1) ^ 0xFF);
            const std::vector<uint8_t> bytes = FromBytes(framed);
            outgoing.insert(outgoing.end(), bytes.begin(), bytes.end());
            step = Step::WaitAck;
        } else if (is(qcs3964wire::Nak)) {
            finish(Outcome::Nak);
        }
        return;
    case Step::WaitAck:
        if (is(qcs3964wire::Dle))
            step = Step::WaitStx;
        else if (is(qcs3964wire::Nak))
            finish(Outcome::Nak);
        return;
    case Step::WaitStx:
        if (!is(qcs3964wire::Stx))
            return;
        if (current.fault == Fault::Silence) {
            step = Step::Silent;
        } else if (current.fault == Fault::Nak) {
            outgoing.push_back(uint8_t(qcs3964wire::Nak));
            finish(Outcome::Refused);
        } else {
            outgoing.push_back(uint8_t(qcs3964wire::Dle));
            reactionBytes.clear();
            step = Step::WaitReaction;
        }
        return;
    case Step::WaitReaction: {
        reactionBytes.append(char(byte));
        // Data 10 03 arrives as 10 10 03, an even run of DLEs, and does not end the telegram. The
        // reaction 00 00 00 00 10 03 13 ends at 13, which is 10 XOR 03.
        if (!qcs3964wire::Ended(reactionBytes)) {
            if (size_t(reactionBytes.size()) > kMaxReaction)
                finish(Outcome::BadReaction);
            return;
        }
        const QByteArray reaction = qcs3964wire::Unframed(reactionBytes);
        // Unframed() returns nothing on a wrong block check, so this one test catches that as well
        // as a reaction too short for its header.
        if (reaction.size() < qcs3964wire::ReactionHeader) {
            outgoing.push_back(uint8_t(qcs3964wire::Nak));
            finish(Outcome::BadReaction);
            return;
        }
        outgoing.push_back(uint8_t(qcs3964wire::Dle));
        // The header is not judged: a reaction that reports an error still counts as Reaction, and
        // the caller finds the error in these bytes.
        current.reaction = FromBytes(reaction);
        const QVector<quint16> words = qcs3964wire::ReactionWords(reaction);
        current.reactionWords.assign(words.begin(), words.end());
        finish(Outcome::Reaction);
        return;
    }
    }
}

// Call with the lock held. It wakes nobody; receive() and run() notify afterwards.
void Qcs3964Simulator::Private::finish(Outcome outcome)
{
    current.outcome = outcome;
    step = Step::Idle;
    done = true;
}

Qcs3964Simulator::Request Qcs3964Simulator::Private::run(Request job, int waitMs)
{
    std::unique_lock<std::mutex> guard(lock);
    // One job at a time: a caller behind another waits for it.
    changed.wait(guard, [this] { return done; });
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
    guard.lock();
    // The lock was free during the gap, so another caller may have started a job meanwhile.
    changed.wait(guard, [this] { return done; });
    // Taken only when the job starts, so a fault set while it waited for its turn still applies.
    job.fault = faults.take();
    current = std::move(job);
    done = false;
    step = Step::WaitDle;
    outgoing.push_back(uint8_t(qcs3964wire::Stx));
    // waitMs counts from here. The wait for other jobs and the gap come on top.
    const bool ended = changed.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return done; });
    if (!ended)
        finish(Outcome::NoAnswer);
    // Copied before the lock is released, as the next job overwrites current.
    Request result = current;
    log.add(result);
    guard.unlock();
    // Needed after a timeout too, when no received byte would wake the callers waiting for their
    // turn.
    changed.notify_all();
    std::function<void(const Request &)> report;
    {
        // The hook is copied under the lock but called without it, so it may itself call
        // requests() or other members that lock.
        std::lock_guard<std::mutex> again(lock);
        report = hook;
    }
    if (report)
        report(result);
    return result;
}

Qcs3964Simulator::Qcs3964Simulator() : d(new Private)
{
    d->faults.setRefusal(Fault::Nak, "NAK to the partner's STX before its reaction");
}

Qcs3964Simulator::~Qcs3964Simulator()
{
    // The transport is declared first in Private and so destroyed last, after the mutex and
    // buffers its callbacks use; it has to be stopped before that.
    stop();
}

bool Qcs3964Simulator::listen(uint16_t port)
{
    return d->transport.listen(port);
}

uint16_t Qcs3964Simulator::port() const
{
    return d->transport.port();
}

std::string Qcs3964Simulator::openPty()
{
    return d->transport.openPty();
}

bool Qcs3964Simulator::openSerial(const std::string &device)
{
    return d->transport.openSerial(device);
}

bool Qcs3964Simulator::open(const sim::Endpoint &endpoint)
{
    return d->transport.open(endpoint);
}

void Qcs3964Simulator::stop()
{
    d->transport.stop();
}

const sim::Transport &Qcs3964Simulator::transport() const
{
    return d->transport;
}

std::string Qcs3964Simulator::errorString() const
{
    return d->transport.errorString();
}

void Qcs3964Simulator::setFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->faults.set(fault, 0, count);
}

Qcs3964Simulator::Request Qcs3964Simulator::sendJob(int db, int offset, const std::vector<uint16_t> &words,
                                                    int waitMs)
{
    Request job;
    job.job = qcs3964wire::SendJob;
    job.db = db;
    job.offset = offset;
    // Counted in words, not bytes. The telegram has 16 bits for it but one byte each for db and
    // offset, so a db of 256 would go out as 0.
    job.size = int(words.size());
    job.words = words;
    return d->run(std::move(job), waitMs);
}

Qcs3964Simulator::Request Qcs3964Simulator::fetchJob(int db, int offset, int size, int waitMs)
{
    Request job;
    job.job = qcs3964wire::FetchJob;
    job.db = db;
    job.offset = offset;
    job.size = size;
    return d->run(std::move(job), waitMs);
}

// Returns before the bytes leave, and leaves step alone: with no job running, the partner's reply
// shows up only in received().
void Qcs3964Simulator::sendRaw(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->outgoing.insert(d->outgoing.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> Qcs3964Simulator::received() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->received;
}

void Qcs3964Simulator::clearReceived()
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->received.clear();
}

// Counts bytes already there, so clear first to wait for new ones. A count above kMaxReceived is
// never reached.
bool Qcs3964Simulator::waitReceived(size_t count, int waitMs) const
{
    std::unique_lock<std::mutex> guard(d->lock);
    return d->changed.wait_for(guard, std::chrono::milliseconds(waitMs),
                               [this, count] { return d->received.size() >= count; });
}

std::vector<Qcs3964Simulator::Request> Qcs3964Simulator::requests() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->log.requests();
}

int Qcs3964Simulator::requestCount() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->log.total();
}

void Qcs3964Simulator::clearRequests()
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->log.clear();
}

// A job that has just ended may still call the previous hook after this returns, having copied it
// already.
void Qcs3964Simulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->hook = std::move(log);
}

} // namespace jvl
