#ifndef JORV_GDSWIRE_H
#define JORV_GDSWIRE_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/qnxtypes.h>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/peer/peerframecutter.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace jvl {
namespace QXX {

// A checked message of the router. Which fields mean something depends on the command.
struct RouterMessage
{
    char command = 0;
    qint32 id = 0;           // every command from 'D' to 's': the subscription or publisher
    QString text;            // 'A', 'a', 'r', 'X': the name; 'Y': the version; 'L': the error
    PblHdr header {};        // 'a', 'r'; all zeros for the others
    PblId pblid {};          // 'D', 'E', 'G'
    qint32 index = 0;        // 'D', 'E'
    qint32 count = 0;        // 'D', 'E'
    quint32 elementSize = 0; // 'D'
    quint8 type = 0;         // 'D'
};

// Builds and parses the byte records of a QNX data router link. A frame is an int32
// length, then the message; byte 0 of a message is its command. Numbers are
// little-endian, texts null-terminated 8-bit strings. No I/O; every operation is
// reentrant.
//
// Parse checks every offset, terminator and length against the bytes of the message
// before it reads them; a message too short for the fixed fields of its command, a text
// without its terminator or data that the message does not hold is Malformed, and the
// link is then closed.
class JORV3LIB_EXPORT GdsWire
{
public:
    static constexpr int PblIdSize = int(sizeof(PblId));
    static constexpr int HeaderSize = int(sizeof(PblHdr));
    // 'D': command, id, int32, PblId, index, count, element size, type code.
    static constexpr int DataOffset = 185;
    // The buffer a write is built in: header and data must fit.
    static constexpr int WriteBufferSize = 64000;
    // Largest message accepted from a router: the peer link's largest frame, far above any
    // article, small enough that a router cannot make a host buffer without bound.
    static constexpr qint32 MaxMessageLength = PeerFrameCutter::MaxFrameLength;

    enum ParseResult { Empty, Known, Unknown, Malformed };
    // On Malformed, *why says what was wrong, for the log.
    static ParseResult Parse(const QByteArray &message, RouterMessage *out, QString *why = nullptr);

    // The values of a 'D' message that Parse accepted.
    static JorvVArray DataValues(const QByteArray &message, const RouterMessage &data);
    // count elements of the code's width (code 5: byte strings of elementSize bytes) from
    // data, which must hold them; a code outside the table gives count invalid values.
    static JorvVArray DecodeValues(const char *data, int count, quint8 type, quint32 elementSize);

    // Subscribe: id, name length in characters, first and second parameter, the name.
    static QByteArray Subscribe(qint32 id, const QString &name, qint32 first, qint32 second);
    static QByteArray Unsubscribe(qint32 id);
    static QByteArray WithdrawPublisher(qint32 id);

    enum WriteResult { WriteBuilt, WriteNothing, WriteTooLarge, WriteMixedSizes, WriteUnfit };
    // The first element of a write that its field does not take, from 0, and the field.
    struct UnfitElement
    {
        int element = -1;
        QString range;
        QString what;
    };
    // A write of the values at the index (below 0 becomes 0) converted by kind: a value
    // type code, or 12 to take the code from the first value's type (an int is a signed
    // 32-bit element then). Nothing for empty values or another kind; WriteTooLarge when
    // header and data exceed the write buffer, WriteMixedSizes for byte strings of different
    // lengths (the message gives one element size), WriteUnfit when an element does not fit
    // the element type (an integer beyond its width or with a fraction, -1 to an unsigned
    // one, a float beyond a float's range, a value that is no number or not finite), named
    // in *unfit. Only WriteBuilt fills *message.
    static WriteResult BuildWrite(qint32 id, const PblId &pblid, unsigned char kind,
                                  const JorvVArray &values, int index, QByteArray *message,
                                  UnfitElement *unfit = nullptr);

    // The message behind its int32 length.
    static QByteArray Frame(const QByteArray &message);

    // The local name of a router name: with a prefix, the text after the first "//" (or
    // the whole name) behind the prefix, every "/" turned into "."; without, unchanged.
    static QString MapName(const QString &prefix, const QString &routerName);
};

// Cuts the byte stream of a router link back into messages. Bytes may arrive in any
// pieces. A length below 0 or above GdsWire::MaxMessageLength is bad, and the cutter
// stays bad until clear(): no later frame boundary can be trusted.
class JORV3LIB_EXPORT GdsFrameCutter
{
public:
    enum Result { NeedMore, Message, Bad };

    void append(const QByteArray &bytes);
    void append(const char *data, qint64 size);
    Result next(QByteArray *message, QString *why = nullptr);
    void clear();

    // Length of the message being awaited; 0 before its length field.
    qint32 pendingLength() const { return m_pending < 0 ? 0 : m_pending; }
    // Bytes held of messages not yet cut: 0 at a message boundary with nothing begun.
    int buffered() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    int m_offset = 0;
    qint32 m_pending = -1;
    bool m_bad = false;
    QString m_why;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_GDSWIRE_H
