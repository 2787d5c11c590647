/*
 * Writes the bracketed request texts for a run of zones and turns the collected replies back into
 * values per zone. The Construct methods pass a lambda for a single zone to Build, which places
 * its text in the batch; the decoders find the zone with FindReplyZone, then cut the value out of
 * the reply. The two directions share the slopes and offsets: a set point goes out as (offset +
 * setpoint) * slope, and a position comes back as raw / slope - offset. SetZoneCount has to come
 * before the mapping is filled in, because it clears the entries, and builders and decoders take
 * their zone range from the mapping's size.
 */
#include "de485codec.h"

#include <jorvlib/vmath.h>

#include <QtCore/QStringList>

#include <cmath>

namespace jvl {
namespace de485 {

QString UserKeyName(int key)
{
    switch (key) {
    case KC_DE_STATUS: return QStringLiteral("KC_DE_STATUS");
    case KC_DE_SETPOINTS: return QStringLiteral("KC_DE_SETPOINTS");
    case KC_DE_VOLTS_ON_OFF: return QStringLiteral("KC_DE_VOLTS_ON_OFF");
    case KC_DE_CALIBRATE_EDGE: return QStringLiteral("KC_DE_CALIBRATE_EDGE");
    case KC_DE_GET_LIMITS: return QStringLiteral("KC_DE_GET_LIMITS");
    case KC_DE_GET_VERSION: return QStringLiteral("KC_DE_GET_VERSION");
    case KC_DE_GET_SLOPE_OFFSET: return QStringLiteral("KC_DE_GET_SLOPE_OFFSET");
    case KC_DE_SET_SLOPE_OFFSET: return QStringLiteral("KC_DE_SET_SLOPE_OFFSET");
    case KC_DE_GET_ADC_OFFSET: return QStringLiteral("KC_DE_GET_ADC_OFFSET");
    case KC_DE_GET_ADC_READING: return QStringLiteral("KC_DE_GET_ADC_READING");
    // The keys are not contiguous: 10 and 11 have no enumerator and end here, as 0 and negative
    // values do.
    default: return QStringLiteral("KC_DE_UNKNOWN");
    }
}

// Works on the variant's text, so a double 50.0 reads as 50 while 50.5, "true" and a number beyond
// int are refused. On failure out keeps what the caller put there.
bool DeCodec::ReadsAsInt(const QVariant &v, int *out)
{
    if (!v.isValid())
        return false;
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    if (ok && out)
        *out = value;
    return ok;
}

bool DeCodec::ReadsAsNumber(const QVariant &v, double *out)
{
    if (!v.isValid())
        return false;
    bool ok = false;
    const double value = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (out)
        *out = value;
    return true;
}

namespace {

// The starting state of the decoders that return readings: a zone no reply fills stays an invalid
// variant, which a caller can tell from a real 0.
JorvVArray Invalid(int n)
{
    JorvVArray a;
    a.resize(n);
    for (QVariant &v : a)
        v = QVariant();
    return a;
}

// An actuator value as the actuator reports it: a number in the range of the wire's numbers,
// an int (the driver never sends a set point beyond it). Anything wider is a damaged reply,
// and it is refused before it is scaled or rounded.
bool ReadsAsActuatorValue(const QString &text, double *out)
{
    double value = 0.0;
    // Both ends belong to the range and fractions are allowed, so "50.5" passes and "2147483648"
    // does not.
    if (!DeCodec::ReadsAsNumber(text, &value) || !(value >= -2147483648.0 && value <= 2147483647.0))
        return false;
    if (out)
        *out = value;
    return true;
}

// Exactly two integer parts of a text split at ":": the first, then the second, taken as
// far as they read.
void TakePair(const QString &text, int zone, JorvVArray &first, JorvVArray &second)
{
    if (text.isNull())
        return;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return;
    int a = 0;
    int b = 0;
    // The order matters for half-readable pairs: "50:x" stores 50 and leaves the second value as
    // it was, while "x:50" stores neither. Both arrays must already reach up to zone.
    if (!DeCodec::ReadsAsInt(parts.at(0), &a))
        return;
    first[zone] = a;
    if (DeCodec::ReadsAsInt(parts.at(1), &b))
        second[zone] = b;
}

} // namespace

// The cast is undefined for a result outside int, so the callers bound x first: ConstructStatus
// and ConstructSetPoint by its magnitude, DecodePosition with RoundsToInt.
int DeCodec::Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// The lower bound is included because -2147483648.5 + 0.5 is exactly the smallest int. The upper
// one is excluded because 2147483647.5 + 0.5 is one past the largest.
bool DeCodec::RoundsToInt(double x)
{
    // floor(x + 0.5) stays within int; NaN fails both comparisons.
    return x >= -2147483648.5 && x < 2147483647.5;
}

QString DeCodec::WireNumber(int value)
{
    // Widened before the sign is dropped, since -(-2147483648) does not fit an int.
    if (value < 0)
        return QLatin1Char('-') + QString::number(-static_cast<qint64>(value)).rightJustified(2, QLatin1Char('0'));
    return QString::number(value).rightJustified(3, QLatin1Char('0'));
}

QString DeCodec::Inner(const QString &reply)
{
    const int open = reply.indexOf(QLatin1Char('['));
    const int close = reply.indexOf(QLatin1Char(']'));
    // A missing "]" gives close = -1, which is below a valid open, so the second test covers both
    // an absent bracket and one standing before the "[". The null result is distinct from the
    // empty text of "[]", and the callers test for null.
    if (open < 0 || close < open)
        return QString();
    return reply.mid(open + 1, close - open - 1);
}

QString DeCodec::ReplyAddress(const QString &reply)
{
    const QString inner = Inner(reply);
    return inner.isNull() ? QString() : inner.section(QLatin1Char(':'), 0, 0);
}

// "1>[D01:POSITION:50:45]" gives D01, POSITION, 50, 45: index 0 is the address and index 1 the
// command or answer word. ReplyAnswers and DecodeAck count on these positions.
QStringList DeCodec::ReplyFields(const QString &reply)
{
    const QString inner = Inner(reply);
    return inner.isNull() ? QStringList() : inner.split(QLatin1Char(':'));
}

bool DeCodec::ReplyAnswers(const QString &request, const QString &reply)
{
    // Requests have the same bracket form, so one parser serves both. value(1) yields an empty
    // string for a text with too few fields, which then matches no word instead of reading out of
    // range.
    const QString command = ReplyFields(request).value(1);
    const QStringList fields = ReplyFields(reply);
    const QString word = fields.value(1);
    if (fields.size() == 2 && (word == QLatin1String("NAK") || word == QLatin1String("NACK")))
        return true;
    // Every field from `from` on reads, and there is one at least.
    auto numbers = [&fields](int from, bool integers) {
        for (int i = from; i < fields.size(); ++i) {
            if (integers ? !ReadsAsInt(fields.at(i), nullptr) : !ReadsAsNumber(fields.at(i), nullptr))
                return false;
        }
        return from < fields.size();
    };
    // The whole form the actuator sends: a reply that lost a separator ("POSITION:5050")
    // would otherwise pass with a position nobody reported.
    if (command == QLatin1String("STATUS"))
        return word == QLatin1String("POSITION") && fields.size() == 4 && ReadsAsActuatorValue(fields.at(2), nullptr)
               && ReadsAsActuatorValue(fields.at(3), nullptr);
    // Shares the word POSITION with STATUS but demands integers, because TakePair reads slope and
    // offset as integers: "[D01:POSITION:50.5:3]" answers STATUS, not GETSLOPE.
    if (command == QLatin1String("GETSLOPE"))
        return word == QLatin1String("POSITION") && fields.size() == 4 && numbers(2, true);
    // This reply carries no word, so the numbers start right after the address.
    if (command == QLatin1String("GETLIMITS"))
        return fields.size() == 3 && numbers(1, true);
    if (command == QLatin1String("SETADCOFS") || command == QLatin1String("GETADCOFS")
        || command == QLatin1String("SETADCOFSMAN"))
        return word == QLatin1String("ADO") && fields.size() == 3 && numbers(2, true);
    if (command == QLatin1String("ADC"))
        return word == QLatin1String("ADC") && fields.size() == 3 && numbers(2, false);
    // The search starts at 1 to skip the address; the "ACK" may stand in any later field.
    if (command == QLatin1String("SET POINT") || command == QLatin1String("SETSLOPE") || command == QLatin1String("EDGE")
        || command == QLatin1String("VOLT"))
        return fields.indexOf(QStringLiteral("ACK"), 1) > 0;
    // "[D01:]" has two fields but nothing to report, so the text after the address must not be
    // empty. It may itself contain ":".
    if (command == QLatin1String("VERSION"))
        return fields.size() >= 2 && !Inner(reply).section(QLatin1Char(':'), 1).isEmpty();
    // Simulated texts can end here too: a simulated status is already a reply, so its field 1 is
    // POSITION, which is none of the commands above.
    return true;
}

QString DeCodec::Between(const QString &reply, QLatin1String marker)
{
    const int at = reply.indexOf(marker);
    const int close = reply.indexOf(QLatin1Char(']'));
    // Also catches a missing "]", where close is -1. For "1>[D01:POSITION:50:45]" the marker "N:"
    // gives "50:45" and ":" gives "POSITION:50:45". A "]" directly after the marker gives an empty
    // text, not a null one.
    if (at < 0 || close < at + marker.size())
        return QString();
    return reply.mid(at + marker.size(), close - at - marker.size());
}

// Resets the elements it keeps as well as the new ones, so mapping, slopes and offsets have to be
// assigned again after each call, even with an unchanged count. A negative count becomes 0.
void DeCodec::SetZoneCount(int zones)
{
    const int n = qMax(0, zones);
    mapping.resize(n);
    slopes.resize(n);
    offsets.resize(n);
    simulatedPositions.resize(n);
    for (int i = 0; i < n; ++i) {
        mapping[i].clear();
        slopes[i] = 1.0;
        offsets[i] = 0.0;
        simulatedPositions[i] = 0.0;
    }
}

// With the entry "D01:1", "%1>[%2:STATUS]" becomes "1>[D01:STATUS]". The link number goes in as
// the mapping has it, even above nbrLinks; the clamp is applied in ReplyMatchesZone when the reply
// is matched.
QString DeCodec::Fill(int zone, const QString &pattern) const
{
    const QString &entry = mapping.at(zone);
    return QString(pattern).replace(QLatin1String("%1"), LinkNumber(entry)).replace(QLatin1String("%2"), BusAddress(entry));
}

// Without a generator each draw is 0 and the simulated texts are fixed: limits 5:85, slope 8900
// with offset -4300.
int DeCodec::Draw(int modulo) const
{
    return random ? random->next() % modulo : 0;
}

// Calls build just for zones that exist and have a mapping entry, so the lambdas may index the
// mapping unchecked. With first = -1, count = 3 and two mapped zones, the batch has three
// elements: the first stays empty, zone 0 goes to index 1 and zone 1 to index 2.
template <typename BuildZone>
JorvStringArray DeCodec::Build(int first, int count, BuildZone build) const
{
    JorvStringArray batch;
    batch.resize(qMax(0, count));
    for (QString &s : batch)
        s.clear();
    // Summed in 64 bits, because first + count can exceed an int.
    const qint64 end = qMin<qint64>(qint64(first) + qMax(0, count), mapping.size());
    for (qint64 zone = qMax(first, 0); zone < end; ++zone) {
        if (mapping.at(int(zone)).isEmpty())
            continue;
        batch[int(zone - first)] = build(int(zone));
    }
    return batch;
}

JorvStringArray DeCodec::ConstructStatus(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:STATUS]"));
        // The same scaling as in ConstructSetPoint, so DecodePosition recovers the position: 50
        // with offset 2 and slope 10 is reported as 520, and 520 / 10 - 2 is 50 again.
        const double scaled = (simulatedPositions.value(z) + offsets.value(z, 0.0)) * slopes.value(z, 1.0);
        // No actuator reports a value beyond an int, nor its second number (p - 10 .. p + 9).
        if (!(std::fabs(scaled) < 2147483637.0))
            return QString();
        // The bound above keeps p within -2147483637..2147483637, so neither p - 10 nor p + 9
        // overflows. Written as a negated comparison, it turns NaN away too.
        const int p = Round(scaled);
        // The numbers are formatted apart from Fill, which would otherwise replace their "%1" and
        // "%2" with the link and the address.
        return Fill(z, QStringLiteral("%1>[%2:POSITION:")) + QStringLiteral("%1:%2]").arg(p).arg(p - 10 + Draw(20));
    });
}

