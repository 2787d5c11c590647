/*
 * Simulates a line of actuators, optionally grouped in racks under masters, that answers framed
 * commands. Bytes from the transport enter Private::receive(), which cuts them into frames;
 * serve() finds the addressee, applies the faults and builds the reply, while actuatorCommand()
 * and masterCommand() carry the command out. No timer drives the motion: advance() moves the
 * actuators by the time passed since its last call, so code that reads or changes motion calls it
 * first. One mutex guards the simulated state, and the methods of Private that work on it expect
 * the caller to hold it.
 */
#include "seriallinesimulator.h"

#include <faultschedule.h>
#include <requestlog.h>
#include <setpointwatch.h>

#include <jorvvocabulary/actuatorvocabulary.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace jvl {

namespace {

typedef std::chrono::steady_clock Clock;
typedef ActuatorCommand C;

const size_t kLogLimit = 20000;
const int kMaxActuators = 500;
// The start address of a firmware image until an 'N' command sets another.
const int kFirmwareBase = 0x8000;
const int kFirmwareLimit = 0x7000;
const int kPollingWidth = serialwire::PollingWidth;
const double kDefaultSpeed = 1000.0;
const int kPendingLimit = 4096;

// Takes the variable only when the whole text is a number above 0; "2x", "0" or an unset variable
// give 1.0. The scale divides wall time, so 2 makes the simulation run at half speed.
double ScaleFromEnvironment()
{
    const char *text = getenv("JORV_TIME_SCALE");
    char *end = nullptr;
    const double scale = text ? strtod(text, &end) : 0.0;
    return text && end != text && *end == '\0' && scale > 0 ? scale : 1.0;
}

// Pads but does not cut: Hex(26, 4) is "001A", and a value too large for the width makes the field
// longer. Positions are masked to 24 bits before they come here.
QByteArray Hex(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

// The text as hexadecimal; -1 when it does not read.
qint64 ReadHex(const QByteArray &text)
{
    return serialwire::ReadHex(text);
}

// Reads the low 24 bits as two's complement: 0x7FFFFF stays 8388607, 0x800000 becomes -8388608 and
// 0xFFFFFF becomes -1.
int32_t SignExtend24(qint64 value)
{
    const int32_t v = int32_t(value & 0xFFFFFF);
    return v >= 0x800000 ? v - 0x1000000 : v;
}

// The settings a rack master takes for its whole rack.
bool IsRackWide(char command)
{
    // Where char is signed, 0xDC and its like are negative and would not equal the constants
    // without this conversion.
    const uchar c = uchar(command);
    return c == 'M' || c == 'G' || c == 0xDC || c == 0xC4 || c == 0xD6;
}

// The index in the vector names the same unit for good, while id and place can change. The id is
// the address on the line, 0 for none, and several units may share one. The place is the order
// along the line; it decides who answers for a shared id and in which order ids are handed out.
struct Actuator
{
    int id = 0;
    int place = 0;
    uint32_t serial = 0;
    // Kept as a fraction, so that many short steps add up; it is rounded only where a whole count
    // is needed.
    double position = 0.0;
    int32_t target = 0;
    bool moving = false;
    bool calibrating = false;
    // Holds the bits that stay until cleared. Running and calibrating are added by wordOf() from
    // the flags above.
    uint32_t word = 0;
    // Registers 1, 16 and 17 of the 'K' command are not kept here but in serial.
    std::map<int, uint16_t> registers;
    // Stored and read back by 'G' only; the motion uses Private::speed.
    qint64 speed = 0;
    qint64 laggingMax = 0;
    qint64 encoderMode = 1;
    qint64 triggerDelay = 0;
    bool timeout = true;
    // While this is false, 'L' blocks are acknowledged but not stored.
    bool program = false;
    int firmwareBase = kFirmwareBase;
    QByteArray firmware;
    // One flag for each 16 bytes of the firmware image, set when that block has been loaded.
    std::vector<bool> blocks;
    sim::FaultSchedule<SerialLineSimulator::Fault> fault;
};

struct Master
{
    // Only the low four bits go out: pollingField() sends 0x40 | 0x0D, the character 'M'.
    int status = 0x0D;
    int operationMode = 0;
    qint64 currentSenseCycles = 0;
    qint64 heatingUpTime = 0;
    qint64 triggerDelay = 0;
    qint64 speed = 0;
};

// What an actuator or master makes of one frame.
struct Outcome
{
    int code = -1;
    bool answer = false;
    QByteArray data;
};

} // namespace

struct SerialLineSimulator::Private
{
    explicit Private(int count, const Options &o)
        : options(o), transport([this](sim::Connection &c) { receive(c); })
    {
        // At least 1, because the number of racks and an actuator's rack are found by dividing by
        // it.
        options.actuatorsPerRack = std::max(1, options.actuatorsPerRack);
        actuators.resize(size_t(std::max(0, std::min(kMaxActuators, count))));
        for (size_t i = 0; i < actuators.size(); ++i) {
            Actuator &a = actuators[i];
            a.id = int(i) + 1;
            a.place = int(i);
            a.serial = uint32_t(321001 + i);
            a.word = options.rack ? kCurrentSensed : kEncoder;
            a.registers[6] = 243;
            a.registers[7] = uint16_t(i + 1);
        }
        // Rounds up, so a partly filled rack has a master too: 10 actuators at 8 per rack give (10
        // + 7) / 8 = 2.
        const int racks = options.rack ? (int(actuators.size()) + options.actuatorsPerRack - 1) / options.actuatorsPerRack
                                       : 0;
        masters.resize(size_t(racks));
    }

