#ifndef JVL_QCS3964SIMULATOR_H
#define JVL_QCS3964SIMULATOR_H

// A QCS computer on a 3964R line with RK512 telegrams, the active partner of the QCS link,
// for tests and demos: on one end of a socat pty pair (the link's serial form), on a pty of
// its own, or on 127.0.0.1 as a serial converter passes the line through (the TCP form).
//
// A job is one exchange, run to its end or until the wait runs out:
//
//   send job ('A')                     fetch job ('E')
//   STX           -> DLE               STX           -> DLE
//   command + data -> DLE, STX         command       -> DLE, STX
//   DLE           -> reaction          DLE           -> reaction with the fetched words
//   DLE (or NAK for a bad BCC)         DLE (or NAK for a bad BCC)
//
// Faults on demand, for the next n jobs: a command telegram with a wrong BCC, silence (the
// partner's STX before its reaction goes unanswered) and NAK (that STX is refused). Raw bytes
// go out as given, for a line procedure step by step. Every byte the partner sends is kept
// in order, and every job with what came back in the request log.
//
// Threading: served in a thread of its own; every public member may be called from any
// thread. The job calls block their caller until the exchange ends.

#include <simulatortransport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class Qcs3964Simulator
{
public:
    enum class Fault {
        None,
        BadBcc,   // the command telegram's BCC is off by 0xFF
        Silence,  // the partner's STX before its reaction is not answered
        Nak,      // the partner's STX before its reaction is answered with NAK
    };

    enum class Outcome {
        Reaction,     // the reaction came with a good BCC and was acknowledged
        Nak,          // the partner refused the command telegram (or its STX)
        BadReaction,  // the reaction's BCC did not match; answered with NAK
        Refused,      // this side refused or ignored the partner's reaction (a fault)
        NoAnswer,     // the exchange did not end within the wait
    };

    struct Request
    {
        char job = 0;                   // 'A' or 'E'
        int db = 0;
        int offset = 0;
        int size = 0;
        std::vector<uint16_t> words;    // a send job's data
        Fault fault = Fault::None;
        Outcome outcome = Outcome::NoAnswer;
        std::vector<uint8_t> reaction;  // the reaction telegram, DLEs single, without DLE ETX BCC
        std::vector<uint16_t> reactionWords;  // its words behind the 4-byte header
        std::vector<uint8_t> line;      // every byte the partner sent during the exchange
    };

    Qcs3964Simulator();
    ~Qcs3964Simulator();
    Qcs3964Simulator(const Qcs3964Simulator &) = delete;
    Qcs3964Simulator &operator=(const Qcs3964Simulator &) = delete;

    // Transports: TCP on 127.0.0.1 (port 0 picks one), a pty of its own (returns the path a
    // client opens, empty on failure) or an existing terminal.
    bool listen(uint16_t port = 0);
    uint16_t port() const;
    std::string openPty();
    bool openSerial(const std::string &device);
    bool open(const sim::Endpoint &endpoint);
    void stop();
    const sim::Transport &transport() const;
    std::string errorString() const;

    // The fault for the next `count` jobs (-1: until changed); None ends it.
    void setFault(Fault fault, int count = -1);

    // One job; waits at most waitMs (wall time) for it to end.
    Request sendJob(int db, int offset, const std::vector<uint16_t> &words, int waitMs = 10000);
    Request fetchJob(int db, int offset, int size, int waitMs = 10000);

    // Bytes to the partner as they are, outside any job.
    void sendRaw(const std::vector<uint8_t> &bytes);
    // Every byte the partner sent, in order, since the start or the last clear.
    std::vector<uint8_t> received() const;
    void clearReceived();
    // Waits at most waitMs until at least `count` bytes were received; false when fewer came.
    bool waitReceived(size_t count, int waitMs = 10000) const;

    // The jobs run, newest last.
    std::vector<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Called for every job once it ended, in the caller's thread.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_QCS3964SIMULATOR_H