JorvStringArray DeCodec::ConstructSetPoint(int first, int count, const JorvVArray &setpoints)
{
    return Build(first, count, [this, &setpoints](int z) -> QString {
        // The set points are indexed by zone, not by position in the batch. A zone past the end of
        // the array gets an invalid value and thus no text.
        const QVariant v = z < setpoints.size() ? setpoints.at(z) : QVariant();
        if (simulation) {
            int target = 0;
            if (!ReadsAsInt(v, &target))
                return QString();
            // Stored in user units, unscaled; ConstructStatus applies offset and slope when it
            // reports it. The simulated actuator moves as the text is built, not when it is sent.
            // Only whole numbers are taken here, while a real set point may have a fraction.
            simulatedPositions[z] = target;
            return Fill(z, QStringLiteral("%1>[%2:ACK]"));
        }
        double setpoint = 0.0;
        if (!ReadsAsNumber(v, &setpoint))
            return QString();
        // With offset 2 and slope 10 a set point of 50 is sent as "520" and one of 0.5 as "025".
        // The strict bound below keeps the rounded value within an int and refuses NaN.
        const double scaled = (offsets.value(z, 0.0) + setpoint) * slopes.value(z, 1.0);
        // The wire number is an int: one beyond it would be wrapped, never sent as it is.
        if (!(std::fabs(scaled) < 2147483647.0))
            return QString();
        const int value = Round(scaled);
        return Fill(z, QStringLiteral("%1>[%2:SET POINT:")) + WireNumber(value) + QLatin1Char(']');
    });
}

