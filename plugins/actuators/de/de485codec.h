#ifndef JVL_DE485_CODEC_H
#define JVL_DE485_CODEC_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/random15.h>

#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QString>

namespace jvl {
namespace de485 {

// The kinds of batches; a reply batch is handed back under the key it was sent with.
enum UserKey {
    KC_DE_UNKNOWN = 0,
    KC_DE_STATUS = 1,
    KC_DE_SETPOINTS = 2,
    KC_DE_VOLTS_ON_OFF = 3,
    KC_DE_CALIBRATE_EDGE = 4,
    KC_DE_GET_LIMITS = 5,
    KC_DE_GET_VERSION = 6,
    KC_DE_GET_SLOPE_OFFSET = 7,
    KC_DE_SET_SLOPE_OFFSET = 8,
    KC_DE_GET_ADC_OFFSET = 9,
    KC_DE_GET_ADC_READING = 12,
};

// The name a key is logged under ("KC_DE_STATUS"); "KC_DE_UNKNOWN" for any other value.
QString UserKeyName(int key);

// The DE request and reply texts. A zone (index from 0 over all banks) is addressed by its
// mapping entry "<bus address>:<link number>" (D01:1); an empty entry has no actuator.
//
// A request text is "<link>>[<address>:<command>(:<parameter>)*]": the text before ">"
// routes it, the rest goes on the wire as Latin-1 without terminator. A collected reply is
// "<link>>" and the wire reply ("[" up to the first "]"), or empty for a missing reply.
// A link number above the number of links stands for the last link, for requests and
// replies alike.
//
// In simulation the status, setpoint, version, limit, slope and ADC builders write the
// reply an actuator would give in place of the request (an echo service sends it back);
// a setpoint moves the simulated actuator. The codec owns no connection and no timer.
class DeCodec
{
public:
    // R(x): the nearest integer, halves toward positive infinity (2.5 -> 3, -2.5 -> -2).
    // Defined only where x rounds into an int: see RoundsToInt.
    static int Round(double x);
    // Whether R(x) is an int (false for NaN and the infinities).
    static bool RoundsToInt(double x);
    // A number on the wire: at least three characters, zero-filled after the sign
    // (7 -> "007", -5 -> "-05", 1234 -> "1234").
    static QString WireNumber(int value);
    // A value that reads as an integer or a finite number (its text, trimmed); out is set
    // only then.
    static bool ReadsAsInt(const QVariant &v, int *out);
    static bool ReadsAsNumber(const QVariant &v, double *out);
    static QString BusAddress(const QString &entry) { return entry.section(QLatin1Char(':'), 0, 0); }
    static QString LinkNumber(const QString &entry) { return entry.section(QLatin1Char(':'), 1, 1); }
    // The address field of a reply: between its first "[" and the next ":" (or "]").
    static QString ReplyAddress(const QString &reply);
    // The fields between the first "[" and the first "]" after it, split at ":"; empty
    // without brackets.
    static QStringList ReplyFields(const QString &reply);
    // Whether a reply has the form its request asks for: the word that answers the request's
    // command and the fields its decoder reads, or a refusal ("NAK", "NACK") of any request.
    //   STATUS                        -> POSITION and two numbers, each within an int: an
    //                                    actuator reports no value beyond one
    //   GETSLOPE                      -> POSITION and two integers
    //   GETLIMITS                     -> two integers
    //   SETADCOFS, GETADCOFS, SETADCOFSMAN -> ADO and an integer
    //   ADC                           -> ADC and a number
    //   SET POINT, SETSLOPE, EDGE, VOLT -> a field "ACK"
    //   VERSION                       -> a text
    // The protocol has no check sum: a byte lost from "[D01:POSITION:50:50]" leaves
    // "[D01:POSITON:50:50]", which must not pass for an answer. A request of no command the
    // actuators know asks for no form.
    static bool ReplyAnswers(const QString &request, const QString &reply);

    // Sets the zone count N: mapping, slopes (1.0), offsets (0.0) and simulated positions
    // (0.0) get N elements.
    void SetZoneCount(int zones);
    int ZoneCount() const { return mapping.size(); }

