#ifndef JVL_DESIMULATOR_H
#define JVL_DESIMULATOR_H

// The DE actuator controllers behind a serial-to-Ethernet converter, for tests and demos:
// one listener on 127.0.0.1 per converter port, each passing its RS-485 line through as the
// converter does. Every actuator on a line answers to its bus address; an address is known
// from its first request on, starting at position 50.
//
// A request is "[<address>:<command>(:<parameter>)*]" in Latin-1 with no terminator; bytes
// before its "[" are ignored. One reply per request:
//
//   STATUS                -> "[<a>:POSITION:<position>:<feedback>]" (both the position)
//   SET POINT:<n>         -> "[<a>:ACK]"; the actuator stands at n at once
//   VERSION               -> "[<a>:1.99]"
//   GETLIMITS             -> "[<a>:<lower>:<upper>]" (5 and 95; setEdges)
//   GETSLOPE              -> "[<a>:POSITION:<slope>:<offset>]" (9000 and -4100 at first)
//   SETSLOPE:<s>:<o>      -> "[<a>:ACK]"; GETSLOPE answers with them from then on
//   SETADCOFS, GETADCOFS  -> "[<a>:ADO:<offset>]" (SETADCOFS zeroes it first)
//   SETADCOFSMAN:<n>      -> "[<a>:ADO:<n>]"
//   ADC                   -> "[<a>:ADC:<counts>]" (2048)
//   EDGE, VOLT:ON|OFF     -> "[<a>:ACK]"
// Anything else between brackets gets "[<a>:NAK]".
//
// As an echo service (setEcho) a port sends back every byte unchanged instead.
//
// As a DE scanner interface board (setScannerMode) a port ignores what it receives and sends
// profile frames unasked: 509 bytes each, "EF BE", the scan start and stop, the number of
// databoxes, the scan direction, the centre databox and 250 databox values, every field of
// two bytes little-endian. A frame goes out whole, in two segments, behind junk bytes,
// incomplete (its rest never comes) or twice in one write.
//
// Threading: every port is served in a thread of its own; every public member may be called
// from any thread.

#include <simulatortransport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jvl {

class DeSimulator
{
public:
    enum class Fault {
        None,
        Silence,       // the request is lost on the line: no reply
        Nak,           // "[<a>:NAK]" whatever was asked, no effect
        LeadingCrLf,   // CR LF goes out before the reply
        Split,         // the reply goes out in two segments, the second after the delay
        Late,          // the reply goes out only after the delay (ms)
        Disconnect,    // half the reply is sent, then the connection dropped
    };

    // One profile frame of a scanner interface board.
    struct ScannerFrame
    {
        uint16_t scanStart = 0;
        uint16_t scanStop = 0;
        uint8_t databoxes = 0;     // values of the profile in the frame
        uint8_t direction = 0;     // not 0: the centre counts from the far end
        uint8_t centre = 0;        // index of the centre databox
        std::vector<uint16_t> values;  // the first 250 go into the frame, the rest 0
    };
    enum class FrameForm {
        Whole,
        Split,        // two segments, the second after the delay
        JunkPrefix,   // a few bytes that begin no frame, then the frame, in one write
        Incomplete,   // the first half only
        BackToBack,   // the frame twice in one write
    };
    static constexpr int kScannerFrameSize = 509;
    static std::vector<uint8_t> EncodeScannerFrame(const ScannerFrame &frame);

    struct Request
    {
        int port = 0;          // index of the converter port, from 0
        std::string request;   // "[...]" as received
        std::string reply;     // as sent (whole), empty without one
        bool answered = false;
    };

    // ports: converter ports, 1 to 8 (clamped).
    explicit DeSimulator(int ports = 1);
    ~DeSimulator();
    DeSimulator(const DeSimulator &) = delete;
    DeSimulator &operator=(const DeSimulator &) = delete;

    int portCount() const;
    // Opens every port on 127.0.0.1; first port 0 picks free ports, otherwise port i serves
    // firstPort + i. False, with every port stopped, when one cannot be opened.
    bool listen(uint16_t firstPort = 0);
    uint16_t port(int index) const;
    // Stops serving: every connection drops and the listeners close.
    void stop();
    std::string errorString() const;

    void setEcho(bool echo);
    void setScannerMode(bool scanner);
    // Sends the frame in the form to every client of the port at the next tick (5 ms); the
    // delay of Split in milliseconds of wall time. Nothing goes to a port without a client.
    void sendScannerFrame(int port, const ScannerFrame &frame, FrameForm form = FrameForm::Whole, int delayMs = 50);
    // Clients connected to the port now.
    int connectionCount(int port) const;

    // A fault for the next `count` requests of any port (-1: until changed); None ends it.
    // The delay of Split and Late in milliseconds of wall time.
    void setFault(Fault fault, int delayMs = 0, int count = -1);
    // The actuators of these addresses never answer (a dead controller); empty: all answer.
    void setSilentAddresses(const std::set<std::string> &addresses);

    // The replies of these addresses are held back and go out in one write with the line's
    // next reply (on the same connection), before it: late by the requester's time-out, as
    // the requester asks again only then. Empty: none held.
    void setHeldAddresses(const std::set<std::string> &addresses);

    // The actuators of these addresses acknowledge setpoints but never move (a jammed
    // spindle); empty: all move.
    void setStuckAddresses(const std::set<std::string> &addresses);

    // The travel every actuator reports to GETLIMITS; not reported: "[<a>:NAK]" instead.
    void setEdges(bool reported, int lower = 5, int upper = 95);

    // The position of an actuator (50 before its first setpoint); -1 for an address that
    // never asked.
    int position(const std::string &address) const;
    // Puts an actuator at a position, as if it had been moved there by hand.
    void setPosition(const std::string &address, int position);

    std::vector<Request> requests() const;
    int requestCount() const;
    // Requests received on one port.
    int requestCount(int port) const;
    void clearRequests();
    // Called for every request, in the port's thread, after it was answered or not.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_DESIMULATOR_H