JorvStringArray DeCodec::ConstructVersion(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        return Fill(z, simulation ? QStringLiteral("%1>[%2:1.99]") : QStringLiteral("%1>[%2:VERSION]"));
    });
}

JorvStringArray DeCodec::ConstructGetLimits(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:GETLIMITS]"));
        // Drawn in its own statement so that the lower limit takes the generator's next number and
        // the upper limit the one after; two draws in one chained arg() call have no fixed order
        // before C++17. The limits fall in 5..15 and 85..95.
        const int lower = Draw(11) + 5;
        return Fill(z, QStringLiteral("%1>[%2:")) + QStringLiteral("%1:%2]").arg(lower).arg(Draw(11) + 85);
    });
}

JorvStringArray DeCodec::ConstructGetSlope(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:GETSLOPE]"));
        // Gives a slope of 8900..9399 and an offset of -4300..-3801, both integers as
        // DecodeSlopeOffset needs them.
        const int slope = Draw(500) + 8900;
        return Fill(z, QStringLiteral("%1>[%2:POSITION:")) + QStringLiteral("%1:%2]").arg(slope).arg(Draw(500) - 4300);
    });
}

JorvStringArray DeCodec::ConstructSetSlope(int first, int count, const JorvVArray &slopeValues,
                                           const JorvVArray &offsetValues)
{
    return Build(first, count, [this, &slopeValues, &offsetValues](int z) -> QString {
        int slope = 0;
        int offset = 0;
        // Both values must read as integers, since the command carries them as a pair. They are
        // only sent: the codec's own slopes and offsets, which scale the positions, stay as they
        // are.
        if (!ReadsAsInt(slopeValues.value(z), &slope) || !ReadsAsInt(offsetValues.value(z), &offset))
            return QString();
        return Fill(z, QStringLiteral("%1>[%2:SETSLOPE:")) + QStringLiteral("%1:%2]").arg(slope).arg(offset);
    });
}

