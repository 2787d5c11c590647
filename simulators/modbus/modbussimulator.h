#ifndef JVL_MODBUSSIMULATOR_H
#define JVL_MODBUSSIMULATOR_H

// A Modbus slave for tests and demos: one register map served over Modbus TCP, RTU over
// TCP (on 127.0.0.1) or RTU/ASCII on a pseudo-terminal, with named failure modes that a
// test switches on. Framing, CRC and LRC are written here independently of the client
// library, so the two check each other. The transport, the failure schedule and the
// request log are the simulator base's (simulators/common).
//
// Threading: the simulator serves in a thread of its own; every public member may be
// called from any thread.

#include <simulatortransport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class ModbusSimulator
{
public:
    enum class Framing { Tcp, RtuOverTcp, Rtu, Ascii };

    enum class Failure {
        None,         // answer normally
        NoAnswer,     // read the request, send nothing
        BadChecksum,  // answer with a corrupted CRC or LRC (TCP: answers normally)
        WrongSlave,   // answer as slave + 1 (checksum valid for that frame)
        Exception,    // answer with the configured exception code
        Disconnect    // send half the answer, then drop the connection (serial: stop there)
    };

    enum Table { Coils, DiscreteInputs, HoldingRegisters, InputRegisters };

    // Every table has `size` entries at addresses 0 .. size-1, all zero.
    explicit ModbusSimulator(int slave = 1, int size = 1000);
    ~ModbusSimulator();
    ModbusSimulator(const ModbusSimulator &) = delete;
    ModbusSimulator &operator=(const ModbusSimulator &) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. Framing Tcp or RtuOverTcp.
    bool listenTcp(Framing framing, uint16_t port = 0);
    uint16_t port() const;
    // Serves on an existing terminal (e.g. one end of a socat pty pair). Framing Rtu or Ascii.
    bool openSerial(Framing framing, const std::string &device);
    // Creates a pseudo-terminal of its own and serves on it; returns the path a client
    // opens, empty on failure. Framing Rtu or Ascii.
    std::string openPty(Framing framing);
    // Any of the three, as a command line names it.
    bool open(Framing framing, const sim::Endpoint &endpoint);
    void stop();
    const sim::Transport &transport() const;
    std::string errorString() const;

    void setSlave(int slave);
    int slave() const;

    // Failure for the next `count` requests addressed to this slave (-1: until changed).
    void setFailure(Failure failure, int exceptionCode = 0, int count = -1);
    Failure failure() const;

    // A device of several slaves behind the one transport: once set, every request frame
    // goes to it instead of the built-in slave, register map and failure modes. It gets the
    // unit id, the request PDU (function code first) and the frame as received (RTU: unit,
    // PDU, CRC; TCP: MBAP header and PDU; ASCII: the characters between ':' and CR LF) and
    // returns the response PDU, or nothing to stay silent; it may set *failure to have the
    // answer corrupted or cut (BadChecksum, WrongSlave, Disconnect). Requests to unit 0
    // (serial) are broadcasts: the device acts on them, and its answer is not sent. Runs
    // in the simulator's thread; set it before serving starts.
    typedef std::function<std::vector<uint8_t>(int unit, const std::vector<uint8_t> &pdu,
                                                const std::vector<uint8_t> &frame, Failure *failure)>
        Device;
    void setDevice(Device device);

    void setValue(Table table, int address, uint16_t value);
    uint16_t value(Table table, int address) const;

    // Requests addressed to this slave so far, and the PDU of the last one.
    int requestCount() const;
    std::vector<uint8_t> lastRequestPdu() const;

    static uint16_t crc16(const uint8_t *data, size_t length);  // as sent: high byte first
    static uint8_t lrc(const uint8_t *data, size_t length);
    static Failure failureFromName(const std::string &name, bool *ok = nullptr);

    // A fault of one device of several (a terminal, a slave) as a command line names it,
    // "<device>:<name>[:<code>]" (--failure 1:exception:4), and a preset of one of its
    // registers, "<device>:<register>=<value>" (--set 1:1999=5000). False for a malformed
    // text or an unknown fault name.
    struct DeviceFault
    {
        int device = 0;
        Failure failure = Failure::None;
        int code = 0;
    };
    struct DeviceSetting
    {
        int device = 0;
        int address = 0;
        int value = 0;
    };
    static bool deviceFaultFromText(const std::string &text, DeviceFault *fault);
    static bool deviceSettingFromText(const std::string &text, DeviceSetting *setting);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_MODBUSSIMULATOR_H
