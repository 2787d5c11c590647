#ifndef JVL_MEASUREXFRAME_H
#define JVL_MEASUREXFRAME_H

// The Measurex standard link on the byte level, shared by the link and its tests: frames
// "STX text ETX BCC" (BCC the XOR of every byte after the STX up to and including the ETX),
// the control characters ENQ, ACK and NAK, hexadecimal fields and the 13-character request
// header.

#include <QtCore/QByteArray>

namespace jvl {
namespace measurex {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

constexpr int kByteBudget = 4000;  // bytes accepted between resets of the receiver
constexpr int kHeaderSize = 13;    // characters of a request header
constexpr int kMaxWords = 512;     // a range of this many words or more is refused

// XOR of the bytes [from, to) of the array.
quint8 XorCheck(const QByteArray &bytes, int from, int to);

// STX, the text (unless it already starts with STX, then from its second byte), ETX and BCC.
QByteArray Frame(const QByteArray &text);

// The value of the k hexadecimal characters at pos, as the link reads them ("A"-"F" count
// 10-15, anything else its code minus 48). Characters past the text count as 0: callers
// check the length first.
int HexField(const QByteArray &text, int pos, int k);
// The number in upper-case hexadecimal, padded with "0" to the width.
QByteArray HexText(int value, int width);

enum class Check { Good, NullOrOversize, BadChecksum, MissingStxEtx };

// The check of a received frame from its STX to its BCC, on the bytes as received (before
// any case conversion, so that a lower-case BCC passes). *received and *computed get the
// block check the frame carries and the one its bytes give.
Check CheckFrame(const QByteArray &frame, quint8 *received = nullptr, quint8 *computed = nullptr);

// The receiver of the link: frames and ENQs out of a byte stream, with a byte budget.
class Receiver
{
public:
    enum Event { None, Enq, EnqAtReset, FrameDone };

    // Takes one byte. FrameDone leaves the frame (STX to BCC) in frame() until the next byte.
    Event take(char byte);
    void reset();
    const QByteArray &frame() const { return m_frame; }

private:
    int m_budget = kByteBudget;
    int m_state = 0;  // 0 idle, 1 inside a frame, 2 ETX seen
    QByteArray m_buffer;
    QByteArray m_frame;
};

// A request's header, read from its text (after the STX, ETX and BCC removed).
struct Request
{
    int destination = 0;
    int source = 1;
    int function = 0;
    int subFunction = 0;
    int start = 0;
    int end = 0;
    int word = 0;          // characters 9-12 as one field (function 2)
    QByteArray data;       // from character 13 on

    // False for a text shorter than the header, nothing read then. With the old style the
    // addresses stay 0 and 1.
    bool read(const QByteArray &text, bool newStyle);
    // Words of the range (end - start + 1); may be zero or negative.
    int count() const { return end - start + 1; }
};

} // namespace measurex
} // namespace jvl

#endif // JVL_MEASUREXFRAME_H
