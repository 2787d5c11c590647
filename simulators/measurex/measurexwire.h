#ifndef JVL_MEASUREXWIRE_H
#define JVL_MEASUREXWIRE_H

// The Measurex standard link as the QCS side writes and checks it: frames "STX text ETX BCC",
// BCC the XOR of every byte after the STX up to and including the ETX; the control
// characters ENQ, ACK and NAK; header fields in upper-case hexadecimal.

#include <QtCore/QByteArray>

namespace jvl {
namespace measurexwire {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr char Enq = 0x05;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15;

inline char Bcc(const QByteArray &frame, int from, int to)
{
    char bcc = 0;
    for (int i = from; i < to; ++i)
        bcc = char(bcc ^ frame.at(i));
    return bcc;
}

inline QByteArray Frame(const QByteArray &text)
{
    QByteArray frame = Stx + text + Etx;
    return frame + Bcc(frame, 1, frame.size());
}

// A frame from its STX to its BCC whose BCC matches.
inline bool GoodFrame(const QByteArray &frame)
{
    return frame.size() >= 3 && frame.at(0) == Stx && frame.at(frame.size() - 2) == Etx
           && Bcc(frame, 1, frame.size() - 1) == frame.at(frame.size() - 1);
}

inline QByteArray Hex(int value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

} // namespace measurexwire
} // namespace jvl

#endif // JVL_MEASUREXWIRE_H
