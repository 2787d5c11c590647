/*
 * Serves a Modbus slave whose data are four in-memory tables, or whose answers come from a device
 * callback. The transport calls serve() with a connection's received bytes; it cuts out whole
 * requests, obtains a response PDU from process() or the callback, and wraps it in the framing the
 * request came in. process() takes scheduled failures and serve() applies those that spoil the
 * frame or the connection. One mutex guards the data shared with the public methods. The framing
 * lies outside it, so each opening method stops the transport before changing it.
 */
#include "modbussimulator.h"

#include <cstdlib>

#include <faultschedule.h>
#include <requestlog.h>

#include <algorithm>
#include <mutex>

namespace jvl {

namespace {

int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // serve() takes a negative digit as a corrupted frame.
    return -1;
}

} // namespace

struct ModbusSimulator::Private
{
    // Guards slave, tables, failures, log and device.
    mutable std::mutex mutex;
    int slave;
    // Indexed by Table. Coils and discrete inputs use a whole cell each, holding 0 or 1.
    std::vector<uint16_t> tables[4];
    sim::FaultSchedule<Failure> failures;
    sim::RequestLog<std::vector<uint8_t>> log{1};
    ModbusSimulator::Device device;
    Framing framing = Framing::Tcp;
    // Declared last, so it is destroyed first, while the members its callback uses still exist.
    sim::Transport transport{[this](sim::Connection &c) { serve(c); }};

    void serve(sim::Connection &c);
    // Answers one request PDU; returns the response PDU, empty for no answer.
    std::vector<uint8_t> process(const std::vector<uint8_t> &pdu, Failure *applied);
};

ModbusSimulator::ModbusSimulator(int slave, int size) : d(new Private)
{
    d->slave = slave;
    d->failures.setRefusal(Failure::Exception, "a Modbus exception (code, default 4: slave device failure)", 4);
    // The tables share one size, at least one cell, and valid addresses run from 0 to size - 1.
    for (auto &t : d->tables)
        t.assign(size_t(size > 0 ? size : 1), 0);
}

ModbusSimulator::~ModbusSimulator()
{
    stop();
}

bool ModbusSimulator::listenTcp(Framing framing, uint16_t port)
{
    d->transport.stop();
    d->framing = framing;
    return d->transport.listen(port);
}

uint16_t ModbusSimulator::port() const
{
    return d->transport.port();
}

bool ModbusSimulator::openSerial(Framing framing, const std::string &device)
{
    d->transport.stop();
    d->framing = framing;
    return d->transport.openSerial(device);
}

std::string ModbusSimulator::openPty(Framing framing)
{
    d->transport.stop();
    d->framing = framing;
    return d->transport.openPty();
}

bool ModbusSimulator::open(Framing framing, const sim::Endpoint &endpoint)
{
    d->transport.stop();
    d->framing = framing;
    return d->transport.open(endpoint);
}

void ModbusSimulator::stop()
{
    d->transport.stop();
}

const sim::Transport &ModbusSimulator::transport() const
{
    return d->transport;
}

std::string ModbusSimulator::errorString() const
{
    return d->transport.errorString();
}

void ModbusSimulator::setSlave(int slave)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->slave = slave;
}

int ModbusSimulator::slave() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->slave;
}

// Each request that reaches process() draws on this schedule. A device callback bypasses it and
// reports a failure of its own through its last argument.
void ModbusSimulator::setFailure(Failure failure, int exceptionCode, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.set(failure, exceptionCode, count);
}

ModbusSimulator::Failure ModbusSimulator::failure() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->failures.fault();
}

// serve() copies the callback for each request, so a change counts from the next one. A call
// already running goes on with the old copy, so what that callback refers to must outlive it. An
// empty callback brings the tables back.
void ModbusSimulator::setDevice(Device device)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->device = std::move(device);
}

void ModbusSimulator::setValue(Table table, int address, uint16_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto &t = d->tables[table];
    // An address outside the table is ignored. For the bit tables a non-zero value becomes 1, so
    // 500 written to a coil reads back as 1.
    if (address >= 0 && size_t(address) < t.size())
        t[size_t(address)] = (table == Coils || table == DiscreteInputs) ? (value ? 1 : 0) : value;
}

uint16_t ModbusSimulator::value(Table table, int address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto &t = d->tables[table];
    // An address outside the table reads as 0, just like a cell that holds 0.
    return address >= 0 && size_t(address) < t.size() ? t[size_t(address)] : 0;
}

// Counts what process() handled, failed requests and broadcasts included; requests for another
// slave or answered by a device callback are not in it.
int ModbusSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

