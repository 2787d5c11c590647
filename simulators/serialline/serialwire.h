#ifndef JVL_SERIALWIRE_H
#define JVL_SERIALWIRE_H

// The block protocol as the simulated line writes and reads it, apart from the driver's
// frame code: STX, the bus address in upper-case hexadecimal (2 digits, 3 in rack systems),
// the command or reply character, the parameter blank-padded to the command's width (the
// presence and master-status fields padded with '@', no bit set), ':', the block check in
// two upper-case hexadecimal digits over everything before them, then max(2, n) ETX. The
// block check is a CRC-8 of x^8 + x^2 + x + 1 taken bit-reflected (initial 0, no final XOR),
// or the XOR of the bytes (LRC). The characters, widths and ETX counts are the command
// table's (the actuator vocabulary).

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QByteArray>

namespace jvl {
namespace serialwire {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr char PollingFill = '@';
constexpr int PollingWidth = 63;
constexpr int MinimumFrame = 15;  // STX up to the last check digit
constexpr int FrameLimit = 200;
constexpr int FirstRackMaster = 0xF00;

enum class Check { Crc8, Lrc };

inline quint8 BlockCheck(const QByteArray &bytes, Check check)
{
    quint8 c = 0;
    for (const char byte : bytes) {
        c ^= quint8(byte);
        if (check == Check::Lrc)
            continue;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? quint8((c >> 1) ^ 0xE0) : quint8(c >> 1);
    }
    return c;
}

inline int BroadcastAddress(bool rack)
{
    return rack ? 0xFFF : 0xFF;
}

inline bool IsPollingCode(int code)
{
    return code == int(ActuatorCommand::RequestActuatorErrors) || code == int(ActuatorCommand::RequestMotorsRunning)
           || code == int(ActuatorCommand::QueryActuatorsPresent) || code == int(ActuatorCommand::ReadMasterStatus);
}

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text, blanks around it removed, as 1 to 15 hexadecimal digits; -1 otherwise.
inline qint64 ReadHex(const QByteArray &text)
{
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// The frame of the code from or to the bus address: with the reply character, or with the
// command character when refused (a NAK) and for the settings a rack master takes (speed,
// heating-up time to supply frequency), which keep theirs.
inline QByteArray Frame(int code, int address, const QByteArray &parameter, bool rack, Check check, bool refused)
{
    if (!IsActuatorCommand(code))
        return QByteArray();
    const ActuatorCommandAttributes &info = ActuatorCommandInfo(code);
    const bool masterSetting = code == int(ActuatorCommand::WriteActuatorSpeed)
                               || code == int(ActuatorCommand::ReadActuatorSpeed)
                               || (code >= int(ActuatorCommand::WriteHeatingUpTime)
                                   && code <= int(ActuatorCommand::ReadSupplyFrequency));
    const bool commandCharacter = refused || (address >= FirstRackMaster && address <= 0xFFF && masterSetting);
    QByteArray frame(1, Stx);
    frame += QByteArray::number(address & 0xFFFF, 16).toUpper().rightJustified(rack ? 3 : 2, '0');
    frame += char(commandCharacter ? info.command : info.reply);
    frame += parameter;
    if (parameter.size() < info.parameterWidth)
        frame += QByteArray(info.parameterWidth - parameter.size(), IsPollingCode(code) ? PollingFill : ' ');
    frame += ':';
    frame += QByteArray::number(BlockCheck(frame, check), 16).toUpper().rightJustified(2, '0');
    frame += QByteArray(qMax(2, int(info.etxCount)), Etx);
    return frame;
}

// Cuts the bytes received into frames: a frame starts at STX (one inside it is data) and
// ends two bytes after its ':'; ETX and noise between frames are passed over; a frame that
// reaches the limit unended is dropped from its next STX on.
class Cutter
{
public:
    enum class Result { None, Frame, BadCheck };

    Result push(char byte, Check check)
    {
        if (!m_started) {
            if (byte != Stx)
                return Result::None;
            m_started = true;
            m_frame.clear();
        }
        m_frame.append(byte);
        const int n = m_frame.size();
        if (n > 3 && m_frame.at(n - 3) == ':') {
            m_started = false;
            if (n < MinimumFrame)
                return Result::None;
            const int high = HexDigit(m_frame.at(n - 2));
            const int low = HexDigit(m_frame.at(n - 1));
            const bool good = high >= 0 && low >= 0 && high * 16 + low == BlockCheck(m_frame.left(n - 2), check);
            return good ? Result::Frame : Result::BadCheck;
        }
        if (n >= FrameLimit) {
            const int next = m_frame.indexOf(Stx, 1);
            m_started = next >= 0;
            m_frame = next >= 0 ? m_frame.mid(next) : QByteArray();
        }
        return Result::None;
    }
    bool started() const { return m_started; }
    // The frame push last reported, STX to its last check digit.
    const QByteArray &frame() const { return m_frame; }

private:
    bool m_started = false;
    QByteArray m_frame;
};

} // namespace serialwire
} // namespace jvl

#endif // JVL_SERIALWIRE_H
