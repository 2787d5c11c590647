#ifndef JVL_EK9000SIMULATOR_H
#define JVL_EK9000SIMULATOR_H

// A Beckhoff EK9000 EtherCAT coupler as its Modbus TCP slave side shows it, for the drivers
// of the spray and steam-box beams behind one:
// - the input image (the terminals' input words) is read with function 4 from input
//   register 0 on;
// - the output image is written with function 16 (or 6) to holding registers 2048 on, and
//   read back with function 4 from input register 2048 on (function 3 from holding register
//   2048 reads it too), so a driver that reconnects takes over what the coupler holds;
// - any unit id is answered, as the coupler does.
// Requests outside an image, or of more registers than one request may carry, get the
// exceptions a Modbus slave gives (2 and 3). A test switches faults on (silence, an
// exception for every request, a disconnect mid-answer, an exception for the requests that
// cover a chosen register) and reads every request back from the log. A device model can
// turn written outputs into inputs through the process hook (sprayvalves.h: the valves of
// the spray beams). Served by the Modbus
// simulator's TCP framing on the simulator base's transport, on 127.0.0.1.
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

class Ek9000Simulator
{
public:
    // First register of the output image (holding registers) and of its read-back (input
    // registers); the input image starts at input register 0.
    static constexpr int kOutputBase = 2048;
    // Largest image of either kind, in 16-bit words.
    static constexpr int kMaxImageWords = 2048;

    enum class Fault {
        None,
        Silent,     // requests go unanswered
        Exception,  // every request is answered with the fault's exception code
        Disconnect  // half the answer is sent, then the connection is dropped
    };

    struct Request
    {
        int unit = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        std::vector<uint16_t> words;  // the registers written (functions 6 and 16)
        int exception = 0;            // the exception code answered, 0 for none
        bool answered = false;
    };

    // Images of kMaxImageWords words each, all zero.
    Ek9000Simulator();
    ~Ek9000Simulator();
    Ek9000Simulator(const Ek9000Simulator &) = delete;
    Ek9000Simulator &operator=(const Ek9000Simulator &) = delete;

    // Modbus TCP on 127.0.0.1; port 0 picks a free one.
    bool listen(uint16_t port = 0);
    uint16_t port() const;
    void stop();
    const sim::Transport &transport() const;
    std::string errorString() const;

    // The sizes of the images the terminals give (1 .. kMaxImageWords each; others are
    // clamped). Registers beyond them answer exception 2.
    void setImageWords(int inputWords, int outputWords);
    int inputWords() const;
    int outputWords() const;

    // The input image word by word (word 0 at input register 0).
    void setInput(int word, uint16_t value);
    void setInputs(int firstWord, const std::vector<uint16_t> &values);
    uint16_t input(int word) const;
    // The output image word by word (word 0 at register 2048), as last written or preset.
    void setOutput(int word, uint16_t value);
    uint16_t output(int word) const;
    std::vector<uint16_t> outputs() const;

    // Called after every write of outputs, in the simulator's thread and under its lock,
    // with the whole output image and the input image to change: a model of the terminals
    // (SprayValves is one). Also called once when set, on the images as they stand.
    typedef std::function<void(const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs)> Process;
    void setProcess(Process process);

    // A fault for the next `count` requests (-1: until changed).
    void setFault(Fault fault, int exceptionCode = 4, int count = -1);
    // Requests of the function (0: any) whose registers include `address` are answered with
    // the exception code, the next `count` of them (-1: until cleared). Several may be set.
    void setExceptionAt(int function, int address, int exceptionCode = 4, int count = -1);
    void clearFaults();

    std::vector<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Called for every request once it was answered or not, in the simulator's thread.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_EK9000SIMULATOR_H