std::vector<uint8_t> ModbusSimulator::lastRequestPdu() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.last();
}

uint16_t ModbusSimulator::crc16(const uint8_t *data, size_t length)
{
    // Table-free form of the Modbus CRC (reflected polynomial 0xA001, start 0xFFFF);
    // returned with the byte that goes first on the wire in the high half.
    unsigned crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xA001u : 0u);
    }
    // For 01 03 00 00 00 01 the register ends as 0x0A84. Modbus sends its low byte first, so the
    // result is 0x840A and callers write the high half, then the low.
    return uint16_t(((crc & 0xFF) << 8) | (crc >> 8));
}

uint8_t ModbusSimulator::lrc(const uint8_t *data, size_t length)
{
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    // The two's complement of the sum, so data and LRC add up to 0 modulo 256: 01 03 00 00 00 01
    // sums to 5 and gives 0xFB. The outer mask turns 0x100 into 0 when the sum is 0.
    return uint8_t((0x100 - (sum & 0xFF)) & 0xFF);
}

ModbusSimulator::Failure ModbusSimulator::failureFromName(const std::string &name, bool *ok)
{
    static const struct { const char *name; Failure failure; } kNames[] = {
        {"none", Failure::None},          {"no-answer", Failure::NoAnswer},
        {"bad-checksum", Failure::BadChecksum}, {"wrong-slave", Failure::WrongSlave},
        {"exception", Failure::Exception},       {"disconnect", Failure::Disconnect}};
    for (const auto &n : kNames) {
        if (name == n.name) {
            if (ok)
                *ok = true;
            return n.failure;
        }
    }
    // None is also the result for the name "none", so a caller that must notice an unknown name
    // has to pass ok.
    if (ok)
        *ok = false;
    return Failure::None;
}

bool ModbusSimulator::deviceFaultFromText(const std::string &text, DeviceFault *fault)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    // "3:exception:2" leaves "exception:2" here; the second colon then splits off code 2, and atoi
    // on the full text stops at the first colon with device 3. The result is filled in even for an
    // unknown name, so it counts only when true is returned.
    std::string name = text.substr(colon + 1);
    fault->code = 0;
    const size_t second = name.find(':');
    if (second != std::string::npos) {
        fault->code = atoi(name.c_str() + second + 1);
        name.resize(second);
    }
    fault->device = atoi(text.c_str());
    bool ok = false;
    fault->failure = failureFromName(name, &ok);
    return ok;
}

bool ModbusSimulator::deviceSettingFromText(const std::string &text, DeviceSetting *setting)
{
    const size_t colon = text.find(':');
    const size_t eq = text.find('=');
    // "3:10=500" passes and yields 3, 10 and 500, each atoi stopping at the next separator. On
    // failure the setting is left untouched.
    if (colon == std::string::npos || eq == std::string::npos || eq < colon)
        return false;
    *setting = DeviceSetting{atoi(text.c_str()), atoi(text.c_str() + colon + 1), atoi(text.c_str() + eq + 1)};
    return true;
}

// Length of the request PDU at the front of buf (function code first), 0 when more
// bytes are needed, -1 when the function code gives no way to frame it.
static int RequestPduLength(const uint8_t *pdu, size_t available)
{
    if (available < 1)
        return 0;
    switch (pdu[0]) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        // Function code, address and a count or value: 1 + 2 + 2 bytes.
        return 5;
    case 15: case 16:
        // The byte count at index 5 follows code, address and quantity, so nothing can be said
        // before six bytes are there. Writing two registers gives 6 + 4 = 10.
        return available < 6 ? 0 : 6 + pdu[5];
    case 23:
        // Two address and quantity pairs come before the byte count here, which puts it at index
        // 9.
        return available < 10 ? 0 : 10 + pdu[9];
    case 17:
        return 1;
    default:
        return -1;
    }
}

