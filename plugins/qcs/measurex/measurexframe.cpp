/*
 * Turns a byte stream into checked frames and their text into request fields, and builds the
 * frames to send. The receiver collects from STX to BCC, CheckFrame tests those raw bytes, and
 * Request::read then takes the text between the control characters through HexField.
 */
#include "measurexframe.h"

namespace jvl {
namespace measurex {

quint8 XorCheck(const QByteArray &bytes, int from, int to)
{
    quint8 bcc = 0;
    for (int i = qMax(0, from); i < qMin(to, bytes.size()); ++i)
        bcc ^= quint8(bytes.at(i));
    return bcc;
}

QByteArray Frame(const QByteArray &text)
{
    QByteArray frame;
    frame.reserve(text.size() + 3);
    if (!text.startsWith(STX))
        frame.append(STX);
    frame.append(text);
    frame.append(ETX);
    frame.append(char(XorCheck(frame, 1, frame.size())));
    return frame;
}

int HexField(const QByteArray &text, int pos, int k)
{
    int value = 0;
    for (int i = pos; i < pos + k; ++i) {
        const char c = i < text.size() ? text.at(i) : '0';
        // "1F" gives 1 * 16 + 15 = 31. A lower-case "a" would count 49, so callers convert to
        // upper case first.
        value = value * 16 + ((c >= 'A' && c <= 'F') ? c - 55 : c - 48);
    }
    return value;
}

QByteArray HexText(int value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

Check CheckFrame(const QByteArray &frame, quint8 *received, quint8 *computed)
{
    const int n = frame.size();
    // As unsigned, a size of 0 wraps to a huge number, so one comparison refuses both empty and
    // oversized frames.
    if (unsigned(n - 1) > unsigned(kByteBudget - 1))
        return Check::NullOrOversize;
    if (n < 3 || frame.at(0) != STX || frame.at(n - 2) != ETX)
        return Check::MissingStxEtx;
    if (received)
        *received = quint8(frame.at(n - 1));
    if (computed)
        *computed = XorCheck(frame, 1, n - 1);
    // Taking the BCC into the XOR cancels it out, leaving 0 for an intact frame.
    return XorCheck(frame, 1, n) == 0 ? Check::Good : Check::BadChecksum;
}

Receiver::Event Receiver::take(char byte)
{
    m_frame.clear();
    if (--m_budget <= 0) {
        reset();
        return byte == ENQ ? EnqAtReset : None;
    }
    if (byte == ENQ) {
        reset();
        return Enq;
    }
    switch (m_state) {
    case 0:
        if (byte == STX) {
            m_state = 1;
            m_buffer.append(byte);
        } else {
            // Noise between frames refills the budget, so it cannot force a reset.
            m_budget = kByteBudget;
        }
        break;
    case 1:
        m_buffer.append(byte);
        if (byte == ETX)
            m_state = 2;
        break;
    default:
        m_buffer.append(byte);
        m_state = 0;
        m_frame = m_buffer;
        m_buffer.clear();
        return FrameDone;
    }
    return None;
}

void Receiver::reset()
{
    m_budget = kByteBudget;
    m_state = 0;
    m_buffer.clear();
}

bool Request::read(const QByteArray &text, bool newStyle)
{
    if (text.size() < kHeaderSize)
        return false;
    if (newStyle) {
        destination = HexField(text, 0, 2);
        source = HexField(text, 2, 2);
    } else {
        destination = 0;
        source = 1;
    }
    function = HexField(text, 4, 2);
    subFunction = HexField(text, 6, 2);
    // Character 8 is skipped. The word overlaps start and end: "0105" reads as start 1, end 5 and
    // word 261.
    start = HexField(text, 9, 2);
    end = HexField(text, 11, 2);
    word = HexField(text, 9, 4);
    data = text.mid(kHeaderSize);
    return true;
}

} // namespace measurex
} // namespace jvl
