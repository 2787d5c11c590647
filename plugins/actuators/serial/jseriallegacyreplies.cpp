// What the legacy bus master's reply lines do: statuses, alarm bits, checksums, position
// lists, memory dumps and the legacy tags.
#include "jseriallegacy.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/vmath.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

using S = ActuatorStatus;

// The scans below stop at this character, so a line may be handed over with its line end still
// attached.
constexpr QChar kLineEnd = QLatin1Char('\r');


// One hex digit, or -1.
int HexDigit(const QString &line, int at)
{
    // Positions outside the line read as no digit, so callers can probe past the end of a short
    // line without checking its length first.
    if (at < 0 || at >= line.size())
        return -1;
    const ushort ch = line.at(at).unicode();
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// `width` hex digits at `at`, or -1 when any is missing or not a digit.
int HexField(const QString &line, int at, int width)
{
    // Digits are gathered from the left: "FF" gives 15 * 16 + 15 = 255. The widest field read here
    // has four digits, at most 65535, so a negative result can only mean a field that does not
    // read.
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const int digit = HexDigit(line, at + i);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool Is(int status, S s)
{
    return status == int(s);
}

} // namespace

// Takes one reply line: first clears what the arrival of a line disproves, then hands it to the
// handler of its kind. The clearing must stay ahead of the switch, because handlers such as
// NakLine set again what is cleared here.
void JSerialLegacy::ParseReply(const QString &line)
{
    // The line counts as taken until a handler finds it damaged, unverified or unknown and sets
    // this to false.
    m_lineTaken = true;
    c.communicationOk = true;
    ClearGeneral(LegacyAlarm::Received);
    bool answered = false;
    // Even an unknown line shows that the master answers, so zones marked NoResponse or Nak return
    // to Ok. Other statuses, such as Error or Consistency, are kept.
    for (int &status : c.statuses) {
        if (Is(status, S::NoResponse) || Is(status, S::Nak)) {
            status = int(S::Ok);
            answered = true;
        }
    }
    if (answered)
        ClearGeneral(LegacyAlarm::Nak);

    const LegacyReply kind = KindOf(line);
    // StepMotorsStopped reads this later to tell an overload, which may be retried, from a normal
    // stop.
    m_lastReply = kind;
    // This compares enum values: a kind placed after Temperature would not clear the alarm, even
    // if it had a handler of its own.
    if (int(kind) <= int(LegacyReply::Temperature))
        ClearGeneral(LegacyAlarm::UnknownLine);

    switch (kind) {
    case LegacyReply::SlaveTest:
    case LegacyReply::SlaveStatus:
        SlaveTestLine(line);
        break;
    case LegacyReply::MotorsOn:
        MotorsOnLine();
        break;
    case LegacyReply::MotorsOff:
        MotorsOffLine();
        break;
    case LegacyReply::MotorOverload:
        OverloadLine(line);
        break;
    case LegacyReply::SlaveDefect:
        SlaveDefectLine(line);
        break;
    case LegacyReply::NegativeAcknowledge:
        NakLine();
        break;
    case LegacyReply::MemoryLost:
        MemoryLostLine();
        break;
    case LegacyReply::LowBattery:
        LowBatteryLine();
        break;
    case LegacyReply::SetpointChecksum:
    case LegacyReply::FeedbackChecksum:
        ChecksumLine(line, kind);
        break;
    case LegacyReply::Halted:
        MotorsHalted(true);
        break;
    case LegacyReply::Positions:
    case LegacyReply::Setpoints:
        PositionsLine(line, kind);
        break;
    case LegacyReply::Acknowledge:
        AcknowledgeLine();
        break;
    case LegacyReply::DipSwitches:
        DipSwitchesLine(line);
        break;
    case LegacyReply::SlaveCount:
        SlaveCountLine(line);
        break;
    case LegacyReply::BusTimeouts:
        BusTimeoutsLine(line);
        break;
    case LegacyReply::Temperature:
        TemperatureLine(line);
        break;
    case LegacyReply::F98:
    case LegacyReply::F99:
    case LegacyReply::AnyLine:
    case LegacyReply::Count:
        UnknownLine(line, kind);
        break;
    }
}

// After the colon comes one character per slave, each standing for eight zones. An 'E' as the
// third character disables zones 16 to 23.
void JSerialLegacy::SlaveTestLine(const QString &line)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    // With auto enable on, a defect disables nothing, except on actuator system 16, which disables
    // in both cases. The overload, defect and memory handlers use the same rule.
    const bool disableOnDefect = !c.setupActuatorAutoEnable || c.actuatorSystem == 16;
    int first = 0;
    for (int p = colon + 1; p < line.size() && line.at(p) != kLineEnd; ++p, first += 8) {
        if (line.at(p) != QLatin1Char('E') || first >= c.nbrZones || !disableOnDefect)
            continue;
        // The second bound cuts off a last slave that is only partly used: with 20 zones, the
        // third slave covers 16 to 19.
        for (int z = first; z < first + 8 && z < c.nbrZones; ++z)
            c.actuatorDisable[z] = true;
    }
    MotorsHalted(true);
}