JorvStringArray DeCodec::ConstructSetAdcOffset(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:SETADCOFS]"));
        return Fill(z, QStringLiteral("%1>[%2:ADO:")) + QStringLiteral("%1]").arg(Draw(200) - 100);
    });
}

// Has no simulated form, so the request text is the same in simulation.
JorvStringArray DeCodec::ConstructSetAdcOffsetManual(int first, int count, const JorvVArray &adcOffsets)
{
    return Build(first, count, [this, &adcOffsets](int z) -> QString {
        int offset = 0;
        if (!ReadsAsInt(adcOffsets.value(z), &offset))
            return QString();
        return Fill(z, QStringLiteral("%1>[%2:SETADCOFSMAN:")) + QStringLiteral("%1]").arg(offset);
    });
}

JorvStringArray DeCodec::ConstructGetAdcOffset(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:GETADCOFS]"));
        return Fill(z, QStringLiteral("%1>[%2:ADO:")) + QStringLiteral("%1]").arg(Draw(200) - 100);
    });
}

JorvStringArray DeCodec::ConstructAdcReading(int first, int count)
{
    return Build(first, count, [this](int z) -> QString {
        if (!simulation)
            return Fill(z, QStringLiteral("%1>[%2:ADC]"));
        // Up to 8191 counts, which DecodeAdcReading turns into 4.999 volts.
        return Fill(z, QStringLiteral("%1>[%2:ADC:")) + QStringLiteral("%1]").arg(Draw(8192));
    });
}