    mutable std::mutex mutex;
    Options options;
    std::vector<Actuator> actuators;
    // Empty when the line has no racks; the command code tests this to decide whether masters
    // exist.
    std::vector<Master> masters;
    double speed = kDefaultSpeed;
    double scale = ScaleFromEnvironment();
    bool frozen = false;
    Clock::time_point lastWall = Clock::now();
    sim::FaultSchedule<Fault> lineFault;
    sim::RequestLog<Request> log{kLogLimit};
    // Declared last, so it is destroyed first, before the members its callback works on.
    sim::Transport transport;

    Actuator *actuator(int index)
    {
        return index >= 0 && size_t(index) < actuators.size() ? &actuators[size_t(index)] : nullptr;
    }
    int broadcast() const { return serialwire::BroadcastAddress(options.rack); }
    // Maps an address to an index in masters, counted from FirstRackMaster; -1 outside rack mode
    // or when there is no such rack.
    int masterIndex(int address) const
    {
        const int r = address - serialwire::FirstRackMaster;
        return options.rack && r >= 0 && r < int(masters.size()) ? r : -1;
    }
    uint32_t checkErrorBit() const { return options.rack ? kRackCheckError : kCheckError; }
    // Calibrating is reported only on lines without racks; in rack mode such a move shows as
    // running alone.
    uint32_t wordOf(const Actuator &a) const
    {
        uint32_t w = a.word;
        if (a.moving)
            w |= kRunning;
        if (a.calibrating && !options.rack)
            w |= kCalibrating;
        return w;
    }

    void advance();
    void move(double seconds);
    void receive(sim::Connection &c);
    QByteArray serve(Request &request);
    Outcome actuatorCommand(Actuator &a, char command, const QByteArray &parameter, bool broadcast);
    Outcome masterCommand(int rack, char command, const QByteArray &parameter);
    QByteArray pollingField(int code) const;
    Outcome count(const QByteArray &parameter);
    QByteArray frame(int code, int address, const QByteArray &data, bool refused) const;
};

// lastWall moves on even while the clock is frozen, so the frozen time is not made up afterwards.
// Example: 0.1 s of wall time at scale 2 is 0.05 s of simulated time, or 50 counts at speed 1000.
void SerialLineSimulator::Private::advance()
{
    const Clock::time_point now = Clock::now();
    const double wall = std::chrono::duration<double>(now - lastWall).count();
    lastWall = now;
    move(frozen ? 0.0 : wall / scale);
}

void SerialLineSimulator::Private::move(double seconds)
{
    // A speed of 0 or less gives an infinite step, so the target is reached at the next call, even
    // with 0 seconds on a frozen clock.
    const double step = speed > 0 ? seconds * speed : HUGE_VAL;
    for (Actuator &a : actuators) {
        if (!a.moving)
            continue;
        const double distance = a.target - a.position;
        // Lands exactly on the target instead of overshooting: from 900 toward 1000 a step of 150
        // ends at 1000 and clears both flags.
        if (std::fabs(distance) <= step) {
            a.position = a.target;
            a.moving = false;
            a.calibrating = false;
        } else {
            a.position += distance > 0 ? step : -step;
        }
    }
}

QByteArray SerialLineSimulator::Private::frame(int code, int address, const QByteArray &data, bool refused) const
{
    return serialwire::Frame(code, address, data, options.rack, options.check, refused);
}

void SerialLineSimulator::Private::receive(sim::Connection &c)
{
    // A frame not yet complete stays in the connection's buffer and is cut again with the
    // bytes that follow, so each connection keeps its own partial frame.
    std::vector<uint8_t> &in = c.received();
    // Replies are collected under the lock and sent after it is released, so a slow send does not
    // hold up the public methods.
    std::vector<uint8_t> out;
    {
        std::lock_guard<std::mutex> lock(mutex);
        advance();
        // A new cutter for each call: it scans the kept bytes again from the start of the
        // unfinished frame.
        serialwire::Cutter cutter;
        size_t consumed = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const serialwire::Cutter::Result result = cutter.push(char(in[i]), options.check);
            if (result == serialwire::Cutter::Result::None) {
                // Bytes outside a frame are given up at once. After a frame has started, consumed
                // stays at its first byte until the frame is complete.
                if (!cutter.started())
                    consumed = i + 1;
                continue;
            }
            consumed = i + 1;
            Request request;
            request.frame = cutter.frame();
            request.badCheck = result == serialwire::Cutter::Result::BadCheck;
            const QByteArray reply = serve(request);
            request.reply = reply;
            // Logged after serve() has filled in the address, command and code, so unanswered
            // requests appear as well.
            log.add(request);
            out.insert(out.end(), reply.begin(), reply.end());
        }
        // A line of noise that never ends a frame is dropped rather than kept.
        if (in.size() - consumed > size_t(kPendingLimit))
            consumed = in.size();
        in.erase(in.begin(), in.begin() + long(consumed));
    }
    if (!out.empty())
        c.send(out);
}