// Only enabled zones in status Ok that are further from their setpoint than the dead band become
// Running. Calibrating zones keep their status, which the calibration run relies on.
void JSerialLegacy::MotorsOnLine()
{
    for (int z = 0; z < c.nbrZones; ++z) {
        // With a dead band of 0.5 and a setpoint of 40, a position of 40.3 stays Ok while 41
        // becomes Running.
        if (qAbs(c.positionSetpoints[z] - c.positions[z]) > c.setupPositionDeadBand && !c.actuatorDisable[z]
            && Is(c.statuses[z], S::Ok))
            c.statuses[z] = int(S::Running);
    }
    m_port.Publish(".Act.Status", c.statuses);
}

// Only Running is ended here; errors and calibration states outlive the stop of the motors.
void JSerialLegacy::MotorsOffLine()
{
    for (int &status : c.statuses) {
        if (Is(status, S::Running))
            status = int(S::Ok);
    }
    m_port.Publish(".Act.Status", c.statuses);
}

// Each entry is a star, a slave digit and a motor digit: "*12" is zone 8 * 1 + 2 = 10.
void JSerialLegacy::OverloadLine(const QString &line)
{
    const int star = line.indexOf(QLatin1Char('*'));
    const bool disableOnError = !c.setupActuatorAutoEnable || c.actuatorSystem == 16;
    if (star >= 0) {
        // The step of three jumps over the next star, from one slave digit to the next: "*12*03"
        // gives zones 10 and 3.
        for (int p = star + 1; p < line.size() - 2 && line.at(p) != kLineEnd; p += 3) {
            const int s = HexDigit(line, p);
            const int m = HexDigit(line, p + 1);
            const int z = 8 * s + m;
            // An unreadable entry or a zone beyond the configured ones is skipped; the rest of the
            // list still counts.
            if (s < 0 || m < 0 || z >= c.nbrZones)
                continue;
            // A reference, so the second test below sees what the first one wrote. Consistency and
            // BlockCheck zones keep their status and are not disabled, yet still get the alarm
            // bit. Zone alarms start at index 1 because index 0 holds the general ones.
            int &status = c.statuses[z];
            if (!Is(status, S::Consistency) && !Is(status, S::Calibrating) && !Is(status, S::BlockCheck)) {
                status = int(S::Error);
                if (disableOnError)
                    c.actuatorDisable[z] = true;
            }
            // A calibrating motor at its end stop has done its run: no alarm.
            if (Is(status, S::Calibrating))
                status = int(S::Calibrated);
            else
                c.alarmData[1 + z] |= LegacyAlarm::ZoneOverload;
        }
    }
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Mode.ActuatorDisable", c.actuatorDisable);
    m_port.Publish(".AlarmData", c.alarmData);
}

