#ifndef JVL_QCS3964WIRE_H
#define JVL_QCS3964WIRE_H

// The 3964R line procedure and RK512 telegrams as the QCS side writes and reads them, apart
// from the link's code. On the line a telegram is its bytes with every DLE sent twice, then
// DLE, ETX and the block check: the XOR of every byte sent from the first through the ETX.
// A command telegram is a 10-byte header (two zero bytes, the job letter 'A' send or 'E'
// fetch, the data type 'S' for a send job's words or 'D', the data block, the first word,
// the word count high byte first, two coordination bytes 0xFF) and, for a send job, the
// words high byte first. A reaction is four bytes (zero: no error) and the words asked for.

#include <QtCore/QByteArray>
#include <QtCore/QVector>

namespace jvl {
namespace qcs3964wire {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr char Dle = 0x10;
constexpr char Nak = 0x15;
constexpr char SendJob = 'A';
constexpr char FetchJob = 'E';
constexpr int ReactionHeader = 4;

inline void PutWord(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

inline QByteArray Command(char job, int db, int offset, int size, const QVector<quint16> &words)
{
    QByteArray bytes(2, '\0');
    bytes.append(job);
    bytes.append(job == SendJob ? 'S' : 'D');
    bytes.append(char(db & 0xFF));
    bytes.append(char(offset & 0xFF));
    PutWord(bytes, quint16(size));
    bytes.append(2, char(0xFF));
    if (job == SendJob) {
        for (const quint16 word : words)
            PutWord(bytes, word);
    }
    return bytes;
}

// The telegram as sent: DLEs doubled, DLE ETX and the block check.
inline QByteArray Framed(const QByteArray &telegram)
{
    QByteArray line;
    for (const char byte : telegram) {
        line.append(byte);
        if (byte == Dle)
            line.append(Dle);
    }
    line.append(Dle);
    line.append(Etx);
    char bcc = 0;
    for (const char byte : line)
        bcc = char(bcc ^ byte);
    return line + bcc;
}

// Whether the bytes received end a telegram: DLE ETX and a block check, the DLE not the
// second of a doubled one (an odd run of DLEs before the ETX).
inline bool Ended(const QByteArray &received)
{
    const int n = received.size();
    if (n < 3 || received.at(n - 2) != Etx)
        return false;
    int run = 0;
    for (int i = n - 3; i >= 0 && received.at(i) == Dle; --i)
        ++run;
    return run % 2 == 1;
}

// The telegram of an ended frame, DLEs undoubled; empty when the block check differs.
inline QByteArray Unframed(const QByteArray &received)
{
    char bcc = 0;
    for (const char byte : received)
        bcc = char(bcc ^ byte);
    if (bcc != 0 || !Ended(received))
        return QByteArray();
    QByteArray telegram;
    for (int i = 0; i < received.size() - 3; ++i) {
        telegram.append(received.at(i));
        if (received.at(i) == Dle && i + 1 < received.size() - 3 && received.at(i + 1) == Dle)
            ++i;
    }
    return telegram;
}

// The words of a reaction behind its header, high byte first; an odd last byte dropped.
inline QVector<quint16> ReactionWords(const QByteArray &reaction)
{
    QVector<quint16> words;
    for (int i = ReactionHeader; i + 1 < reaction.size(); i += 2)
        words.append(quint16(quint8(reaction.at(i)) << 8 | quint8(reaction.at(i + 1))));
    return words;
}

} // namespace qcs3964wire
} // namespace jvl

#endif // JVL_QCS3964WIRE_H