// The address follows the first character, with 2 digits or, in rack mode, 3; then comes the
// command, then the parameter. Without racks the command is at index 3 and the parameter starts at
// 4. The last three characters of the frame are not part of the parameter.
QByteArray SerialLineSimulator::Private::serve(Request &request)
{
    const int width = options.rack ? 3 : 2;
    if (request.frame.size() < width + 2)
        return QByteArray();
    request.address = int(serialwire::ReadHex(request.frame.mid(1, width)));
    request.command = request.frame.at(width + 1);
    const int dataStart = width + 2;
    QByteArray parameter = request.frame.mid(dataStart, request.frame.size() - 3 - dataStart);
    // Trailing blanks are padding; without this a padded "?" or "R" would not match the
    // comparisons further on.
    while (parameter.endsWith(' '))
        parameter.chop(1);
    request.parameter = parameter;

    // Actuators that share an id all take the command; the first on the line answers.
    std::vector<Actuator *> sharing;
    for (Actuator &a : actuators) {
        if (a.id != 0 && a.id == request.address)
            sharing.push_back(&a);
    }
    // The vector keeps its order when swapActuators() exchanges places, so the order on the line
    // has to be sorted out here.
    std::sort(sharing.begin(), sharing.end(), [](const Actuator *x, const Actuator *y) { return x->place < y->place; });
    Actuator *addressed = sharing.empty() ? nullptr : sharing.front();
    if (request.badCheck) {
        // The actuator notes the broken frame in its status word and does not answer.
        if (addressed)
            addressed->word |= checkErrorBit();
        return QByteArray();
    }
    // Taken only after the check has passed, so broken frames do not use up a line fault. Silence
    // returns before the command is carried out, so nothing changes.
    const Fault line = lineFault.take();
    if (line == Fault::Silence)
        return QByteArray();

    Outcome outcome;
    int replyAddress = request.address;
    Fault fault = line;
    if (request.address == broadcast()) {
        for (Actuator &a : actuators) {
            // Each actuator carries the command out; the last outcome supplies the code that
            // decides below whether the line answers. When all of them are silent the code stays
            // -1 and there is no reply.
            if (a.fault.take() != Fault::Silence)
                outcome = actuatorCommand(a, request.command, parameter, true);
        }
        // A stand-by actuator supplies the code, so polls and counts are answered on an empty line
        // too.
        if (actuators.empty()) {
            Actuator none;
            outcome = actuatorCommand(none, request.command, parameter, true);
        }
        const int code = outcome.code;
        if (code == int(C::CountAllActuators)) {
            outcome = count(parameter);
        } else if (serialwire::IsPollingCode(code)) {
            outcome.answer = true;
        } else if (!masters.empty() && IsRackWide(request.command)) {
            // The rack masters take the rack-wide settings; the first one answers.
            for (size_t r = masters.size(); r-- > 0;)
                outcome = masterCommand(int(r), request.command, parameter);
        } else {
            // Of the remaining broadcasts, only the timeout commands and the two program switches
            // are answered. The range test relies on the timeout codes being numbered from Set to
            // Disable.
            outcome.answer = (code >= int(C::SetActuatorTimeout) && code <= int(C::DisableActuatorTimeout))
                             || code == int(C::ActivateEPROMProgram) || code == int(C::ActivateRAMProgram);
        }
    } else if (masterIndex(request.address) >= 0) {
        outcome = masterCommand(masterIndex(request.address), request.command, parameter);
    } else if (addressed) {
        const Fault own = addressed->fault.take();
        if (own == Fault::Silence)
            return QByteArray();
        // A fault of the line takes precedence over the actuator's own.
        if (fault == Fault::None)
            fault = own;
        // A refusal leaves the command undone. The code comes from the first table entry with this
        // command character, and a character not in the table gets silence.
        if (fault == Fault::Nak) {
            request.code = -1;
            for (int code = 1; code < ActuatorCommandCount; ++code) {
                if (ActuatorCommandInfo(code).command == uchar(request.command)) {
                    request.code = code;
                    break;
                }
            }
            return request.code < 0 ? QByteArray() : frame(request.code, replyAddress, parameter, true);
        }
        // The results of the others are dropped; only the first one's outcome becomes the reply.
        for (size_t i = 1; i < sharing.size(); ++i) {
            if (sharing[i]->fault.take() != Fault::Silence)
                actuatorCommand(*sharing[i], request.command, parameter, false);
        }
        outcome = actuatorCommand(*addressed, request.command, parameter, false);
    } else {
        return QByteArray();
    }
    // Set before the silent return, so the log shows what was understood even when nothing is
    // sent.
    request.code = outcome.code;
    if (!outcome.answer || outcome.code < 0)
        return QByteArray();
    QByteArray reply = frame(outcome.code, replyAddress, outcome.data, false);
    // The command has been carried out; only the reply is spoiled. Adding 1 modulo 256 always
    // gives a different check: 4A becomes 4B and FF becomes 00.
    if (fault == Fault::BadCheck) {
        const int colon = reply.lastIndexOf(':');
        const int check = int(ReadHex(reply.mid(colon + 1, 2)));
        reply.replace(colon + 1, 2, Hex((check + 1) & 0xFF, 2));
    }
    return reply;
}