    // Builders: a batch of exactly count texts, element k for zone first + k; zones outside
    // 0..N-1, without mapping or with values that don't qualify stay empty.
    // In simulation, a zone whose scaled position would not fit an int gets no text.
    JorvStringArray ConstructStatus(int first, int count);
    // A set-point whose wire number would not fit an int gets no text.
    JorvStringArray ConstructSetPoint(int first, int count, const JorvVArray &setpoints);
    JorvStringArray ConstructVersion(int first, int count);
    JorvStringArray ConstructGetLimits(int first, int count);
    JorvStringArray ConstructGetSlope(int first, int count);
    JorvStringArray ConstructSetSlope(int first, int count, const JorvVArray &slopes, const JorvVArray &offsets);
    JorvStringArray ConstructSetAdcOffset(int first, int count);
    JorvStringArray ConstructSetAdcOffsetManual(int first, int count, const JorvVArray &adcOffsets);
    JorvStringArray ConstructGetAdcOffset(int first, int count);
    JorvStringArray ConstructAdcReading(int first, int count);
    JorvStringArray ConstructEdge(int first, int count);
    JorvStringArray ConstructVolt(int first, int count, bool on);

    // Whether the collected reply belongs to the zone: the zone has a mapping entry, the
    // reply's address field is exactly its bus address (D10 never takes D100's reply) and
    // the reply's link is the entry's link number, clamped to the number of links.
    bool ReplyMatchesZone(const QString &reply, int zone) const;
    // The reply's zone index + 1, 0 for none: the hinted zone (the reply's position in the
    // batch) first, then every zone from 0 upward. 0 for an empty reply or a hint outside
    // 0..N-1.
    int FindReplyZone(const QString &reply, int hint) const;

    // Decoders: N results each; a zone without a reply, or whose reply lacks the marker,
    // the "]" or a readable number, keeps the default (false, or an invalid value). A later
    // reply of a zone overwrites an earlier one.
    // Acknowledged: a field of the reply is exactly "ACK" ([D01:NACK] is a refusal).
    JorvVArray DecodeAck(const JorvStringArray &replies) const;
    // "ADO:<offset>"; written into offsets, brought to N elements (existing ones kept).
    void DecodeAdcOffset(const JorvStringArray &replies, JorvVArray &offsets) const;
    // "ADC:<counts>" as volts: counts x 2.5 / 4096, three decimals.
    JorvVArray DecodeAdcReading(const JorvStringArray &replies) const;
    // "[<address>:<lower>:<upper>]", exactly two fields after the address.
    void DecodeLimits(const JorvStringArray &replies, JorvVArray &lower, JorvVArray &upper) const;
    // "...N:<slope>:<offset>]" (after POSITION), exactly two parts.
    void DecodeSlopeOffset(const JorvStringArray &replies, JorvVArray &slopes, JorvVArray &offsets) const;
    // The text between the first ":" and the first "]" (versions).
    JorvVArray DecodeText(const JorvStringArray &replies) const;
    // "...N:<actuator value>[:...]" as R(value / slope - offset), only with |slope| >= 0.001,
    // an actuator value within an int and a position that rounds into one.
    JorvVArray DecodePosition(const JorvStringArray &replies) const;

    JorvStringArray mapping;       // one entry per zone of all banks
    int nbrLinks = 1;              // at least 1
    JorvDoubleArray slopes;        // per zone, user -> actuator units
    JorvDoubleArray offsets;       // per zone
    bool simulation = false;
    JorvDoubleArray simulatedPositions;  // per zone, user units
    algo::Random15 *random = nullptr;    // the simulation's draws; not owned

private:
    // The zone's request or simulated text, "%1" link number and "%2" bus address filled
    // in; the zone is known to have a mapping entry.
    QString Fill(int zone, const QString &pattern) const;
    int Draw(int modulo) const;
    template <typename Build>
    JorvStringArray Build(int first, int count, Build build) const;
    // The text of a collected reply between its first "[" and its first "]", or a null
    // string when either is missing.
    static QString Inner(const QString &reply);
    // The text after the first marker up to the first "]" of the reply ("N:" ends
    // "POSITION:"), null when either is missing or the "]" comes first.
    static QString Between(const QString &reply, QLatin1String marker);
};

} // namespace de485
} // namespace jvl

#endif // JVL_DE485_CODEC_H