JorvStringArray DeCodec::ConstructEdge(int first, int count)
{
    return Build(first, count, [this](int z) -> QString { return Fill(z, QStringLiteral("%1>[%2:EDGE]")); });
}

JorvStringArray DeCodec::ConstructVolt(int first, int count, bool on)
{
    return Build(first, count, [this, on](int z) -> QString {
        return Fill(z, on ? QStringLiteral("%1>[%2:VOLT:ON]") : QStringLiteral("%1>[%2:VOLT:OFF]"));
    });
}

bool DeCodec::ReplyMatchesZone(const QString &reply, int zone) const
{
    if (zone < 0 || zone >= mapping.size() || mapping.at(zone).isEmpty())
        return false;
    const QString &entry = mapping.at(zone);
    if (ReplyAddress(reply) != BusAddress(entry))
        return false;
    bool okL = false;
    bool okM = false;
    // Links are compared as numbers, so "01" equals "1". A reply without ">" leaves its whole text
    // here, which does not read as a number, and so matches no zone.
    const int replyLink = reply.section(QLatin1Char('>'), 0, 0).trimmed().toInt(&okL);
    const int entryLink = LinkNumber(entry).trimmed().toInt(&okM);
    // With nbrLinks = 2, an entry with link 5 matches replies from link 2. The qMax keeps the
    // limit at 1 or more.
    return okL && okM && replyLink == qMin(entryLink, qMax(1, nbrLinks));
}

int DeCodec::FindReplyZone(const QString &reply, int hint) const
{
    if (reply.isEmpty() || hint < 0 || hint >= mapping.size())
        return 0;
    // Trying the hint first matters when two zones share a mapping entry: in a batch that starts
    // at zone 0 each reply stays with its own zone, where the scan alone would give both to the
    // lower one. For a batch starting elsewhere the hint usually misses and the scan finds the
    // zone.
    if (ReplyMatchesZone(reply, hint))
        return hint + 1;
    for (int zone = 0; zone < mapping.size(); ++zone) {
        if (ReplyMatchesZone(reply, zone))
            return zone + 1;
    }
    return 0;
}

JorvVArray DeCodec::DecodeAck(const JorvStringArray &replies) const
{
    const int n = mapping.size();
    JorvVArray acks;
    acks.resize(n);
    for (QVariant &v : acks)
        v = false;
    for (int j = 0; j < replies.size(); ++j) {
        const int zone = FindReplyZone(replies.at(j), j) - 1;
        if (zone < 0)
            continue;
        // Only the fields after the address: a bus address "ACK" is no acknowledgement.
        const QStringList fields = ReplyFields(replies.at(j));
        // Assigned for refusals too, so a later reply without "ACK" turns an earlier
        // acknowledgement of the zone back to false.
        acks[zone] = fields.indexOf(QStringLiteral("ACK"), 1) > 0;
    }
    return acks;
}