// Each entry is a star and one slave digit, hence the step of two: "*3*5" marks zones 24 to 31 and
// 40 to 47 as Rebooted.
void JSerialLegacy::SlaveDefectLine(const QString &line)
{
    RunningToOk();
    const bool disableOnError = !c.setupActuatorAutoEnable || c.actuatorSystem == 16;
    const int star = line.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        // Every listed slave counts, the last one before the line end included.
        for (int p = star + 1; p < line.size() && line.at(p) != kLineEnd; p += 2) {
            const int s = HexDigit(line, p);
            if (s < 0)
                continue;
            // The log counts slaves from 1, so digit 3 is shown as slave #4; zones and alarm index
            // use the digit itself.
            LogRepeated(1, QStringLiteral("slave #%1 defect").arg(s + 1), QStringLiteral("slave #%1 defect..").arg(s + 1));
            for (int z = 8 * s; z < 8 * s + 8 && z < c.nbrZones; ++z) {
                // A zone in Consistency keeps that status, and its disable flag is not touched
                // either.
                if (Is(c.statuses[z], S::Consistency))
                    continue;
                c.statuses[z] = int(S::Rebooted);
                if (disableOnError)
                    c.actuatorDisable[z] = true;
            }
            // Set once per listed slave, even when none of its zones changed status above.
            c.alarmData[LegacyAlarm::SlaveBase + s] |= LegacyAlarm::SlaveDefect;
        }
    }
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Mode.ActuatorDisable", c.actuatorDisable);
    m_port.Publish(".AlarmData", c.alarmData);
}

// RunningToOk comes first so that the zones it brings back to Ok also take the Nak status. The
// status lasts until the next line, when ParseReply turns it into Ok again.
void JSerialLegacy::NakLine()
{
    RunningToOk();
    ++m_nakCount;
    for (int &status : c.statuses) {
        if (Is(status, S::Ok))
            status = int(S::Nak);
    }
    LogRepeated(1, QStringLiteral("NAK"), QStringLiteral("F03 ? message received, NAK counter: %1").arg(m_nakCount));
    c.alarmData[0] |= LegacyAlarm::Nak;
    m_port.Publish(".Act.Status", c.statuses);
    m_port.PublishAlarmHead(c.alarmData);
}

// Puts all zones into Consistency, disabled ones included, unlike LowBatteryLine, which passes
// over disabled zones.
void JSerialLegacy::MemoryLostLine()
{
    RunningToOk();
    const bool disableOnError = !c.setupActuatorAutoEnable || c.actuatorSystem == 16;
    for (int z = 0; z < c.nbrZones; ++z) {
        c.statuses[z] = int(S::Consistency);
        if (disableOnError)
            c.actuatorDisable[z] = true;
    }
    LogRepeated(1, QStringLiteral("memory lost"), QStringLiteral("F02 ? message received"));
    // CheckCalibration looks at this bit first and asks for a clear before anything else while it
    // is set.
    c.alarmData[0] |= LegacyAlarm::MemoryLost;
    m_port.Publish(".Act.Status", c.statuses);
    m_port.Publish(".Mode.ActuatorDisable", c.actuatorDisable);
    m_port.PublishAlarmHead(c.alarmData);
}

// A warning only: enabled zones go to Consistency, but no zone is disabled.
void JSerialLegacy::LowBatteryLine()
{
    RunningToOk();
    for (int z = 0; z < c.nbrZones; ++z) {
        if (!c.actuatorDisable[z])
            c.statuses[z] = int(S::Consistency);
    }
    Log(1, QStringLiteral("W01 message received: low battery warning.."));
    c.alarmData[0] |= LegacyAlarm::LowBattery;
    m_port.Publish(".Act.Status", c.statuses);
    m_port.PublishAlarmHead(c.alarmData);
}