// The parameter holds two numbers; units without an id get those from the first + 1 up to the
// second, in line order. Example: "0003" with four such units hands out 1, 2 and 3 and reports
// "0403": four on the line, three with an id. Ids already set are kept, and unreadable numbers get
// no answer.
Outcome SerialLineSimulator::Private::count(const QByteArray &parameter)
{
    Outcome outcome;
    outcome.code = int(C::CountAllActuators);
    const int width = options.rack ? 3 : 2;
    const qint64 first = ReadHex(parameter.left(width));
    const qint64 last = ReadHex(parameter.mid(width, width));
    if (first < 0 || last < 0)
        return outcome;
    std::vector<Actuator *> line;
    for (Actuator &a : actuators) {
        // A silent actuator is neither counted nor numbered.
        if (a.fault.fault() != Fault::Silence)
            line.push_back(&a);
    }
    std::sort(line.begin(), line.end(), [](const Actuator *x, const Actuator *y) { return x->place < y->place; });
    int next = int(first) + 1;
    int withId = 0;
    for (Actuator *a : line) {
        if (a->id == 0 && next <= last)
            a->id = next++;
        withId += a->id != 0 ? 1 : 0;
    }
    outcome.answer = true;
    outcome.data = Hex(int(line.size()), width) + Hex(withId, width);
    return outcome;
}

// Each character carries four flags in its low bits. Id 6 is bit 1 of character 1; with grouped
// presence, ids 5 to 8 share bit 1 of character 0. Actuators without an id or set to silence leave
// no mark.
QByteArray SerialLineSimulator::Private::pollingField(int code) const
{
    QByteArray field(kPollingWidth, serialwire::PollingFill);
    if (code == int(C::ReadMasterStatus)) {
        for (size_t r = 0; r < masters.size() && int(r) < kPollingWidth; ++r)
            field[int(r)] = char(0x40 | (masters[r].status & 0x0F));
        return field;
    }
    for (const Actuator &a : actuators) {
        if (a.id < 1 || a.fault.fault() == Fault::Silence)
            continue;
        const uint32_t w = wordOf(a);
        if (code == int(C::RequestActuatorErrors) && !(w & (kRebooted | checkErrorBit())))
            continue;
        if (code == int(C::RequestMotorsRunning) && !a.moving)
            continue;
        const int t = a.id - 1;
        const int g = options.grouped ? t / 4 : t;
        // Ids beyond the field's width are left out.
        if (g / 4 < kPollingWidth)
            field[g / 4] = char(field.at(g / 4) | (1 << (g % 4)));
    }
    return field;
}