void DeCodec::DecodeAdcOffset(const JorvStringArray &replies, JorvVArray &adcOffsets) const
{
    const int n = mapping.size();
    const int old = adcOffsets.size();
    adcOffsets.resize(n);
    // Only the added elements are cleared. A zone that refuses or does not reply keeps the offset
    // the caller passed in.
    for (int i = old; i < n; ++i)
        adcOffsets[i] = QVariant();
    for (int j = 0; j < replies.size(); ++j) {
        const QString &reply = replies.at(j);
        const int zone = FindReplyZone(reply, j) - 1;
        if (zone < 0)
            continue;
        int value = 0;
        if (ReadsAsInt(Between(reply, QLatin1String("ADO:")), &value))
            adcOffsets[zone] = value;
    }
}

JorvVArray DeCodec::DecodeAdcReading(const JorvStringArray &replies) const
{
    JorvVArray volts = Invalid(mapping.size());
    for (int j = 0; j < replies.size(); ++j) {
        const QString &reply = replies.at(j);
        const int zone = FindReplyZone(reply, j) - 1;
        if (zone < 0)
            continue;
        double counts = 0.0;
        // 2048 counts give 1.25 volts.
        if (ReadsAsNumber(Between(reply, QLatin1String("ADC:")), &counts))
            volts[zone] = algo::vmath::Round(counts * 2.5 / 4096.0, 3);
    }
    return volts;
}

void DeCodec::DecodeLimits(const JorvStringArray &replies, JorvVArray &lower, JorvVArray &upper) const
{
    lower = Invalid(mapping.size());
    upper = Invalid(mapping.size());
    for (int j = 0; j < replies.size(); ++j) {
        const QString &reply = replies.at(j);
        const int zone = FindReplyZone(reply, j) - 1;
        // The first ":" follows the address, so "1>[D01:10:90]" leaves "10:90" for the pair.
        if (zone >= 0)
            TakePair(Between(reply, QLatin1String(":")), zone, lower, upper);
    }
}

void DeCodec::DecodeSlopeOffset(const JorvStringArray &replies, JorvVArray &slopeValues, JorvVArray &offsetValues) const
{
    slopeValues = Invalid(mapping.size());
    offsetValues = Invalid(mapping.size());
    for (int j = 0; j < replies.size(); ++j) {
        const int zone = FindReplyZone(replies.at(j), j) - 1;
        // The pair is returned as the actuator sent it and is not taken over into the codec's
        // slopes and offsets.
        if (zone >= 0)
            TakePair(Between(replies.at(j), QLatin1String("N:")), zone, slopeValues, offsetValues);
    }
}

JorvVArray DeCodec::DecodeText(const JorvStringArray &replies) const
{
    JorvVArray texts = Invalid(mapping.size());
    for (int j = 0; j < replies.size(); ++j) {
        const QString &reply = replies.at(j);
        const int zone = FindReplyZone(reply, j) - 1;
        const QString text = Between(reply, QLatin1String(":"));
        // Tests for null rather than empty: a reply with nothing after the address still counts as
        // a text, and one lacking the marker or the bracket leaves the zone invalid.
        if (zone >= 0 && !text.isNull())
            texts[zone] = text;
    }
    return texts;
}

JorvVArray DeCodec::DecodePosition(const JorvStringArray &replies) const
{
    JorvVArray positions = Invalid(mapping.size());
    for (int j = 0; j < replies.size(); ++j) {
        const int zone = FindReplyZone(replies.at(j), j) - 1;
        if (zone < 0)
            continue;
        const QString text = Between(replies.at(j), QLatin1String("N:"));
        const double slope = slopes.value(zone, 1.0);
        double raw = 0.0;
        // Uses just the first of the two numbers, 520 out of "520:515". The slope test keeps the
        // division below away from zero. A reply that fails here leaves a position decoded from an
        // earlier reply in place.
        if (text.isNull() || std::fabs(slope) < 0.001 || !ReadsAsActuatorValue(text.section(QLatin1Char(':'), 0, 0), &raw))
            continue;
        // Scaled by a small slope or a large offset, a position can still leave an int.
        const double position = raw / slope - offsets.value(zone, 0.0);
        if (RoundsToInt(position))
            positions[zone] = Round(position);
    }
    return positions;
}

} // namespace de485
} // namespace jvl
