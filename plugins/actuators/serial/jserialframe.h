#ifndef JVL_JSERIALFRAME_H
#define JVL_JSERIALFRAME_H

// The block protocol's frames, on their own: building a frame, its block check, and the
// assembling of received bytes into frames. Free of any instance, so that a simulated
// actuator line can build replies and cut commands with the same rules.
//
// A frame: STX, the bus address in upper-case hexadecimal (2 digits, 3 in rack systems),
// the command or reply character, the parameter (blank-padded to the command's width),
// ":", the block check as two upper-case hexadecimal digits, then max(2, n) ETX.

#include <QtCore/QByteArray>

namespace jvl {

constexpr char JSerialStx = 0x02;
constexpr char JSerialEtx = 0x03;
// The fill of the presence and master-status fields: no bit set.
constexpr char JSerialPollingFill = 0x40;
constexpr int JSerialPollingWidth = 63;
// Nothing shorter, up to the last check digit, is a frame.
constexpr int JSerialMinimumFrame = 15;

enum class JSerialCheck {
    Crc8,  // bit-reflected CRC-8 of x^8 + x^2 + x + 1, initial 0, no final XOR
    Lrc    // XOR of the covered bytes
};

// The rounds that follow the caller's XOR of one byte into c: the eight shifts of the
// CRC, nothing for the LRC.
quint8 JSerialCheckStep(quint8 c, JSerialCheck check);
// The check over every byte of the text.
quint8 JSerialBlockCheck(const QByteArray &bytes, JSerialCheck check);

struct JSerialFrameOptions {
    bool rack = false;        // system types 10 to 14: 3-digit addresses
    bool simulation = false;  // requests take the shape of their replies (echo service)
    JSerialCheck check = JSerialCheck::Crc8;
};

// The master addresses of a rack system start here; single systems have none.
constexpr int JSerialFirstRackMaster = 0xF00;
int JSerialBroadcastAddress(bool rack);
int JSerialFirstMasterAddress(bool rack);

// Codes 19, 22, 24 and 86 carry a field of presence or master-status characters.
bool JSerialIsPollingCode(int code);
// The character a request of the code to the bus address carries.
unsigned char JSerialCommandCharacter(int code, int address, const JSerialFrameOptions &options);
// The whole frame of the code to the bus address (its low 16 bits). The parameter is
// padded to the code's width (with the fill character for the polling codes), a longer one
// is sent whole. Empty for a code outside the command table.
QByteArray JSerialBuildFrame(int code, int address, const QByteArray &parameter,
                             const JSerialFrameOptions &options);

// Cuts received bytes into frames, one byte at a time. A frame starts at STX (an STX inside
// a frame is data) and ends when the byte before its last two is ":". A frame that grows
// to the bound without ending is dropped and the assembly goes on at the next STX it holds.
class JSerialFrameAssembler
{
public:
    enum class Result {
        None,           // byte taken, or an ETX between frames
        Frame,          // a frame whose check digits match: frame()
        BadCheck,       // check digits wrong or unreadable: frame(), computed(), received()
        ShortFrame,     // ended before JSerialMinimumFrame: dropped without a word
        OutOfSequence,  // a byte between frames that is neither STX nor ETX
        Overflow        // the bound was reached: the partial frame was dropped
    };

    static constexpr int DefaultLimit = 200;
    explicit JSerialFrameAssembler(int limit = DefaultLimit);

    Result push(char byte, JSerialCheck check);
    // Drops a partial frame; true when there was one.
    bool reset();

    bool started() const { return m_started; }
    int pending() const { return m_buffer.size(); }
    // The frame that push() last reported, from STX to its last check digit.
    const QByteArray &frame() const { return m_frame; }
    quint8 computed() const { return m_computed; }
    // -1 when the check digits do not read.
    int received() const { return m_received; }

private:
    Result complete(JSerialCheck check);
    void resynchronise();

    int m_limit;
    bool m_started = false;
    QByteArray m_buffer;
    QByteArray m_frame;
    quint8 m_computed = 0;
    int m_received = -1;
};

// Reads the text, blanks around it removed, as a hexadecimal number; ok false unless it is
// 1 to 15 digits and nothing else.
qint64 JSerialReadHex(const QByteArray &text, bool *ok);

// The head of a received frame: the address (0 when it does not read), the reply
// character and where the data start.
struct JSerialReplyHead {
    int address = 0;
    unsigned char character = 0;
    int dataStart = 0;
};
// False for a frame too short to hold a head.
bool JSerialParseHead(const QByteArray &frame, bool rack, JSerialReplyHead &head);

} // namespace jvl

#endif // JVL_JSERIALFRAME_H