// By default the parameter is echoed as the reply's data, and a broadcast gets no answer. A
// parameter that does not read as hexadecimal gives value -1, so most writes are then acknowledged
// without changing anything. An unknown command returns an empty Outcome and so gets no reply.
Outcome SerialLineSimulator::Private::actuatorCommand(Actuator &a, char command, const QByteArray &p, bool broadcast)
{
    Outcome o;
    o.answer = !broadcast;
    o.data = p;
    const bool read = p == "?";
    const qint64 value = ReadHex(p);
    switch (uchar(command)) {
    case 'A':
    case 'R':
        o.code = command == 'A' ? int(C::GoToPosition) : int(C::GoRelative);
        if (value >= 0) {
            // 'R' counts from the present rounded position, not from the previous target: at 100.4
            // the parameter FFFFFE (-2) gives 98.
            a.target = command == 'A' ? SignExtend24(value) : int32_t(std::lround(a.position)) + SignExtend24(value);
            // A move to the present position ends at once and does not show as running.
            a.moving = a.target != a.position;
            a.calibrating = false;
            jvl::sim::SetpointWatch::process().note(a.target);
        }
        break;
    case 'H':
        o.code = int(C::StopPositioning);
        // Stops on a whole count, and position and target are made equal so that nothing remains
        // to travel.
        a.target = int32_t(std::lround(a.position));
        a.position = a.target;
        a.moving = a.calibrating = false;
        break;
    case 'W':
        o.code = int(C::WriteActuatorPosition);
        if (value >= 0) {
            a.position = a.target = SignExtend24(value);
            a.moving = a.calibrating = false;
        }
        break;
    case 'I':
        o.code = p.isEmpty() ? int(C::InitMaxPosition) : int(C::CalibrateActuator);
        // Both forms travel to 0. The calibrating flag needs a distance to cover, because move()
        // clears it on arrival.
        a.target = 0;
        a.moving = a.position != 0;
        a.calibrating = a.moving;
        break;
    case 'P':
        o.code = int(C::ReadActuatorPosition);
        // A 24-bit value in 8 digits: -1 is sent as "00FFFFFF".
        o.data = Hex(int32_t(std::lround(a.position)) & 0xFFFFFF, 8);
        break;
    case 'S':
        if (p == "R") {
            o.code = int(C::ResetActuatorStatus);
            // The one command that clears the reboot and check error bits.
            a.word &= ~(kRebooted | checkErrorBit());
        } else {
            o.code = int(C::ReadActuatorStatus);
            o.data = Hex(wordOf(a), 8);
        }
        break;
    case 'G':
    case 'D':
    case 'E': {
        qint64 &stored = command == 'G' ? a.speed : command == 'D' ? a.laggingMax : a.encoderMode;
        const int writeCode = command == 'G' ? int(C::WriteActuatorSpeed)
                              : command == 'D' ? int(C::WriteLaggingMax) : int(C::WriteEncoderMode);
        // Relies on each read code following directly after its write code.
        o.code = read ? writeCode + 1 : writeCode;
        if (read)
            o.data = Hex(stored, 8);
        else if (value >= 0)
            stored = value;
        break;
    }
    case 'U':
        o.code = int(C::ReadActuatorVoltage);
        // Without racks the unit is 0.0321: 24 / 0.0321 rounds to 748, sent as "2EC0000". In racks
        // 24000 is sent as "005DC0".
        o.data = options.rack ? Hex(24000, 6) : Hex(std::lround(24 / 0.0321), 3) + "0000";
        break;
    case 'Z':
        o.code = int(C::ReadActuatorTemperature);
        o.data = options.rack ? Hex(400, 6) : Hex(400, 3) + "0000";
        break;
    case 'J':
        o.code = p.isEmpty() ? int(C::MeasureMotorCurrents) : int(C::ReadMotorCurrents);
        // Two currents of 3 digits each in steps of 0.00325: 1.0 gives 308 and 0.5 gives 154, so
        // "13409A".
        if (!p.isEmpty())
            o.data = Hex(std::lround(1.0 / 0.00325), 3) + Hex(std::lround(0.5 / 0.00325), 3);
        break;
    case 'Y':
        o.code = int(C::WriteMotorCurrent);
        break;
    case 'V':
        o.code = int(C::ReadVersionInfo);
        o.data = options.rack ? QByteArray("321") : QByteArray("01230456");
        break;
    case 'B':
        o.code = int(C::ReadLvdtPosition);
        o.data = "0000";
        break;
    case 'Q':
        o.code = int(C::ReadBallValveInfo);
        o.data = "005A";
        break;
    case 'O':
        o.code = int(C::ReadWaveRatio);
        o.data = "0000";
        break;
    case 'T':
        o.code = p == "??" ? int(C::SetActuatorTimeout) : p == "R" ? int(C::ResetActuatorTimeout)
                 : p == "ON" ? int(C::EnableActuatorTimeout) : p == "OFF" ? int(C::DisableActuatorTimeout)
                              : int(C::ReadActuatorTimeout);
        if (o.code == int(C::EnableActuatorTimeout) || o.code == int(C::DisableActuatorTimeout))
            a.timeout = o.code == int(C::EnableActuatorTimeout);
        // These answers carry no data, so the echoed parameter is removed.
        o.data.clear();
        break;
    case 'X': {
        static const std::map<QByteArray, C> switches = {
            {"M0", C::DeactivateManualMode}, {"M1", C::ActivateManualMode}, {"B0", C::DeactivateBlockMode},
            {"B1", C::ActivateBlockMode}, {"NULL", C::ResetActuatorIdToZero}, {"PEPROM", C::ActivateEPROMProgram},
            {"PRAM", C::ActivateRAMProgram}, {"D", C::DisableWritingEEPROM}, {"E", C::EnableWritingEEPROM},
            {"SMINUS", C::SetBallValveModeMinus}, {"SPLUS", C::SetBallValveModePlus}, {"SFREE", C::SetBallValveFree}};
        // The text must match exactly; anything else gets no answer. Of the switches known here,
        // only the three handled below change the simulated state.
        const auto found = switches.find(p);
        if (found == switches.end())
            return Outcome();
        o.code = int(found->second);
        if (found->second == C::ResetActuatorIdToZero)
            a.id = 0;   // after the answer, which still comes from the old address
        else if (found->second == C::ActivateEPROMProgram)
            a.program = true;
        else if (found->second == C::ActivateRAMProgram)
            a.program = false;
        break;
    }
    case 'N':
        o.code = int(C::SetNumberOfBytes);
        // Four digits of base address and four of size start a new download and drop the old
        // image. "80000020" means base 0x8000 and 32 bytes, hence two blocks; sizes are rounded up
        // to whole blocks and the image starts as FF.
        if (p.size() == 8 && ReadHex(p.left(4)) >= 0 && ReadHex(p.mid(4)) >= 0) {
            a.firmwareBase = int(ReadHex(p.left(4)));
            const int size = int(std::min<qint64>(ReadHex(p.mid(4)), kFirmwareLimit));
            a.firmware = QByteArray(size, char(0xFF));
            a.blocks.assign(size_t((size + 15) / 16), false);
        }
        break;
    case 'L': {
        o.code = int(C::DownLoadFirmware);
        const qint64 address = ReadHex(p.left(4));
        const QByteArray bytes = QByteArray::fromHex(p.mid(4));
        const qint64 offset = address - a.firmwareBase;
        // A block is stored only in program mode, on a 16-byte boundary, with exactly 16 bytes and
        // inside the image; otherwise it is acknowledged but ignored. With base 0x8000, address
        // 8010 is offset 16 and sets flag 1.
        if (a.program && address >= 0 && offset >= 0 && offset % 16 == 0 && bytes.size() == 16
            && offset + 16 <= a.firmware.size()) {
            a.firmware.replace(int(offset), 16, bytes);
            a.blocks[size_t(offset / 16)] = true;
        }
        break;
    }
    case 'C':
        // Supplies the code only; the numbering itself is done by count() when serve() handles the
        // broadcast.
        o.code = int(C::CountAllActuators);
        break;
    case '#':
    case '!':
    case '$':
    case '%':
        // The line's fields, whoever is asked.
        o.code = command == '#' ? int(C::QueryActuatorsPresent) : command == '!' ? int(C::RequestActuatorErrors)
                 : command == '$' ? int(C::RequestMotorsRunning) : int(C::ReadMasterStatus);
        o.data = pollingField(o.code);
        break;
    case 'K':
        if (p.startsWith('R') || p.startsWith('W')) {
            static const std::map<int, C> reads = {
                {1, C::ReadSerialNumber}, {2, C::ReadPositionOffsHigh}, {3, C::ReadPositionOffsLow},
                {4, C::ReadAdConverterOffset}, {5, C::ReadAdConverterSlope}, {6, C::ReadTemperatureLimit},
                {7, C::ReadActuatorNumber}, {8, C::ReadPositionOffsBlock}, {9, C::ReadLvdtOffset},
                {10, C::ReadLvdtSlope}, {13, C::ReadLvdtSetup}, {16, C::ReadSerialNbrLowWord},
                {17, C::ReadSerialNbrHighWord}};
            // Two digits of register number, then four of value when writing. "W07000C" puts 12
            // into register 7, and "R07" then answers "R07000C".
            const qint64 reg = ReadHex(p.mid(1, 2));
            if (reg < 0)
                return Outcome();
            const auto found = reads.find(int(reg));
            const bool write = p.startsWith('W');
            o.code = found == reads.end() ? int(C::ReadSerialNumber) : int(found->second);
            if (write) {
                // Registers 1 to 8 rely on their write codes being numbered in a row.
                o.code = reg >= 1 && reg <= 8 ? int(C::WriteSerialNumber) + int(reg) - 1
                         : reg == 9 ? int(C::WriteLvdtOffset) : reg == 10 ? int(C::WriteLvdtSlope)
                                                                           : int(C::WriteLvdtSetup);
                const qint64 v = ReadHex(p.mid(3, 4));
                if (v < 0)
                    return Outcome();
                // The serial number is split into two words: 1 and 16 both reach the low one, 17
                // the high one. 321001 is 0x4E5E9, so they read E5E9 and 0004.
                if (reg == 1 || reg == 16)
                    a.serial = (a.serial & 0xFFFF0000u) | uint32_t(v);
                else if (reg == 17)
                    a.serial = (a.serial & 0xFFFFu) | (uint32_t(v) << 16);
                else
                    a.registers[int(reg)] = uint16_t(v);
            } else {
                // A register that was never set reads as 0.
                uint16_t v = 0;
                if (reg == 1 || reg == 16)
                    v = uint16_t(a.serial & 0xFFFF);
                else if (reg == 17)
                    v = uint16_t(a.serial >> 16);
                else if (a.registers.count(int(reg)))
                    v = a.registers[int(reg)];
                o.data = "R" + Hex(reg, 2) + Hex(v, 4);
            }
        } else if (p == "T") {
            o.code = int(C::ReadProductionCode);
            o.data = "T261215A";
        } else if (p == "L") {
            o.code = int(C::VerifyDownLoad);
            // The test for empty is needed because all_of() is true for no blocks, which would
            // report success before any download.
            const bool complete = !a.blocks.empty() && std::all_of(a.blocks.begin(), a.blocks.end(), [](bool b) {
                return b;
            });
            o.data = complete ? "L OK" : "L ER";
        } else {
            o.code = int(C::ActuatorConfiguration);
        }
        break;
    case 'M':
        // In the systems whose actuators take master requests, they answer for their rack.
        if (!masters.empty()) {
            // The rack follows from the place on the line: place 9 at 8 per rack belongs to rack
            // 1.
            const int rack = std::min(int(masters.size()) - 1, a.place / options.actuatorsPerRack);
            o = masterCommand(rack, command, p);
            o.answer = o.answer && !broadcast;
        } else {
            o.code = int(C::ReadMasterConfiguration);
        }
        break;
    case 0xDC:
        o.code = read ? int(C::ReadHeatingUpTime) : int(C::WriteHeatingUpTime);
        if (read)
            o.data = Hex(0, 8);
        break;
    case 0xC4:
        o.code = read ? int(C::ReadTriggerDelay) : int(C::WriteTriggerDelay);
        if (read)
            o.data = Hex(a.triggerDelay, 8);
        else if (value >= 0)
            a.triggerDelay = value;
        break;
    case 0xD6:
        o.code = read ? int(C::ReadSupplyFrequency) : int(C::WriteSupplyFrequency);
        if (read)
            o.data = Hex(50, 4) + Hex(4000, 4);
        break;
    default:
        return Outcome();
    }
    return o;
}