void ModbusSimulator::Private::serve(sim::Connection &c)
{
    auto &buf = c.received();
    // One delivery may hold several requests, or part of one. A return leaves an unfinished
    // request in the buffer for the next call; a continue goes on to the request behind it.
    while (c.isOpen()) {
        std::vector<uint8_t> pdu;
        std::vector<uint8_t> frameBytes;  // the request as received, for a device
        int unit = 0;
        uint16_t tid = 0;
        if (framing == Framing::Tcp) {
            // Transaction id, protocol id and length take two bytes each, the unit one.
            if (buf.size() < 7)
                return;
            const size_t length = size_t((buf[4] << 8) | buf[5]);
            // The length counts the unit and the PDU, so 2 is a bare function code and 254 the
            // largest PDU of 253 bytes. A five-byte read request has length 6 and fills 12 bytes
            // in all.
            if (length < 2 || length > 254) {  // not Modbus: drop what we have
                buf.clear();
                return;
            }
            if (buf.size() < 6 + length)
                return;
            tid = uint16_t((buf[0] << 8) | buf[1]);
            unit = buf[6];
            frameBytes.assign(buf.begin(), buf.begin() + 6 + long(length));
            pdu.assign(buf.begin() + 7, buf.begin() + 6 + long(length));
            buf.erase(buf.begin(), buf.begin() + 6 + long(length));
        } else if (framing == Framing::Ascii) {
            auto colon = std::find(buf.begin(), buf.end(), uint8_t(':'));
            if (colon == buf.end()) {
                buf.clear();
                return;
            }
            // Whatever stands before the colon belongs to no frame. The colon itself stays in the
            // buffer, so an unfinished line is found again on the next call.
            buf.erase(buf.begin(), colon);
            auto lf = std::find(buf.begin(), buf.end(), uint8_t('\n'));
            if (lf == buf.end())
                return;
            std::vector<uint8_t> line(buf.begin() + 1, lf);
            frameBytes = line;
            buf.erase(buf.begin(), lf + 1);
            // The copy for the device was taken before this, so it keeps the carriage return.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Unit, function code and LRC are the least a frame can hold, three bytes or six
            // digits, and an odd count cannot be paired.
            if (line.size() < 6 || line.size() % 2)
                continue;
            std::vector<uint8_t> bytes;
            bool good = true;
            for (size_t i = 0; i < line.size(); i += 2) {
                const int hi = HexDigit(line[i]);
                const int lo = HexDigit(line[i + 1]);
                good = good && hi >= 0 && lo >= 0;
                bytes.push_back(uint8_t((hi << 4) | lo));
            }
            if (!good || ModbusSimulator::lrc(bytes.data(), bytes.size() - 1) != bytes.back())
                continue;  // a slave stays silent on a corrupted frame
            unit = bytes[0];
            pdu.assign(bytes.begin() + 1, bytes.end() - 1);
        } else {
            if (buf.size() < 2)
                return;
            // RTU has no length field, so the function code behind the unit has to tell where the
            // request ends.
            const int length = RequestPduLength(buf.data() + 1, buf.size() - 1);
            if (length < 0) {
                // With no known end there is no next frame to find either, so all buffered bytes
                // go.
                buf.clear();
                return;
            }
            if (length == 0 || buf.size() < size_t(1 + length + 2))
                return;
            // Unit, PDU and two CRC bytes: a five-byte read request makes a frame of 8.
            const size_t frame = size_t(1 + length + 2);
            const uint16_t crc = ModbusSimulator::crc16(buf.data(), frame - 2);
            const bool good = crc == uint16_t((buf[frame - 2] << 8) | buf[frame - 1]);
            unit = buf[0];
            pdu.assign(buf.begin() + 1, buf.begin() + 1 + length);
            frameBytes.assign(buf.begin(), buf.begin() + long(frame));
            buf.erase(buf.begin(), buf.begin() + long(frame));
            if (!good) {
                buf.clear();  // lost sync: start again with the next request
                continue;
            }
        }

        int mySlave;
        ModbusSimulator::Device dev;
        {
            // Copied so that the lock is free again before the callback runs, which may take long
            // or call back into the simulator, and before process() locks the same mutex, which is
            // not recursive.
            std::lock_guard<std::mutex> lock(mutex);
            mySlave = slave;
            dev = device;
        }
        // On the serial framings unit 0 addresses every slave and gets no answer. In TCP it is one
        // more way to reach this slave.
        const bool broadcast = unit == 0 && framing != Framing::Tcp;
        Failure applied = Failure::None;
        std::vector<uint8_t> rsp;
        int refusalCode = 0;
        // With a device the refusal is settled here, before the callback sees the request. It
        // answers with the function code's top bit set, 03 becoming 83, and the refusal code.
        if (dev && sim::WireFaults::process().takeRefusal(&refusalCode)) {
            rsp = {uint8_t(pdu[0] | 0x80), uint8_t(refusalCode)};
        } else if (dev) {
            rsp = dev(unit, pdu, frameBytes, &applied);
        } else {
            if (framing == Framing::Tcp) {
                if (unit != mySlave && unit != 0xFF && unit != 0)
                    continue;
            } else if (unit != mySlave && !broadcast) {
                continue;
            }
            // A broadcast comes through here too, so its writes take effect although the reply is
            // dropped below.
            rsp = process(pdu, &applied);
        }
        if (rsp.empty() || broadcast)
            continue;
        int answerUnit = unit;
        if (applied == Failure::WrongSlave)
            answerUnit = (unit + 1) & 0xFF;

        std::vector<uint8_t> out;
        if (framing == Framing::Tcp) {
            // The length counts the unit byte as well as the PDU. The request's transaction id
            // goes back unchanged, so that the client can match the answer. There is no checksum
            // here, so BadChecksum changes nothing in this framing.
            const size_t length = rsp.size() + 1;
            out = {uint8_t(tid >> 8), uint8_t(tid), 0, 0, uint8_t(length >> 8), uint8_t(length),
                   uint8_t(answerUnit)};
            out.insert(out.end(), rsp.begin(), rsp.end());
        } else {
            std::vector<uint8_t> frame;
            frame.push_back(uint8_t(answerUnit));
            frame.insert(frame.end(), rsp.begin(), rsp.end());
            if (framing == Framing::Ascii) {
                // Taken over the binary bytes, before they are turned into hex digits.
                uint8_t l = ModbusSimulator::lrc(frame.data(), frame.size());
                if (applied == Failure::BadChecksum)
                    l = uint8_t(l + 1);
                frame.push_back(l);
                static const char kHex[] = "0123456789ABCDEF";
                out.push_back(':');
                for (uint8_t b : frame) {
                    out.push_back(uint8_t(kHex[b >> 4]));
                    out.push_back(uint8_t(kHex[b & 0xF]));
                }
                out.push_back('\r');
                out.push_back('\n');
            } else {
                uint16_t crc = ModbusSimulator::crc16(frame.data(), frame.size());
                // Spoils only the low half, the second CRC byte on the wire; the first stays
                // right.
                if (applied == Failure::BadChecksum)
                    crc ^= 0x00FF;
                frame.push_back(uint8_t(crc >> 8));
                frame.push_back(uint8_t(crc));
                out = frame;
            }
        }
        // The reply is built in full first, since the disconnect failure sends a part of it before
        // dropping the connection.
        if (applied == Failure::Disconnect)
            c.sendPartAndDrop(out);
        else
            c.send(out);
    }
}

