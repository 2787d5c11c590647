#ifndef JVL_SIMULATORTRANSPORT_H
#define JVL_SIMULATORTRANSPORT_H

// The byte transport of a device simulator: a listener on 127.0.0.1 (port 0 picks a free
// one), a pseudo-terminal of its own, or an existing terminal (one end of a socat pty pair),
// served in a thread of its own. Bytes received on a connection are appended to its buffer
// and handed to the simulator's handler, which takes whole requests off the front and sends
// the replies.
//
// Threading: the handler runs in the transport's thread; open and stop from one thread.

#include "loopback.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {
namespace sim {

// Where a simulator serves, as its command line names it.
struct Endpoint
{
    enum Kind { Tcp, Pty, Serial };
    Kind kind = Tcp;
    uint16_t port = 0;    // Tcp: 0 picks a free one
    std::string device;   // Serial
};

class Connection
{
public:
    // Bytes received and not yet taken by the handler.
    std::vector<uint8_t> &received() { return m_buffer; }
    bool isOpen() const { return m_fd >= 0; }
    // Tells the connections of a transport apart: a new one never has an earlier one's.
    uint64_t number() const { return m_number; }
    bool send(const std::vector<uint8_t> &bytes);
    // A disconnect mid-frame: sends the first half of the bytes, then drops a network
    // connection (a terminal stays open; the rest of the frame never comes).
    void sendPartAndDrop(const std::vector<uint8_t> &bytes);

private:
    friend class Transport;
    int m_fd = -1;
    bool m_serial = false;
    uint64_t m_number = 0;
    std::vector<uint8_t> m_buffer;
};

class Transport
{
public:
    typedef std::function<void(Connection &)> Handler;
    // What a device says unasked; the bytes go to every open connection.
    typedef std::function<std::vector<uint8_t>()> Tick;

    explicit Transport(Handler handler);
    ~Transport();
    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;

    // For a device that speaks without being asked (a bus master ending a run): tick runs in
    // the transport's thread about every periodMs while it serves. Set before opening.
    void setTick(int periodMs, Tick tick);

    bool listen(uint16_t port = 0);
    // Returns the path a client opens, empty on failure.
    std::string openPty();
    bool openSerial(const std::string &device);
    bool open(const Endpoint &endpoint);
    void stop();
    // Closes the network connections open now (a terminal stays), as a peer that hangs up.
    void dropConnections();

    uint16_t port() const;
    // Connections open now (a client's connect counts once the transport accepted it).
    int connectionCount() const;
    // The pty or terminal served, empty for a listener.
    std::string path() const;
    // The line a simulator program prints once it serves: "LISTENING <port>" or "PTY <path>".
    std::string announcement() const;
    std::string errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sim
} // namespace jvl

#endif // JVL_SIMULATORTRANSPORT_H
