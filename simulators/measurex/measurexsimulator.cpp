/*
 * Plays the master end of the link for tests that drive it one exchange at a time. The transport
 * hands arriving bytes to receive(), which queues them; what an exchange writes waits in a second
 * buffer until the transport's tick collects it. One mutex guards both buffers, since the
 * exchanges run in the caller's thread. waitForLink() comes first: without a connection request()
 * and raw() return empty results at once.
 */
#include "measurexsimulator.h"

#include "measurexwire.h"

#include <simulatortransport.h>
#include <wirefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace jvl {

using namespace measurexwire;

namespace {

constexpr int kSlice = 10;  // ms of one wait step
constexpr int kTickMs = 2;  // how soon what a request writes goes out

} // namespace

struct MeasurexSimulator::Private
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<char> in;        // from the link, not yet read
    QByteArray out;             // to the link at the next tick
    int connections = 0;        // accepted so far
    // Declared last, so it is destroyed first: its callbacks use the mutex and the buffers above.
    sim::Transport transport{[this](sim::Connection &c) { receive(c); }};

    void receive(sim::Connection &c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        in.insert(in.end(), c.received().begin(), c.received().end());
        c.received().clear();
        arrived.notify_all();
    }
};

MeasurexSimulator::MeasurexSimulator() : d(new Private)
{
    // request() carries this refusal out, by answering a reply frame with NAK even when its BCC is
    // right.
    sim::WireFaults::process().describeRefusal("NAK to the link's reply frame");
    // Copying and clearing under one lock keeps a write from slipping in between and being lost.
    d->transport.setTick(kTickMs, [this] {
        std::lock_guard<std::mutex> lock(d->mutex);
        const std::vector<uint8_t> bytes(d->out.begin(), d->out.end());
        d->out.clear();
        return bytes;
    });
}

MeasurexSimulator::~MeasurexSimulator()
{
    stop();
}

bool MeasurexSimulator::listen(quint16 port)
{
    return d->transport.listen(port);
}

void MeasurexSimulator::stop()
{
    d->transport.stop();
}

quint16 MeasurexSimulator::port() const
{
    return d->transport.port();
}

sim::Transport &MeasurexSimulator::transport()
{
    return d->transport;
}

bool MeasurexSimulator::waitForLink(int ms)
{
    // Events keep flowing meanwhile: the link may live in the caller's thread.
    QElapsedTimer timer;
    timer.start();
    while (!connected()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSlice);
        if (timer.hasExpired(ms))
            return false;
        std::unique_lock<std::mutex> lock(d->mutex);
        // Only receive() notifies, not a new connection, so the time limit is what brings the loop
        // back to test connected().
        d->arrived.wait_for(lock, std::chrono::milliseconds(kSlice));
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    // Bytes queued before this point would otherwise be read as the answer to the first ENQ.
    d->in.clear();
    m_log.append(QStringLiteral("link connected"));
    return true;
}

bool MeasurexSimulator::connected() const
{
    return d->transport.connectionCount() > 0;
}

void MeasurexSimulator::disconnectLink()
{
    if (!connected())
        return;
    d->transport.dropConnections();
    QElapsedTimer timer;
    timer.start();
    // The drop is waited for, but for about a second at most.
    while (connected() && !timer.hasExpired(1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSlice);
    m_log.append(QStringLiteral("link dropped"));
}

QByteArray MeasurexSimulator::requestText(int function, int subFunction, int start, int end,
                                          const QVector<int> &words, int destination, int source)
{
    // Function 5, subfunction 1, start 0, end 16 and the word 255 give, with the default
    // addresses, "00" "01" "05" "01" "0" "00" "10" "00FF". Hex() pads but does not cut, so a value
    // too large for its field shifts all that follows.
    QByteArray text = Hex(destination, 2) + Hex(source, 2) + Hex(function, 2) + Hex(subFunction, 2) + "0"
                      + Hex(start, 2) + Hex(end, 2);
    for (const int word : words)
        text += Hex(word, 4);
    return text;
}

void MeasurexSimulator::write(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->out += bytes;
}

bool MeasurexSimulator::readByte(char *byte, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        {
            // The inner scope frees the mutex before events are processed, as receive() and the
            // tick need it too. The queue is looked at before the time and the connection, so
            // bytes already here are still delivered after a drop.
            std::unique_lock<std::mutex> lock(d->mutex);
            if (!d->in.empty()) {
                *byte = d->in.front();
                d->in.pop_front();
                return true;
            }
            d->arrived.wait_for(lock, std::chrono::milliseconds(1));
        }
        if (timer.hasExpired(ms) || !connected())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSlice);
    }
}

MeasurexSimulator::Answer MeasurexSimulator::request(const QByteArray &text, int replyWait, Fault fault)
{
    Answer answer;
    if (!connected())
        return answer;
    if (fault != Fault::NoEnq) {
        write(QByteArray(1, Enq));
        // The answer is only recorded: the frame goes out whether ACK, NAK or nothing came.
        readByte(&answer.enq, 5000);
    }
    QByteArray frame = Frame(text);
    if (fault == Fault::BadBcc)
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0xFF);
    write(frame);
    if (readByte(&answer.control, 5000) && answer.control == Ack && replyWait > 0) {
        char byte = 0;
        bool etx = false;
        // replyWait limits the gap before each byte, not the whole frame.
        while (readByte(&byte, replyWait)) {
            if (answer.reply.isEmpty() && byte != Stx)
                continue;
            answer.reply.append(byte);
            // The byte after the ETX is the BCC and ends the frame: 02 41 03 42 stops at 42, which
            // is 41 XOR 03.
            if (etx)
                break;
            etx = byte == Etx;
        }
        if (!answer.reply.isEmpty()) {
            // Asked for only once a reply has come, so exchanges without one do not use up a
            // refusal.
            const bool refused = sim::WireFaults::process().takeRefusal();
            write(QByteArray(1, GoodFrame(answer.reply) && !refused ? Ack : Nak));
        }
    }
    m_log.append(QStringLiteral("%1 -> %2 %3")
                     .arg(QString::fromLatin1(text))
                     .arg(answer.control == Ack ? "ACK" : answer.control == Nak ? "NAK" : "-")
                     .arg(QString::fromLatin1(answer.reply.toHex())));
    return answer;
}

QByteArray MeasurexSimulator::raw(const QByteArray &bytes, int wait)
{
    QByteArray back;
    if (!connected())
        return back;
    write(bytes);
    char byte = 0;
    // Collects until no byte has come for the wait time or the link is gone; nothing is logged.
    while (readByte(&byte, wait))
        back.append(byte);
    return back;
}

} // namespace jvl
