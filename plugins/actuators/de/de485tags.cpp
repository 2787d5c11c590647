/*
 * Declares the tags of a DE485TCP instance as tables and turns argument words, restored values and
 * later writes into the instance's settings and its codec's arrays. The tables tie a tag to
 * callbacks: those given to created() set up members at start, those given to handler() also
 * follow writes. System type, bank, zone and link counts come from the argument words first, and
 * later callbacks size and index their arrays by them, so the tables depend on the order in which
 * they are created. Values clamped on the way in are written back, so that the tag shows what is
 * in force. The runtime tags are not handed out as a table but looked up by suffix when a value is
 * to be published.
 */
#include "de485tags.h"

#include <jorvlib/argumentreader.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagpreparation.h>

#include <cmath>
#include <type_traits>

namespace jvl {
namespace de485 {

namespace {

using Spec = DE485Tags::Spec;
using Tags = DE485Tags;
using I = DE485TcpIpInstance;

// Source name passed along whenever a callback here writes a corrected or accepted value back to
// its tag.
const char kPublisher[] = "publisher";

// A whole number of a request as the codec writes it and the actuators answer it: an int.
const elements::WireField kWireInteger = elements::WireField::Signed(32);

// Belongs before the other groups: the zone count, the simulated start positions and the mapping
// letters all depend on the system type taken here.
const Spec kHead[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "DE485TCP plugin: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
    // The argument words say the type at every start.
    Spec(".System.Type", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "DE485TCP plugin: DE system type, 0 is a dilution actuator, 1 is a slice lip actuator, 2 is a coater "
         "actuator, 3 is a scanner interface")
        .created(&Tags::takeSystemType),
};

// takeZones sizes the per-zone arrays from ZoneCount(), which spans the banks, so the bank count
// has to be in place by the time the zones are taken.
const Spec kActuatorCounts[] = {
    Spec(".NbrBanks", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "DE485TCP plugin: number of actuator banks of the DE system [1]")
        .created(&Tags::takeBanks),
    Spec(".NbrZones", TagKind::StoredConfiguration, QMetaType::Int, 10,
         "DE485TCP plugin: number of actuator zones per bank of the DE system [10]")
        .created(&Tags::takeZones),
};

// A scanner uses the same callback as the actuators' zone count, so its databoxes are held in
// m_zones. That is why the scanner profile tags can be declared with Tags::Zones columns.
const Spec kScannerCounts[] = {
    Spec(".NbrDataboxes", TagKind::StoredConfiguration, QMetaType::Int, 10,
         "DE485TCP plugin: number of databoxes of the DE scanner interface [10]")
        .created(&Tags::takeZones),
};

// Read at every poll tick.
const Spec kPollCycle[] = {
    Spec(".System.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 5000,
         "DE485TCP plugin: system poll cycle for polling the DE system, actuator default 5s, scanner default 10s")
        .initialFrom(&Tags::pollCycleDefault)
        .created(&Tags::logPollCycle),
};

// Read at start only; the display mode is followed by the reply handling.
const Spec kActuatorSettings[] = {
    Spec(".Actuator.DisplayInVolts", TagKind::StoredConfiguration, QMetaType::Bool, false,
         "DE485TCP plugin: actuator display in volts if true, else in position units")
        .created(&Tags::takeDisplayInVolts),
    Spec(".Setpoint.Deadband", TagKind::StoredConfiguration, QMetaType::Double, 2.0,
         "DE485TCP plugin: setpoint deadband to prevent permanent actuator positioning")
        .range(0.01, 20.0, 2.0)
        .created(&Tags::takeDeadband),
    Spec(".Setpoint.DeltaMax", TagKind::StoredConfiguration, QMetaType::Double, 1000.0,
         "DE485TCP plugin: maximum difference between setpoint and feedback positions")
        .range(10.0, 10000.0, 1000.0)
        .created(&Tags::takeDeltaMax),
    Spec(".Setpoint.RetriesMax", TagKind::StoredConfiguration, QMetaType::Int, 10,
         "DE485TCP plugin: maximum number of retries for positioning to a new setpoint")
        .range(1, 100, 10)
        .created(&Tags::takeRetriesMax),
    Spec(".Status.TimeoutsMax", TagKind::StoredConfiguration, QMetaType::Int, 10,
         "DE485TCP plugin: maximum number of status timeouts before indicating failure")
        .range(1, 100, 10)
        .created(&Tags::takeTimeoutsMax),
};

const Spec kSimulation[] = {
    Spec(".Simulation.Enable", TagKind::StoredConfiguration, QMetaType::Bool, false,
         "DE485TCP plugin: simulation mode enable, false = disabled, true = enabled [ false]")
        .created(&Tags::takeSimulation),
};

const Spec kActuatorSwitches[] = {
    Spec(".JoinBanksToOne", TagKind::StoredConfiguration, QMetaType::Bool, false,
         "DE485TCP plugin: join banks to one, false = disabled, true = enabled [false]")
        .created(&Tags::takeJoinBanks),
    Spec(".MinimalProtocolOnly", TagKind::StoredConfiguration, QMetaType::Bool, false,
         "DE485TCP plugin: minimal protocol only (no version, no limits, no volts display), true enables [false]")
        .created(&Tags::takeMinimalProtocol),
};

// The link count must be taken before the link state group is created: the default settings and
// takeLinkSettings both loop over m_linkCount.
const Spec kLinkCount[] = {
    Spec(".System.NbrLinks", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "DE485TCP plugin: number of links / ports of MOXA / StarTech Ethernet / serial TCP/RS232C/RS422/RS485 "
         "converter")
        .created(&Tags::takeLinkCount),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: link heartbeat of all Ethernet / serial links, increments every actuator polling if "
         "there is at least some valid communication on all links")
        .created(&Tags::logHeartBeat),
};

// Zone x bank tables; element i belongs to bank i / zones and zone i mod zones.
const Spec kActuatorZones[] = {
    Spec(".Actuator.Mapping", TagKind::StoredResizable, QMetaType::QString, QString(),
         "DE485TCP plugin: actuator mapping to physical ID")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .handler(&Tags::updateMapping)
        .notPrimed()
        .created(&Tags::regenerateMapping),
    Spec(".Actuator.Scaling.Slopes", TagKind::StoredResizable, QMetaType::Double, 1.0,
         "DE485TCP plugin: actuator setup data: slopes for actuator scaling [1.0]")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .handler(&Tags::updateSlopes),
    Spec(".Actuator.Scaling.Offsets", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "DE485TCP plugin: actuator setup data: offsets for actuator scaling [0.0]")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .handler(&Tags::updateOffsets),
};

// The two arrays are parallel: element i of the sensor values and element i of the profile values
// form one calibration point. They are written separately, and a write to either refits the curve
// with the other array as it is held at that moment.
const Spec kScannerCorrelation[] = {
    Spec(".Correlation.SensorValue", TagKind::StoredResizable, QMetaType::Int, 0,
         "DE485TCP plugin: scanner setup data: correlation sensor raw values coming from the DE scanner interface "
         "board, preferably average sensor values")
        .columns(3)
        .initialValues(&Tags::correlationSensorDefaults)
        .handler(&Tags::updateCorrelationSensor),
    Spec(".Correlation.ProfileValue", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "DE485TCP plugin: scanner setup data: correlation profile values as to be seen on the QCS, preferably "
         "average profile values")
        .columns(3)
        .initialValues(&Tags::correlationProfileDefaults)
        .handler(&Tags::updateCorrelationProfile),
};

const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Bool, false,
         "DE485TCP plugin: link status of MOXA / StarTech Ethernet / serial TCP/RS232C/RS422/RS485 converter, "
         "0 = false = disconnected, 1 = true = connected")
        .columns(1, Tags::Links)
        .created(&Tags::logLinkConnected),
    // Read once, when the links are created.
    Spec(".Link.Settings", TagKind::StoredResizable, QMetaType::QString, QString(),
         "DE485TCP plugin: link settings of MOXA / StarTech Ethernet / serial TCP/RS232C/RS422/RS485 converter, "
         "IP address:port, e.g. 192.168.1.254:4001")
        .columns(1, Tags::Links)
        .initialValues(&Tags::linkSettingsDefaults)
        .created(&Tags::takeLinkSettings),
};

