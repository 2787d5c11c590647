/*
 * Answers Modbus requests from two in-memory register images, inputs and outputs. The transport
 * hands each request to serve(), which decodes it, applies any fault that is due, otherwise lets
 * answer() read or write the images, and logs the outcome. A write to the outputs runs the process
 * callback, which can change the inputs before the reply goes out. The public setters and getters
 * work on the same images and fault settings under one mutex, so a request sees a change wholly or
 * not at all.
 */
#include "ek9000simulator.h"

#include <faultschedule.h>
#include <modbussimulator.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <algorithm>
#include <mutex>

namespace jvl {

namespace {

const size_t kLogLimit = 20000;
// The most registers one request may read or write (Modbus application protocol).
const int kMaxReadCount = 125;
const int kMaxWriteCount = 123;

// Reads a big-endian word at byte i; a PDU too short to hold it gives 0, so a read request without
// its count field has count 0 and gets exception 3.
uint16_t Word(const std::vector<uint8_t> &pdu, size_t i)
{
    return i + 1 < pdu.size() ? uint16_t((pdu[i] << 8) | pdu[i + 1]) : 0;
}

struct AddressException
{
    // 0 matches every function code.
    int function = 0;
    int address = 0;
    int code = 4;
    // Requests still to be refused; a negative value never counts down, so the entry stays until
    // clearFaults().
    int remaining = -1;
};

} // namespace

// The mutex guards the images, their sizes, the process, the faults and the log. Both vectors keep
// kMaxImageWords elements whatever inputWords and outputWords say, so a range checked against
// those sizes lies inside the vector.
struct Ek9000Simulator::Private
{
    mutable std::mutex mutex;
    ModbusSimulator transport{1, 1};
    std::vector<uint16_t> inputs = std::vector<uint16_t>(kMaxImageWords, 0);
    std::vector<uint16_t> outputs = std::vector<uint16_t>(kMaxImageWords, 0);
    int inputWords = kMaxImageWords;
    int outputWords = kMaxImageWords;
    Process process;
    sim::FaultSchedule<Fault> fault;
    std::vector<AddressException> addressExceptions;
    sim::RequestLog<Request> log{kLogLimit};