// Compares the received sum with the one kept for its kind. On a match, a pending feedback list
// becomes the positions in force; on a mismatch the old positions stay and nothing is published.
void JSerialLegacy::ChecksumLine(const QString &line, LegacyReply kind)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    bool read = false;
    // Up to eight hex digits after the colon are read. Without a colon, read stays false and the
    // line is refused below.
    const quint32 value = colon < 0 ? 0 : line.mid(colon + 1, 8).toUInt(&read, 16);
    const bool setpoints = kind == LegacyReply::SetpointChecksum;
    // A setpoint sum has no received list to depend on, so it counts as Whole. The feedback state
    // is used up here, so one list cannot vouch for two checksums.
    const ListRead list = setpoints ? ListRead::Whole : m_listRead;
    if (!setpoints)
        m_listRead = ListRead::None;
    // After a preset a checksum without a position list is accepted, which is why m_presetSent is
    // tested as well.
    if (list == ListRead::None && !m_presetSent) {
        // The list it sums was lost (noise in front of it made it no reply): the sum kept from
        // the last list would still match while the feedbacks stand still, yet nothing was
        // verified. The lost line was logged as what it became.
        m_lineTaken = false;
        Log(2, QStringLiteral("feedback checksum without a position list, not taken"));
        return;
    }
    const quint32 kept = setpoints ? m_setpointChecksum : m_feedbackChecksum;
    // A list with a field that does not read verifies nothing, whatever its sum.
    if (colon < 0 || !read || value != kept || list == ListRead::Unreadable) {
        // The line's own check: what it verifies is not taken, and the line is no answer.
        m_lineTaken = false;
        LogRepeated(1, QStringLiteral("checksum failure"),
                    QStringLiteral("checksum failure, %1:%2, received:%3")
                        .arg(QLatin1String(setpoints ? "setpoints" : "feedbacks"))
                        .arg(kept, 8, 16, QLatin1Char('0'))
                        .arg(value, 8, 16, QLatin1Char('0')));
        return;
    }
    // A matching setpoint sum changes no data; leaving m_lineTaken true is its whole result.
    if (setpoints)
        return;
    // The list read last is verified: only now does it become the feedbacks.
    if (m_listPending) {
        // PositionsLine started the held list as a copy of the current values, so zones that a
        // short list did not reach keep their old positions here.
        for (int z = 0; z < c.nbrZones && z < m_listPositions.size(); ++z) {
            c.positions[z] = m_listPositions[z];
            c.rawPositions[z] = m_listRaw[z];
        }
        m_listPending = false;
        m_feedbacksVerified = true;
    } else if (m_presetSent) {
        // This covers a preset confirmed without a list: the flag is used up and the positions
        // stay as they are.
        m_presetSent = false;
        m_feedbacksVerified = true;
    }
    m_port.Publish(".Act.RawPosition", c.rawPositions);
    m_port.Publish(".Act.Position", c.positions);
    // Taking the positions as setpoints makes each distance zero, so MotorsOnLine finds nothing to
    // run until a setpoint changes. This happens once, and not in simulation.
    if (!c.simulation && m_firstFeedback) {
        Log(1, QStringLiteral("initializing setpoints with first feedbacks.."));
        m_firstFeedback = false;
        for (int z = 0; z < c.nbrZones; ++z)
            c.positionSetpoints[z] = c.positions[z];
        m_port.Publish(".Set.Position", c.positionSetpoints);
    }
}

