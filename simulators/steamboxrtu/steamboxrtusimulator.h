#ifndef JVL_STEAMBOXRTUSIMULATOR_H
#define JVL_STEAMBOXRTUSIMULATOR_H

// Steam-box slaves 1 .. S on one Modbus RTU line, for tests and demos: served as RTU frames
// over TCP on 127.0.0.1 or as RTU on a terminal (a pty of its own or one end of a socat pty
// pair). Each slave holds kRegisters holding registers from address 0: function 16 writes
// them, function 3 reads them; anything else is refused with an exception reply (illegal
// function, illegal data address, illegal data value for counts beyond one request). A
// request to a slave id outside 1 .. S gets no answer, as on a line where nobody has that
// address. Faults on demand per slave; one request log for the line, the written words
// included.
//
// Threading: the line serves in a thread of its own (the Modbus simulator's); every public
// member may be called from any thread.

#include <modbussimulator.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class SteamboxRtuSimulator
{
public:
    static constexpr int kRegisters = 4096;

    struct Request
    {
        int slave = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        std::vector<uint16_t> words;  // the values written by function 16
    };

    explicit SteamboxRtuSimulator(int slaves = 1);
    ~SteamboxRtuSimulator();
    SteamboxRtuSimulator(const SteamboxRtuSimulator &) = delete;
    SteamboxRtuSimulator &operator=(const SteamboxRtuSimulator &) = delete;

    int slaves() const;

    // Valves that move: a set-point written to a slave's registers 999 .. 1006 (its eight
    // valves) sets the valve's position register 1999 .. 2006 at once, so a driver reads back
    // what it wrote, as from a box whose valves reached their set-points. Off by default:
    // the registers then change only by writes and setRegister.
    void setValvesFollow(bool follow);

    // RTU frames over TCP on 127.0.0.1 (port 0: a free one).
    bool listen(uint16_t port = 0);
    uint16_t port() const;
    // "127.0.0.1:<port>", as a link setting names it.
    std::string address() const;
    // RTU on an existing terminal, or on a pty of its own (its path, empty on failure).
    bool openSerial(const std::string &device);
    std::string openPty();
    bool open(const sim::Endpoint &endpoint);
    std::string announcement() const;
    void stop();
    std::string errorString() const;

    // Faults of one slave (Modbus simulator kinds) for its next count requests, -1 until
    // changed.
    void setFailure(int slave, ModbusSimulator::Failure failure, int exceptionCode = 0, int count = -1);

    void setRegister(int slave, int address, uint16_t value);
    uint16_t registerValue(int slave, int address) const;

    std::vector<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Each request also goes here (a program's --log); runs in the line's thread.
    void setRequestHook(std::function<void(const Request &)> hook);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_STEAMBOXRTUSIMULATOR_H
