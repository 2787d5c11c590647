/*
 * Checks one box reply at a time against the block that was sent and turns it into entries of the
 * shared arrays. Parse sorts out time-outs and echoes, Read checks the text and splits it into
 * fields, and apply stores the value under the command character, handing status words to
 * applyStatus. The result code tells the caller whether the box answered, refused the block or
 * must have its link aborted. The parser holds references to the instance's arrays and keeps no
 * state of its own between replies, so their order matters only where two of them write the same
 * element.
 */
#include "voithlvm6reply.h"

#include "voithlvm6frame.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <cmath>

namespace jvl {
namespace voithlvm6 {

namespace {

// XORed onto the raw status word, this inverts bits 3, 29 and 30. A raw word of 60000008 therefore
// becomes 0, which applyStatus reads as Ok.
constexpr quint32 kStatusMask = 0x60000008;
// Bits of one alarmData element. Each is set and cleared on its own, so the lagging bit from a
// position reply survives a status reply and the other way round.
constexpr int kAlarmLagging = 0x1;
constexpr int kAlarmShortCircuit = 0x80;
constexpr int kAlarmOpenCircuit = 0x100;

// Compares plain ASCII codes, because QChar's own digit test also accepts digits of other scripts.
bool IsHex(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// An empty text counts as not hexadecimal, so a missing field cannot pass as zero.
bool AllHex(const QString &text)
{
    for (const QChar c : text) {
        if (!IsHex(c))
            return false;
    }
    return !text.isEmpty();
}

QString ErrorText(quint16 parameter)
{
    switch (parameter) {
    case 0xFFFF: return QStringLiteral("bad address!");
    case 0xFFFE: return QStringLiteral("bad command!");
    case 0xFFFD: return QStringLiteral("bad data!");
    case 0xFFFC: return QStringLiteral("unknown command!");
    case 0xFFFA: return QStringLiteral("not now!");
    case 0xFFF9: return QStringLiteral("no reload system!");
    default: return QString();  // FFFB: dropped without a word
    }
}

// The box sends hundredths: 123 becomes "1.23".
QString Version(qint32 v)
{
    return QString::number(v * 0.01, 'f', 2);
}

// An index outside the array is dropped without a word. Callers can pass a zone before the array
// has been sized for it, and the value is simply not stored.
template <typename Array, typename T>
void Set(Array &array, int i, const T &value)
{
    if (i >= 0 && i < array.size())
        array[i] = value;
}

} // namespace

// common and zones are kept by reference and must outlive the parser. The log callback may be
// empty.
Lvm6ReplyParser::Lvm6ReplyParser(VoithLVM6Common &common, Lvm6ZoneArrays &zones, Log log)
    : m_common(common), m_zones(zones), m_log(std::move(log))
{
}

// The callback takes kind before text, the reverse of the order used here.
void Lvm6ReplyParser::log(int level, const QString &text, const QString &kind) const
{
    if (m_log)
        m_log(level, kind, text);
}

// The checks run from the outside in, and each relies on those before it: the fixed length is
// proved before characters are picked by position. reply is written only on success; why is
// written only on failure, and both may be null.
bool Lvm6ReplyParser::Read(const QString &entry, const QString &sent, Lvm6Reply *reply, QString *why) const
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const int mark = entry.indexOf(QLatin1Char('>'));
    if (mark <= 0)
        return fail(QStringLiteral("no box number"));
    bool ok = false;
    const int box = entry.left(mark).toInt(&ok);
    if (!ok || box < 1 || box > m_common.nbrBoxes)
        return fail(QStringLiteral("no box of this instance"));
    // Positions in the block: 0 STX, 1 slot, 2 character, 3 to 10 value, 11 to 14 parameter, 15
    // ETX.
    const QString block = entry.mid(mark + 1);
    if (block.size() != kFrameLength || block.at(0) != QLatin1Char(kStx)
        || block.at(kFrameLength - 1) != QLatin1Char(kEtx))
        return fail(QStringLiteral("not a framed block"));
    const QChar slotChar = block.at(1);
    // isDigit also accepts non-ASCII digits; the second test leaves '0' to '9', so the subtraction
    // below gives 0 to 9.
    if (!slotChar.isDigit() || slotChar.unicode() > '9')
        return fail(QStringLiteral("no slot digit"));
    const int slot = slotChar.unicode() - '0';
    // With 8 zones a box, box 2 and slot 3 give (2 - 1) * 8 + 3 - 1 = zone 10, counted from 0.
    // Slot 0 gives -1, which passes the range test below as the box itself.
    const int zone = slot == 0 ? -1 : (box - 1) * m_common.zonesPerBox + slot - 1;
    if (slot > m_common.zonesPerBox || zone >= m_common.nbrZones)
        return fail(QStringLiteral("no zone of this instance"));
    const QString digits = block.mid(3, 12);
    if (!AllHex(digits))
        return fail(QStringLiteral("value or parameter not hexadecimal"));
    const QChar character = block.at(2);
    if (character.unicode() > 0x7f || !character.isLetter())
        return fail(QStringLiteral("no command character"));
    Lvm6Reply r;
    r.box = box;
    r.slot = slot;
    r.zone = zone;
    r.character = char(character.unicode());
    // Read as unsigned and then reinterpreted, so that FFFFFFFF becomes -1; a signed conversion
    // would reject values from 80000000 up.
    r.value = qint32(digits.left(8).toUInt(nullptr, 16));
    r.parameter = quint16(digits.mid(8).toUInt(nullptr, 16));
    r.digits = digits;
    // Error reports skip the comparison with the sent block, so they are taken whatever slot or
    // character they carry.
    if (r.parameter < 0xFFF9) {
        // A data reply answers the block sent: same slot, its character in lower case.
        if (sent.size() != kFrameLength || sent.at(1) != slotChar)
            return fail(QStringLiteral("not from the slot addressed"));
        if (character != sent.at(2).toLower() || !character.isLower())
            return fail(QStringLiteral("not the answer to '%1'").arg(sent.at(2)));
    }
    if (reply)
        *reply = r;
    return true;
}

Lvm6ReplyParser::Result Lvm6ReplyParser::Parse(const QString &entry, const QString &sent)
{
    if (entry.isEmpty())
        return Skipped;
    const int mark = entry.indexOf(QLatin1Char('>'));
    // Tested before Read, which would drop the upper-case character of an echo as a wrong answer.
    if (mark > 0 && sent.size() == kFrameLength && sent.at(2).isUpper() && entry.mid(mark + 1) == sent)
        return Skipped;  // an echo: a command without data to read
    Lvm6Reply r;
    QString why;
    if (!Read(entry, sent, &r, &why)) {
        QString shown = entry;
        shown.replace(QChar(kStx), QLatin1String("<STX>")).replace(QChar(kEtx), QLatin1String("<ETX>"));
        log(1, QStringLiteral("reply '%1' dropped: %2").arg(shown, why), QStringLiteral("reply dropped"));
        return Dropped;
    }
    // An error report stores no value, but it still tells the caller that the box answered.
    if (r.parameter >= 0xFFF9) {
        const QString text = ErrorText(r.parameter);
        if (!text.isEmpty())
            log(1, QStringLiteral("ERROR from box #%1: %2").arg(r.box).arg(text), QStringLiteral("box error"));
        return ErrorReport;
    }
    return apply(r);
}

Lvm6ReplyParser::Result Lvm6ReplyParser::apply(const Lvm6Reply &r)
{
    // Handled ahead of the zone check because it needs no zone: a reply from slot 0 has zone -1
    // and would be dropped below.
    if (r.character == 'x') {
        if (r.value != 1)
            return Applied;
        log(1, QStringLiteral("received box special reset system reply, disconnecting from host.."));
        return AbortBox;
    }
    // Everything else belongs to one zone.
    const int z = r.zone;
    if (z < 0 || z >= m_common.nbrZones) {
        log(1, QStringLiteral("reply '%1' from box #%2 dropped: no zone").arg(QLatin1Char(r.character)).arg(r.box),
            QStringLiteral("reply dropped"));
        return Dropped;
    }
    const double v = r.value;
    // A slope of 0 is replaced by 1 so that the position division cannot divide by zero.
    const double slope = m_common.positionSlope != 0.0 ? m_common.positionSlope : 1.0;
    switch (r.character) {
    case 'g':
        if (r.parameter == 0)
            Set(m_zones.actSpeed, z, Nearest(v / 0.01));
        break;
    case 'j': {
        // Each phase is 4 hex digits in thousandths, and readings under 0.06 count as none: 0032
        // is 0.05 and gives 0, 0100 gives 0.256.
        auto phase = [](const QString &hex) {
            const double a = hex.toUInt(nullptr, 16) * 0.001;
            return a < 0.06 ? 0.0 : a;
        };
        Set(m_zones.currentPhase1, z, phase(r.digits.left(4)));
        Set(m_zones.currentPhase2, z, phase(r.digits.mid(4, 4)));
        break;
    }
    // Uses all 12 digits as one number, parameter included: 0123456789AB from slot 3 becomes
    // "01-23-45-67-89-ab:3".
    case 'm': {
        const QString hex = r.digits.toLower();
        QStringList pairs;
        for (int i = 0; i < 12; i += 2)
            pairs << hex.mid(i, 2);
        Set(m_zones.serialNumber, z, pairs.join(QLatin1Char('-')) + QLatin1Char(':') + QString::number(r.slot));
        break;
    }
    case 'p':
        // Parameter 0 carries the position itself. With slope 10 and offset 5, a value of 1050
        // gives 1050 / 10 - 5 = 100. Setting positionRead lets the sequencer take this position as
        // the set-point of a zone that has none.
        if (r.parameter == 0) {
            Set(m_common.rawPositions, z, v);
            Set(m_common.feedback, z, v / slope - m_common.positionOffset);
            Set(m_zones.positionRead, z, true);
        } else if (r.parameter == 8) {
            const double w = v / slope - m_common.positionOffset;
            // The raw value, not the converted one, decides which end of the range the reply
            // describes; 6000 itself still counts as low.
            if (r.value <= 6000) {
                Set(m_zones.positionOffsLow, z, w);
            } else {
                Set(m_zones.positionOffsHigh, z, w);
                const double limit = z < m_zones.laggingMax.size() ? m_zones.laggingMax[z] : 0.0;
                const int at = z + 1;
                // alarmData is shifted by one, zone 0 being element 1. The bit follows the
                // distance from 100: with a limit of 2, 103 sets it and 101 clears it again.
                if (at < m_common.alarmData.size()) {
                    if (std::fabs(w - 100.0) > limit)
                        m_common.alarmData[at] |= kAlarmLagging;
                    else
                        m_common.alarmData[at] &= ~kAlarmLagging;
                }
            }
        }
        break;
    case 's': applyStatus(r); break;
    case 'u': Set(m_zones.voltage, z, v * 0.1); break;
    case 'v':
        if (r.parameter == 1)
            Set(m_zones.versionRom, z, Version(r.value));
        else if (r.parameter == 0 || r.parameter == 2)
            Set(m_zones.versionRam, z, Version(r.value));
        break;
    case 'w': Set(m_zones.actTemperatureLimit, z, v); break;
    case 'y': Set(m_zones.motorCurrent, z, v); break;
    case 'z': Set(m_common.temperatures, z, v * 0.1); break;
    // Still ends as Applied, so an acknowledged write counts as an answer from the box.
    default: break;  // answers without data for this driver
    }
    return Applied;
}

// Several bits can be set at once, and the first match in the chain decides the status shown,
// faults ahead of movement. The full word stays readable in statusBits.
void Lvm6ReplyParser::applyStatus(const Lvm6Reply &r)
{
    const int z = r.zone;
    const quint32 s = quint32(r.value) ^ kStatusMask;
    Set(m_zones.statusBits, z, s);
    const int at = z + 1;
    int *alarm = at < m_common.alarmData.size() ? &m_common.alarmData[at] : nullptr;
    // Both circuit alarms are cleared first and set again below only if still reported, so they
    // end with the first status reply without the fault.
    if (alarm)
        *alarm &= ~(kAlarmShortCircuit | kAlarmOpenCircuit);
    Set(m_zones.encoderUsed, z, (s & 0x8u) == 0);
    // A failed zone returns before the counter below, so runningStatusReplies counts the zones
    // that replied and have not failed.
    if (s & 0x1u) {
        Set(m_common.statuses, z, int(ActuatorStatus::Failed));
        return;
    }
    ++m_common.runningStatusReplies;
    ActuatorStatus status;
    if (s & 0x2u) {
        status = ActuatorStatus::Rebooted;
        // Latched: later status replies leave it set until checkStatus has used it.
        Set(m_zones.rebootSeen, z, true);
    } else if (s & (1u << 24)) {
        status = ActuatorStatus::ShortCircuit;
        if (alarm)
            *alarm |= kAlarmShortCircuit;
    } else if (s & (1u << 25)) {
        status = ActuatorStatus::OpenCircuit;
        if (alarm)
            *alarm |= kAlarmOpenCircuit;
    } else if (s & 0x180u) {
        status = ActuatorStatus::Error;
    } else if (s & 0x1200u) {
        status = ActuatorStatus::Manual;
    } else if (s & 0x800u) {
        status = ActuatorStatus::HighTemperature;
    } else if (s & 0x20u) {
        status = ActuatorStatus::Calibrating;
    } else if (s & 0x10u) {
        status = ActuatorStatus::Running;
    } else {
        // Bit 3 was inverted by the mask: raw 60000000 gives 8 and NoEncoder, raw 60000008 gives 0
        // and Ok.
        status = (s & 0x8u) ? ActuatorStatus::NoEncoder : ActuatorStatus::Ok;
    }
    Set(m_common.statuses, z, int(status));
}

} // namespace voithlvm6
} // namespace jvl
