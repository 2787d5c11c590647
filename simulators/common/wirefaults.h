#ifndef JVL_WIREFAULTS_H
#define JVL_WIREFAULTS_H

// The faults of a simulator's wire that can be switched on and off while it runs, one set per
// process: the transport shapes every reply through them and refuses connections, the
// simulator answers with its protocol's own refusal (a Modbus exception, a NAK, an error
// code) where it has one. Switched by text commands, from the control port, the --fault
// option or a test:
//
//   silence | corrupt | drop | truncate | cut | garbage | refuse   [count]
//   delay:<ms> [count]          (ms of the system's time, times JORV_TIME_SCALE)
//   refusal[:<code>] [count]    (only where the protocol has a refusal)
//   off
//
// count: the replies (connections for refuse) it lasts; none: until switched off.
//
// Threading: every member may be called from any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace jvl {
namespace sim {

class WireFaults
{
public:
    enum Kind {
        None,
        Silence,   // replies are not sent; the connection stays
        Corrupt,   // one byte of each reply is changed
        Drop,      // one byte of each reply is left out
        Truncate,  // only the first half of each reply is sent; the connection stays
        Delay,     // each reply goes out after the fault's argument in ms
        Cut,       // half of a reply, then the connection is closed
        Garbage,   // bytes that belong to no frame follow each reply
        Refuse,    // connections are closed as soon as they are accepted (and open ones closed)
        Refusal    // the protocol's own refusal answers each request
    };

    // The one set of the program.
    static WireFaults &process();

    void set(Kind kind, int argument = 0, int count = -1);
    void clear() { set(None); }
    Kind kind() const;
    // "off", or the fault in force as a command gives it with what is left ("delay:500 3").
    std::string state() const;

    // Says what the simulator's protocol refuses with and the code a refusal without one
    // uses; without it a refusal is not accepted.
    void describeRefusal(const std::string &what, int defaultCode = 0);

    // A reply about to be sent, as the fault in force leaves it: *delayMs to wait first (wall
    // time), *close to close the connection after it. Counts a reply.
    void shape(std::vector<uint8_t> *bytes, int *delayMs, bool *close);
    // Whether a connection is refused now; counts one when it is.
    bool refuseConnection();
    // Whether connections are refused, without counting.
    bool refusing() const;
    // Whether the next request gets the protocol's refusal; counts a request when it does.
    bool takeRefusal(int *code = nullptr);
    // One exchange of a back end with no bytes to shape (a call into a vendor library's
    // stand-in): the fault that meets it, counted as one reply, and *delayMs, the wall time a
    // Delay waits. None while no fault is in force or the fault is a refuse or a refusal.
    Kind takeExchange(int *delayMs);

    // Carries out one command line; the answer is "ok <state>" or "error <why>" ("help":
    // the list of commands, then "ok <state>").
    std::string command(const std::string &line);
    // The commands, one per line, for --help and the control port's "help".
    static std::string commandHelp();
    // Milliseconds of the system's time as wall time (times JORV_TIME_SCALE), as a delay is
    // waited: what a stand-in's own time-outs take.
    static int wallMs(int systemMs);
    // Reads "kind[:argument] [count]".
    static bool parse(const std::string &text, Kind *kind, int *argument, int *count);
    static const char *name(Kind kind);

private:
    // Counts one use of the fault in force; it ends with its last one.
    void countUse();

    mutable std::mutex m_mutex;
    Kind m_kind = None;
    int m_argument = 0;
    int m_count = -1;
    std::string m_refusal;
    int m_refusalCode = 0;
};

} // namespace sim
} // namespace jvl

#endif // JVL_WIREFAULTS_H
