#ifndef JVL_WYLANDSIMULATOR_H
#define JVL_WYLANDSIMULATOR_H

// The bus master of a legacy Wyland actuator system for tests and demos, served on
// 127.0.0.1 (as a serial device server passes the line through), on a pseudo-terminal of its
// own or on one end of a socat pty pair. Up to 16 slaves of 8 motors each; motor i of the
// whole line (a zone) is motor i mod 8 of slave i div 8.
//
// The line: commands end with CR (an LF is ignored), every line of the master ends with
// CR LF. Positions travel as 4-digit codes (0x8000 + the counter); entries are slave digit,
// motor digit and code, run together ("128FA0") and separated by ':'.
//
//   "CLEAR"               -> "O.K."; stops the motors and ends a memory loss
//   "MD<c> <first> <last>" -> "<first> <c> <b0> <b1> ..." (one hex byte per address, at most
//                            32); c is 'M' (the master) or a slave digit
//   "I"                   -> "Istpos :<code>:<code>..." for every motor of every slave, then
//                            "Checksumme Ist :%08X", the sum of those codes
//   "I<entries>"          -> presets the motors' counters; "Checksumme Ist :%08X", the sum
//                            of the codes preset
//   "P<entries>"          -> new targets; "Checksumme Soll:%08X", the sum of their codes
//   "S"                   -> "Mot-EIN"; the motors move toward their targets and, once all
//                            stand, the master says "Mot-AUS", or "? F01: Motorueberw."
//                            with "*<slave><motor>" for each motor that stopped at an end stop
//                            or was overloaded
//   "H"                   -> "Halt"; the motors stop where they are, their targets dropped
// A command it does not know, or a malformed one, gets "? F03: Befehl unbekannt"; a lone CR
// is ignored. The end of a run is said unasked, to every connection.
//
// Memory (by node: 'M' the master, '0'..'F' the slaves), as it starts: the master's F000
// holds 256 - slaves (the DIP switches, read inverted), FF02 the slave count, C080 + k the
// bus time-outs of slave k (0); a slave k's F000 holds 0xF0 | (15 - k), its C0F1 the raw
// temperature byte 0x50. Every motor starts at code 0x87D0 (50 % with slope -40 and offset
// -100) between the end stops 0x7F38 (105 %) and 0x9068 (-5 %).
//
// Time: motors travel at a speed in codes per second of the system's time; a second of the
// system's time is JORV_TIME_SCALE seconds of wall time (default 1, read when the simulator
// is made), as for every timer of the system. A test may freeze the clock and advance it by
// hand.
//
// Threading: served in a thread of its own; every public member may be called from any
// thread.

#include <simulatortransport.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class WylandSimulator
{
public:
    enum class Fault {
        None,
        Silence,           // commands are lost on the line: no answer, no effect
        Nak,               // commands are refused: "? F03: Befehl unbekannt", no effect
        MemoryLoss,        // the positions are lost (every counter 0, code 0x8000): until a
                           // CLEAR, "? F02: Speicherverlust - Istpositionen" comes before
                           // every reply
        ChecksumMismatch,  // checksum lines carry the sum + 1
        LowBattery,        // "? W01: Vorsicht, Batterie geht zur Neige" before the reply
        SlaveDefect,       // "? F04: Slave defekt *<argument>" instead of the reply, no effect
        Disconnect,        // half the answer is sent, then the connection dropped (a
                           // terminal stays open; the rest never comes)
        Overload           // per run started: the motor of the zone <argument> (-1: every
                           // motor that was to move) stops where it stands, and the run
                           // ends with "? F01: Motorueberw."
    };

    static constexpr int kMotorsPerSlave = 8;
    static constexpr int kMaxSlaves = 16;

    struct Request
    {
        std::string command;              // as received, without its CR
        std::vector<std::string> replies; // the lines sent in answer, without CR LF
        bool answered = false;
    };

    // The requests and lines kept for requests() and lines() unless the constructor is told.
    static constexpr size_t kLogLimit = 20000;

    // slaves: 1 to 16 (clamped). logLimit: at most this many requests and as many lines kept
    // (the newest); a program that never reads them back keeps none.
    explicit WylandSimulator(int slaves = 2, size_t logLimit = kLogLimit);
    ~WylandSimulator();
    WylandSimulator(const WylandSimulator &) = delete;
    WylandSimulator &operator=(const WylandSimulator &) = delete;

    int slaveCount() const;
    int motorCount() const;

    // Transports: TCP on 127.0.0.1 (port 0 picks one), a pseudo-terminal of its own (returns
    // the path a client opens, empty on failure) or an existing terminal.
    bool listen(uint16_t port = 0);
    uint16_t port() const;
    std::string openPty();
    bool openSerial(const std::string &device);
    bool open(const sim::Endpoint &endpoint);
    void stop();
    const sim::Transport &transport() const;
    std::string errorString() const;

    // Per motor, by zone (8 x slave + motor). Codes as on the line.
    uint16_t position(int zone) const;
    // Sets the counter and stops the motor there.
    void setPosition(int zone, uint16_t code);
    // Where the motor heads: the code of the last "P" entry for it, its position when none.
    uint16_t target(int zone) const;
    // The end stops: the motor goes no lower than openStop and no higher than closedStop.
    void setEndStops(int zone, uint16_t openStop, uint16_t closedStop);
    // True from "S" until the run ends (all motors standing, "H" or "CLEAR").
    bool running() const;
    int runsStarted() const;

    // Travel speed in codes per second of the system's time [80, 2 % per second with the
    // default slope]; 0 or less: at once.
    void setSpeed(double codesPerSecond);
    // Wall seconds per second of the system's time; 0 or less: JORV_TIME_SCALE again.
    void setTimeScale(double scale);
    // A frozen clock moves the motors only by advanceClock (seconds of the system's time).
    void setClockFrozen(bool frozen);
    void advanceClock(double seconds);

    // Memory of a node: 'M' the master, '0' to 'F' a slave.
    uint8_t memory(char node, int address) const;
    void setMemory(char node, int address, uint8_t value);
    bool memoryLost() const;

    // A fault for the next `count` commands (Overload: runs), -1 until changed; None ends
    // it. Overload is kept apart from the others, so both kinds can be in force at once.
    void setFault(Fault fault, int argument = 0, int count = -1);

    // Commands received, newest last, and every line the master sent (answers and the ends
    // of runs), without CR LF: the newest of each up to the constructor's logLimit.
    std::vector<Request> requests() const;
    int requestCount() const;
    std::vector<std::string> lines() const;
    void clearRequests();
    // Called for every command, after it was answered or not, in the simulator's thread.
    void setRequestLog(std::function<void(const Request &)> log);

    // The position code of a percentage and back, by the system's scaling (defaults of the
    // legacy systems: slope -40, offset -100).
    static uint16_t code(double percent, double slope = -40.0, double offset = -100.0);
    static double percent(uint16_t code, double slope = -40.0, double offset = -100.0);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_WYLANDSIMULATOR_H