// The rack must be a valid index into masters; the callers make sure of that. Settings are
// answered with the stored value for reads and writes alike, so an unreadable write reports the
// old value.
Outcome SerialLineSimulator::Private::masterCommand(int rack, char command, const QByteArray &p)
{
    Master &m = masters[size_t(rack)];
    Outcome o;
    o.answer = true;
    o.data = p;
    const bool read = p.endsWith('?');
    switch (uchar(command)) {
    case 'M':
        if (p == "T?") {
            o.code = int(C::ReadMasterConfiguration);
            o.data = options.rackType;
        } else if (p == "V?") {
            o.code = int(C::ReadMasterVersion);
            o.data = "V432";
        } else if (p.startsWith('N')) {
            o.code = read ? int(C::ReadOperationMode) : int(C::WriteOperationMode);
            if (!read && ReadHex(p.mid(1)) >= 0)
                m.operationMode = int(ReadHex(p.mid(1)));
            o.data = "N" + Hex(m.operationMode, 1);
        } else if (p.startsWith('Z')) {
            o.code = read ? int(C::ReadCurrentSenseCycles) : int(C::WriteCurrentSenseCycles);
            if (!read && ReadHex(p.mid(1)) >= 0)
                m.currentSenseCycles = ReadHex(p.mid(1));
            o.data = "Z" + Hex(m.currentSenseCycles, 6);
        } else if (p == "R") {
            o.code = int(C::ResetMasterError);
        } else {
            o.code = int(C::ReadMasterConfiguration);
        }
        break;
    case 'G':
        o.code = read ? int(C::ReadActuatorSpeed) : int(C::WriteActuatorSpeed);
        if (!read && ReadHex(p) >= 0)
            m.speed = ReadHex(p);
        o.data = Hex(m.speed, 8);
        break;
    case 0xDC:
        o.code = read ? int(C::ReadHeatingUpTime) : int(C::WriteHeatingUpTime);
        if (!read && ReadHex(p) >= 0)
            m.heatingUpTime = ReadHex(p);
        o.data = Hex(m.heatingUpTime, 2);
        break;
    case 0xC4:
        o.code = read ? int(C::ReadTriggerDelay) : int(C::WriteTriggerDelay);
        if (!read && ReadHex(p) >= 0)
            m.triggerDelay = ReadHex(p);
        o.data = Hex(m.triggerDelay, 1);
        break;
    case 0xD6:
        o.code = read ? int(C::ReadSupplyFrequency) : int(C::WriteSupplyFrequency);
        o.data = Hex(50, 4) + Hex(4000, 4);
        break;
    case 'K':
        if (p == "CR") {
            o.code = int(C::ResetRackSlaves);
        } else if (p == "R13" || p == "R14") {
            const uint32_t serial = uint32_t(428161 + serialwire::FirstRackMaster + rack);
            // R13 and R14 give the low and high half of one serial number, which differs from rack
            // to rack.
            o.code = p == "R13" ? int(C::ReadMasterSerialNbrLowWord) : int(C::ReadMasterSerialNbrHighWord);
            o.data = p + Hex(p == "R13" ? serial & 0xFFFF : serial >> 16, 4);
        } else {
            return Outcome();
        }
        break;
    case '%':
        o.code = int(C::ReadMasterStatus);
        o.data = pollingField(o.code);
        break;
    default:
        return Outcome();
    }
    return o;
}