// Checks the form of both list kinds, but sums and decodes only feedbacks. The decoded values are
// held aside until ChecksumLine has verified them.
void JSerialLegacy::PositionsLine(const QString &line, LegacyReply kind)
{
    MotorsHalted(true);
    const bool feedbacks = kind == LegacyReply::Positions;
    if (feedbacks) {
        // Whatever an earlier list left behind is dropped before this one is read, so an old sum
        // or pending list cannot be matched with the new line.
        m_feedbackChecksum = 0;
        m_listPending = false;
        m_listRead = ListRead::None;
        m_listPositions = c.positions;
        m_listRaw = c.rawPositions;
    }
    // Without a usable slope the fields are still summed, so the checksum can be compared, but no
    // position is calculated.
    const bool decode = feedbacks && SlopeUsable("position list");
    int p = line.indexOf(QLatin1Char(':'));
    if (p >= 0) {
        int n = 0;
        // Every field is ':' and four hex digits. No checksum covers the separators: one
        // that is not ':', a field cut short or anything after the last field is damage.
        while (p < line.size() && line.at(p) != kLineEnd && n < kMaxZones) {
            // A wrong separator makes the field unreadable even if its four digits are good.
            const int v = line.at(p) == QLatin1Char(':') ? HexField(line, p + 1, 4) : -1;
            // The scan goes on in steps of five after a bad field, but the whole line is already
            // lost.
            if (v < 0)
                m_lineTaken = false;
            if (v >= 0 && feedbacks) {
                // Fields beyond nbrZones go into the sum too, although they are not stored.
                // ":8000:8064" adds up to 10064 in hex.
                m_feedbackChecksum += quint32(v);
                if (decode && n < c.nbrZones) {
                    // 8000 in hex is the zero point: 8000 gives 0, 7FFF gives -1 and 8064 gives
                    // 100.
                    m_listRaw[n] = double(v - 0x8000);
                    m_listPositions[n] = PositionOf(v, c.setupPositionOffset, c.setupPositionSlope);
                }
            }
            p += 5;
            ++n;
        }
        // At most one character, the line end, may follow the last field. With the first colon at
        // 4 and three fields, p stops at 19 and the line may hold 20 characters.
        if (n < kMaxZones && p < line.size() - 1)
            m_lineTaken = false;
    }
    if (!feedbacks)
        return;
    // A list with a field that does not read is not held for its checksum.
    m_listRead = m_lineTaken ? ListRead::Whole : ListRead::Unreadable;
    // An intact list that could not be decoded is Whole but not pending: its checksum can pass,
    // yet there is nothing to copy.
    m_listPending = decode && m_lineTaken;
    // Simulation supplies the checksum itself, as eight upper case digits such as 00010064,
    // because ChecksumLine is what puts the list into force.
    if (c.simulation) {
        const QString reply = QLatin1String(Keyword(LegacyReply::FeedbackChecksum))
                              + QStringLiteral("%1\r\n").arg(m_feedbackChecksum, 8, 16, QLatin1Char('0')).toUpper();
        if (!SendCommand(reply))
            LogRepeated(1, QStringLiteral("feedback checksum failed"), QStringLiteral("feedback checksum failed.."));
    }
}

