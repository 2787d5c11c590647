#ifndef JVL_TASOWHEELSIMULATOR_H
#define JVL_TASOWHEELSIMULATOR_H

// A line of Tasowheel slave controllers for tests and demos: several Modbus RTU slaves
// served on one RTU-over-TCP listener on 127.0.0.1 or on one pseudo-terminal, each with the
// holding registers of a Tasowheel controller. Actuators move toward the setpoint written
// to registers 5 and 6; pressure sensors report a pressure in register 10. Register 4 with
// FF in its high byte resets a controller, register 0xAC04 gives it a new slave id that
// takes effect at the reset, and register 0xAC7F locks or opens the setup registers. Faults
// are switched on per unit; every request is logged. Served by the Modbus simulator's
// framing on the simulator base's transport.
//
// Threading: served in a thread of its own; every public member may be called from any
// thread.

#include <simulatortransport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class TasoWheelSimulator
{
public:
    enum class Kind { Actuator, PressureSensor };
    enum class Fault {
        None,
        Silent,     // requests go unanswered
        Exception,  // every request answered with the fault's exception code
        Stuck,      // the actuator does not move: each run ends at once with a location error
        BadCheck,   // answered with a corrupted CRC
        Disconnect  // half the answer is sent, then the connection dropped (a pty: no more)
    };

    // The value of register 0xAC7F that opens the setup registers for writing.
    static constexpr uint16_t kRegisterLockOpen = 0x5A5A;

    struct Request
    {
        int slave = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        std::vector<uint16_t> words;   // written registers (function 16)
        std::vector<uint8_t> frame;    // the request as it came off the line
        bool answered = false;
    };

    TasoWheelSimulator();
    ~TasoWheelSimulator();
    TasoWheelSimulator(const TasoWheelSimulator &) = delete;
    TasoWheelSimulator &operator=(const TasoWheelSimulator &) = delete;

    // Adds a unit answering to slaveId; returns its index (0, 1, ...). Add units first.
    int addUnit(int slaveId, Kind kind = Kind::Actuator);
    int unitCount() const;

    // Transports: RTU frames over TCP on 127.0.0.1 (port 0 picks one), or RTU on a
    // pseudo-terminal of its own (returns the path a client opens, empty on failure) or on
    // an existing terminal (one end of a socat pty pair).
    bool listenRtuOverTcp(uint16_t port = 0);
    uint16_t port() const;
    std::string openPty();
    bool openSerial(const std::string &device);
    // Any of the three, as a command line names it.
    bool open(const sim::Endpoint &endpoint);
    void stop();
    const sim::Transport &transport() const;
    std::string errorString() const;

    // Per unit, by index.
    int slaveId(int unit) const;
    void setSlaveId(int unit, int slaveId);
    uint16_t registerValue(int unit, int address) const;
    void setRegister(int unit, int address, uint16_t value);
    void setFault(int unit, Fault fault, int exceptionCode = 4);
    void setRegisterLockOpen(int unit, bool open);
    void setFirmware(int unit, int major, int minor);
    void setPressure(int unit, double bar);
    // Feedback in % of travel (0 % = count 0, 100 % = 65535); stops any run. The unit stands
    // there: its set-point registers 5/6 hold that position.
    void setPosition(int unit, double percent);
    double position(int unit) const;
    // The setpoint count last written to registers 5 and 6.
    int32_t setpointCount(int unit) const;
    int resetCount(int unit) const;

    // Travel speed of every actuator in % per second [10]; 0 or less: instantly there.
    void setSpeed(double percentPerSecond);

    std::vector<Request> requests() const;
    void clearRequests();
    // Called for every request, after it was answered or not, in the simulator's thread.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_TASOWHEELSIMULATOR_H
