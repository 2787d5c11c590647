#include "jserialframe.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

constexpr quint8 kCrcPolynomial = 0xE0;  // x^8 + x^2 + x + 1, bit-reflected
constexpr int kMinimumEtx = 2;

bool IsMasterCommandCode(int code)
{
    // Speed, heating-up time, trigger delay and supply frequency: a rack master takes
    // them as requests even in simulation.
    return code == int(ActuatorCommand::WriteActuatorSpeed) || code == int(ActuatorCommand::ReadActuatorSpeed)
           || (code >= int(ActuatorCommand::WriteHeatingUpTime) && code <= int(ActuatorCommand::ReadSupplyFrequency));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

quint8 JSerialCheckStep(quint8 c, JSerialCheck check)
{
    if (check == JSerialCheck::Lrc)
        return c;
    for (int round = 0; round < 8; ++round)
        c = (c & 1) ? quint8((c >> 1) ^ kCrcPolynomial) : quint8(c >> 1);
    return c;
}

quint8 JSerialBlockCheck(const QByteArray &bytes, JSerialCheck check)
{
    quint8 c = 0;
    for (char byte : bytes)
        c = JSerialCheckStep(quint8(c ^ quint8(byte)), check);
    return c;
}

int JSerialBroadcastAddress(bool rack)
{
    return rack ? 0xFFF : 0xFF;
}

int JSerialFirstMasterAddress(bool rack)
{
    return rack ? JSerialFirstRackMaster : 0xFF;
}

bool JSerialIsPollingCode(int code)
{
    return code == int(ActuatorCommand::RequestActuatorErrors) || code == int(ActuatorCommand::RequestMotorsRunning)
           || code == int(ActuatorCommand::QueryActuatorsPresent) || code == int(ActuatorCommand::ReadMasterStatus);
}

unsigned char JSerialCommandCharacter(int code, int address, const JSerialFrameOptions &options)
{
    const ActuatorCommandAttributes &info = ActuatorCommandInfo(code);
    if (address >= JSerialFirstRackMaster && address <= 0xFFF && IsMasterCommandCode(code))
        return info.command;
    return options.simulation ? info.reply : info.command;
}

QByteArray JSerialBuildFrame(int code, int address, const QByteArray &parameter, const JSerialFrameOptions &options)
{
    if (!IsActuatorCommand(code))
        return QByteArray();
    const ActuatorCommandAttributes &info = ActuatorCommandInfo(code);
    QByteArray frame(1, JSerialStx);
    frame += QByteArray::number(address & 0xFFFF, 16).toUpper().rightJustified(options.rack ? 3 : 2, '0');
    frame += char(JSerialCommandCharacter(code, address, options));
    frame += parameter;
    if (parameter.size() < info.parameterWidth)
        frame += QByteArray(info.parameterWidth - parameter.size(), JSerialIsPollingCode(code) ? JSerialPollingFill : ' ');
    frame += ':';
    frame += QByteArray::number(JSerialBlockCheck(frame, options.check), 16).toUpper().rightJustified(2, '0');
    frame += QByteArray(qMax(kMinimumEtx, int(info.etxCount)), JSerialEtx);
    return frame;
}

JSerialFrameAssembler::JSerialFrameAssembler(int limit)
    : m_limit(qMax(JSerialMinimumFrame, limit))
{
    m_buffer.reserve(m_limit);
}

JSerialFrameAssembler::Result JSerialFrameAssembler::push(char byte, JSerialCheck check)
{
    if (!m_started) {
        if (byte == JSerialStx) {
            m_started = true;
            m_buffer.clear();
        } else {
            return byte == JSerialEtx ? Result::None : Result::OutOfSequence;
        }
    }
    m_buffer.append(byte);
    const int length = m_buffer.size();
    if (length > 3 && m_buffer.at(length - 3) == ':')
        return complete(check);
    if (length >= m_limit) {
        resynchronise();
        return Result::Overflow;
    }
    return Result::None;
}

JSerialFrameAssembler::Result JSerialFrameAssembler::complete(JSerialCheck check)
{
    m_frame = m_buffer;
    m_buffer.clear();
    m_started = false;
    const int length = m_frame.size();
    m_computed = 0;
    for (int i = 0; i < length - 2; ++i)
        m_computed = JSerialCheckStep(quint8(m_computed ^ quint8(m_frame.at(i))), check);
    if (length < JSerialMinimumFrame) {
        m_received = -1;
        return Result::ShortFrame;
    }
    const int high = HexDigit(m_frame.at(length - 2));
    const int low = HexDigit(m_frame.at(length - 1));
    m_received = high < 0 || low < 0 ? -1 : high * 16 + low;
    return m_received == int(m_computed) ? Result::Frame : Result::BadCheck;
}

void JSerialFrameAssembler::resynchronise()
{
    const int next = m_buffer.indexOf(JSerialStx, 1);
    if (next < 0) {
        m_buffer.clear();
        m_started = false;
    } else {
        m_buffer.remove(0, next);
    }
}

bool JSerialFrameAssembler::reset()
{
    const bool partial = m_started && !m_buffer.isEmpty();
    m_buffer.clear();
    m_started = false;
    return partial;
}

qint64 JSerialReadHex(const QByteArray &text, bool *ok)
{
    const QByteArray digits = text.trimmed();
    *ok = false;
    if (digits.isEmpty() || digits.size() > 15)
        return 0;
    qint64 value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    *ok = true;
    return value;
}

bool JSerialParseHead(const QByteArray &frame, bool rack, JSerialReplyHead &head)
{
    const int width = rack ? 3 : 2;
    if (frame.size() < width + 2)
        return false;
    bool ok = false;
    head.address = int(JSerialReadHex(frame.mid(1, width), &ok));
    head.character = static_cast<unsigned char>(frame.at(width + 1));
    head.dataStart = width + 2;
    return true;
}

} // namespace jvl
