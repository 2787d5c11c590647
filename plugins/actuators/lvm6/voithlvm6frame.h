#ifndef JVL_VOITHLVM6_FRAME_H
#define JVL_VOITHLVM6_FRAME_H

// The 16-character block of the ACB-6 controller boxes and the routed command blocks the
// instance builds from command codes:
//
//   STX, slot (one hex digit: 0 the box, 1-8 its zones), command character, value (8 hex
//   digits, two's complement), parameter (4 hex digits), ETX
//
// travelling inside the driver behind "<box>>" (the box number from 1). A reply has the
// same shape with the lower-case character; a parameter FFF9-FFFF is the box's error report.

#include "voithlvm6arrays.h"
#include "voithlvm6common.h"

#include <jorvlib/elementconversions.h>
#include <jorvlib/random15.h>

#include <QtCore/QString>

#include <functional>

namespace jvl {
namespace voithlvm6 {

// The commands of this driver beyond the shared numbering.
enum class Lvm6Command : int {
    CalibrateActuatorReverse = 113,
    ReadMotorCurrentSetpoint = 114,
    WriteMotorCurrentSetpoint = 115,
    ReadRamVersion = 116,
    SwitchToReloadSystem = 118,
    ResetControllerBox = 119,
};

constexpr int kFrameLength = 16;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr int kResetWordDefault = 0x100002;  // command 27's value as the sequencer sends it

// v to the nearest integer, halves upward (-2.5 gives -2); beyond the int range the
// nearest bound, never wrapped; not a number gives 0. For values the boxes report.
int Nearest(double v);
// The value field of a block: a 32-bit integer, a negative one as its two's complement.
const elements::WireField &BlockValueField();
// v as a block carries it, rounded as Nearest rounds: false, *out left alone, when the
// rounded value lies beyond the field or v is no number. Nothing is sent in a block that
// would carry another value than the one asked for.
bool BlockValue(double v, qint32 *out);
// Whether the code is one this driver sends, and whether it addresses the box itself.
bool IsLvm6Command(int code);
bool IsBoxCommand(int code);

// What the blocks are built from: the instance's settings and arrays, the per-box
// connected flags, the generator of simulated values and the log of refused addresses.
class Lvm6Frames
{
public:
    using Log = std::function<void(int level, const QString &text)>;

    // unfit: the line of a block not built because its value does not fit (log when empty).
    Lvm6Frames(const VoithLVM6Common &common, const Lvm6ZoneArrays &zones, const Lvm6Settings &settings,
               const JorvBoolArray &connected, algo::Random15 &random, Log log = Log(), Log unfit = Log());

    // The routed block of one command: zone is the zone number (1 to N) of a zone frame,
    // the box number (1 to the box count) of a box frame. Empty, and logged at verbose 1,
    // for an address outside them or a code this driver does not send; empty, with a line,
    // when the value the block would carry does not fit it (settings changed since the
    // value was taken).
    QString BuildCommand(int code, int zone, bool boxFrame) const;
    // The value a set-point or write position x goes out with: limited to the position
    // limits, offset, scaled and rounded; false when that does not fit a block.
    bool ScaledSetpoint(double x, qint32 *out) const;
    // mode 0: per zone (index 0 every zone, else that zone), only on connected boxes and,
    // except for codes 26, 27 and 55, only to zones whose status is not FAILED (13);
    // mode 1: one box frame per connected box (index 0 every box, else that box).
    JorvStringArray BuildCommandList(int code, int index, int mode) const;
    // The bare blocks for box boxIndex + 1 (from 0), in order; a box number above the
    // count goes to the last box, an entry without "<number>>" is skipped.
    JorvStringArray ExtractBoxCommands(int boxIndex, const JorvStringArray &blocks) const;

private:
    double Scaled(double x) const;

    const VoithLVM6Common &m_common;
    const Lvm6ZoneArrays &m_zones;
    const Lvm6Settings &m_settings;
    const JorvBoolArray &m_connected;
    algo::Random15 &m_random;
    Log m_log;
    Log m_unfit;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_FRAME_H
