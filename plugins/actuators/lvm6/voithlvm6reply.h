#ifndef JVL_VOITHLVM6_REPLY_H
#define JVL_VOITHLVM6_REPLY_H

// The reply side of the box blocks: a collected reply ("<box>>" and the 16-character block)
// checked against the block it answers, then applied to the instance's actual-data arrays.
//
// A reply is taken only as STX, a slot digit, a character, 8 hex digits of value, 4 hex
// digits of parameter and ETX, from a box of the instance, for the slot of the block sent
// and with the lower-case character of that block; a parameter FFF9-FFFF is the box's error
// report, whatever the character. Anything else is dropped and logged; an empty entry (a
// time-out) is skipped quietly, and so is the echo of an upper-case block, which carries
// no data (the simulation's echo service returns every block as it was sent).

#include "voithlvm6arrays.h"
#include "voithlvm6common.h"

#include <QtCore/QString>

#include <functional>

namespace jvl {
namespace voithlvm6 {

// One reply block read from its text.
struct Lvm6Reply
{
    int box = 0;       // from 1
    int slot = 0;      // 0 the box itself, else 1 to the zones per box
    int zone = -1;     // from 0; -1 for the box itself
    char character = 0;
    qint32 value = 0;  // 32-bit two's complement
    quint16 parameter = 0;
    QString digits;    // the 12 hex digits of value and parameter, as received
};

class Lvm6ReplyParser
{
public:
    // kind names the lines a fault repeats (a dropped reply), empty for the others.
    using Log = std::function<void(int level, const QString &kind, const QString &text)>;

    enum Result {
        Applied,      // its values are stored (or it carried nothing this driver uses)
        Skipped,      // a time-out or an echo: nothing to do, nothing logged
        Dropped,      // malformed or not the answer to the block sent; logged at verbose 1
        ErrorReport,  // the box refused the block; logged at verbose 1 (FFFB silently)
        AbortBox      // the box confirms its reset: its link must be aborted
    };

    Lvm6ReplyParser(VoithLVM6Common &common, Lvm6ZoneArrays &zones, Log log = Log());

    // Reads a collected reply against sent, the bare block it answers; false for anything
    // but a well-formed answer from one of the instance's boxes and zones. why says what
    // was wrong.
    bool Read(const QString &entry, const QString &sent, Lvm6Reply *reply, QString *why) const;
    // Reads, logs and applies one collected reply.
    Result Parse(const QString &entry, const QString &sent);

private:
    Result apply(const Lvm6Reply &r);
    void applyStatus(const Lvm6Reply &r);
    void log(int level, const QString &text, const QString &kind = QString()) const;

    VoithLVM6Common &m_common;
    Lvm6ZoneArrays &m_zones;
    Log m_log;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_REPLY_H