const Spec kZoneStatus[] = {
    Spec(".Actuator.ZoneStatus", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator zone status status, 0 = OK, 1 = DISABLED, 2 = FAILED, "
         "4 = POSERROR")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
};

// Created by the reply handling and the scanner link when first needed, never stored: they
// start again with the first answers after a restart.
const Spec kRuntime[] = {
    Spec(".Actuator.NbrZones", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined number of DE actuator zones"),
    Spec(".Actuator.BankSelection", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: bank selection for further operations like calibration or zeroing"),
    Spec(".Actuator.ZoneSelection", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: zone selection for further operations like calibration or zeroing, special zone "
         "code '999' in order to select all zones at once"),
    Spec(".Actuator.StartCalibration", TagKind::Volatile, QMetaType::Bool, false,
         "DE485TCP plugin: start calibration of actuator edges (dilution) or auto-zeroing of ADC offsets (slice "
         "lip)"),
    Spec(".Actuator.SetSlopeOffset", TagKind::Volatile, QMetaType::Bool, false,
         "DE485TCP plugin: set slope and offset of actuator"),
    Spec(".Actuator.SetManualADCOffset", TagKind::Volatile, QMetaType::Bool, false,
         "DE485TCP plugin: set manual ADC offset of actuator"),
    Spec(".Actuator.Feedbacks", TagKind::Volatile, QMetaType::Double, 0.0,
         "DE485TCP plugin: auto determined DE actuator feedbacks")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    // A write beyond a zone's position limits (DE485TcpIpInstance::updatePositionLimits)
    // is limited to them before it is taken.
    Spec(".Actuator.Setpoints", TagKind::Volatile, QMetaType::Double, 0.0,
         "DE485TCP plugin: auto determined DE actuator setpoints")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .limitedToPositions(),
    Spec(".Actuator.ServiceMode", TagKind::Volatile, QMetaType::Bool, true,
         "DE485TCP plugin: auto determined DE actuator service mode lockout")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    Spec(".Actuator.Versions", TagKind::Volatile, QMetaType::QString, QString(),
         "DE485TCP plugin: auto determined DE actuator versions")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    Spec(".Actuator.LowerEdges", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator lower edges")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    Spec(".Actuator.UpperEdges", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator upper edges")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    // The slopes, offsets and ADC offsets go out as they stand, when the operator sets them
    // (DE485TcpIpInstance::takeCommand): a write with a number that could not go out is
    // refused whole. A text that is no number is kept with a line; the command sends nothing
    // for its zone and the others' go out.
    Spec(".Actuator.Position.Slope", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator position slope, will be used for calibration")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .sentIn(kWireInteger, "the slope of a SETSLOPE request")
        .leavingNonNumbers(),
    Spec(".Actuator.Position.Offset", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator position offset, will be used for calibration")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .sentIn(kWireInteger, "the offset of a SETSLOPE request")
        .leavingNonNumbers(),
    Spec(".Actuator.ADCOffset", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator ADC offset, will be used for calibration")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks)
        .sentIn(kWireInteger, "the offset of a SETADCOFSMAN request")
        .leavingNonNumbers(),
    // Declared int; it carries volts.
    Spec(".Actuator.ADCReading", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: auto determined DE actuator ADC reading, this is for information only and will only "
         "be active if display in volts is being enabled")
        .columns(1, Tags::Zones)
        .rows(1, Tags::Banks),
    Spec(".Scanner.Profile", TagKind::Volatile, QMetaType::Double, 0.0,
         "DE485TCP plugin: scanner profile from DE scanner interface")
        .columns(1, Tags::Zones),
    Spec(".Scanner.RawProfile", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: scanner raw profile from DE scanner interface")
        .columns(1, Tags::Zones),
    Spec(".Scanner.RawAverage", TagKind::Volatile, QMetaType::Int, 0,
         "DE485TCP plugin: scanner raw profile average from DE scanner interface"),
    Spec(".Correlation.Parameters", TagKind::Volatile, QMetaType::Double, 0.0,
         "DE485TCP plugin: scanner correlation parameters A, B & C")
        .rows(3),
};

// Reads through the text form, so a number and its text are treated alike and surrounding blanks
// do not matter. Text such as "2.5", "true" or an empty string is refused, as is a number too
// large for int. On failure out keeps its value, which lets callers preload a fallback.
bool ReadInt(const QVariant &v, int &out)
{
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

// The floating-point counterpart of ReadInt, with the same promise that out is untouched on
// failure.
bool ReadDouble(const QVariant &v, double &out)
{
    bool ok = false;
    const double value = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(value))
        out = value;
    return ok && std::isfinite(value);
}

QString Flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A count from the argument words: the parameter when it is a whole number in the range;
// otherwise the restored value, clamped, when it reads as one, else the default, with a
// line naming the word (sound is false then); without a parameter the default.
int Count(const QStringList &arguments, const DriverInstance &t, const QString &name, const TagUpdate &u,
          int fallback, int minimum, int maximum, bool *sound = nullptr)
{
    ArgumentReader words(arguments);
    if (sound)
        *sound = true;
    // A missing word yields the default even when the tag holds another restored value. The
    // restored value only matters when the word is there but unusable.
    if (!words.has(name))
        return fallback;
    const QString fault = words.integerFault(name, minimum, maximum);
    if (fault.isEmpty())
        return words.integer(name, minimum, maximum, fallback);
    // With the bank range 1 to 9 and a word of 12, a restored 3 gives 3, a restored 20 gives 9,
    // and a restored text that is no number gives the default 1.
    int value = fallback;
    int restored = 0;
    if (!u.values.isEmpty() && ReadInt(u.values.at(0), restored))
        value = qBound(minimum, restored, maximum);
    // A caller that passes sound takes over the reporting: it learns of the fault through the
    // flag, and no complaint is recorded here. The returned value is then still the substitute, so
    // such a caller has to look at the flag before relying on it.
    if (sound)
        *sound = false;
    else
        words.complain(name, fault, QString::number(value));
    t.WarnArguments(words);
    return value;
}

// A restored setting clamped to its `TagSpec`'s range, kept and published when it reads as a
// number; the member stays otherwise.
template <typename T>
void TakeClamped(const TagUpdate &u, T &held)
{
    // Read as double whatever T is, so a stored "3.5" for a whole-number setting is rounded and
    // not refused.
    double value = 0.0;
    if (u.values.isEmpty() || !ReadDouble(u.values.at(0), value))
        return;
    const TagRange &range = u.spec.valueRange;
    // Clamping comes before the conversion to T, so a huge stored number cannot overflow an
    // integer member. A stored retry limit of 250 becomes 100, and one of 0 becomes 1.
    value = qBound(range.minimum, value, range.maximum);
    // Whole-number members round half up: 3.5 becomes 4, where a plain cast would give 3.
    held = std::is_integral<T>::value ? T(std::floor(value + 0.5)) : T(value);
    u.tag->Update(QVariant(held), 0, QLatin1String(kPublisher));
}

// Writes from the index on into a per-zone array, each number clamped; other values leave
// their element. A clamped value is named in one line and the tag shows the bound in force.
void TakeScaling(const DriverInstance &t, const TagUpdate &u, JorvDoubleArray &held, double limit, const char *what)
{
    // A negative index names no element of the array, and using it would write in front of the
    // data.
    if (u.index < 0)
        return;
    const int end = u.index + u.values.size();
    // The array grows to reach the end of the write and is not shortened by a smaller one. New
    // elements are set to 0.0 first, so an element whose value turns out not to be a number has a
    // defined content.
    if (held.size() < end) {
        const int old = held.size();
        held.resize(end);
        for (int i = old; i < end; ++i)
            held[i] = 0.0;
    }
    QStringList clamped;
    // Starts as a copy of the write, so that accepted numbers and non-number texts go back as they
    // came and only the clamped elements differ.
    JorvVArray shown = u.values;
    for (int k = 0; k < u.values.size(); ++k) {
        double value = 0.0;
        if (!ReadDouble(u.values.at(k), value))
            continue;
        // With a limit of 100, a write of 1.5, 250 and "x" from index 2 on sets element 2 to 1.5
        // and element 3 to 100, and leaves element 4 alone.
        held[u.index + k] = qBound(-limit, value, limit);
        // An exact comparison is enough, since qBound returns the value itself when it lies within
        // the limits. The report keeps the number that was asked for, the tag gets the bound.
        if (held[u.index + k] != value) {
            clamped << QStringLiteral("[%1] %2").arg(u.index + k).arg(value);
            shown[k] = held[u.index + k];
        }
    }
    // Without a clamped value the tag already shows what is held, so nothing is published.
    if (clamped.isEmpty())
        return;
    t.Warn(QStringLiteral("'%1': %2 outside %3 to %4 used at the bound: %5")
               .arg(u.tag->getName(), QLatin1String(what))
               .arg(-limit)
               .arg(limit)
               .arg(clamped.join(QStringLiteral(", "))));
    u.tag->UpdateChanged(shown, u.index, shown.size(), QLatin1String(kPublisher), ChangedWindow);
}

} // namespace

// The groups are handed out singly so that a caller can pick those of its system type. Head comes
// first, then the counts for that type; actuatorZones needs type, banks and zones, since
// regenerateMapping builds its entries from all three.
TagTable DE485Tags::head() { return TagTable(kHead); }
TagTable DE485Tags::actuatorCounts() { return TagTable(kActuatorCounts); }
TagTable DE485Tags::scannerCounts() { return TagTable(kScannerCounts); }
TagTable DE485Tags::pollCycle() { return TagTable(kPollCycle); }
TagTable DE485Tags::actuatorSettings() { return TagTable(kActuatorSettings); }
TagTable DE485Tags::simulation() { return TagTable(kSimulation); }
TagTable DE485Tags::actuatorSwitches() { return TagTable(kActuatorSwitches); }
TagTable DE485Tags::linkCount() { return TagTable(kLinkCount); }
TagTable DE485Tags::actuatorZones() { return TagTable(kActuatorZones); }
TagTable DE485Tags::scannerCorrelation() { return TagTable(kScannerCorrelation); }
TagTable DE485Tags::linkState() { return TagTable(kLinkState); }
TagTable DE485Tags::zoneStatus() { return TagTable(kZoneStatus); }

// Finds the declaration of a tag that is created on first use. The suffix must match exactly,
// leading dot and case included, and suffixes of the other tables give nullptr. The pointer refers
// to the static table, so it stays valid and must not be deleted.
const TagSpec *DE485Tags::runtimeSpec(const QString &suffix)
{
    for (const Spec &spec : kRuntime) {
        if (suffix == QLatin1String(spec.suffix))
            return &spec;
    }
    return nullptr;
}

// Takes bank and zone counted from 0 and writes them counted from 1, the zone with at least two
// digits. Dilution bank 0, zone 4 gives "D05:1"; a slice lip's bank 1, zone 11 gives "A12:2"; zone
// 119 takes three digits, "A120:1".
QString DE485Tags::DefaultMapping(int systemType, int bank, int zone)
{
    const QChar letter = systemType == Dilution ? QLatin1Char('D') : QLatin1Char('A');
    return QStringLiteral("%1%2:%3").arg(letter).arg(zone + 1, 2, 10, QLatin1Char('0')).arg(bank + 1);
}

// Settles the system type from the argument word alone. A restored value is never accepted in
// place of a faulty word, unlike with the other counts.
void DE485Tags::takeSystemType(I &t, const TagUpdate &u)
{
    const QString name = t.InstanceName() + QLatin1String(".System.Type");
    bool sound = true;
    // Passing the flag keeps Count from complaining, because the refusal below carries the
    // message. An absent word counts as sound and gives the slice lip type.
    t.m_systemType = Count(t.m_arguments, t, name, u, SliceLip, Dilution, ScannerInterface, &sound);
    // The type decides which device the link talks to: a guess could drive a scanner
    // interface as actuators.
    if (!sound) {
        ArgumentReader words(t.m_arguments);
        t.RefuseStart(QStringLiteral("argument word '%1': %2, no system type to use instead")
                          .arg(words.word(name), words.integerFault(name, Dilution, ScannerInterface)));
    }
    u.tag->Update(QVariant(t.m_systemType), 0, QLatin1String(kPublisher));
    if (t.m_systemType == ScannerInterface)
        t.Log(1, QStringLiteral("system type: scanner interface"));
    else
        t.Log(1, QStringLiteral("system type: %1 actuator")
                     .arg(t.m_systemType == Dilution ? QStringLiteral("dilution") : QStringLiteral("slice lip")));
}

// The upper limit of 9 keeps the bank part of a default mapping entry to one digit. The value is
// published after the decision, so a stored count that was not used is replaced in the tag.
void DE485Tags::takeBanks(I &t, const TagUpdate &u)
{
    t.m_banks = Count(t.m_arguments, t, t.InstanceName() + QLatin1String(".NbrBanks"), u, 1, 1, 9);
    u.tag->Update(QVariant(t.m_banks), 0, QLatin1String(kPublisher));
    t.Log(1, QStringLiteral("actuator number of banks: %1").arg(t.m_banks));
}

// Finds the zone or databox count, then sizes the per-zone state by it. Whatever path is taken,
// m_zones ends between 1 and 255; other code divides by it, so it must not become 0.
void DE485Tags::takeZones(I &t, const TagUpdate &u)
{
    const QString suffix = t.IsActuatorType() ? QStringLiteral(".NbrZones") : QStringLiteral(".NbrDataboxes");
    // The count may stand under a shorter prefix ("DE1.NbrZones" for "DE1.DE485").
    ArgumentReader words(t.m_arguments);
    QString unsound;  // the first word that gave no count in range
    QString fault;
    int zones = 0;
    bool found = false;
    QString prefix = t.InstanceName();
    // Tries the full instance name first and then drops one trailing part at a time. For
    // "DE1.DE485" that means "DE1.DE485.NbrZones", then "DE1.NbrZones", and the search ends when
    // no dot is left.
    for (;;) {
        const QString name = prefix + suffix;
        // The first word that reads as a whole number ends the search, even when it is out of
        // range: with 300 under the full name, a 20 under the shorter one is not looked at.
        if (ReadInt(words.text(name), zones)) {
            found = true;
            if (zones < 1 || zones > 255) {
                unsound = name;
                fault = words.integerFault(name, 1, 255);
            }
            break;
        }
        // A word that is present but no whole number does not end the search. It is remembered for
        // the warning, and only the first such word is, while a shorter prefix may still supply
        // the count.
        if (words.has(name) && unsound.isEmpty()) {
            unsound = name;
            fault = words.integerFault(name, 1, 255);
        }
        const int dot = prefix.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            break;
        prefix = prefix.left(dot);
    }
    if (!found)
        zones = 10;
    int restored = 0;
    if (zones < 1 || zones > 255) {
        if (!u.values.isEmpty() && ReadInt(u.values.at(0), restored))
            zones = restored;
        if (zones < 1 || zones > 10)
            zones = 10;
    }
    // Complains only once the final count is known, since the message states the value used. A
    // faulty longer word is reported even when a shorter prefix gave a good count.
    if (!unsound.isEmpty()) {
        words.complain(unsound, fault, QString::number(zones));
        t.WarnArguments(words);
    }
    t.m_zones = zones;
    u.tag->Update(QVariant(zones), 0, QLatin1String(kPublisher));
    t.Log(1, QStringLiteral("%1: %2")
                 .arg(t.IsActuatorType() ? QStringLiteral("actuator number of zones") : QStringLiteral("scanner number of databoxes"))
                 .arg(zones));

    // Has to follow the assignment of m_zones, because ZoneCount() depends on it. Time-outs,
    // retries and last set-points all start from zero for the new size.
    const int n = t.ZoneCount();
    ResetArray(t.m_timeouts, n, 0);
    ResetArray(t.m_retries, n, 0);
    ResetArray(t.m_lastSetpoints, n, 0.0);
    // A scanner interface has no actuator zones, so its codec gets none. The count is set before
    // the loop below, which runs over the codec's own array.
    t.m_codec.SetZoneCount(t.IsActuatorType() ? n : 0);
    for (int i = 0; i < t.m_codec.simulatedPositions.size(); ++i) {
        const int draw = t.m_random.next();
        // A draw of 1234 starts a dilution zone at 14 + 40 = 54 and a zone of another type at 234
        // - 500 = -266. Draws from 0 up give 40 to 59 and -500 to 499.
        t.m_codec.simulatedPositions[i] = t.m_systemType == Dilution ? draw % 20 + 40 : draw % 1000 - 500;
    }
}

// Start value of the tag in milliseconds. It depends on the system type, which a fixed default in
// the table could not express.
QVariant DE485Tags::pollCycleDefault(const I &t)
{
    return t.IsActuatorType() ? 5000 : 10000;
}

// Keeps no copy of the cycle: the poll tick reads the tag itself, so a later change takes effect
// without a handler. A value that is no whole number is passed over without a log line.
void DE485Tags::logPollCycle(I &t, const TagUpdate &u)
{
    int cycle = 0;
    if (!u.values.isEmpty() && ReadInt(u.values.at(0), cycle))
        t.Log(1, QStringLiteral("actuator polling cycle: %1").arg(cycle));
}

// No restored value means position units. Writing the result back turns a stored text into a
// proper bool in the tag.
void DE485Tags::takeDisplayInVolts(I &t, const TagUpdate &u)
{
    t.m_displayInVolts = !u.values.isEmpty() && u.values.at(0).toBool();
    u.tag->Update(QVariant(t.m_displayInVolts), 0, QLatin1String(kPublisher));
    t.Log(1, QStringLiteral("actuator display in volts: %1").arg(Flag(t.m_displayInVolts)));
}

void DE485Tags::takeDeadband(I &t, const TagUpdate &u)
{
    TakeClamped(u, t.m_deadband);
    t.Log(1, QStringLiteral("setpoint deadband: %1").arg(t.m_deadband));
}

void DE485Tags::takeDeltaMax(I &t, const TagUpdate &u)
{
    TakeClamped(u, t.m_deltaMax);
    t.Log(1, QStringLiteral("maximum setpoint-feedback delta: %1").arg(t.m_deltaMax));
}

void DE485Tags::takeRetriesMax(I &t, const TagUpdate &u)
{
    TakeClamped(u, t.m_retriesMax);
    t.Log(1, QStringLiteral("maximum setpoint retries: %1").arg(t.m_retriesMax));
}

void DE485Tags::takeTimeoutsMax(I &t, const TagUpdate &u)
{
    TakeClamped(u, t.m_timeoutsMax);
    t.Log(1, QStringLiteral("maximum status timeouts: %1").arg(t.m_timeoutsMax));
}

void DE485Tags::takeSimulation(I &t, const TagUpdate &u)
{
    TakeSwitch(u, t.m_simulation);
    t.Log(1, QStringLiteral("simulation mode enabled: %1").arg(Flag(t.m_simulation)));
}

void DE485Tags::takeJoinBanks(I &t, const TagUpdate &u)
{
    TakeSwitch(u, t.m_joinBanks);
    t.Log(1, QStringLiteral("join banks to one enabled: %1").arg(Flag(t.m_joinBanks)));
}

void DE485Tags::takeMinimalProtocol(I &t, const TagUpdate &u)
{
    TakeSwitch(u, t.m_minimalProtocol);
    t.Log(1, QStringLiteral("minimal protocol only enabled: %1").arg(Flag(t.m_minimalProtocol)));
}

// Allows 1 to 8 links and resets the per-link state to that size. The codec is given the same
// number, so its link count and the lengths of these arrays have to change together.
void DE485Tags::takeLinkCount(I &t, const TagUpdate &u)
{
    t.m_linkCount = Count(t.m_arguments, t, t.InstanceName() + QLatin1String(".System.NbrLinks"), u, 1, 1, 8);
    u.tag->UpdateValue(t.m_linkCount, 0, QVariant());
    const int n = t.m_linkCount;
    ResetArray(t.m_linkConnected, n, false);
    ResetArray(t.m_replied, n, false);
    ResetArray(t.m_completions, n, 0);
    t.m_codec.nbrLinks = n;
    t.Log(1, QStringLiteral("actuator number of links: %1").arg(n));
}

void DE485Tags::logHeartBeat(I &t, const TagUpdate &)
{
    t.Log(1, QStringLiteral("link heartbeat starting at 0.."));
}

// Makes sure the mapping fits the system type, replaces it by the default one if not, and passes
// the result on to the codec.
void DE485Tags::regenerateMapping(I &t, const TagUpdate &u)
{
    // Entries of the other system kind (or none yet) would address no actuator.
    const QString letter = t.m_systemType == Dilution ? QStringLiteral("D") : QStringLiteral("A");
    JorvVArray mapping = u.values;
    // Only element 0 decides. A list starting with "A01:1" on a dilution system is replaced as a
    // whole, while one starting with the right letter is kept with all its entries, edited ones
    // included.
    if (mapping.isEmpty() || !mapping.at(0).toString().startsWith(letter)) {
        mapping.resize(t.ZoneCount());
        for (int b = 0; b < t.m_banks; ++b) {
            for (int z = 0; z < t.m_zones; ++z)
                mapping[b * t.m_zones + z] = DefaultMapping(t.m_systemType, b, z);
        }
        u.tag->Update(mapping, 0, QLatin1String(kPublisher));
    }
    // Wraps the whole list as an update from index 0, so that the codec's copy is filled by the
    // same code that takes later writes.
    TagUpdate all{u.spec, u.tag, 0, 0, mapping, 0, mapping.size(), u.updater};
    updateMapping(t, all);
    for (int i = 0; i < t.m_codec.mapping.size(); ++i)
        t.Log(2, QStringLiteral("bank #%1 actuator #%2 mapping to physical ID: %3")
                     .arg(i / t.m_zones + 1).arg(i % t.m_zones + 1).arg(t.m_codec.mapping.at(i)));
}

// Copies the written window into the codec's mapping and leaves the other elements alone. The
// array only grows: 3 values from index 10 on need at least 13 elements. The texts are taken
// unchecked.
void DE485Tags::updateMapping(I &t, const TagUpdate &u)
{
    if (u.index < 0)
        return;
    JorvStringArray &mapping = t.m_codec.mapping;
    if (mapping.size() < u.index + u.values.size())
        mapping.resize(u.index + u.values.size());
    for (int k = 0; k < u.values.size(); ++k)
        mapping[u.index + k] = u.values.at(k).toString();
}

void DE485Tags::updateSlopes(I &t, const TagUpdate &u)
{
    TakeScaling(t, u, t.m_codec.slopes, 100.0, "slope(s)");
    // Edges are in the actuators' units: their set-point limits follow the scaling.
    t.updatePositionLimits();
}

// Offsets are held within -10000 to 10000, so 12000 is used and shown as 10000. The limits are
// recomputed after the new offsets are held, as they are derived from them.
void DE485Tags::updateOffsets(I &t, const TagUpdate &u)
{
    TakeScaling(t, u, t.m_codec.offsets, 10000.0, "offset(s)");
    t.updatePositionLimits();
}

// Falls from point to point because CalculateCorrelation rejects any other order. These values
// pair by index with the profile defaults.
JorvVArray DE485Tags::correlationSensorDefaults(const I &)
{
    return JorvVArray{4360, 4125, 3700};
}

JorvVArray DE485Tags::correlationProfileDefaults(const I &)
{
    return JorvVArray{115.0, 138.0, 170.0};
}

namespace {

// Calibration points written from the index on: each number in the range is taken, others
// leave their point; a write reaching beyond the three points changes nothing. Then the
// correlation is fitted again.
template <typename T>
void TakeCalibrationPoints(I &t, const TagUpdate &u, T (&points)[3], double minimum, double maximum)
{
    // The points array has exactly three elements, so a write that does not fit is rejected before
    // the first element is touched and no refit takes place.
    if (u.index < 0 || u.index + u.values.size() > 3)
        return;
    for (int k = 0; k < u.values.size(); ++k) {
        double value = 0.0;
        // A number outside the range is dropped, not clamped, because a point moved to a bound
        // would bend the curve. With a sensor range from 300 on, a 50 leaves the earlier point in
        // place.
        if (ReadDouble(u.values.at(k), value) && value >= minimum && value <= maximum)
            points[u.index + k] = std::is_integral<T>::value ? T(std::floor(value + 0.5)) : T(value);
    }
    // Runs even if no point was taken. Points written one by one may pass through an unordered
    // set: changing the first default sensor value to 4000 alone puts it below the second, 4125,
    // and the old parameters stay until the others follow.
    t.CalculateCorrelation();
}

} // namespace

// Raw readings from 300 to 30000 are accepted as calibration points.
void DE485Tags::updateCorrelationSensor(I &t, const TagUpdate &u)
{
    TakeCalibrationPoints(t, u, t.m_sensorValues, 300.0, 30000.0);
}

// Profile values from 10 to 1000 are accepted; the requirement that they rise is checked later, by
// the fit.
void DE485Tags::updateCorrelationProfile(I &t, const TagUpdate &u)
{
    TakeCalibrationPoints(t, u, t.m_profileValues, 10.0, 1000.0);
}

void DE485Tags::logLinkConnected(I &t, const TagUpdate &u)
{
    for (int i = 0; i < u.values.size(); ++i)
        t.Log(1, QStringLiteral("actuator link #%1 connected: %2").arg(i + 1).arg(Flag(u.values.at(i).toBool())));
}

// Gives every link its own port, counted up from 4001, so three links get 4001 to 4003. Needs
// m_linkCount, which takeLinkCount sets.
JorvVArray DE485Tags::linkSettingsDefaults(const I &t)
{
    JorvVArray values;
    for (int i = 0; i < t.m_linkCount; ++i)
        values.append(QStringLiteral("192.168.1.254:%1").arg(4001 + i));
    return values;
}

void DE485Tags::takeLinkSettings(I &t, const TagUpdate &u)
{
    // Cleared first, so that the list ends with exactly one entry per link and entry i belongs to
    // link i.
    t.m_linkSettings.clear();
    for (int i = 0; i < t.m_linkCount; ++i) {
        // A stored list shorter than the link count gives the remaining links an empty setting,
        // and entries beyond the count are ignored.
        t.m_linkSettings << u.values.value(i).toString();
        t.Log(1, QStringLiteral("actuator link #%1 settings: %2").arg(i + 1).arg(t.m_linkSettings.last()));
    }
}

} // namespace de485
} // namespace jvl