    // The exception code set for this request's registers, 0 for none.
    int takeAddressException(const Request &request);
    std::vector<uint8_t> serve(int unit, const std::vector<uint8_t> &pdu, ModbusSimulator::Failure *failure);
    std::vector<uint8_t> answer(Request &request, const std::vector<uint8_t> &pdu);
};

// Matches when the entry's register lies anywhere in the requested range: address 10 with count 4
// covers 10 to 13. A count of 0 is treated as one register. The oldest matching entry wins, and
// only its count goes down.
int Ek9000Simulator::Private::takeAddressException(const Request &request)
{
    const int last = request.address + std::max(request.count, 1) - 1;
    for (auto it = addressExceptions.begin(); it != addressExceptions.end(); ++it) {
        if ((it->function != 0 && it->function != request.function) || it->address < request.address
            || it->address > last)
            continue;
        // Copied first, as the erase below invalidates the iterator.
        const int code = it->code;
        if (it->remaining > 0 && --it->remaining == 0)
            addressExceptions.erase(it);
        return code;
    }
    return 0;
}

std::vector<uint8_t> Ek9000Simulator::Private::answer(Request &request, const std::vector<uint8_t> &pdu)
{
    const uint8_t fc = uint8_t(request.function);
    auto exception = [&](int code) {
        request.exception = code;
        return std::vector<uint8_t>{uint8_t(fc | 0x80), uint8_t(code)};
    };
    // The caller has checked the range. At most 125 registers make 250 data bytes, which fits the
    // one-byte length field.
    auto read = [&](const std::vector<uint16_t> &image, int first) {
        std::vector<uint8_t> rsp{fc, uint8_t(request.count * 2)};
        for (int i = 0; i < request.count; ++i) {
            const uint16_t v = image[size_t(first + i)];
            rsp.push_back(uint8_t(v >> 8));
            rsp.push_back(uint8_t(v));
        }
        return rsp;
    };
    // Negative for an address below the output area, which inOutputs then rejects.
    const int outputWord = request.address - kOutputBase;
    const bool inOutputs = outputWord >= 0 && outputWord + request.count <= outputWords;

    switch (fc) {
    case 3:
    case 4:
        if (request.count < 1 || request.count > kMaxReadCount)
            return exception(3);
        // The outputs can be read with functions 3 and 4, the inputs with function 4 only;
        // function 3 on an input address ends in exception 2.
        if (inOutputs)
            return read(outputs, outputWord);
        if (fc == 4 && request.address >= 0 && request.address + request.count <= inputWords)
            return read(inputs, request.address);
        return exception(2);
    case 6:
    case 16: {
        // The byte count and the PDU length must both agree with the register count: 2 registers
        // need pdu[5] = 4 and 10 bytes in all. This also ensures that request.words holds exactly
        // count words for the copy below. The size test has to come before pdu[5] is read.
        if (fc == 16 && (request.count < 1 || request.count > kMaxWriteCount || pdu.size() < 6
                         || pdu[5] != request.count * 2 || pdu.size() != size_t(6 + pdu[5])))
            return exception(3);
        if (!inOutputs)
            return exception(2);
        std::copy(request.words.begin(), request.words.end(), outputs.begin() + outputWord);
        // The output words are the valves' set-points, for the control port's "setpoints"
        // read-out.
        for (uint16_t word : request.words)
            sim::SetpointWatch::process().note(word);
        // Runs with the mutex held by serve(), so the callback must work on the two images it is
        // given; calling a locking member of the simulator from it would deadlock.
        if (process)
            process(outputs, inputs);
        // Function 6 echoes the request; function 16 returns only its function code, address and
        // count, the first 5 bytes.
        return fc == 6 ? pdu : std::vector<uint8_t>(pdu.begin(), pdu.begin() + 5);
    }
    default:
        return exception(1);
    }
}

std::vector<uint8_t> Ek9000Simulator::Private::serve(int unit, const std::vector<uint8_t> &pdu,
                                                     ModbusSimulator::Failure *failure)
{
    std::lock_guard<std::mutex> lock(mutex);
    Request request;
    request.unit = unit;
    request.function = pdu.empty() ? 0 : pdu[0];
    request.address = Word(pdu, 1);
    request.count = Word(pdu, 3);
    if (request.function == 16) {
        // The count is the sender's claim, so the loop also stops at the end of the PDU.
        for (int i = 0; i < request.count && size_t(6 + 2 * i + 1) < pdu.size(); ++i)
            request.words.push_back(Word(pdu, size_t(6 + 2 * i)));
    } else if (request.function == 6) {
        // Function 6 carries its value where the others carry a count, so the count read above is
        // replaced by 1.
        request.words.push_back(Word(pdu, 3));
        request.count = 1;
    }

    std::vector<uint8_t> rsp;
    int code = 0;
    const Fault f = fault.take(&code);
    // Taken before the fault is looked at, so an address entry's count goes down even when the
    // request is then left silent or refused by the general fault.
    const int chosen = takeAddressException(request);
    if (f == Fault::Silent) {
        // nothing is answered
    } else if (f == Fault::Exception || chosen != 0) {
        // The general fault's code goes before the address entry's. answer() is not called, so a
        // refused write leaves the outputs unchanged and does not run the process.
        request.exception = f == Fault::Exception ? code : chosen;
        rsp = {uint8_t(request.function | 0x80), uint8_t(request.exception)};
    } else {
        // The request is still carried out: a write changes the outputs although the transport is
        // told to disconnect.
        if (f == Fault::Disconnect)
            *failure = ModbusSimulator::Failure::Disconnect;
        rsp = answer(request, pdu);
    }
    request.answered = !rsp.empty();
    log.add(request);
    return rsp;
}

Ek9000Simulator::Ek9000Simulator() : d(new Private)
{
    d->transport.setDevice([this](int unit, const std::vector<uint8_t> &pdu, const std::vector<uint8_t> &,
                                  ModbusSimulator::Failure *failure) { return d->serve(unit, pdu, failure); });
}

Ek9000Simulator::~Ek9000Simulator()
{
    // Members are destroyed in reverse order, so the log, faults and images would go before the
    // transport whose device callback uses them.
    stop();
}

bool Ek9000Simulator::listen(uint16_t port)
{
    return d->transport.listenTcp(ModbusSimulator::Framing::Tcp, port);
}

uint16_t Ek9000Simulator::port() const
{
    return d->transport.port();
}

void Ek9000Simulator::stop()
{
    d->transport.stop();
}

const sim::Transport &Ek9000Simulator::transport() const
{
    return d->transport.transport();
}

std::string Ek9000Simulator::errorString() const
{
    return d->transport.errorString();
}

// Moves only the limits that requests are checked against, each kept between 1 and kMaxImageWords.
// The words beyond a smaller limit keep their values and can still be set and read through the
// members below.
void Ek9000Simulator::setImageWords(int inputWords, int outputWords)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->inputWords = std::min(std::max(inputWords, 1), kMaxImageWords);
    d->outputWords = std::min(std::max(outputWords, 1), kMaxImageWords);
}

