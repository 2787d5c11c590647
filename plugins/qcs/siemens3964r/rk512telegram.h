#ifndef JVL_RK512TELEGRAM_H
#define JVL_RK512TELEGRAM_H

// The Siemens 3964R line procedure's framing and the RK512 telegrams it carries, free of any
// link: the passive partner of the QCS link, its tests and the fuzz target build and check
// telegrams by these rules.
//
// On the line a telegram is its bytes with every DLE sent twice, then DLE, ETX and the block
// check character: the XOR of every byte sent from the first through the ETX (a doubled DLE
// cancels out). An RK512 command telegram is a 10-byte header (two bytes the partner only
// logs, the job letter, the data type letter, the data block, the first data word counted
// from 1, the word count high byte first, two coordination flags), followed for a send job
// by the data words, 16 bits each, high byte first. A reaction telegram is four zero bytes
// (no error) followed by the words asked for.

#include <QtCore/QByteArray>
#include <QtCore/QVector>

namespace jvl {
namespace rk512 {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char DLE = 0x10;
constexpr char NAK = 0x15;

constexpr char kSendJob = 'A';
constexpr char kFetchJob = 'E';

constexpr int kHeaderSize = 10;
constexpr int kReactionHeaderSize = 4;

// The transmitted form of the telegram bytes: DLEs doubled, DLE ETX and the BCC appended.
QByteArray FrameTelegram(const QByteArray &telegram);

// Whether the received bytes end a telegram: at least three bytes, the last but one ETX,
// the one before it a DLE that is not the second of a doubled data DLE (the run of DLEs in
// front of the ETX has odd length).
bool IsComplete(const QByteArray &received);

// Removes the DLE doubling of a complete telegram in place and checks its BCC. Returns the
// telegram bytes without DLE, ETX and BCC, or an empty array when the check differs;
// *difference gets the XOR over the whole frame (0 when it matches).
QByteArray CheckTelegram(QByteArray &received, quint8 *difference = nullptr);

// The header of a command telegram. read() refuses fewer than kHeaderSize bytes and
// leaves the header as it was.
struct Header
{
    quint8 tc = 0;
    quint8 hc = 0;
    char job = 0;
    char dataType = 0;
    int db = 0;
    int offset = 0;
    int size = 0;

    bool read(const QByteArray &telegram);
};

// The data words of a send job: (length - 10) / 2 words from byte 10 on, whatever the
// header's size says; none for a telegram shorter than its header.
QVector<quint16> DataWords(const QByteArray &telegram);

// A command telegram (unframed) as the QCS sends it: 'S' as data type for a send job's
// words, 'D' otherwise; words follow the header for a send job only.
QByteArray CommandTelegram(char job, int db, int offset, int size, const QVector<quint16> &words = {});

// A reaction telegram (unframed): four zero bytes and the words, high byte first.
QByteArray Reaction(const QVector<quint16> &words);

// The words of a reaction telegram's data (behind its four-byte header); an odd last byte
// is dropped.
QVector<quint16> ReactionWords(const QByteArray &reaction);

} // namespace rk512
} // namespace jvl

#endif // JVL_RK512TELEGRAM_H
