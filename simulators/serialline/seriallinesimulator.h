#ifndef JVL_SERIALLINESIMULATOR_H
#define JVL_SERIALLINESIMULATOR_H

// A line of serial actuators for tests and demos, as a serial device server passes it
// through: block-protocol frames (STX, address, command character, parameter, ":", block
// check, ETX) on 127.0.0.1, on a pseudo-terminal of its own or on one end of a socat pty
// pair. Frames are built and cut by its own codec (serialwire.h).
//
// The line: actuators in a row, each with a bus id (0: none; it answers nothing addressed),
// a serial number, a position in raw counts (24-bit signed), the status word it reports and
// 16-bit registers. Addresses are "%02X", or "%03X" in rack systems, where the master of
// rack r answers at 0xF00 + r and the actuators are grouped G to a rack along the line. The
// broadcast address (FF, FFF) reaches every actuator; a broadcast is answered once, from the
// broadcast address, by the commands that expect an answer (presence "#", error "!" and
// running "$" fields, master status "%", count "C", time-out "T", the program memory
// switches "XPEPROM" and "XPRAM" and, in rack systems, the rack-wide settings, which the
// masters take); the others go unanswered. Actuators that share an id all take a command to
// it; the first on the line answers.
//
// An actuator answers a command it takes with the reply character and its data padded to
// the command's width; a refused one (fault Nak) comes back with the command character.
// What it does:
//   "A" go to position (%06X), "R" go relative, "H" stop, "W" set the counter; "I"
//   calibrate: runs to 0; "P?" position as %08X of the 24-bit count; "S?" status word
//   %08X, "SR" clears reboot and check-error bits; "G", "D", "E" write a value or read it
//   back ("?"); "U?", "Z?", "J?", "V?" voltage, temperature, currents, version; "K" with
//   "Rnn" / "Wnn%04X" reads or writes register nn (1 and 0x10 the serial number's low
//   word, 0x11 its high word; a master's 0x13 and 0x14 its own), "KT" the production code,
//   "KL" verifies a download (" OK" or " ER"), "KCR" resets a rack's slaves; "X" switches
//   (NULL: the id becomes 0, PEPROM / PRAM program and run memory); "T" the time-out;
//   "C" first last: every actuator without id takes the next id after first, in line
//   order, up to last, answered with the count of actuators and of those with an id; "#"
//   one presence bit per id (4 ids per bit in grouped systems); "N" base and size, then
//   "L" 16-byte blocks load a firmware image; a master answers "M" requests, speed,
//   heating-up time, trigger delay and supply frequency.
//
// Time: positions move at a speed in counts per second of the system's time; a second of
// the system's time is JORV_TIME_SCALE seconds of wall time (default 1), as for every timer
// of the system. A test may freeze the clock and advance it by hand.
//
// Threading: served in a thread of its own; every public member may be called from any
// thread.

#include "serialwire.h"
#include <simulatortransport.h>

#include <QtCore/QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class SerialLineSimulator
{
public:
    enum class Fault {
        None,
        Silence,   // frames are lost: no answer, no effect
        BadCheck,  // answered, but with the block check off by one
        Nak        // refused: the command character comes back, no effect
    };

    struct Options
    {
        bool rack = false;          // 3-digit addresses, rack masters at 0xF00 + r
        int actuatorsPerRack = 8;   // G of a rack system (32 in system types 10 to 12)
        bool grouped = false;       // one presence bit for four ids (system types 10 to 12)
        serialwire::Check check = serialwire::Check::Crc8;
        QByteArray rackType = "T?"; // what the masters answer to "MT?" ("TP", "TL", ...)
    };

    // Bits of the status word an actuator reports. Single systems report the encoder bit
    // set while the encoder works (the driver reads it inverted).
    static constexpr uint32_t kRebooted = 0x2;
    static constexpr uint32_t kEncoder = 0x8;        // single systems
    static constexpr uint32_t kRunning = 0x10;
    static constexpr uint32_t kCalibrating = 0x20;   // single systems
    static constexpr uint32_t kCurrentSensed = 0x20; // rack systems
    static constexpr uint32_t kCheckError = 0x20000; // single systems; rack systems 0x400
    static constexpr uint32_t kRackCheckError = 0x400;

    struct Request
    {
        int address = -1;       // -1: the address did not read
        int code = -1;          // the command understood, -1 none
        char command = 0;       // the command character
        QByteArray parameter;   // blanks at the end removed
        QByteArray frame;       // from STX to the last check digit
        QByteArray reply;       // the answer sent, ETX included; empty when none
        bool badCheck = false;  // the frame's check did not match: ignored
    };

    // actuators: 0 to 500, numbered 0, 1, ... in line order at the start, with the ids 1,
    // 2, ... and serial numbers 321001, 321002, ...
    explicit SerialLineSimulator(int actuators);
    SerialLineSimulator(int actuators, const Options &options);
    ~SerialLineSimulator();
    SerialLineSimulator(const SerialLineSimulator &) = delete;
    SerialLineSimulator &operator=(const SerialLineSimulator &) = delete;

    int actuatorCount() const;
    int rackCount() const;
    const Options &options() const;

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

    // Per actuator, by its number (which stays with it when it changes places).
    int id(int actuator) const;
    void setId(int actuator, int id);
    // The place on the line, 0 first.
    int linePlace(int actuator) const;
    uint32_t serialNumber(int actuator) const;
    void setSerialNumber(int actuator, uint32_t serial);
    int32_t position(int actuator) const;
    // Sets the counter and stops the actuator there.
    void setPosition(int actuator, int32_t counts);
    int32_t target(int actuator) const;
    bool moving(int actuator) const;
    // The word "S?" answers (moving and calibrating bits included).
    uint32_t statusWord(int actuator) const;
    void setStatusWord(int actuator, uint32_t word);
    // The actuator restarts: stopped, the rebooted bit set, program memory off.
    void reboot(int actuator);
    uint16_t registerValue(int actuator, int reg) const;
    void setRegister(int actuator, int reg, uint16_t value);
    bool timeoutEnabled(int actuator) const;
    bool programMode(int actuator) const;
    // The image loaded since the last "N": its declared size, unloaded bytes 0xFF.
    QByteArray firmware(int actuator) const;
    int blocksLoaded(int actuator) const;

    // Faults on demand: two actuators change places on the line and take each other's ids
    // (each answers at the other's address); an actuator loses its id.
    void swapActuators(int a, int b);
    void loseId(int actuator);
    // A fault of one actuator, or of the whole line, for its next `count` frames (-1 until
    // changed); None ends it.
    void setFault(int actuator, Fault fault, int count = -1);
    void setLineFault(Fault fault, int count = -1);

    // Rack masters: the status character's low bits (default 0x0D).
    void setMasterStatus(int rack, int status);

    // Travel speed in counts per second of the system's time [1000]; 0 or less: at once.
    void setSpeed(double countsPerSecond);
    // Wall seconds per second of the system's time; 0 or less: JORV_TIME_SCALE again.
    void setTimeScale(double scale);
    void setClockFrozen(bool frozen);
    void advanceClock(double seconds);

    // Frames received, newest last.
    std::vector<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Called for every frame, after it was answered or not, in the simulator's thread.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_SERIALLINESIMULATOR_H