int Ek9000Simulator::inputWords() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->inputWords;
}

int Ek9000Simulator::outputWords() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->outputWords;
}

void Ek9000Simulator::setInput(int word, uint16_t value)
{
    setInputs(word, {value});
}

// Words outside the image are skipped one by one: three values from word -1 on drop the first and
// set words 0 and 1.
void Ek9000Simulator::setInputs(int firstWord, const std::vector<uint16_t> &values)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (size_t i = 0; i < values.size(); ++i) {
        const long word = long(firstWord) + long(i);
        if (word >= 0 && word < kMaxImageWords)
            d->inputs[size_t(word)] = values[i];
    }
}

uint16_t Ek9000Simulator::input(int word) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return word >= 0 && word < kMaxImageWords ? d->inputs[size_t(word)] : 0;
}

// Changes the image only; unlike a write by request, it neither runs the process nor notes a
// set-point.
void Ek9000Simulator::setOutput(int word, uint16_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (word >= 0 && word < kMaxImageWords)
        d->outputs[size_t(word)] = value;
}

uint16_t Ek9000Simulator::output(int word) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return word >= 0 && word < kMaxImageWords ? d->outputs[size_t(word)] : 0;
}

std::vector<uint16_t> Ek9000Simulator::outputs() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return std::vector<uint16_t>(d->outputs.begin(), d->outputs.begin() + d->outputWords);
}

// Runs the callback at once under the mutex, so the rule against calling back into the simulator
// holds here too. An empty process ends the model and leaves the inputs as they last stood.
void Ek9000Simulator::setProcess(Process process)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->process = std::move(process);
    // The model's inputs stand before the first read, not only after the first write.
    if (d->process)
        d->process(d->outputs, d->inputs);
}

void Ek9000Simulator::setFault(Fault fault, int exceptionCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->fault.set(fault, exceptionCode, count);
}

// Entries add up rather than replace each other. With function 0, address 10, code 2 and count 3,
// the next three requests that touch register 10 get exception 2; a count of 0 adds nothing.
void Ek9000Simulator::setExceptionAt(int function, int address, int exceptionCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (count != 0)
        d->addressExceptions.push_back(AddressException{function, address, exceptionCode, count});
}

void Ek9000Simulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->fault.set(Fault::None);
    d->addressExceptions.clear();
}

std::vector<Ek9000Simulator::Request> Ek9000Simulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.requests();
}

int Ek9000Simulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

void Ek9000Simulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void Ek9000Simulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.setHook(std::move(log));
}

} // namespace jvl
