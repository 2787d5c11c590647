/*
 * Wraps and unwraps 3964R telegrams, and reads and builds the RK512 content inside them. Received
 * bytes pass IsComplete(), CheckTelegram(), then Header::read() and DataWords(). IsComplete()
 * looks only at the end of the buffer, so it has to be asked after each byte. Words travel high
 * byte first in both directions.
 */
#include "rk512telegram.h"

namespace jvl {
namespace rk512 {

namespace {

void AppendWord(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

quint16 WordAt(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

} // namespace

QByteArray FrameTelegram(const QByteArray &telegram)
{
    QByteArray framed;
    framed.reserve(telegram.size() + telegram.count(DLE) + 3);
    for (char byte : telegram) {
        framed.append(byte);
        if (byte == DLE)
            framed.append(DLE);
    }
    framed.append(DLE);
    framed.append(ETX);
    // The two bytes of a doubled DLE cancel out in the XOR, so the result agrees with
    // CheckTelegram(), which leaves them out.
    quint8 bcc = 0;
    for (char byte : qAsConst(framed))
        bcc ^= quint8(byte);
    framed.append(char(bcc));
    return framed;
}

// The last byte is the check byte, with DLE ETX before it. Data DLEs come in pairs, so only an odd
// run holds a closing one: DLE DLE ETX is still data, DLE DLE DLE ETX ends a telegram whose data
// ends in DLE.
bool IsComplete(const QByteArray &received)
{
    const int n = received.size();
    if (n < 3 || received.at(n - 2) != ETX)
        return false;
    int run = 0;
    for (int i = n - 3; i >= 0 && received.at(i) == DLE; --i)
        ++run;
    return run % 2 == 1;
}

QByteArray CheckTelegram(QByteArray &received, quint8 *difference)
{
    quint8 bcc = 0;
    int i = 0;
    while (i < received.size()) {
        if (received.at(i) == DLE && i + 1 < received.size() && received.at(i + 1) == DLE) {
            // A doubled data DLE: one of the pair goes, neither enters the check.
            received.remove(i, 1);
            ++i;
            continue;
        }
        bcc ^= quint8(received.at(i));
        ++i;
    }
    if (difference)
        *difference = bcc;
    // The XOR took in the check byte too, so a match leaves 0. An empty result with a difference
    // of 0 means a telegram without content or under 3 bytes. The caller's buffer has lost its
    // doubled DLEs in either case.
    if (bcc != 0 || received.size() < 3)
        return QByteArray();
    received.chop(3);
    return received;
}

bool Header::read(const QByteArray &telegram)
{
    if (telegram.size() < kHeaderSize)
        return false;
    tc = quint8(telegram.at(0));
    hc = quint8(telegram.at(1));
    job = telegram.at(2);
    dataType = telegram.at(3);
    db = quint8(telegram.at(4));
    offset = quint8(telegram.at(5));
    size = WordAt(telegram, 6);
    return true;
}

QVector<quint16> DataWords(const QByteArray &telegram)
{
    QVector<quint16> words;
    if (telegram.size() < kHeaderSize)
        return words;
    // Counted from the bytes present, not from the header's size; an odd last byte is dropped.
    const int count = (telegram.size() - kHeaderSize) / 2;
    words.reserve(count);
    for (int j = 0; j < count; ++j)
        words.append(WordAt(telegram, kHeaderSize + 2 * j));
    return words;
}

QByteArray CommandTelegram(char job, int db, int offset, int size, const QVector<quint16> &words)
{
    QByteArray bytes;
    bytes.append(char(0x00));
    bytes.append(char(0x00));
    bytes.append(job);
    bytes.append(job == kSendJob ? 'S' : 'D');
    bytes.append(char(db & 0xFF));
    bytes.append(char(offset & 0xFF));
    AppendWord(bytes, quint16(size));
    bytes.append(char(0xFF));
    bytes.append(char(0xFF));
    if (job == kSendJob) {
        for (quint16 word : words)
            AppendWord(bytes, word);
    }
    return bytes;
}

QByteArray Reaction(const QVector<quint16> &words)
{
    QByteArray bytes(kReactionHeaderSize, '\0');
    for (quint16 word : words)
        AppendWord(bytes, word);
    return bytes;
}

QVector<quint16> ReactionWords(const QByteArray &reaction)
{
    QVector<quint16> words;
    // A reaction no longer than its header gives no words.
    for (int at = kReactionHeaderSize; at + 1 < reaction.size(); at += 2)
        words.append(WordAt(reaction, at));
    return words;
}

} // namespace rk512
} // namespace jvl
