/*
 * Serves a line-based control protocol on a loopback socket. listen() opens the socket and a wake
 * pipe, then starts one thread that polls both together with the connected clients; received bytes
 * gather per client until serve() finds whole lines and sends an answer for each. stop() wakes the
 * thread through the pipe, joins it and only then closes the descriptors, so the loop does not
 * poll a closed one. It also runs before each new listen() and on destruction.
 */
#include "controlport.h"

#include "loopback.h"
#include "setpointwatch.h"
#include "wirefaults.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jvl {
namespace sim {

namespace {

// A line longer than any command: the client is dropped rather than buffered without end.
const size_t MaxLine = 256;

// Copying it does not duplicate the descriptor; run() closes that itself.
struct Client
{
    int fd = -1;
    std::string pending;
};

} // namespace

struct ControlPort::Private
{
    explicit Private(WireFaults &f) : faults(f) {}
    // Held by reference, so the faults must outlive the thread.
    WireFaults &faults;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    uint16_t port = 0;
    std::string error;
    std::thread thread;

    void run();
    // Answers the whole lines received; false when the client is to be dropped.
    bool serve(Client &client);
};

ControlPort::ControlPort(WireFaults &faults) : d(new Private(faults)) {}

// Destroying a std::thread that is still joinable would end the process.
ControlPort::~ControlPort()
{
    stop();
}

bool ControlPort::listen(uint16_t port)
{
    stop();
    const int fd = ListenOnLoopback(port, &d->port, &d->error);
    if (fd < 0)
        return false;
    if (::pipe2(d->wakePipe, O_CLOEXEC) < 0) {
        d->error = strerror(errno);
        ::close(fd);
        return false;
    }
    // Set before the thread starts, as run() reads it without a lock.
    d->listenFd = fd;
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void ControlPort::stop()
{
    if (d->thread.joinable()) {
        const char wake = 0;
        (void)!::write(d->wakePipe[1], &wake, 1);
        d->thread.join();
    }
    for (int *fd : {&d->listenFd, &d->wakePipe[0], &d->wakePipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

uint16_t ControlPort::port() const
{
    return d->port;
}

std::string ControlPort::errorString() const
{
    return d->error;
}

// With "off\nsta" pending, "off" is answered and "sta" waits for the next read.
bool ControlPort::Private::serve(Client &client)
{
    for (size_t end; (end = client.pending.find('\n')) != std::string::npos;) {
        const std::string line = client.pending.substr(0, end);
        const std::string answer =
            (SetpointWatch::isCommand(line) ? SetpointWatch::process().command(line) : faults.command(line)) + "\n";
        client.pending.erase(0, end + 1);
        // A partial send also drops the client; MSG_NOSIGNAL makes a closed peer an error instead
        // of a SIGPIPE.
        if (::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
            return false;
    }
    // Only the unfinished rest counts: 256 bytes may stay, 257 drop the client.
    return client.pending.size() <= MaxLine;
}

void ControlPort::Private::run()
{
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds{{wakePipe[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (const Client &c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, std::string()});
        }
        std::vector<Client> kept;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client &c = clients[i];
            bool keep = true;
            if (fds[i + 2].revents) {
                char chunk[256];
                const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
                // 0 means the peer has closed; an interrupted read is left to the next poll.
                keep = n > 0 || (n < 0 && errno == EINTR);
                if (n > 0) {
                    c.pending.append(chunk, size_t(n));
                    keep = serve(c);
                }
            }
            if (keep)
                kept.push_back(c);
            else
                ::close(c.fd);
        }
        clients.swap(kept);
    }
    for (const Client &c : clients)
        ::close(c.fd);
}

} // namespace sim
} // namespace jvl