SerialLineSimulator::SerialLineSimulator(int actuators)
    : SerialLineSimulator(actuators, Options())
{
}

SerialLineSimulator::SerialLineSimulator(int actuators, const Options &options)
    : d(std::make_unique<Private>(actuators, options))
{
    d->lineFault.setRefusal(Fault::Nak, "the command character sent back (a NAK)");
}

SerialLineSimulator::~SerialLineSimulator()
{
    // Stopped while Private is still whole, because the transport's callback works on it.
    d->transport.stop();
}

int SerialLineSimulator::actuatorCount() const
{
    // Read without the lock: the number of actuators is fixed in the constructor, as are the racks
    // and the options returned below.
    return int(d->actuators.size());
}

int SerialLineSimulator::rackCount() const
{
    return int(d->masters.size());
}

const SerialLineSimulator::Options &SerialLineSimulator::options() const
{
    return d->options;
}

bool SerialLineSimulator::listen(uint16_t port)
{
    return d->transport.listen(port);
}

uint16_t SerialLineSimulator::port() const
{
    return d->transport.port();
}

std::string SerialLineSimulator::openPty()
{
    return d->transport.openPty();
}

bool SerialLineSimulator::openSerial(const std::string &device)
{
    return d->transport.openSerial(device);
}

bool SerialLineSimulator::open(const sim::Endpoint &endpoint)
{
    return d->transport.open(endpoint);
}

void SerialLineSimulator::stop()
{
    d->transport.stop();
}

const sim::Transport &SerialLineSimulator::transport() const
{
    return d->transport;
}

std::string SerialLineSimulator::errorString() const
{
    return d->transport.errorString();
}

// Must be the first statement of a method: it declares lock and a in the method's own scope, so
// the mutex is held to the end of the method. It also brings the motion up to date. For an index
// out of range the method returns the fallback, which void methods leave empty.
#define WITH_ACTUATOR(index, fallback)                   \
    std::lock_guard<std::mutex> lock(d->mutex);          \
    d->advance();                                        \
    Actuator *a = d->actuator(index);                    \
    if (!a)                                              \
        return fallback;

int SerialLineSimulator::id(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return a->id;
}

void SerialLineSimulator::setId(int actuator, int id)
{
    // Negative ids become 0, which means no id. An id already in use is accepted; serve() then
    // treats the units as sharing it.
    WITH_ACTUATOR(actuator, )
    a->id = std::max(0, id);
}