std::vector<uint8_t> ModbusSimulator::Private::process(const std::vector<uint8_t> &pdu,
                                                       Failure *applied)
{
    // Held to the end, so a response cannot mix values from before and after a concurrent
    // setValue(). The PDU must not be empty; serve() sees to that in each framing.
    std::lock_guard<std::mutex> lock(mutex);
    log.add(pdu);

    const uint8_t fc = pdu[0];
    auto exception = [fc](int code) { return std::vector<uint8_t>{uint8_t(fc | 0x80), uint8_t(code)}; };
    int code = 0;
    const Failure f = failures.take(&code);
    // NoAnswer and Exception return before the tables are touched. The other failures go on as
    // usual, so a write is carried out even though serve() then spoils its reply.
    if (f != Failure::None) {
        *applied = f;
        if (f == Failure::NoAnswer)
            return {};
        if (f == Failure::Exception)
            return exception(code);
    }

    // Reads a big-endian word, or 0 where the PDU is too short. In 03 00 0A 00 02 the address
    // at(1) is 10 and the quantity at(3) is 2; a read without its quantity gets 0 and is refused
    // with exception 3.
    auto at = [&](size_t i) { return i + 1 < pdu.size() ? int((pdu[i] << 8) | pdu[i + 1]) : 0; };
    const int addr = at(1);
    const int nb = at(3);
    std::vector<uint8_t> rsp{fc};

    auto inRange = [&](Table table, int a, int n) {
        // The range may end exactly at the table's end: with 100 cells, address 98 and quantity 2
        // pass.
        return a >= 0 && n >= 0 && size_t(a) + size_t(n) <= tables[table].size();
    };

    switch (fc) {
    case 1:
    case 2: {
        const Table table = fc == 1 ? Coils : DiscreteInputs;
        // The quantity is judged before the address, so a request wrong in both gets exception 3,
        // not 2. The limit also keeps the byte count, at most 250, within one byte.
        if (nb < 1 || nb > 2000)
            return exception(3);
        if (!inRange(table, addr, nb))
            return exception(2);
        // Ten bits need (10 + 7) / 8 = 2 bytes. The first address goes to the lowest bit, and the
        // six unused bits of the second byte stay 0.
        const int bytes = (nb + 7) / 8;
        rsp.push_back(uint8_t(bytes));
        for (int i = 0; i < bytes; ++i) {
            uint8_t b = 0;
            for (int k = 0; k < 8 && i * 8 + k < nb; ++k)
                if (tables[table][size_t(addr + i * 8 + k)])
                    b |= uint8_t(1 << k);
            rsp.push_back(b);
        }
        return rsp;
    }
    case 3:
    case 4: {
        const Table table = fc == 3 ? HoldingRegisters : InputRegisters;
        if (nb < 1 || nb > 125)
            return exception(3);
        if (!inRange(table, addr, nb))
            return exception(2);
        rsp.push_back(uint8_t(nb * 2));
        for (int i = 0; i < nb; ++i) {
            const uint16_t v = tables[table][size_t(addr + i)];
            rsp.push_back(uint8_t(v >> 8));
            rsp.push_back(uint8_t(v));
        }
        return rsp;
    }
    case 5:
        // Here the second word is a value, not a quantity: 0xFF00 switches on, 0 switches off.
        if (nb != 0xFF00 && nb != 0)
            return exception(3);
        if (!inRange(Coils, addr, 1))
            return exception(2);
        tables[Coils][size_t(addr)] = nb ? 1 : 0;
        return pdu;
    case 6:
        if (!inRange(HoldingRegisters, addr, 1))
            return exception(2);
        tables[HoldingRegisters][size_t(addr)] = uint16_t(nb);
        return pdu;
    case 15: {
        // The length tests run before the data are read and prove that all of them are there. Ten
        // coils need a byte count of 2 and a PDU of 8 bytes.
        if (nb < 1 || nb > 1968 || pdu.size() < 6 || pdu[5] != (nb + 7) / 8
            || pdu.size() != size_t(6 + pdu[5]))
            return exception(3);
        if (!inRange(Coils, addr, nb))
            return exception(2);
        for (int i = 0; i < nb; ++i)
            tables[Coils][size_t(addr + i)] = (pdu[size_t(6 + i / 8)] >> (i % 8)) & 1;
        return {fc, pdu[1], pdu[2], pdu[3], pdu[4]};
    }
    case 16: {
        if (nb < 1 || nb > 123 || pdu.size() < 6 || pdu[5] != nb * 2
            || pdu.size() != size_t(6 + pdu[5]))
            return exception(3);
        // The whole range is tested before the first write, so a refused request changes no
        // register.
        if (!inRange(HoldingRegisters, addr, nb))
            return exception(2);
        for (int i = 0; i < nb; ++i)
            tables[HoldingRegisters][size_t(addr + i)] = uint16_t(at(size_t(6 + 2 * i)));
        return {fc, pdu[1], pdu[2], pdu[3], pdu[4]};
    }
    case 23: {
        const int writeAddr = at(5);
        const int writeNb = at(7);
        if (nb < 1 || nb > 125 || writeNb < 1 || writeNb > 121 || pdu.size() < 10
            || pdu[9] != writeNb * 2 || pdu.size() != size_t(10 + pdu[9]))
            return exception(3);
        if (!inRange(HoldingRegisters, addr, nb) || !inRange(HoldingRegisters, writeAddr, writeNb))
            return exception(2);
        // The write comes before the read, so where the ranges overlap the answer holds the new
        // values: writing 7 to register 10 and reading it in the same request returns 7.
        for (int i = 0; i < writeNb; ++i)
            tables[HoldingRegisters][size_t(writeAddr + i)] = uint16_t(at(size_t(10 + 2 * i)));
        rsp.push_back(uint8_t(nb * 2));
        for (int i = 0; i < nb; ++i) {
            const uint16_t v = tables[HoldingRegisters][size_t(addr + i)];
            rsp.push_back(uint8_t(v >> 8));
            rsp.push_back(uint8_t(v));
        }
        return rsp;
    }
    case 17: {
        static const char kId[] = "JORV-SIM";
        // Slave id, run indicator and the text without its terminating zero: 2 + 9 - 1 = 10.
        rsp.push_back(uint8_t(2 + sizeof kId - 1));
        rsp.push_back(uint8_t(slave));
        rsp.push_back(0xFF);  // run indicator: on
        rsp.insert(rsp.end(), kId, kId + sizeof kId - 1);
        return rsp;
    }
    // Reached through TCP and ASCII; in the RTU framings serve() has already discarded a function
    // code it cannot measure.
    default:
        return exception(1);
    }
}

} // namespace jvl