void JSerialLegacy::UnknownLine(const QString &line, LegacyReply kind)
{
    // The alarm set here stays until a recognised reply arrives and ParseReply clears it.
    m_lineTaken = false;
    SetGeneral(LegacyAlarm::UnknownLine);
    CutWaitAfterCorruptedLine();
    if (!Verbose(1))
        return;
    // The hex dump goes with the line it shows: both only when the line is written.
    const QString head = m_repeats.take(QStringLiteral("unknown line"),
                                        QStringLiteral("unknown command:%1  size:%2")
                                            .arg(QLatin1String(Keyword(kind))).arg(line.size()));
    if (head.isNull())
        return;
    Log(1, head);
    QString hex;
    for (int i = 0; i < line.size(); ++i) {
        // The mask is needed because toLatin1 may return a negative char: -1 becomes FF instead of
        // FFFFFFFF.
        hex += QStringLiteral("%1,").arg(line.at(i).toLatin1() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        // A row is written after 32 bytes or at the end of the line, so 40 characters give rows of
        // 32 and 8.
        if ((i + 1) % 32 == 0 || i + 1 == line.size()) {
            Log(1, QStringLiteral("hex:%1").arg(hex));
            hex.clear();
        }
    }
}

// Sets all zones to Ok, whatever their status was. With auto enable on, this is also where zones
// disabled by an earlier defect or overload are enabled again.
void JSerialLegacy::AcknowledgeLine()
{
    for (int z = 0; z < c.nbrZones; ++z) {
        c.statuses[z] = int(S::Ok);
        // Simulated positions are written directly, without the checksum step that received
        // feedbacks pass.
        if (c.simulation)
            c.positions[z] = 102.0;
        if (c.setupActuatorAutoEnable)
            c.actuatorDisable[z] = false;
    }
    m_port.Publish(".Act.Status", c.statuses);
    if (c.simulation)
        m_port.Publish(".Act.Position", c.positions);
    if (c.setupActuatorAutoEnable)
        m_port.Publish(".Mode.ActuatorDisable", c.actuatorDisable);
}

// Reads two-digit hex bytes from column 7 on, behind the address and the node, with optional
// spaces between them. Returns how many were read; whole tells whether the data ended properly.
int JSerialLegacy::ParseDumpData(const QString &line, MemoryDumpRequest &request, bool *whole) const
{
    // Entries that the line does not fill must read as 0, since callers look at the array without
    // comparing the index with the count.
    request.data.fill(0);
    int p = 7;
    int k = 0;
    bool ended = false;
    while (k < int(request.data.size())) {
        if (p >= line.size() || line.at(p) == kLineEnd || line.at(p) == QLatin1Char('\n')) {
            ended = true;
            break;
        }
        const int value = HexField(line, p, 2);
        // A half byte or a foreign character stops the reading without setting ended: "01 0"
        // returns 1 and is not whole.
        if (value < 0)
            break;
        request.data[k++] = value;
        p += 2;
        while (p < line.size() && line.at(p) == QLatin1Char(' '))
            ++p;
    }
    // A line without data is never whole, even though it ended cleanly.
    if (whole)
        *whole = k > 0 && (ended || k == int(request.data.size()));
    return k;
}

bool JSerialLegacy::DumpAsAsked(const QString &line, int read) const
{
    // "<first> <node> <bytes>": the separators around the node whether asked or not.
    if (line.size() < 7 || line.at(4) != QLatin1Char(' ') || line.at(6) != QLatin1Char(' '))
        return false;
    // With no expected size, or with an address other than the asked one, only the form is judged.
    if (m_dumpBytes == 0 || !line.startsWith(m_dumpFirst))
        return true;
    // For the asked address, both the node and the number of bytes must match, so a readable but
    // shortened dump is refused.
    return line.at(5).toUpper() == m_dumpNode.toUpper() && read == m_dumpBytes;
}

// Common way out of the dump handlers, called before they store anything. The key carries the
// kind, which keeps the repeats of different replies apart.
void JSerialLegacy::RefuseLine(const QString &line, LegacyReply kind)
{
    m_lineTaken = false;
    LogRepeated(1, QStringLiteral("unreadable %1").arg(int(kind)),
                QStringLiteral("*** reply '%1' does not read, values in force kept ***")
                    .arg(LogSafeText(line.trimmed())));
}

// Returns the log level and remembers the value for the next call. Index 0 is the master and 1 + s
// a slave, so m_switchesShown needs entries up to 16 for slave digit F.
int JSerialLegacy::ShownSwitches(int device, int switches)
{
    // Read at every full read: switches that stay are routine (level 2).
    const bool changed = m_switchesShown[size_t(device)] != switches;
    m_switchesShown[size_t(device)] = switches;
    return changed ? 1 : 2;
}

void JSerialLegacy::DipSwitchesLine(const QString &line)
{
    MemoryDumpRequest dump;
    bool whole = false;
    const int read = ParseDumpData(line, dump, &whole);
    const bool master = line.size() > 5 && line.at(5) == QLatin1Char('M');
    // All checks come before the first assignment; further down the node is either 'M' or a valid
    // digit.
    if (!whole || (!master && HexDigit(line, 5) < 0) || !DumpAsAsked(line, read)) {
        RefuseLine(line, LegacyReply::DipSwitches);
        return;
    }
    // The complement also sets the bits above the byte, so it is masked: F5 becomes 0A, shown as
    // 00001010.
    const int switches = ~dump.data[0] & 0xFF;  // read inverted
    if (master) {
        m_masterSwitches = switches;
        Log(ShownSwitches(0, switches), QStringLiteral("DIP switches on master: %1").arg(switches, 8, 2, QLatin1Char('0')));
        m_port.PublishValue(".Act.MasterSwitches", m_masterSwitches);
        return;
    }
    const int s = HexDigit(line, 5);
    for (int z = 8 * s; z < 8 * s + 8 && z < c.nbrZones; ++z)
        actSlaveSwitches[z] = switches;
    Log(ShownSwitches(1 + s, switches), QStringLiteral("DIP switches on slave #%1: %2").arg(s).arg(switches, 8, 2, QLatin1Char('0')));
    m_port.Publish(".Act.SlaveSwitches", actSlaveSwitches);
}

void JSerialLegacy::SlaveCountLine(const QString &line)
{
    MemoryDumpRequest dump;
    bool whole = false;
    const int read = ParseDumpData(line, dump, &whole);
    if (!whole || !DumpAsAsked(line, read)) {
        RefuseLine(line, LegacyReply::SlaveCount);
        return;
    }
    // Read at every full read: a number that stays is routine (level 2).
    Log(dump.data[0] != m_reportedSlaves ? 1 : 2,
        QStringLiteral("number of slaves on master : %1").arg(dump.data[0]));
    // Updated only after the log level above was chosen from the old value. The sequencer's loops
    // run on m_slaveCount, which this reply does not change.
    m_reportedSlaves = dump.data[0];
    m_port.PublishValue(".Act.NbrSlaves", m_reportedSlaves);
}

void JSerialLegacy::BusTimeoutsLine(const QString &line)
{
    MemoryDumpRequest dump;
    bool whole = false;
    const int read = ParseDumpData(line, dump, &whole);
    if (!whole || !DumpAsAsked(line, read)) {
        RefuseLine(line, LegacyReply::BusTimeouts);
        return;
    }
    // One byte per slave is spread over its eight zones: zone 17 takes data[2]. Slaves that the
    // dump did not cover show 0.
    for (int z = 0; z < c.nbrZones; ++z)
        actBusTimeouts[z] = z / 8 < int(dump.data.size()) ? dump.data[z / 8] : 0;
    m_port.Publish(".Act.BusTimeouts", actBusTimeouts);
    if (Verbose(2)) {
        // The first zone of each slave stands for all eight, as they hold the same value.
        for (int k = 0; k < m_slaveCount && 8 * k < c.nbrZones; ++k)
            Log(2, QStringLiteral("bus timeouts on slave #%1 : %2").arg(k).arg(actBusTimeouts[8 * k]));
    }
}

// Averages up to ten samples per slave and gives the result to its eight zones.
void JSerialLegacy::TemperatureLine(const QString &line)
{
    const int s = HexDigit(line, 5);
    MemoryDumpRequest dump;
    bool whole = false;
    const int read = ParseDumpData(line, dump, &whole);
    // The node digit is checked before it is used as an index; a reply from 'M' gives -1 and is
    // refused.
    if (s < 0 || !whole || !DumpAsAsked(line, read)) {
        RefuseLine(line, LegacyReply::Temperature);
        return;
    }
    std::array<int, 10> &ring = m_samples[s];
    ring[m_sampleIndex[s]] = dump.data[0];
    // The index wraps from 9 to 0, so the oldest sample is overwritten next.
    m_sampleIndex[s] = (m_sampleIndex[s] + 1) % int(ring.size());
    double sum = 0.0;
    int used = 0;
    for (int sample : ring) {
        // Samples of 0 are left out, so places not yet filled do not pull the mean down.
        if (sample > 0) {
            sum += sample;
            ++used;
        }
    }
    double t = 0.0;
    if (used > 0) {
        const double a = sum / used;
        // The curve falls as the reading rises: samples 100 and 110 give a mean of 105, and 75.65
        // - (35.88 + 17.29) is about 22.5. With no usable sample, 0 is published.
        t = algo::vmath::Round(75.65 - (0.003254769921436588 * a * a + 0.16464646 * a), 1);
    }
    for (int z = 8 * s; z < 8 * s + 8 && z < c.nbrZones; ++z)
        c.temperatures[z] = t;
    m_port.Publish(".Act.Temperature", c.temperatures);
    Log(2, QStringLiteral("temperature on slave #%1 : %2").arg(s).arg(t));
}

} // namespace jvl