int SerialLineSimulator::linePlace(int actuator) const
{
    WITH_ACTUATOR(actuator, -1)
    return a->place;
}

uint32_t SerialLineSimulator::serialNumber(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return a->serial;
}

void SerialLineSimulator::setSerialNumber(int actuator, uint32_t serial)
{
    WITH_ACTUATOR(actuator, )
    a->serial = serial;
}

int32_t SerialLineSimulator::position(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return int32_t(std::lround(a->position));
}

void SerialLineSimulator::setPosition(int actuator, int32_t counts)
{
    WITH_ACTUATOR(actuator, )
    a->position = a->target = counts;
    // Also ends a move in progress, which would otherwise carry on toward the new target.
    a->moving = a->calibrating = false;
}

int32_t SerialLineSimulator::target(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return a->target;
}

bool SerialLineSimulator::moving(int actuator) const
{
    WITH_ACTUATOR(actuator, false)
    return a->moving;
}

uint32_t SerialLineSimulator::statusWord(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return d->wordOf(*a);
}

void SerialLineSimulator::setStatusWord(int actuator, uint32_t word)
{
    // The running bit is left out because wordOf() derives it from the motion; stored here it
    // would stay on after the move.
    WITH_ACTUATOR(actuator, )
    a->word = word & ~kRunning;
}

void SerialLineSimulator::reboot(int actuator)
{
    // Stops where it is and leaves program mode. The id, serial number and registers survive, and
    // the reboot bit stays until an 'S' command with "R" clears it.
    WITH_ACTUATOR(actuator, )
    a->target = int32_t(std::lround(a->position));
    a->moving = a->calibrating = a->program = false;
    a->word |= kRebooted;
}

uint16_t SerialLineSimulator::registerValue(int actuator, int reg) const
{
    // Sees only the map: what 'K' writes to registers 1, 16 and 17 goes to the serial number and
    // does not appear here.
    WITH_ACTUATOR(actuator, 0)
    const auto found = a->registers.find(reg);
    return found == a->registers.end() ? 0 : found->second;
}

void SerialLineSimulator::setRegister(int actuator, int reg, uint16_t value)
{
    WITH_ACTUATOR(actuator, )
    a->registers[reg] = value;
}

bool SerialLineSimulator::timeoutEnabled(int actuator) const
{
    WITH_ACTUATOR(actuator, false)
    return a->timeout;
}

bool SerialLineSimulator::programMode(int actuator) const
{
    WITH_ACTUATOR(actuator, false)
    return a->program;
}

QByteArray SerialLineSimulator::firmware(int actuator) const
{
    WITH_ACTUATOR(actuator, QByteArray())
    return a->firmware;
}

int SerialLineSimulator::blocksLoaded(int actuator) const
{
    WITH_ACTUATOR(actuator, 0)
    return int(std::count(a->blocks.begin(), a->blocks.end(), true));
}

void SerialLineSimulator::swapActuators(int a, int b)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Exchanges place and id, so an id stays at its spot on the line while the serial number,
    // registers and position go with the unit. Motion is not touched, so advance() is not needed.
    Actuator *x = d->actuator(a);
    Actuator *y = d->actuator(b);
    if (!x || !y || x == y)
        return;
    std::swap(x->place, y->place);
    std::swap(x->id, y->id);
}

void SerialLineSimulator::loseId(int actuator)
{
    WITH_ACTUATOR(actuator, )
    a->id = 0;
}

void SerialLineSimulator::setFault(int actuator, Fault fault, int count)
{
    WITH_ACTUATOR(actuator, )
    a->fault.set(fault, 0, count);
}

void SerialLineSimulator::setLineFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lineFault.set(fault, 0, count);
}

void SerialLineSimulator::setMasterStatus(int rack, int status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // An unknown rack is ignored.
    if (rack >= 0 && size_t(rack) < d->masters.size())
        d->masters[size_t(rack)].status = status & 0x0F;
}

void SerialLineSimulator::setSpeed(double countsPerSecond)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Time passed so far is settled at the old speed before the new one applies.
    d->advance();
    d->speed = countsPerSecond;
}

void SerialLineSimulator::setTimeScale(double scale)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    // Zero or less goes back to the scale from the environment.
    d->scale = scale > 0 ? scale : ScaleFromEnvironment();
}

void SerialLineSimulator::setClockFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Settles the motion under the old state first, so freezing does not lose the time before it.
    d->advance();
    d->frozen = frozen;
}

void SerialLineSimulator::advanceClock(double seconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->advance();
    // Simulated seconds, not divided by the scale, that also count while the clock is frozen.
    // Negative values count as 0.
    d->move(std::max(0.0, seconds));
}

std::vector<SerialLineSimulator::Request> SerialLineSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Copied while the lock is held, so the caller's list is not affected by later requests.
    return d->log.requests();
}

int SerialLineSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log.total();
}

void SerialLineSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

void SerialLineSimulator::setRequestLog(std::function<void(const Request &)> log)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Requests are logged with the mutex held, and it is not recursive, so a hook run from there
    // must not call the simulator's locking methods.
    d->log.setHook(std::move(log));
}

} // namespace jvl
