#ifndef JVL_CPXSIMULATOR_H
#define JVL_CPXSIMULATOR_H

// Festo CPX-FB36 valve terminals for tests and demos: one Modbus TCP listener on 127.0.0.1
// per zone group, each a terminal with its output registers from 40001 (written with
// function 16, read back with function 3) and its input registers from 45392 (read with
// function 3). Anything else is refused with an exception reply (illegal function or
// data address). Faults on demand per terminal; one request log for all of them.
//
// Threading: each terminal serves in a thread of its own (the Modbus simulator's); every
// public member may be called from any thread.

#include <modbussimulator.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class CpxSimulator
{
public:
    static constexpr int kOutputRegister = 40001;
    static constexpr int kInputRegister = 45392;
    // Registers of each area a terminal holds.
    static constexpr int kAreaWords = 512;
    // A steam-box terminal as the driver's default modules lay it out: the I/P converter's
    // output word, the solenoid valves' output word (zone k on bit 2k + 1) and the first of
    // the zones' position input words, one per zone.
    static constexpr int kConverterWord = 2;
    static constexpr int kValveWord = 3;
    static constexpr int kPositionWord = 3;
    static constexpr int kValveZones = 4;

    struct Request
    {
        int group = -1;
        int unit = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        std::vector<uint16_t> words;  // what a write (function 16) carried
    };

    explicit CpxSimulator(int groups = 1);
    ~CpxSimulator();
    CpxSimulator(const CpxSimulator &) = delete;
    CpxSimulator &operator=(const CpxSimulator &) = delete;

    int groups() const;
    // Every terminal on a port of its own (0: free ones; else base, base + 1, ...).
    bool listen(uint16_t basePort = 0);
    uint16_t port(int group) const;
    // "127.0.0.1:<port>" of the group's terminal, as a link setting names it.
    std::string address(int group) const;
    // Stops one terminal's listener (its link is lost) or all of them; listen again on the
    // same port with restart.
    void stop(int group);
    bool restart(int group);
    void stop();
    std::string errorString() const;

    // Faults of one terminal (Modbus simulator kinds): for the next count requests, -1
    // until changed.
    void setFailure(int group, ModbusSimulator::Failure failure, int exceptionCode = 0, int count = -1);

    // Input registers (from 45392) and output registers (from 40001) of a terminal.
    void setInput(int group, int word, uint16_t value);
    uint16_t input(int group, int word) const;
    uint16_t output(int group, int word) const;

    // Whether the steam valves move (off by default): after each write of the outputs, every
    // zone whose solenoid valve is open takes the converter's word as its position input,
    // and keeps it when the valve closes.
    void setValvesFollow(bool follow);

    std::vector<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Each request also goes here (a program's --log); runs in the terminal's thread.
    void setRequestHook(std::function<void(const Request &)> hook);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_CPXSIMULATOR_H
