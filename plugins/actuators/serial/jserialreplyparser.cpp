/*
 * Decodes the data of one checked reply frame and stores the result in the shared JSerialCommon.
 * ParseReply splits off the head, resolves the address to a zone, records zone and command
 * character in the common data, and dispatches on that character. The handlers share the Reply
 * view: they test the sender, check length and characters, then convert. A failed check leaves
 * dataInvalid set, which becomes ParseReply's false result. Follow-up commands, alarm checks and
 * publishing go through the host. Some handlers build on values stored by earlier replies, such as
 * the speed for the wave ratio or the temperature for the status.
 */
#include "jserialreplyparser.h"

#include "jserialcommon.h"
#include "jserialframe.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/vmath.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QStringList>

#include <climits>
#include <cmath>

namespace jvl {

namespace {

using C = ActuatorCommand;
using Round = algo::vmath;

// A position slope whose size is at or below this counts as zero; the handlers then skip the
// conversion rather than divide by it.
constexpr double kSlopeEpsilon = 1e-6;
// Status replies in a row without sensed current before a rack zone gets BitCurrentSense.
constexpr int kNoCurrentLimit = 50;
// Every fourth address shares a presence bit in the grouped systems.
constexpr int kAddressesPerGroupBit = 4;
// A polling character lies between 0x40 and 0x4F, so its low four bits carry the data.
constexpr int kBitsPerPollingCharacter = 4;

// Status word bits (ActuatorCardStatusBits).
enum : unsigned int {
    BitSystemFailure = 0x1,
    BitRebooted = 0x2,
    BitNoEncoder = 0x8,
    BitRunning = 0x10,
    BitCalibrate = 0x20,
    BitPosError = 0x80,
    BitLimit = 0x100,
    BitManual = 0x200,
    BitPowerSupply = 0x400,
    BitManualChange = 0x1000,
    BitParityError = 0x4000,
    BitInvalidCommand = 0x8000,
    BitFormatError = 0x10000,
    BitChecksumError = 0x20000,
    BitTimeout = 0x40000,
    BitDataError = 0x80000,
    BitCommandOverrun = 0x100000,
    BitEStop = 0x800000,
    BitRack24 = 0x1000000,
    BitRack25 = 0x2000000,
    // Set or cleared from the actuatorDisable setup, whatever the actuator reported in this
    // position.
    BitDisabled = 0x4000000,
    // Rack systems get this bit from a counter of replies without current, not directly from a raw
    // bit.
    BitCurrentSense = 0x8000000,
    BitFlexMode = 0x10000000,
    BitManualMode = 0x20000000
};

// Rack systems report their status in a word of their own: raw bit -> status bit.
struct RackBit {
    unsigned int raw;
    unsigned int bit;
};
// Raw bits 0x4, 0x8 and 0x20 are left out because status() treats them by rules of their own.
// Example: raw 0x50 becomes BitRunning | BitPowerSupply, that is 0x410.
const RackBit kRackBits[] = {
    {0x1, BitSystemFailure}, {0x2, BitRebooted},       {0x10, BitRunning},         {0x40, BitPowerSupply},
    {0x80, BitParityError},  {0x100, BitInvalidCommand}, {0x200, BitFormatError},  {0x400, BitChecksumError},
    {0x800, BitTimeout},     {0x1000, BitDataError},   {0x2000, BitCommandOverrun}, {0x4000, BitRack24},
    {0x8000, BitRack25},
};
constexpr unsigned int kRawFlexMode = 0x4;
constexpr unsigned int kRawManualMode = 0x8;
constexpr unsigned int kRawCurrentSensed = 0x20;

constexpr int kStatus(ActuatorStatus s)
{
    return int(s);
}

// Number of data characters of the command's parameter, without the colon and the check digits
// that CheckReplyData adds.
int Width(C code)
{
    return int(ActuatorCommandInfo(int(code)).parameterWidth);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Reads unsigned decimal digits with blanks around them. Blank text, a sign or any other character
// fails with 0; fifteen digits at most are accepted, which a qint64 holds.
qint64 ReadDecimal(const QByteArray &text, bool *ok)
{
    const QByteArray digits = text.trimmed();
    *ok = !digits.isEmpty() && digits.size() <= 15;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return *ok ? value : 0;
}

// Replaces the stored value only when the new one is at least a step away, rounded.
void ThresholdUpdate(double &stored, double value, double step, int decimals)
{
    // The comparison is with the stored value, not the last reading, so a slow drift still gets
    // through once it adds up to a step. With a step of 0.3 and 24.0 stored, 24.2 is ignored and
    // 24.34 is stored as 24.3.
    if (std::fabs(value - stored) >= step)
        stored = Round::Round(value, decimals);
}

QString Decimals2(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// One frame as the cases read it: data positions count from the first data character; the
// field is the data with the colon and the check digits.
struct JSerialReplyParser::Reply {
    QByteArray frame;
    QByteArray field;
    int address = 0;
    int zone = 0;  // the zone, or the raw address when no zone holds it
    unsigned char character = 0;
    // Handlers that index a per-zone array test this first, because zone may hold a raw address
    // that lies outside the arrays.
    bool isZone = false;

    // An offset past the end gives an empty array, and a range that runs over the end gives fewer
    // characters than asked for; hex() relies on this to detect short data.
    QByteArray at(int offset, int count) const
    {
        return offset < field.size() ? field.mid(offset, count) : QByteArray();
    }
    char first() const { return field.isEmpty() ? '\0' : field.at(0); }
    // Exactly count characters read as a hexadecimal number (blanks around allowed).
    qint64 hex(int offset, int count, bool *ok) const
    {
        const QByteArray text = at(offset, count);
        // A short field must fail here, otherwise its remaining digits would be read as a smaller
        // number.
        if (text.size() != count) {
            *ok = false;
            return 0;
        }
        return JSerialReadHex(text, ok);
    }
};

JSerialParserHost::~JSerialParserHost() = default;

JSerialReplyParser::JSerialReplyParser(JSerialCommon &common, JSerialParserHost &host)
    : m_common(common), m_host(host)
{
}

void JSerialReplyParser::log(int level, const QString &text) const
{
    m_common.EventLog(level, text);
}

// The range runs from the first rack master up to and including the broadcast address, so a
// broadcast reply counts as a master's.
bool JSerialReplyParser::isMasterAddress(int address) const
{
    const bool rack = m_common.IsRackSystem();
    return address >= JSerialFirstMasterAddress(rack) && address <= JSerialBroadcastAddress(rack);
}

// The result tells whether the data was well formed, not whether it was used: a reply that its
// handler skips before the data check, such as one from an address without a zone, still gives
// true.
bool JSerialReplyParser::ParseReply(const QByteArray &frame)
{
    JSerialReplyHead head;
    if (!JSerialParseHead(frame, m_common.IsRackSystem(), head)) {
        // On a bad head replyActuator and replyCommandChar keep the values of the previous reply,
        // so they mean something only after a head was parsed.
        m_common.dataInvalid = true;
        return false;
    }
    if (m_common.TraceLevel() >= 3)
        log(3, QStringLiteral("received %1 chars from actuator #%2: %3")
                   .arg(frame.size())
                   .arg(head.address)
                   .arg(LogSafeText(QString::fromLatin1(frame))));
    Reply reply;
    reply.frame = frame;
    reply.field = frame.mid(head.dataStart);
    reply.address = head.address;
    // Must come before IsZone: the zone lookup falls back to the raw address, and IsZone then
    // tells the two cases apart.
    reply.zone = m_common.ReplyZone(head.address);
    reply.isZone = m_common.IsZone(reply.zone);
    reply.character = head.character;
    m_common.replyActuator = reply.zone;
    m_common.replyCommandChar = reply.character;
    // No reply inherits the outcome of an earlier reply's check.
    m_common.dataInvalid = false;

    switch (reply.character) {
    case 's':
        status(reply);
        break;
    case 'p':
        position(reply);
        break;
    case '#':
        presence(reply);
        break;
    case '%':
        masterStatus(reply);
        break;
    case 'T':
        actuatorTimeout(reply);
        break;
    case 'C':
        count(reply);
        break;
    case 'd':
        laggingMax(reply);
        break;
    case 'e':
        encoderMode(reply);
        break;
    case 'g':
        speed(reply, false);
        break;
    case 'G':
        speed(reply, true);
        break;
    case 'u':
        voltage(reply);
        break;
    case 'z':
        temperature(reply);
        break;
    case 'j':
        motorCurrents(reply);
        break;
    case 'v':
        version(reply);
        break;
    case 'k':
        configuration(reply);
        break;
    case 'b':
        lvdtPosition(reply);
        break;
    case 'q':
        ballValve(reply);
        break;
    case 'o':
        waveRatio(reply);
        break;
    // The master form of these characters is the actuator form less 0x20, the same distance as
    // between "g" and "G": 0xFC and 0xDC, 0xE4 and 0xC4.
    case 0xFC:
        heatingUpTime(reply, false);
        break;
    case 0xDC:
        heatingUpTime(reply, true);
        break;
    case 0xE4:
        triggerDelay(reply, false);
        break;
    case 0xC4:
        triggerDelay(reply, true);
        break;
    // Both forms share one handler, which tells a master from an actuator by the address instead
    // of the character.
    case 0xD6:
    case 0xF6:
        supplyFrequency(reply);
        break;
    case 'M':
    case 'm':
        rackMaster(reply);
        break;
    default:
        noCase(reply);
        break;
    }
    return !m_common.dataInvalid;
}

// Checks the data of an ordinary reply and records the outcome in dataInvalid, which ParseReply
// returns. Callers must run it before they read digits at fixed offsets.
bool JSerialReplyParser::CheckReplyData(int zone, const QByteArray &field, int width)
{
    // The three extra characters are the colon and two check digits: a width of 8 needs a field of
    // 11.
    bool valid = field.size() == width + 3;
    if (valid) {
        // Blanks, then digits or "_", then blanks; nothing else.
        int i = 0;
        while (i < width && field.at(i) == ' ')
            ++i;
        while (i < width && (IsHexDigit(field.at(i)) || field.at(i) == '_'))
            ++i;
        while (i < width && field.at(i) == ' ')
            ++i;
        // The scan stopped early, so a character is out of place. "12 4" with width 4 stops at
        // index 3, since digits may not resume after a blank. Only this case marks the zone
        // BlockCheck; a wrong length leaves its status alone. Data of blanks alone passes.
        if (i < width) {
            valid = false;
            if (m_common.IsZone(zone) && zone <= m_common.statuses.size())
                m_common.statuses[zone - 1] = kStatus(ActuatorStatus::BlockCheck);
        }
    }
    m_common.dataInvalid = !valid;
    if (!valid)
        m_common.EventLogRepeated(1, QStringLiteral("invalid data"),
                                  QStringLiteral("########## received invalid data: %1")
                                      .arg(LogSafeText(QString::fromLatin1(field))));
    return valid;
}

// Counterpart of CheckReplyData for replies whose characters each carry four bits. It takes no
// zone and changes no zone status, because such a reply describes many actuators at once.
bool JSerialReplyParser::CheckPollingData(const QByteArray &field, int width)
{
    bool valid = field.size() == width + 3;
    for (int i = 0; valid && i < width; ++i)
        valid = field.at(i) >= 0x40 && field.at(i) <= 0x4F;
    m_common.dataInvalid = !valid;
    if (!valid)
        m_common.EventLogRepeated(1, QStringLiteral("invalid polling data"),
                                  QStringLiteral("########## invalid polling data: %1")
                                      .arg(LogSafeText(QString::fromLatin1(field))));
    return valid;
}

bool JSerialReplyParser::checkCode(const Reply &reply, int code)
{
    return CheckReplyData(reply.zone, reply.field, int(ActuatorCommandInfo(code).parameterWidth));
}

// ---- State replies

void JSerialReplyParser::status(const Reply &reply)
{
    // A reply starting with "R" is skipped before the check, so it neither counts as invalid data
    // nor touches the zone.
    if (reply.first() == 'R' || !reply.isZone || !checkCode(reply, int(C::ReadActuatorStatus)))
        return;
    JSerialCommon &c = m_common;
    const int z = reply.zone;
    const int i = z - 1;
    // The length and character check has passed by now, which is enough to prove that the actuator
    // answers.
    c.communicating[i] = true;
    if (!c.configurationRead[i])
        log(2, QStringLiteral("communication OK for actuator #%1..").arg(z));
    bool ok = false;
    const unsigned int r = unsigned(reply.hex(0, 8, &ok));
    if (!ok)
        return;

    unsigned int s = 0;
    if (!c.IsRackSystem()) {
        // Raw 0x10 gives 0x18, running without an encoder; raw 0x8 gives 0, so the status becomes
        // Ok.
        s = r ^ BitNoEncoder;  // the actuator reports that bit inverted
    } else {
        for (const RackBit &b : kRackBits)
            if (r & b.raw)
                s |= b.bit;
        // The mode bits are reported only when they differ from the operation mode read from the
        // masters: flex is expected in mode 2 and manual in mode 1.
        if ((r & kRawFlexMode) && c.actOperationMode != 2)
            s |= BitFlexMode;
        if ((r & kRawManualMode) && c.actOperationMode != 1)
            s |= BitManualMode;
        // One reply with sensed current restarts the count. Without it the count climbs and stops
        // at 50, so the bit stays set until current is seen again.
        if (r & kRawCurrentSensed)
            c.noCurrentCount[i] = 0;
        else if (c.noCurrentCount[i] < kNoCurrentLimit)
            ++c.noCurrentCount[i];
        if (c.noCurrentCount[i] >= kNoCurrentLimit)
            s |= BitCurrentSense;
    }
    if (i < c.actuatorDisable.size() && c.actuatorDisable[i])
        s |= BitDisabled;
    else
        s &= ~unsigned(BitDisabled);
    // Calibration has just ended: the old word still has the bit and the new one has not. The
    // current position becomes the last setpoint. This has to run before actStatusBits is
    // overwritten, or the edge is lost.
    if ((unsigned(c.actStatusBits[i]) & BitCalibrate) && !(s & BitCalibrate))
        c.lastPositionSetpoint[i] = c.rawPositions[i];
    c.actStatusBits[i] = int(s);
    if (c.TraceLevel() >= 4)
        log(4, QStringLiteral("status bits of actuator #%1: %2").arg(z).arg(s, 32, 2, QLatin1Char('0')));

    // statuses still holds the previous status while zoneStatus runs, and zoneStatus may return it
    // unchanged. positioning() then needs the new one, so the order matters.
    c.statuses[i] = zoneStatus(z, s);
    positioning(z);
    const int st = c.statuses[i];
    if (st == kStatus(ActuatorStatus::Nak) || st == kStatus(ActuatorStatus::Rebooted))
        m_host.CheckAlarms(z);
    // High temperature replaces only Ok and NoEncoder, so it never hides an error or a movement.
    // It uses the temperature stored by an earlier reply. With a limit of 80 and a hysteresis of
    // 5, anything above 75 counts.
    if ((c.statuses[i] == kStatus(ActuatorStatus::Ok) || c.statuses[i] == kStatus(ActuatorStatus::NoEncoder))
        && c.temperatures[i] > c.setTemperatureLimit[i] - c.setupHighTempHysteresis)
        c.statuses[i] = kStatus(ActuatorStatus::HighTemperature);
}

// Reduces the status word to one status. The first match wins, so the order of the tests is the
// priority: 0x90, running with a position error, gives Error. It also has side effects on the
// configuration sequence, the positioning state and the command queue of the host, so call it once
// per reply.
int JSerialReplyParser::zoneStatus(int zone, unsigned int s)
{
    JSerialCommon &c = m_common;
    const int i = zone - 1;
    if (s & BitRebooted) {
        c.rebooted[i] = true;
        // A rebooted actuator has its configuration read again. The step is moved only from 0, so
        // a sequence already at a later step is not set back.
        c.configurationRead[i] = false;
        if (c.configurationStep == 0)
            c.configurationStep = 1;
        return kStatus(ActuatorStatus::Rebooted);
    }
    if (s & (BitParityError | BitChecksumError)) {
        if (c.configurationStep == 0) {
            c.configurationStep = 1;
            c.sequencerState = 0;
        }
        return kStatus(ActuatorStatus::BlockCheck);
    }
    // Applies only where the LVDT measurement is enabled both in general and for this zone. It
    // compares the positions stored by the latest position and LVDT replies, not data of this
    // reply.
    if (c.setupAbsoluteMeasurement && c.setLvdtModeEnable[i]
        && std::fabs(c.rawPositions[i] - c.actLvdtPosition[i]) >= c.setDifferenceMax[i])
        return kStatus(ActuatorStatus::PositionDiff);
    if (s & (BitPosError | BitLimit))
        return kStatus(ActuatorStatus::Error);
    if (s & (BitManual | BitManualChange)) {
        if ((s & BitManualChange) && c.positioningState[i] == 0) {
            // positioning() leaves state 3 alone until the actuator runs or calibrates, which
            // moves it to 2. The test for state 0 keeps the message from repeating with each
            // status reply.
            c.positioningState[i] = 3;
            log(2, QStringLiteral("*** actuator positioning manual for #%1..").arg(zone));
        }
        return kStatus(ActuatorStatus::Manual);
    }
    if (s & BitCalibrate)
        return kStatus(ActuatorStatus::Calibrating);
    if (s & BitEStop) {
        if (c.setupEStopEnable)
            return kStatus(ActuatorStatus::EStop);
        // With the emergency stop disabled in the setup the actuator is told to reset its status,
        // and the zone keeps its previous status until a later reply brings a new one.
        m_host.IssueCommand(int(C::ResetActuatorStatus), zone);
        return c.statuses[i];
    }
    if (s & BitRunning)
        return kStatus(ActuatorStatus::Running);
    return (s & BitNoEncoder) ? kStatus(ActuatorStatus::NoEncoder) : kStatus(ActuatorStatus::Ok);
}

// Follows a movement through positioningState: 1 or any other state goes to 2 once the actuator
// runs or calibrates, and 2 goes to 0 when it no longer does.
void JSerialReplyParser::positioning(int zone)
{
    JSerialCommon &c = m_common;
    const int i = zone - 1;
    const int st = c.statuses[i];
    int &state = c.positioningState[i];
    if (st == kStatus(ActuatorStatus::Running) || st == kStatus(ActuatorStatus::Calibrating)) {
        if (state == 1)
            log(2, QStringLiteral("*** positioning running for actuator #%1..").arg(zone));
        state = 2;
    } else if (state == 2
               || (state == 1 && std::fabs(c.positions[i] - c.sentSetpoint[i]) <= c.setupPositionDeadBand)) {
        // State 1 can also end here without the run ever being seen, when a short move finished
        // between two status replies. The position must then lie within the dead band of the sent
        // setpoint; otherwise state 1 stays.
        state = 0;
        log(2, QStringLiteral("*** positioning stopped for actuator #%1..").arg(zone));
    }
}

void JSerialReplyParser::position(const Reply &reply)
{
    if (!reply.isZone || !checkCode(reply, int(C::ReadActuatorPosition)))
        return;
    JSerialCommon &c = m_common;
    const int i = reply.zone - 1;
    // A well-formed position reply shows that the link works again, so statuses that stand for a
    // failed exchange or a reboot are lifted to Ok. Other statuses, such as Error, stay until the
    // next status reply.
    const int st = c.statuses[i];
    if (st == kStatus(ActuatorStatus::Nak) || st == kStatus(ActuatorStatus::BlockCheck)
        || st == kStatus(ActuatorStatus::Rebooted) || st == kStatus(ActuatorStatus::NoResponse))
        c.statuses[i] = kStatus(ActuatorStatus::Ok);
    bool ok = false;
    // Blank data passes CheckReplyData but holds no position; the stored one is kept.
    if (!IsHexDigit(reply.first()))
        return;
    // A 24-bit two's complement count: FFFFFF is -1.
    qint64 v = reply.hex(0, 8, &ok) & 0xFFFFFF;
    if (!ok)
        return;
    if (v >= 0x800000)
        v -= 0x1000000;
    // Count to position: with a slope of 100 and an offset of 5, a count of 1000 gives 10 - 5 = 5.
    // The signed slope is used, so a negative one reverses the direction.
    if (std::fabs(c.setupPositionSlope) > kSlopeEpsilon)
        c.rawPositions[i] = Round::Round(double(v) / c.setupPositionSlope - c.setupPositionOffset, 3);
}

void JSerialReplyParser::presence(const Reply &reply)
{
    if (!CheckPollingData(reply.field, Width(C::QueryActuatorsPresent)))
        return;
    JSerialCommon &c = m_common;
    // Has to precede the loop, which only adds to the counters, and has to follow the check, so
    // that a damaged reply leaves the old presence data in place.
    c.ClearPresence();
    const bool grouped = c.IsGroupedSystem();
    const int fieldBits = Width(C::QueryActuatorsPresent) * kBitsPerPollingCharacter;
    for (int t = 0; t < c.present.size(); ++t) {
        // g is the index of the presence bit. In a grouped system addresses 4 to 7 all read bit 1.
        const int g = grouped ? t / kAddressesPerGroupBit : t;
        // Entries beyond what the field carries count as absent.
        if (g >= fieldBits)
            break;
        // Four bits per character, lowest first: bit 6 is bit 2 of character 1.
        const bool bit = (reply.field.at(g / kBitsPerPollingCharacter) >> (g % kBitsPerPollingCharacter)) & 1;
        // The first nbrZones addresses are stored under the zone that the reverse table assigns to
        // them; an address without a valid zone is not counted. Later entries are stored under
        // their own index and count only towards the total.
        if (t < c.nbrZones) {
            const int v = t < c.setupReverseAddressTable.size() ? c.setupReverseAddressTable[t] : 0;
            if (c.IsZone(v)) {
                c.present[v - 1] = bit;
                if (bit) {
                    ++c.assignedPresentCount;
                    ++c.totalPresentCount;
                }
            }
        } else {
            c.present[t] = bit;
            if (bit)
                ++c.totalPresentCount;
        }
    }
    // With 10 zones, 9 found at their addresses and 10 in total, configuration starts again. With
    // 9 and 9 an actuator is simply missing, and configuring would not help.
    if (c.assignedPresentCount < c.nbrZones && c.assignedPresentCount < c.totalPresentCount)
        c.configurationStep = 1;  // some actuators answer at addresses no zone holds
}

void JSerialReplyParser::masterStatus(const Reply &reply)
{
    if (!isMasterAddress(reply.address) || !CheckPollingData(reply.field, Width(C::ReadMasterStatus)))
        return;
    JSerialCommon &c = m_common;
    c.masterStatusCount = 0;
    bool retracted = false;
    bool tripped = false;
    // Limited by both the array and the field, so neither is read past its end.
    const int racks = qMin(c.actMasterStatus.size(), Width(C::ReadMasterStatus));
    for (int r = 0; r < racks; ++r) {
        const char ch = reply.field.at(r);
        // The fill character means that no master answered for this rack. Such a rack must not
        // reach the bit tests below, where its cleared bits would read as retracted and tripped.
        if (ch == JSerialPollingFill) {
            c.actMasterStatus[r] = 0;
            continue;
        }
        ++c.masterStatusCount;
        const int value = ch - JSerialPollingFill;
        c.actMasterStatus[r] = value;
        // Both bits are active low, and one rack is enough to set the flag for the system. A value
        // of 5 sets neither, 4 means retracted and 1 means tripped.
        retracted = retracted || !(value & 0x1);
        tripped = tripped || !(value & 0x4);
    }
    c.actSystemRetracted = retracted;
    c.actBreakerTripped = tripped;
}

void JSerialReplyParser::actuatorTimeout(const Reply &reply)
{
    JSerialCommon &c = m_common;
    const bool rack = c.IsRackSystem();
    // The actuator that timed out is named in the first two data characters, not by the address of
    // the reply.
    const QByteArray head = reply.at(0, 2);
    bool ok = head.size() == 2 && IsHexDigit(head.at(0)) && IsHexDigit(head.at(1));
    const int a = ok ? int(JSerialReadHex(head, &ok)) : 0;
    if (!ok || !checkCode(reply, int(C::ReadActuatorTimeout))) {
        // This answer names no actuator. checkCode was not reached, because ok was already false,
        // so the reply still counts as valid; the time-out is reset for all actuators by
        // broadcast.
        if (reply.at(0, 8) == "??      ")
            m_host.IssueCommand(int(C::ResetActuatorTimeout), JSerialBroadcastAddress(rack));
        return;
    }
    // BitTimeout in the stored status word serves as a latch: the zone states are published only
    // for the first time-out report, until a status reply overwrites the word.
    if (c.IsZone(a) && !(unsigned(c.actStatusBits[a - 1]) & BitTimeout)) {
        c.actStatusBits[a - 1] |= int(BitTimeout);
        c.statuses[a - 1] = kStatus(ActuatorStatus::Rebooted);
        m_host.PublishZoneStates();
    }
    m_common.EventLogRepeated(1, QStringLiteral("actuator timeout"),
                              QStringLiteral("*** received timeout from actuator #%1..").arg(a));
    // One actuator's time-out takes the whole line as failed.
    c.MarkAllZonesFailed();
    c.communicationOk = false;
    m_host.IssueCommand(int(C::SetActuatorTimeout), JSerialBroadcastAddress(rack));
}

void JSerialReplyParser::count(const Reply &reply)
{
    if (!checkCode(reply, int(C::CountAllActuators)))
        return;
    // Total and present follow each other without a separator. With two digits each, "0A08" means
    // 10 in total and 8 present. The numbers are only logged.
    const int digits = m_common.IsRackSystem() ? 3 : 2;
    bool totalOk = false;
    bool presentOk = false;
    const qint64 total = reply.hex(0, digits, &totalOk);
    const qint64 present = reply.hex(digits, digits, &presentOk);
    if (totalOk && presentOk)
        log(1, QStringLiteral("total number of actuators: #%1, actuators present: %2").arg(total).arg(present));
}

void JSerialReplyParser::noCase(const Reply &reply)
{
    // An upper-case reply means the actuator refused the command; "C", "L" and "X" are
    // plain acknowledgements. Other replies change nothing.
    const unsigned char ch = reply.character;
    if (ch >= 'A' && ch <= 'Z' && ch != 'C' && ch != 'L' && ch != 'X') {
        m_common.MarkZoneFailed(reply.zone);
        // A refusal is a well-formed answer, so ParseReply returns true although the zone is
        // marked as failed.
        m_common.dataInvalid = false;
    }
}

// ---- Measurement and configuration replies

void JSerialReplyParser::laggingMax(const Reply &reply)
{
    if (!reply.isZone || !checkCode(reply, int(C::ReadLaggingMax)))
        return;
    bool ok = false;
    const qint64 v = reply.hex(0, 8, &ok);
    // Lagging is a distance, so it takes the size of the slope and no offset.
    const double slope = std::fabs(m_common.setupPositionSlope);
    if (ok && slope > kSlopeEpsilon)
        m_common.actLaggingMax[reply.zone - 1] = double(v) / slope;
}

void JSerialReplyParser::encoderMode(const Reply &reply)
{
    if (!reply.isZone || !checkCode(reply, int(C::ReadEncoderMode)))
        return;
    bool ok = false;
    const qint64 v = reply.hex(0, 8, &ok);
    if (ok)
        m_common.actEncoderUsed[reply.zone - 1] = v != 0;
}

void JSerialReplyParser::speed(const Reply &reply, bool master)
{
    // A master's reply is accepted from the rack master addresses up to 0xFFF, an actuator's only
    // when a zone holds its address.
    if (master ? !(reply.address >= JSerialFirstRackMaster && reply.address <= 0xFFF) : !reply.isZone)
        return;
    if (!checkCode(reply, int(C::ReadActuatorSpeed)))
        return;
    bool ok = false;
    const qint64 v = reply.hex(0, 8, &ok);
    if (!ok)
        return;
    const int system = m_common.actuatorSystem;
    // Systems 11 and 12 send the speed as it is stored. The others send it in units a hundred
    // times larger, so 7 becomes 700; adding 0.5 before floor rounds to the nearest whole number.
    const qint64 value = system == 11 || system == 12 ? v : qint64(std::floor(double(v) / 0.01 + 0.5));
    // Eight hex digits reach 4294967295 even before scaling, more than an int holds.
    if (value > INT_MAX) {
        log(1, QStringLiteral("########## speed %1 of actuator #%2 out of range").arg(value).arg(reply.zone));
        return;
    }
    if (!master) {
        m_common.actSpeed[reply.zone - 1] = int(value);
        return;
    }
    // The master's speed applies to every zone.
    for (int &s : m_common.actSpeed)
        s = int(value);
}

// Reads a voltage or temperature reply. False does not mean failure: for rack systems the value is
// scaled and stored right here and nothing is left for the caller. True means that a and b hold
// raw numbers which the caller has to convert.
bool JSerialReplyParser::analogReading(const Reply &reply, int code, double rackScale, JorvDoubleArray &values,
                                       qint64 &a, qint64 &b)
{
    if (!reply.isZone || !checkCode(reply, code))
        return false;
    bool ok = false;
    if (m_common.IsRackSystem()) {
        const qint64 v = reply.hex(0, 6, &ok);
        if (ok)
            values[reply.zone - 1] = double(v) * rackScale;
        return false;
    }
    bool bOk = false;
    bool cOk = false;
    a = reply.hex(0, 3, &ok);
    b = reply.hex(3, 2, &bOk);
    // The third number is not used, but it must be readable for the reply to be accepted.
    reply.hex(5, 2, &cOk);
    return ok && bOk && cOk;
}

void JSerialReplyParser::voltage(const Reply &reply)
{
    qint64 a = 0;
    qint64 b = 0;
    // Example: a raw value of 2EE is 750, which gives 24.075 and is stored as 24.1 if that is at
    // least 0.3 from the old value.
    if (analogReading(reply, int(C::ReadActuatorVoltage), 0.001, m_common.actVoltage, a, b))
        ThresholdUpdate(m_common.actVoltage[reply.zone - 1], double(a) * 0.0321, 0.3, 1);
}

void JSerialReplyParser::temperature(const Reply &reply)
{
    qint64 a = 0;
    qint64 b = 0;
    if (!analogReading(reply, int(C::ReadActuatorTemperature), 0.1, m_common.temperatures, a, b))
        return;
    const double x = double(a + b);
    // Cubic sensor curve that falls as x rises: x = 0 gives about 128.6 and x = 500 about 38.1.
    const double t = 128.5682 - 0.332013 * x + 0.0004259272 * x * x - 2.473528e-07 * x * x * x;
    ThresholdUpdate(m_common.temperatures[reply.zone - 1], t, 0.3, 1);
}

void JSerialReplyParser::motorCurrents(const Reply &reply)
{
    // Blank or all-F data means no reading. It is tested before checkCode, so a blank first
    // character cannot count as invalid data.
    if (reply.first() == ' ' || reply.at(0, 6) == "FFFFFF" || !reply.isZone
        || !checkCode(reply, int(C::ReadMotorCurrents)))
        return;
    const int i = reply.zone - 1;
    double *stored[] = {&m_common.actCurrentPhase1[i], &m_common.actCurrentPhase2[i]};
    for (int phase = 0; phase < 2; ++phase) {
        bool ok = false;
        // Each phase takes three digits and is judged on its own. 190 is 400 and gives 1.3;
        // anything above 602 (1538) exceeds 5.0 and leaves that phase unchanged.
        const double current = double(reply.hex(3 * phase, 3, &ok)) * 0.00325;
        if (ok && current >= 0.0 && current <= 5.0)
            ThresholdUpdate(*stored[phase], current, 0.03, 2);
    }
}

void JSerialReplyParser::version(const Reply &reply)
{
    if (!reply.isZone || !checkCode(reply, int(C::ReadVersionInfo)))
        return;
    const int i = reply.zone - 1;
    bool ok = false;
    if (m_common.IsRackSystem()) {
        // The digits are decimal here, unlike in the other replies. A rack actuator sends a whole
        // number: "012" is shown as "12.00".
        const qint64 rom = ReadDecimal(reply.at(0, 3), &ok);
        if (ok)
            m_common.actVersionROM[i] = Decimals2(double(rom));
        return;
    }
    bool ramOk = false;
    // Four digits in hundredths for each version: "0312" is shown as "3.12". Both must be
    // readable, or neither is stored.
    const qint64 rom = ReadDecimal(reply.at(0, 4), &ok);
    const qint64 ram = ReadDecimal(reply.at(4, 4), &ramOk);
    if (!ok || !ramOk)
        return;
    m_common.actVersionROM[i] = Decimals2(double(rom) * 0.01);
    m_common.actVersionRAM[i] = Decimals2(double(ram) * 0.01);
}

void JSerialReplyParser::configuration(const Reply &reply)
{
    switch (reply.first()) {
    case 'R':
    case 'W':
        // The leading letter would fail the digit test, so the check gets the field without it and
        // a width one smaller.
        if (CheckReplyData(reply.zone, reply.field.mid(1), Width(C::ReadSerialNumber) - 1))
            registerReply(reply);
        break;
    case 'L':
        // The data of "L" and "T" replies is text, so it bypasses the digit check. Anything but "
        // OK" marks the download as not verified.
        if (reply.isZone)
            m_common.downloadVerified[reply.zone - 1] = reply.at(1, 3) == " OK";
        break;
    case 'T':
        if (reply.isZone)
            productionCode(reply);
        break;
    default:
        break;
    }
}

void JSerialReplyParser::registerReply(const Reply &reply)
{
    JSerialCommon &c = m_common;
    bool ok = false;
    bool valueOk = false;
    // The register number is hexadecimal too: "13" is register 19. The value follows in four
    // digits.
    const int number = int(reply.hex(1, 2, &ok));
    const quint16 v = quint16(reply.hex(3, 4, &valueOk));
    if (!ok || !valueOk)
        return;
    // The same 16 bits read as a signed number: FFFF is -1 in word and in byte.
    const qint16 word = qint16(v);
    const qint8 byte = qint8(v & 0xFF);
    const double slope = std::fabs(c.setupPositionSlope);
    const bool slopeOk = slope > kSlopeEpsilon;

    // These registers belong to a rack master, so they are handled before the zone test, which a
    // master's address would not pass.
    if (number == 19 || number == 20) {
        const int rack = reply.address - JSerialFirstMasterAddress(c.IsRackSystem());
        if (rack < 0 || rack >= c.nbrRacks || rack >= c.actMasterSerialNbr.size())
            return;
        // The low word replaces the whole number and the high word is ORed in, so 19 has to be
        // read before 20: 1234 and then 0001 give 0x00011234.
        if (number == 19)
            c.actMasterSerialNbr[rack] = v;
        else
            c.actMasterSerialNbr[rack] |= unsigned(v) << 16;
        return;
    }
    if (!reply.isZone)
        return;
    const int i = reply.zone - 1;
    switch (number) {
    case 1:
    case 16:
        c.actSerialNumber[i] = v;
        break;
    // High word of the serial number; needs the low word from register 1 or 16 first, for the same
    // reason as the master's.
    case 17:
        c.actSerialNumber[i] |= unsigned(v) << 16;
        break;
    case 2:
        if (slopeOk)
            c.actPositionOffsHigh[i] = word / slope;
        break;
    case 3:
        if (slopeOk)
            c.actPositionOffsLow[i] = word / slope;
        break;
    case 4:
        c.actADConverterOffset[i] = byte;
        break;
    case 5:
        c.actADConverterSlope[i] = byte;
        break;
    case 6: {
        // Raw 442 gives 100.0.
        const double limit = Round::Round(v / 4.41818, 1);
        c.actTemperatureLimit[i] = limit;
        if (c.TraceLevel() >= 4)
            log(4, QStringLiteral("maximum temperature of actuator #%1: raw %2, calculated: %3")
                       .arg(reply.zone)
                       .arg(v)
                       .arg(limit));
        break;
    }
    case 7:
        c.actActuatorNumber[i] = word;
        break;
    case 8:
        if (slopeOk)
            c.actPositionOffsBlock[i] = word / slope;
        break;
    case 9:
        c.actLvdtOffset[i] = word;
        break;
    case 10:
        // A zero register stands for the default slope of 2850.
        c.actLvdtSlope[i] = v == 0 ? 2850.0 : double(word);
        break;
    case 13:
        c.actLvdtSetup[i] = word;
        break;
    default:
        break;
    }
}

void JSerialReplyParser::productionCode(const Reply &reply)
{
    const QString code = QString::fromLatin1(reply.at(1, 7));
    QString taken = code;
    // The setup list holds entries of the form code=name, separated by commas. The first entry
    // that starts with the code and has an equals sign supplies the name: "ABC1234=Type 5" turns
    // ABC1234 into "Type 5". Without a match the code itself is stored.
    const QStringList parts = m_common.setupProductionCodeList.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        const int equals = trimmed.indexOf(QLatin1Char('='));
        if (trimmed.startsWith(code) && equals >= 0) {
            taken = trimmed.mid(equals + 1).trimmed();
            break;
        }
    }
    m_common.actProductionCode[reply.zone - 1] = taken;
}

void JSerialReplyParser::lvdtPosition(const Reply &reply)
{
    const unsigned char first = uchar(reply.first());
    if (!reply.isZone || (first >= 0x40 && first <= 0xBF) || !checkCode(reply, int(C::ReadLvdtPosition)))
        return;
    JSerialCommon &c = m_common;
    const double slope = c.setupPositionSlope;
    bool ok = false;
    const qint16 raw = qint16(reply.hex(0, 4, &ok));
    if (!ok || std::fabs(slope) <= kSlopeEpsilon)
        return;
    const int i = reply.zone - 1;
    const double s = c.setupCommonLvdtSlope;
    // x is the reading freed of its zero offset; y is that reading corrected by the zone's own
    // slope and converted to position units.
    const double x = double(raw) - c.actLvdtOffset[i];
    const double y = (c.actLvdtSlope[i] / 32767.0 + 1.0) * x * s / slope;
    // The tanh and the linear term correct the curve of the sensor around 100. At y = 100 both
    // vanish, and the position is y plus the zone's setup shift less the common offset.
    const double position = y + 190.0 * std::tanh(0.00046 * (y - 100.0)) - 0.078 * (y - 100.0)
                            + c.actLvdtSetup[i] * s / slope - c.setupPositionOffset;
    const double rawPosition = s * x / slope;
    // Changes below half the dead band are dropped, so noise does not reach the stored position
    // that zoneStatus compares with the encoder.
    if (std::fabs(position - c.actLvdtPosition[i]) >= c.setupPositionDeadBand * 0.5)
        c.actLvdtPosition[i] = position;
    if (std::fabs(rawPosition - c.actLvdtRawPosition[i]) >= 0.05)
        c.actLvdtRawPosition[i] = rawPosition;
}

void JSerialReplyParser::ballValve(const Reply &reply)
{
    const unsigned char first = uchar(reply.first());
    if (!reply.isZone || (first >= 0x40 && first <= 0xBF) || !checkCode(reply, int(C::ReadBallValveInfo)))
        return;
    bool ok = false;
    // Only characters 2 and 3 hold the rotation range: 5A is 90.
    const qint64 range = reply.hex(2, 2, &ok);
    if (ok)
        m_common.actRotationRange[reply.zone - 1] = int(range);
}

void JSerialReplyParser::waveRatio(const Reply &reply)
{
    if (!reply.isZone || !checkCode(reply, int(C::ReadWaveRatio)))
        return;
    bool aOk = false;
    bool bOk = false;
    reply.hex(0, 2, &aOk);
    const qint64 b = reply.hex(2, 2, &bOk);
    if (!aOk || !bOk)
        return;
    const int i = reply.zone - 1;
    const int speed = m_common.actSpeed[i];
    // Relies on the speed stored by an earlier speed reply. At 600 a value of 30 gives 10.0. Below
    // 50 the quotient would be meaningless, or a division by zero, so -1 marks the ratio as
    // unknown.
    m_common.actWaveRatio[i] = speed >= 50 ? Round::Round(double(b) * 200.0 / speed, 1) : -1.0;
}

void JSerialReplyParser::heatingUpTime(const Reply &reply, bool master)
{
    if (master ? !isMasterAddress(reply.address) : !reply.isZone)
        return;
    if (!checkCode(reply, int(C::ReadHeatingUpTime)))
        return;
    bool ok = false;
    // A master uses the full width for the time, an actuator only the last four digits. There is
    // one value for the whole system, so the latest reply wins.
    const qint64 v = master ? reply.hex(0, Width(C::ReadHeatingUpTime), &ok) : reply.hex(4, 4, &ok);
    if (ok && v <= INT_MAX)
        m_common.actHeatingUpTime = int(v);
}

void JSerialReplyParser::triggerDelay(const Reply &reply, bool master)
{
    if (master ? !isMasterAddress(reply.address) : !reply.isZone)
        return;
    if (!checkCode(reply, int(C::ReadTriggerDelay)))
        return;
    const int system = m_common.actuatorSystem;
    bool ok = false;
    const qint64 v = reply.hex(0, Width(C::ReadTriggerDelay), &ok);
    if (!ok || (system != 11 && system != 12))
        return;
    if (!master) {
        if (v <= INT_MAX)
            m_common.actTriggerDelay[reply.zone - 1] = int(v);
        return;
    }
    // The master's delay is the low 16 bits taken as a signed number: FFFF is -1.
    const int value = qint16(v & 0xFFFF);
    for (int i = 0; i < m_common.actTriggerDelay.size() && i < m_common.setTriggerDelay.size(); ++i)
        if (m_common.setTriggerDelay[i] != value)
            m_common.actTriggerDelay[i] = value;
}

void JSerialReplyParser::supplyFrequency(const Reply &reply)
{
    const bool master = !reply.isZone && isMasterAddress(reply.address);
    if (!reply.isZone && !master)
        return;
    if (!checkCode(reply, int(C::ReadSupplyFrequency)))
        return;
    bool aOk = false;
    bool bOk = false;
    const qint64 a = reply.hex(0, 4, &aOk);
    const qint64 b = reply.hex(4, 4, &bOk);
    if (!aOk || !bOk)
        return;
    // The second number is a period and is converted by whole-number division, 4000 giving 50.
    // When it is zero the first number is taken as the frequency itself.
    const int frequency = int(b != 0 ? 200000 / b : a);
    JSerialCommon &c = m_common;
    if (!master) {
        c.actSupplyFrequency[reply.zone - 1] = frequency;
        return;
    }
    int first = 0;
    int end = c.nbrZones;
    // A broadcast reply covers all zones, a single master only those of its rack: with 8 actuators
    // per rack, rack 2 covers indexes 16 to 23. The last rack may be partly filled, hence the
    // limit by nbrZones.
    if (reply.address != JSerialBroadcastAddress(c.IsRackSystem())) {
        const int rack = reply.address - JSerialFirstMasterAddress(c.IsRackSystem());
        const int g = c.ActuatorsPerRack();
        if (g < 1)
            return;
        first = rack * g;
        end = qMin((rack + 1) * g, c.nbrZones);
    }
    for (int i = first; i < end && i < c.actSupplyFrequency.size(); ++i)
        c.actSupplyFrequency[i] = frequency;
}

void JSerialReplyParser::rackMaster(const Reply &reply)
{
    JSerialCommon &c = m_common;
    const bool rack = c.IsRackSystem();
    const bool master = !reply.isZone && isMasterAddress(reply.address);
    if (!reply.isZone && !master)
        return;
    // The first two characters are left out of the digit check, as the letter and the rack type
    // may be text.
    if (!CheckReplyData(reply.zone, reply.field.mid(2), Width(C::ReadMasterConfiguration) - 2))
        return;
    bool ok = false;
    switch (reply.first()) {
    case 'N': {
        const qint64 v = reply.hex(1, 1, &ok);
        if (!ok)
            return;
        // The mode counts as actual only when it matches the setup. Otherwise the setup value is
        // sent to all masters and the stored mode stays as it is until a later reply agrees.
        if (v == c.setupOperationMode)
            c.actOperationMode = int(v);
        else
            m_host.IssueCommand(int(C::WriteOperationMode), JSerialBroadcastAddress(rack));
        return;
    }
    case 'Z': {
        const qint64 v = reply.hex(1, 6, &ok);
        if (!ok)
            return;
        // Same handshake as for the operation mode, with a six-digit value.
        if (v == c.setupCurrentSenseCycles)
            c.actCurrentSenseCycles = int(v);
        else
            m_host.IssueCommand(int(C::WriteCurrentSenseCycles), JSerialBroadcastAddress(rack));
        return;
    }
    case 'T':
    case 'V':
        break;
    default:
        return;
    }
    QString text;
    if (reply.first() == 'T') {
        text = QString::fromLatin1(reply.at(1, 2));
    } else {
        // The version is read as a hexadecimal whole number: 00A is shown as "10.00".
        const qint64 v = reply.hex(1, 3, &ok);
        if (!ok)
            return;
        text = Decimals2(double(v));
    }
    JSerialCommon::TextArray &target = reply.first() == 'T' ? c.actMasterRackType : c.actMasterVersion;
    // Starts with all racks, which is what a broadcast reply covers; the branches below narrow it
    // to one.
    int first = 0;
    int end = target.size();
    if (reply.isZone) {
        const int g = c.ActuatorsPerRack();
        if (g < 1)
            return;
        // An actuator answers for the rack it sits in: with 8 per rack, zone 8 gives rack 0 and
        // zone 9 gives rack 1.
        first = (reply.zone - 1) / g;
        end = first + 1;
    } else if (reply.address != JSerialBroadcastAddress(rack)) {
        first = reply.address - JSerialFirstMasterAddress(rack);
        end = first + 1;
    }
    // Bounded at both ends because the rack comes from the address in the reply and may lie beyond
    // the racks that have an entry.
    for (int r = qMax(0, first); r < end && r < target.size(); ++r)
        target[r] = text;
}

} // namespace jvl
