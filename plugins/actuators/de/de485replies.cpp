// The reply handling of a DE instance: every completed batch is decoded into the actuator
// tags, and the replies of some kinds choose the next batch. STATUS replies carry the main
// loop: feedbacks, failed zones, the operator's commands and the next setpoints.
#include "de485instance.h"

#include "de485tags.h"

#include <jorvlib/conversions.h>

#include <cmath>

namespace jvl {
namespace de485 {

namespace {

const char kAutoPublisher[] = "DE485TCP: auto publisher";

enum ZoneStatusBit { kStatusOk = 0, kStatusDisabled = 1, kStatusFailed = 2, kStatusPosError = 4 };

// Positions as the doubles of the feedback and setpoint tags; zones without one stay invalid.
JorvVArray AsDoubles(const JorvVArray &values)
{
    JorvVArray doubles = values;
    for (QVariant &v : doubles) {
        double d = 0.0;
        if (DeCodec::ReadsAsNumber(v, &d))
            v = d;
    }
    return doubles;
}

JorvVArray Filled(int n, const QVariant &value)
{
    JorvVArray values;
    values.resize(qMax(0, n));
    for (QVariant &v : values)
        v = value;
    return values;
}

} // namespace

// Writes values to the tag of that suffix from element index on, or creates the tag from its
// runtime spec. Returns null when there was no tag and none could be made: no spec, a failed
// creation, or a non-zero index, since creation takes its values from element 0.
BridgePublication *DE485TcpIpInstance::publishRuntime(const char *suffix, const JorvVArray &values, int index)
{
    const QString name = QLatin1String(suffix);
    if (BridgePublication *t = Tag(name)) {
        JorvVArray published = values;
        t->Update(published, index, QLatin1String(kAutoPublisher));
        if (m_verboseLevel >= 3)
            Log(3, QStringLiteral("updating '%1' %2")
                       .arg(t->getName(), QString::fromLocal8Bit(Conversions::JorvVArray2Local8(values, index, m_verboseLevel, 1, 3))));
        return t;
    }
    const TagSpec *spec = DE485Tags::runtimeSpec(name);
    if (!spec || index != 0)
        return nullptr;
    // A tag's extent is a multiplier times a unit count plus a constant: times 2, 30 units and
    // plus 1 give 61. kTagUnitOne counts as 1 without asking TagUnitCount.
    auto extent = [this](const TagExtent &e) {
        return e.times * (e.unit == kTagUnitOne ? 1 : TagUnitCount(e.unit)) + e.plus;
    };
    JorvVArray first;
    BridgePublication *t = jvl::CreateTag(Owner(), *spec, TagDescription(spec->description), extent(spec->columnExtent),
                                          extent(spec->rowExtent), spec->initial, first, values);
    if (!t) {
        Log(0, QStringLiteral("*** tag '%1' could not be published").arg(InstanceName() + name));
        return nullptr;
    }
    AdoptTag(t, spec);
    if (m_verboseLevel >= 1)
        Log(1, QStringLiteral("initial update of '%1' %2")
                   .arg(t->getName(), QString::fromLocal8Bit(Conversions::JorvVArray2Local8(first, 0, m_verboseLevel, 1, 3))));
    return t;
}

// Returns exactly n elements whatever the tag holds: those it lacks are invalid, without a tag the
// whole list is, and a negative n gives an empty list. Callers rely on this to index by zone
// without checking the size.
JorvVArray DE485TcpIpInstance::currentValues(const char *suffix, int n) const
{
    JorvVArray values;
    if (BridgePublication *t = Tag(QLatin1String(suffix)))
        t->RequestData(values, 0, n);
    const int read = values.size();
    values.resize(qMax(0, n));
    for (int i = read; i < values.size(); ++i)
        values[i] = QVariant();
    return values;
}

QVariant DE485TcpIpInstance::currentValue(const char *suffix) const
{
    QVariant value;
    if (BridgePublication *t = Tag(QLatin1String(suffix)))
        t->RequestData(value, 0);
    return value;
}

// Sends the batch that follows the one just decoded. A refused batch is logged, not queued, so the
// chain of follow-ups stops there.
void DE485TcpIpInstance::sendNext(int userKey, const JorvStringArray &requests)
{
    if (!SendRequestBatch(userKey, requests))
        Log(1, QStringLiteral("follow-up batch %1 not sent: a batch is in flight").arg(UserKeyName(userKey)));
}

// Works out the travel of each zone in set-point units from the edge tags and the codec's slopes
// and offsets, so the edges must be published before the call. A zone whose edges do not read, or
// whose slope is too near zero to divide by, gets the common range of the system type.
void DE485TcpIpInstance::updatePositionLimits()
{
    const PositionLimits common = m_systemType == Dilution ? PositionLimits{0.0, 100.0} : PositionLimits{-10000.0, 10000.0};
    SetPositionLimits(common.minimum, common.maximum);
    const int n = ZoneCount();
    const JorvVArray lower = currentValues(".Actuator.LowerEdges", n);
    const JorvVArray upper = currentValues(".Actuator.UpperEdges", n);
    QVector<PositionLimits> zones(n, common);
    for (int i = 0; i < n; ++i) {
        int low = 0;
        int high = 0;
        const double slope = m_codec.slopes.value(i, 1.0);
        if (!DeCodec::ReadsAsInt(lower.at(i), &low) || !DeCodec::ReadsAsInt(upper.at(i), &high) || std::fabs(slope) < 0.001)
            continue;
        // An edge e on the wire is the set-point e / slope - offset.
        const double offset = m_codec.offsets.value(i, 0.0);
        // With slope 20 and offset 5, edges 200 and 2100 give 200 / 20 - 5 = 5 and 2100 / 20 - 5 =
        // 100. A negative slope puts the larger result first, hence the minimum and maximum taken
        // next, which also cut the travel to the common range.
        const double a = low / slope - offset;
        const double b = high / slope - offset;
        const PositionLimits edges{qMax(common.minimum, qMin(a, b)), qMin(common.maximum, qMax(a, b))};
        // Edges that leave no travel within the common range are no travel to go by.
        if (edges.isSet())
            zones[i] = edges;
    }
    if (zones == m_zoneLimits)
        return;
    m_zoneLimits = zones;
    SetZonePositionLimits(zones);
    if (m_verboseLevel >= 2) {
        for (int i = 0; i < n; ++i)
            Log(2, QStringLiteral("bank #%1 actuator #%2 set-point limits: %3 to %4")
                       .arg(i / m_zones + 1).arg(i % m_zones + 1).arg(zones.at(i).minimum).arg(zones.at(i).maximum));
    }
}

// Decodes a finished batch by its key and sends the one that follows from it. After the versions,
// a dilution system reads its limits and sends the display mode, where the chain ends; other
// systems read slope and offset, then ADC offset, then STATUS, which leads back into the main
// loop. The link carries one batch at a time, so a branch sends at most one follow-up.
void DE485TcpIpInstance::ProcessActuatorReplies(int userKey, const JorvStringArray &replies)
{
    const int n = ZoneCount();
    const QString keyName = UserKeyName(userKey);
    if (keyName == QLatin1String("KC_DE_UNKNOWN")) {
        Log(1, QStringLiteral("received KC_DE_UNKNOWN message, user key: %1").arg(userKey));
        return;
    }
    Log(2, QStringLiteral("received %1 message").arg(keyName));
    // One line per zone with its decoded value, for the extensive log only.
    auto logZones = [this](const char *label, const JorvVArray &values) {
        if (m_verboseLevel < 3)
            return;
        for (int i = 0; i < values.size(); ++i)
            Log(3, QStringLiteral("%1[%2]:%3").arg(QLatin1String(label)).arg(i + 1).arg(values.at(i).toString()));
    };

    switch (userKey) {
    case KC_DE_STATUS:
        processStatus(replies);
        break;
    // The acknowledgements are just logged; whether a zone moved is judged by position() from the
    // feedbacks of later STATUS batches.
    case KC_DE_SETPOINTS:
        logZones("setpoints", m_codec.DecodeAck(replies));
        break;
    case KC_DE_VOLTS_ON_OFF:
    case KC_DE_CALIBRATE_EDGE:
        break;
    case KC_DE_GET_VERSION: {
        publishRuntime(".Actuator.Versions", m_codec.DecodeText(replies));
        if (m_systemType == Dilution)
            sendNext(KC_DE_GET_LIMITS, m_codec.ConstructGetLimits(0, n));
        else
            sendNext(KC_DE_GET_SLOPE_OFFSET, m_codec.ConstructGetSlope(0, n));
        break;
    }
    case KC_DE_GET_LIMITS: {
        JorvVArray lower;
        JorvVArray upper;
        m_codec.DecodeLimits(replies, lower, upper);
        // A zone whose answer does not read (refused, garbled, none) keeps the edges its
        // actuator reported before: its travel is no wider for a lost answer.
        const JorvVArray heldLower = currentValues(".Actuator.LowerEdges", lower.size());
        const JorvVArray heldUpper = currentValues(".Actuator.UpperEdges", upper.size());
        for (int i = 0; i < lower.size() && i < upper.size(); ++i) {
            // Both edges are replaced together, so a zone does not end up with one new and one old
            // edge. With none held from before, the zone falls back to the common range in
            // updatePositionLimits().
            if (!lower.at(i).isValid() || !upper.at(i).isValid()) {
                lower[i] = heldLower.at(i);
                upper[i] = heldUpper.at(i);
            }
        }
        // The tags come first because updatePositionLimits() reads the edges from them, not from
        // these arrays.
        publishRuntime(".Actuator.LowerEdges", lower);
        publishRuntime(".Actuator.UpperEdges", upper);
        updatePositionLimits();
        sendNext(KC_DE_VOLTS_ON_OFF, m_codec.ConstructVolt(0, n, m_displayInVolts));
        break;
    }
    case KC_DE_GET_SLOPE_OFFSET: {
        JorvVArray slopes;
        JorvVArray offsets;
        m_codec.DecodeSlopeOffset(replies, slopes, offsets);
        logZones("slope", slopes);
        logZones("offset", offsets);
        publishRuntime(".Actuator.Position.Slope", slopes);
        publishRuntime(".Actuator.Position.Offset", offsets);
        sendNext(KC_DE_GET_ADC_OFFSET, m_codec.ConstructGetAdcOffset(0, n));
        break;
    }
    case KC_DE_SET_SLOPE_OFFSET:
        logZones("ADC-readings", m_codec.DecodeAck(replies));
        // The values in force are read back.
        sendNext(KC_DE_GET_SLOPE_OFFSET, m_codec.ConstructGetSlope(0, n));
        break;
    // takeCommand() sends its automatic and manual offset settings under this key too, so their
    // replies update the tag the same way and a STATUS batch follows.
    case KC_DE_GET_ADC_OFFSET: {
        // A zone that did not answer keeps the offset it had.
        JorvVArray offsets = currentValues(".Actuator.ADCOffset", n);
        m_codec.DecodeAdcOffset(replies, offsets);
        logZones("ADC-offset", offsets);
        publishRuntime(".Actuator.ADCOffset", offsets);
        sendNext(KC_DE_STATUS, m_codec.ConstructStatus(0, n));
        break;
    }
    case KC_DE_GET_ADC_READING: {
        const JorvVArray volts = m_codec.DecodeAdcReading(replies);
        logZones("ADC-readings", volts);
        publishRuntime(".Actuator.ADCReading", volts);
        break;
    }
    }
}

// Takes the first step that applies and leaves the rest to a later batch: no answers, first
// answers, a changed number of answering zones, an operator command, a changed display mode,
// positioning. Returning after each keeps to one follow-up per STATUS batch; a second would be
// refused while the first is in flight.
void DE485TcpIpInstance::processStatus(const JorvStringArray &replies)
{
    const int n = ZoneCount();
    const JorvVArray positions = m_codec.DecodePosition(replies);
    if (m_verboseLevel >= 3) {
        for (int i = 0; i < n; ++i)
            Log(3, QStringLiteral("status[%1]:%2").arg(i + 1).arg(positions.at(i).toString()));
    }
    // Counts replies, not readable positions: a missing reply comes as empty text, while one that
    // arrived but does not decode still counts as answering.
    const int answering = int(std::count_if(replies.cbegin(), replies.cend(), [](const QString &r) { return !r.isEmpty(); }));

    // m_answeringZones and the time-out counters are left alone here, so when the same number of
    // zones answers again the loop resumes without a new version read-out.
    if (answering == 0) {
        if (Tag(QStringLiteral(".Actuator.ZoneStatus"))) {
            LogRepeated(1, QStringLiteral("no communication"),
                        QStringLiteral("no actuator communication at all, setting status to failed.."));
            publishRuntime(".Actuator.ZoneStatus", Filled(n, kStatusFailed));
        }
        return;
    }
    // An outage's lines (connects, refused batches) stay one run through a link that drops
    // every few cycles: a kind ends once answered cycles went on without it.
    EndQuietRepeated();

    // A negative count means no batch has been answered yet. This block runs for the first
    // answered one and sets up the tags that the later steps read.
    if (m_answeringZones < 0) {
        m_answeringZones = answering;
        Log(1, QStringLiteral("number of valid zones detected: %1").arg(answering));
        // The first answers become feedbacks and setpoints alike, so nothing moves at start;
        // every zone starts in service mode and failed until the next STATUS batch.
        const JorvVArray feedbacks = AsDoubles(positions);
        const struct
        {
            const char *suffix;
            JorvVArray values;
            bool sliceLipOnly;
        } firstTags[] = {
            {".Actuator.NbrZones", JorvVArray{answering}, false},
            {".Actuator.BankSelection", JorvVArray{0}, false},
            {".Actuator.ZoneSelection", JorvVArray{0}, false},
            {".Actuator.StartCalibration", JorvVArray{false}, false},
            {".Actuator.SetSlopeOffset", JorvVArray{false}, true},
            {".Actuator.SetManualADCOffset", JorvVArray{false}, true},
            {".Actuator.Feedbacks", feedbacks, false},
            {".Actuator.Setpoints", feedbacks, false},
            {".Actuator.ServiceMode", Filled(n, true), false},
        };
        for (const auto &first : firstTags) {
            if ((!first.sliceLipOnly || m_systemType == SliceLip) && !Tag(QLatin1String(first.suffix)))
                publishRuntime(first.suffix, first.values);
        }
        // The zone status exists from the start (a lost link marks it); it starts failed here.
        publishRuntime(".Actuator.ZoneStatus", Filled(n, kStatusFailed));
        if (!m_minimalProtocol)
            sendNext(KC_DE_GET_VERSION, m_codec.ConstructVersion(0, n));
        return;
    }

    // A zone came or went, say 28 answers after 30. Unless the protocol is minimal, the read-out
    // chain that begins with the versions runs again; positioning waits for a batch with the same
    // count as the one before.
    if (answering != m_answeringZones) {
        m_answeringZones = answering;
        publishRuntime(".Actuator.NbrZones", JorvVArray{answering});
        if (!m_minimalProtocol)
            sendNext(KC_DE_GET_VERSION, m_codec.ConstructVersion(0, n));
        return;
    }
    if (takeCommand())
        return;
    const bool volts = currentValue(".Actuator.DisplayInVolts").toBool();
    // m_displayInVolts holds the mode last asked for, so the batch goes out on a change of the tag
    // and not in every cycle.
    if (!m_minimalProtocol && volts != m_displayInVolts) {
        m_displayInVolts = volts;
        Log(1, QStringLiteral("setting all actuator displays in volts to: %1").arg(volts ? QStringLiteral("true") : QStringLiteral("false")));
        sendNext(KC_DE_VOLTS_ON_OFF, m_codec.ConstructVolt(0, n, volts));
        return;
    }
    if (Tag(QStringLiteral(".Actuator.Feedbacks")) && Tag(QStringLiteral(".Actuator.Setpoints"))
        && Tag(QStringLiteral(".Actuator.ZoneStatus")))
        position(positions, answering);
}

// Looks for an operator command in the tags and sends its batch. Returns true when one was taken,
// even if it was refused for lack of a zone. At most one is taken per call, in the order
// calibration, slope and offset, manual ADC offset.
bool DE485TcpIpInstance::takeCommand()
{
    const int b = m_banks;
    const int z = m_zones;
    // With a single bank the tag is not read and bank 1 holds. With more, the tag's resting value
    // 0 selects no bank, while a value that is no integer falls back to bank 1.
    int bank = 1;
    if (b >= 2 && Tag(QStringLiteral(".Actuator.BankSelection")) && !DeCodec::ReadsAsInt(currentValue(".Actuator.BankSelection"), &bank))
        bank = 1;
    int zone = 0;
    if (!DeCodec::ReadsAsInt(currentValue(".Actuator.ZoneSelection"), &zone))
        zone = 0;
    int first = -1;
    int count = 1;
    // With 30 zones per bank, bank 2 and zone 5 give first = 34; zone 999 stands for the whole
    // bank and gives first = 30, count = 30. Other values leave first at -1, which the commands
    // below refuse.
    if (zone >= 1 && bank >= 1 && bank <= b) {
        if (zone <= z) {
            first = (bank - 1) * z + zone - 1;
        } else if (zone == 999) {
            first = (bank - 1) * z;
            count = z;
        }
    }
    const bool selection = Tag(QStringLiteral(".Actuator.ZoneSelection")) && Tag(QStringLiteral(".Actuator.BankSelection"));
    // A command is taken once: its tag and the selection are reset even when the selection
    // names no zone, and then nothing is sent.
    auto take = [&](const char *command) {
        if (!selection || !Tag(QLatin1String(command)) || !currentValue(command).toBool())
            return false;
        // first and count were worked out before this reset, so the batch sent afterwards still
        // addresses the chosen zones.
        publish(".Actuator.ZoneSelection", 0);
        publish(".Actuator.BankSelection", 0);
        publish(command, false);
        return true;
    };
    auto logCommand = [&](const QString &what) {
        Log(1, QStringLiteral("%1 of bank: %2, zone: %3, count: %4").arg(what).arg(bank).arg(first + 1).arg(count));
    };
    const int n = ZoneCount();
    if (take(".Actuator.StartCalibration")) {
        if (first < 0) {
            Log(1, QStringLiteral("calibration refused: no zone selected"));
        } else if (m_systemType == Dilution) {
            logCommand(QStringLiteral("calibrating dilution edges"));
            sendNext(KC_DE_CALIBRATE_EDGE, m_codec.ConstructEdge(first, count));
        } else {
            logCommand(QStringLiteral("setting auto ADC offset"));
            sendNext(KC_DE_GET_ADC_OFFSET, m_codec.ConstructSetAdcOffset(first, count));
        }
        return true;
    }
    if (m_systemType != SliceLip)
        return false;
    if (take(".Actuator.SetSlopeOffset")) {
        if (first < 0) {
            Log(1, QStringLiteral("slope and offset refused: no zone selected"));
        } else {
            logCommand(QStringLiteral("setting ADC slope & offset"));
            sendNext(KC_DE_SET_SLOPE_OFFSET, m_codec.ConstructSetSlope(first, count, currentValues(".Actuator.Position.Slope", n),
                                                                      currentValues(".Actuator.Position.Offset", n)));
        }
        return true;
    }
    if (take(".Actuator.SetManualADCOffset")) {
        if (first < 0) {
            Log(1, QStringLiteral("manual ADC offset refused: no zone selected"));
        } else {
            logCommand(QStringLiteral("setting manual ADC offset"));
            sendNext(KC_DE_GET_ADC_OFFSET, m_codec.ConstructSetAdcOffsetManual(first, count, currentValues(".Actuator.ADCOffset", n)));
        }
        return true;
    }
    return false;
}

// One cycle of the control loop, in an order its steps depend on: failures first, since they
// decide which zones may move; then joined banks and limits, so that steps aim at the final
// set-points; then the step or lock-out of each zone. The status is rebuilt from OK in each call,
// so a zone stays disabled or failed just as long as the cause is found again.
void DE485TcpIpInstance::position(const JorvVArray &positions, int answering)
{
    const int n = ZoneCount();
    JorvIntArray status;
    ResetArray(status, n, int(kStatusOk));

    // Feedbacks and failures: a silent zone keeps its last feedback for the time-outs
    // maximum of batches, then fails (on a slice lip its neighbours cannot be positioned).
    JorvVArray feedbacks = currentValues(".Actuator.Feedbacks", n);
    // With a time-outs maximum of 3, silent batches 1 to 3 raise the counter and keep the
    // feedback; the fourth fails the zone. A readable position sets the counter back to 0.
    for (int i = 0; i < n; ++i) {
        if (positions.at(i).isValid()) {
            m_timeouts[i] = 0;
            feedbacks[i] = positions.at(i).toDouble();
        } else if (m_timeouts[i] < m_timeoutsMax) {
            ++m_timeouts[i];
        } else {
            feedbacks[i] = QVariant();
            status[i] = kStatusFailed;
            m_retries[i] = 0;
            if (m_systemType == SliceLip) {
                for (int j : {i - 1, i + 1}) {
                    if (j >= 0 && j < n && !(status[j] & kStatusFailed))
                        status[j] |= kStatusDisabled;
                }
            }
        }
    }
    publishRuntime(".Actuator.Feedbacks", feedbacks);

    JorvVArray setpoints = currentValues(".Actuator.Setpoints", n);
    JorvVArray service = currentValues(".Actuator.ServiceMode", n);
    if (m_joinBanks && m_banks >= 2) {
        // Every bank carries the setpoints and service modes of bank 1.
        for (int i = m_zones; i < n; ++i) {
            setpoints[i] = setpoints.at(i % m_zones);
            service[i] = service.at(i % m_zones);
        }
        JorvVArray repeatedSetpoints;
        JorvVArray repeatedService;
        for (int i = m_zones; i < n; ++i) {
            repeatedSetpoints.append(setpoints.at(i));
            repeatedService.append(service.at(i));
        }
        // Just the part from bank 2 on is written, so bank 1's elements on the tags stay
        // untouched.
        publishRuntime(".Actuator.Setpoints", repeatedSetpoints, m_zones);
        publishRuntime(".Actuator.ServiceMode", repeatedService, m_zones);
    }

    // Set-points beyond their zones' limits (held since before the edges were known) are
    // corrected on the tag, so the positioning never chases one the actuator cannot reach.
    const QString limited = LimitSetpoints(setpoints, 0, GetPositionLimits(), m_zoneLimits);
    if (!limited.isEmpty())
        Warn(QStringLiteral("'%1': %2").arg(InstanceName() + QLatin1String(".Actuator.Setpoints"), limited));

    JorvVArray next = Filled(n, QVariant());
    bool anyNew = false;
    bool followed = !limited.isEmpty();
    for (int i = 0; i < n; ++i) {
        double sp = 0.0;
        double fb = 0.0;
        const bool spValid = DeCodec::ReadsAsNumber(setpoints.at(i), &sp);
        const bool fbValid = DeCodec::ReadsAsNumber(feedbacks.at(i), &fb);
        const bool positioned = positions.at(i).isValid();
        const PositionLimits limits = m_zoneLimits.value(i);
        // The comparison is with the last accepted set-point, so small changes add up: with a
        // deadband of 0.5, going from 10.0 to 10.3 is ignored and 10.6 is then taken as new. A new
        // set-point gives the zone its full number of steps again and so ends a position error.
        if (spValid && std::fabs(sp - m_lastSetpoints[i]) >= m_deadband) {
            m_lastSetpoints[i] = sp;
            m_retries[i] = 0;
        }
        if (service.at(i).toBool() && !(status[i] & kStatusFailed))
            status[i] |= kStatusDisabled;
        // The lock-out reads the status with the service-mode bit: a zone in service mode is
        // never positioned.
        const int st = status[i];
        // A step needs a position from this very batch: a zone silent within its allowed time-outs
        // still shows its old feedback and is not stepped from it.
        if (positioned && spValid && fbValid && !(st & (kStatusDisabled | kStatusFailed)) && m_timeouts[i] < m_timeoutsMax
            && m_retries[i] <= m_retriesMax && std::fabs(sp - fb) >= m_deadband) {
            // Steps count from the last new set-point, whether or not the zone gets closer. With a
            // maximum of 3, the fourth attempt sends nothing and raises the count to 4, which
            // marks the position error below. With a largest step of 10, feedback 40 and set-point
            // 55 send 50; feedback 50 then sends 55.
            if (++m_retries[i] <= m_retriesMax) {
                // A step from a feedback beyond the limits goes to the limit, never further out.
                next[i] = limits.limited(fb + qBound(-m_deltaMax, sp - fb, m_deltaMax));
                anyNew = true;
            }
        }
        if (st & kStatusDisabled) {
            // The setpoint follows a disabled zone, so it does not jump when released.
            const double to = limits.limited(fb);
            // The margin of two deadbands keeps small feedback changes from rewriting the
            // set-point. The last test avoids needless writes at a limit: with feedback 103, limit
            // 100 and set-point 100, the target equals the set-point and nothing changes.
            if (positioned && spValid && fbValid && std::fabs(sp - fb) > 2.0 * m_deadband && to != sp) {
                setpoints[i] = to;
                followed = true;
            }
        } else if (m_retries[i] > m_retriesMax) {
            status[i] |= kStatusPosError;
        }
    }

    JorvVArray statusValues;
    for (int s : qAsConst(status))
        statusValues.append(s);
    publishRuntime(".Actuator.ZoneStatus", statusValues);
    if (followed)
        publishRuntime(".Actuator.Setpoints", setpoints);

    // Steps come before readings. ADC readings are asked for when no zone gets a step and every
    // zone answered, as a request without a reply holds the line for its whole receive time-out;
    // otherwise no batch follows.
    if (anyNew)
        sendNext(KC_DE_SETPOINTS, m_codec.ConstructSetPoint(0, n, next));
    else if (answering >= n)
        sendNext(KC_DE_GET_ADC_READING, m_codec.ConstructAdcReading(0, n));
}

} // namespace de485
} // namespace jvl
