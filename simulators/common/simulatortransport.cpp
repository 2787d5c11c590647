/*
 * Serves one listener or one terminal from a background thread built around poll. Opening first
 * stops what ran before, sets up the descriptors and starts the thread; stop wakes it through a
 * pipe, joins it and closes what is left. In each round the loop accepts, reads into connection
 * buffers, calls the handler, runs a tick that is due, and then sheds closed connections. Ordinary
 * replies pass through the process-wide WireFaults, which can alter or delay them or close the
 * connection. The connection list has no lock: the thread owns it while running, and only atomics
 * cross threads.
 */
#include "simulatortransport.h"

#include "wirefaults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace jvl {
namespace sim {

namespace {

void SetRaw(int fd)
{
    struct termios tios;
    if (tcgetattr(fd, &tios) == 0) {
        cfmakeraw(&tios);
        // With both at 0 a read returns at once, with 0 when nothing is waiting, so for a terminal
        // 0 does not mean the end of the stream.
        tios.c_cc[VMIN] = 0;
        tios.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tios);
    }
}

// A socket whose peer went away gives EPIPE, not a signal: a simulator inside a test's
// process (which keeps SIGPIPE's default) would end it.
bool WriteAll(int fd, const uint8_t *data, size_t length, bool serial)
{
    while (length > 0) {
        // Either call may take only part of the data, hence the loop. A terminal needs write,
        // since send works on sockets alone.
        const ssize_t n = serial ? ::write(fd, data, length) : ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // A non-blocking terminal whose buffer is full: waits up to a second for room,
                // then tries again, as often as it takes.
                struct pollfd p = {fd, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

bool Connection::send(const std::vector<uint8_t> &bytes)
{
    if (!isOpen())
        return false;
    // Works on a copy, so the caller's bytes stay as they were when a fault changes what goes out.
    std::vector<uint8_t> shaped = bytes;
    int delayMs = 0;
    bool close = false;
    WireFaults::process().shape(&shaped, &delayMs, &close);
    // The sleep holds up the calling thread. From the handler that is the loop itself, so the
    // other connections wait as well.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const bool sent = WriteAll(m_fd, shaped.data(), shaped.size(), m_serial);
    if (close && !m_serial) {
        ::close(m_fd);
        // Marks the connection closed; the loop takes it off its list at the end of the round. The
        // result still tells whether the bytes were written.
        m_fd = -1;
    }
    return sent;
}

void Connection::sendPartAndDrop(const std::vector<uint8_t> &bytes)
{
    if (!isOpen())
        return;
    // Goes straight to the descriptor, past the shaping that send does. The half is rounded down:
    // of 7 bytes 3 go out.
    WriteAll(m_fd, bytes.data(), bytes.size() / 2, m_serial);
    if (m_serial)
        return;
    ::close(m_fd);
    m_fd = -1;
}

struct Transport::Private
{
    Handler handler;
    Tick tick;
    int tickPeriod = 0;   // ms; 0: no tick
    std::string error;
    int listenFd = -1;
    uint16_t port = 0;
    std::string path;
    int serialFd = -1;        // terminal or pty master
    int ptySlaveFd = -1;      // kept open so the master never sees a hang-up
    int wakePipe[2] = {-1, -1};
    // Changed by the loop while it runs, and by stop only after the join.
    std::vector<Connection> connections;
    std::atomic<int> openConnections{0};  // read from other threads
    // Not reset by stop, so connection numbers go on rising across a reopening.
    uint64_t accepted = 0;
    std::atomic<bool> dropAll{false};     // set from other threads
    std::thread thread;
    bool running = false;

    void start();
    void run();
    void accept();
    int pollTimeout(std::chrono::steady_clock::time_point nextTick) const;
};

Transport::Transport(Handler handler) : d(new Private)
{
    d->handler = std::move(handler);
}

Transport::~Transport()
{
    stop();
}

void Transport::setTick(int periodMs, Tick tick)
{
    // An empty tick or a period of 0 or less turns ticking off. The test has to come before the
    // move, which leaves tick unspecified.
    d->tickPeriod = tick && periodMs > 0 ? periodMs : 0;
    d->tick = std::move(tick);
}

bool Transport::listen(uint16_t port)
{
    stop();
    const int fd = ListenOnLoopback(port, &d->port, &d->error);
    if (fd < 0)
        return false;
    d->listenFd = fd;
    d->start();
    return true;
}

std::string Transport::openPty()
{
    stop();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) {
        d->error = strerror(errno);
        if (master >= 0)
            ::close(master);
        return std::string();
    }
    // Copied at once, because ptsname returns a static buffer that a later call overwrites.
    const std::string path = ptsname(master);
    // O_NOCTTY keeps the terminal from becoming the controlling one of this process.
    const int slaveFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd >= 0)
        SetRaw(slaveFd);
    SetRaw(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    d->serialFd = master;
    d->ptySlaveFd = slaveFd;
    d->path = path;
    d->start();
    return path;
}

bool Transport::openSerial(const std::string &device)
{
    stop();
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        d->error = device + ": " + strerror(errno);
        return false;
    }
    SetRaw(fd);
    d->serialFd = fd;
    d->path = device;
    d->start();
    return true;
}

bool Transport::open(const Endpoint &endpoint)
{
    switch (endpoint.kind) {
    case Endpoint::Tcp:
        return listen(endpoint.port);
    case Endpoint::Pty:
        return !openPty().empty();
    case Endpoint::Serial:
        return openSerial(endpoint.device);
    }
    return false;
}

// Does no harm when nothing is open, as each opening relies on. It must not be called from the
// handler or the tick, where the thread would be joining itself.
void Transport::stop()
{
    if (d->running) {
        // The loop looks only at whether the pipe is readable, so the byte's value does not
        // matter.
        const char c = 'q';
        (void)!::write(d->wakePipe[1], &c, 1);
        d->thread.join();
        d->running = false;
    }
    // The terminal's descriptor is skipped here because the loop over serialFd closes it;
    // otherwise it would be closed twice.
    for (auto &c : d->connections) {
        if (c.m_fd >= 0 && c.m_fd != d->serialFd)
            ::close(c.m_fd);
    }
    d->connections.clear();
    for (int *fd : {&d->listenFd, &d->serialFd, &d->ptySlaveFd, &d->wakePipe[0], &d->wakePipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    d->port = 0;
    d->path.clear();
}

void Transport::dropConnections()
{
    // Taken by the loop within its fault check.
    d->dropAll = true;
}

int Transport::connectionCount() const
{
    return d->openConnections;
}

uint16_t Transport::port() const
{
    return d->port;
}

std::string Transport::path() const
{
    return d->path;
}

std::string Transport::announcement() const
{
    // The path decides: an existing terminal is announced with "PTY" just like a pseudo-terminal.
    return d->path.empty() ? "LISTENING " + std::to_string(d->port) : "PTY " + d->path;
}

std::string Transport::errorString() const
{
    return d->error;
}

void Transport::Private::start()
{
    if (::pipe2(wakePipe, O_CLOEXEC) < 0)
        return;
    running = true;
    thread = std::thread([this] { run(); });
}

void Transport::Private::accept()
{
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Taken from the queue and then closed, so the client sees its connect succeed and the peer
    // hang up, not a timeout.
    if (WireFaults::process().refuseConnection()) {
        ::close(fd);
        return;
    }
    int one = 1;
    // Sends short replies at once instead of holding them back to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Connection c;
    c.m_fd = fd;
    c.m_number = ++accepted;
    connections.push_back(c);
}

int Transport::Private::pollTimeout(std::chrono::steady_clock::time_point nextTick) const
{
    // Wakes now and then to close the connections of a refusal switched on while they were open.
    const int faultCheck = 100;
    if (tickPeriod <= 0)
        return faultCheck;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now());
    // With a tick due in 40 ms this gives 40, with one due in 250 ms it gives 100, and for an
    // overdue one 0, which makes poll return immediately.
    return left.count() > 0 ? std::min(faultCheck, int(left.count())) : 0;
}

void Transport::Private::run()
{
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickPeriod);
    // A terminal is treated as a connection that exists from the start, with number 0.
    if (serialFd >= 0) {
        Connection c;
        c.m_fd = serialFd;
        c.m_serial = true;
        connections.push_back(c);
    }
    for (;;) {
        // Rebuilt each round in a fixed order: the wake pipe, the listener if there is one, then
        // the connections in list order. The code after poll finds its entries by that order.
        std::vector<pollfd> fds;
        fds.push_back({wakePipe[0], POLLIN, 0});
        if (listenFd >= 0)
            fds.push_back({listenFd, POLLIN, 0});
        for (const auto &c : connections)
            fds.push_back({c.m_fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), pollTimeout(nextTick)) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        size_t index = 1;
        if (listenFd >= 0) {
            if (fds[index].revents & POLLIN)
                accept();
            ++index;
        }
        // A connection accepted just now sits at the end of the list without an entry in fds, so
        // its turn comes next round. Closed ones stay listed until the loop is over, which keeps i
        // in step with index.
        for (size_t i = 0; index < fds.size(); ++index, ++i) {
            if (!fds[index].revents)
                continue;
            Connection &c = connections[i];
            uint8_t chunk[1024];
            // Takes at most 1024 bytes a round; poll reports the rest again. A message of 3000
            // bytes thus reaches the handler in at least three calls, with the buffer growing
            // until the handler takes from it.
            const ssize_t n = ::read(fds[index].fd, chunk, sizeof chunk);
            if (n > 0) {
                c.m_buffer.insert(c.m_buffer.end(), chunk, chunk + n);
                handler(c);
            } else if (!c.m_serial && (n == 0 || errno != EAGAIN)) {
                ::close(c.m_fd);
                c.m_fd = -1;
            } else if (c.m_serial && n <= 0 && errno != EAGAIN) {
                // A terminal whose other side is closed keeps reporting a hang-up.
                ::usleep(10000);
            }
        }
        if (tickPeriod > 0 && std::chrono::steady_clock::now() >= nextTick) {
            // Counted from now and not from the time planned, so a slow round delays later ticks
            // instead of letting them run in a burst.
            nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickPeriod);
            const std::vector<uint8_t> said = tick();
            for (auto &c : connections) {
                if (!said.empty() && c.isOpen())
                    c.send(said);
            }
        }
        // Reads and clears the request in one step, so one set by another thread in the meantime
        // is kept for the next round.
        const bool dropped = dropAll.exchange(false);
        const bool refusing = WireFaults::process().refusing() || dropped;
        std::vector<Connection> open;
        for (auto &c : connections) {
            if (refusing && !c.m_serial && c.m_fd >= 0) {
                ::close(c.m_fd);
                c.m_fd = -1;
            }
            // Also drops the connections that a read, a fault or the handler closed earlier in the
            // round.
            if (c.m_fd >= 0)
                open.push_back(std::move(c));
        }
        connections.swap(open);
        openConnections = int(connections.size());
    }
    // The descriptors themselves are left for stop to close after the join.
    openConnections = 0;
}

} // namespace sim
} // namespace jvl
