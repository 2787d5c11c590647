// The label lists of the actuator vocabularies, built once from their tables.
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QStringList>

namespace jvl {

namespace {

// nullptr: a code no system uses, labelled "Unknown actuator system".
const char *const SystemTypes[ActuatorSystemTypeCount] = {
    "Unknown actuator system",  // 0
    "legacy Voith ModuleJet SHV46 actuator with 8 zones/rack",  // 1
    "legacy Voith SteamBox SHV46 actuator with 8 zones/rack",  // 2
    "Voith ModuleJet LVM47 actuator, all integrated",  // 3
    "Voith SteamBox LVM47 actuator, all integrated",  // 4
    "Voith SA-20 dilution ball valve actuator interfacing to other vendors",  // 5
    "Voith ModuleJet LVM-6 dilution actuator with ACB-6 controller boxes",  // 6
    "slice lip actuator (for coaters) with LVDT measurement",  // 7
    "slice lip actuator (old style, big black cube)",  // 8
    "slice lip actuator (for coaters) with LVDT measurement",  // 9
    "VAM ModulePro rack electronics air-water spray profiler",  // 10
    "VAM ModuleTherm rack electronics caliper profiler",  // 11
    "VAM ModuleIR rack electronics IR moisture profiler",  // 12
    "VAM ModuleStep rack electronics slice lip stepping motor",  // 13
    "VAM ModuleStep rack electronics slice lip motor / encoder",  // 14
    "LEW Legacy Escher Wyss dilution actuators (Wyland)",  // 15
    "LEW Legacy Escher Wyss slicelip actuators (Wyland)",  // 16
    "Voith SteamBox Interbus-S based multiplexer actuator with IP converters",  // 17
    "Voith SteamBox Interbus-S based runtime actuator with ARI synchron motors",  // 18
    "Honeywell SteamBox EPI / iLON based multiplexer actuator",  // 19
    nullptr,  // 20
    nullptr,  // 21
    nullptr,  // 22
    nullptr,  // 23
    nullptr,  // 24
    nullptr,  // 25
    "Festo CPX-FB36 based steambox multiplexed actuator with IP converters",  // 26
    "EtherCAT EK9000 based waterspray with PWM outputs and analog feedbacks",  // 27
    "EtherCAT EK9000 based solids-spray with PWM outputs and analog feedbacks",  // 28
    "Unknown actuator system",  // 29
    "Accuracy Automation (Brazil) dilution actuators",  // 30
    "Accuracy Automation (Brazil) slicelip actuators",  // 31
    "Accuracy Automation (Brazil) coating actuators",  // 32
    nullptr,  // 33
    nullptr,  // 34
    nullptr,  // 35
    "DE (Digital Engineering Sweden) dilution actuators",  // 36
    "DE (Digital Engineering Sweden) slicelip actuators",  // 37
    nullptr,  // 38
    nullptr,  // 39
    "Valmet/Metso IQ SteamPro steambox actuators",  // 40
    "Valmet/Metso IQ DilutionPro headbox actuators",  // 41
    "Valmet/Metso IQ SliceLipPro headbox actuators",  // 42
    "Valmet/Metso IQ InductionPro caliper actuators",  // 43
    "Valmet/Metso IQ CoatingPro coating actuators",  // 44
    nullptr,  // 45
    nullptr,  // 46
    nullptr,  // 47
    nullptr,  // 48
    nullptr,  // 49
    "TasoWheel Modbus/RTU based dilution actuators",  // 50
    "TasoWheel Modbus/RTU based slicelip actuators",  // 51
};

// Value 0 differs between the forms (ActuatorStatusVariant).
const char *const Statuses[ActuatorStatusCount] = {
    nullptr, "RUNNING", "OK", "ERROR", "CONSISTENCY", "NO ENCODER", "CALIBRATING",
    "CALIBRATED", "MANUAL", "NO RESPONSE", "BLOCK CHECK", "NAK", "LOCKED", "FAILED",
    "OPEN CIRCUIT", "SHORT CIRCUIT", "HIGH CURRENT", "HIGH TEMPERATURE", "OVERRIDE",
    "INVALID COMMAND", "INVALID CONFIG", "SHUTDOWN", "POSITION DIFF", "E-STOP"};

// Bits 0 to 23 of both card status variants.
const char *const CardStatusCommon[24] = {
    "SYSTEM FAILURE", "REBOOTED", "OK", "NO ENCODER", "RUNNING", "CALIBRATE", "POS UNKNOWN",
    "POS ERROR", "LIMIT", "MANUAL", "POWER SUPPLY", "TEMPERATURE", "MANUAL CHANGE",
    "MECHANICAL BLOCK", "PARITY ERROR", "INVALID COMMAND", "FORMAT ERROR", "CHECKSUM ERROR",
    "TIMEOUT", "DATA ERROR", "COMMAND OVERRUN", "LIMIT SWITCH #2", "LIMIT SWITCH #1", "E-STOP"};
// Bits 24 to 31 of the general card status. Index 0 is bit 24, so the first label is shown as "24:
// NO SERIAL #" and the last as "31: NON-BLOCK".
const char *const CardStatusGeneralHigh[8] = {
    "NO SERIAL #", "EPROM FAULT", "DISABLED", "CURRENT SENSE", "FLEX MODE", "MANUAL MODE",
    "CONTINUITY ERROR", "NON-BLOCK"};
// The same bits for the Lvm6 variant, where bit 24 reads "24: SHORT CIRCUIT #". Both tables must
// keep eight labels, because ActuatorCardStatusBitLabels passes a fixed count of 8 for either.
const char *const CardStatusLvm6High[8] = {
    "SHORT CIRCUIT #", "OPEN CIRCUIT", "SYSTEM ACTIVE", "CRC IMAGE1", "CRC IMAGE2",
    "CRC RELOAD", "CRC BASE", "RESERVED"};

// The index is the bit number, so a label can only be added at the end without renumbering the
// others. The array size has to grow with it; bitList takes its count from there.
const char *const ZoneStatusBits[12] = {
    "ZONE IN LOCAL", "ZONE FAILED", "POSITIONING ERROR", "OTHER ERROR", "UPPER ACTUATOR LIMIT",
    "LOWER ACTUATOR LIMIT", "UPPER CONTROL LIMIT", "LOWER CONTROL LIMIT", "UPPER BENDING LIMIT",
    "LOWER BENDING LIMIT", "ZONE OPEN CIRCUIT", "ZONE SHORT CIRCUIT"};

const char *const TasowheelStatusBits[10] = {
    "LOCATION READY", "LOCATION IN AREA", "LOCATION ERROR", "AUTO-LOCATION ACTIVE",
    "LINEARIZATION ERROR", "ADC INITIAL FLAG", "OUT OF RANGE", "SMALL STEP AREA",
    "MEASUREMENT ERROR", "DRIFTING ERROR"};
// Bit 7 has a label too, so the list covers all eight bits and shows "7: UNUSED".
const char *const TasowheelModeBits[8] = {
    "LINEARIZATION ON", "LOCATION ON", "DIRECTION", "SIMPLE MODE", "AUTO-LOCATION ON",
    "IGNORE LOCATION ERROR", "REVERSE ADC", "UNUSED"};

// Appends "k: label" for k = first, first + 1, ... to entries.
void appendNumbered(QStringList &entries, int first, const char *const *labels, int count)
{
    // The number comes from first and the label from the start of the given array, so a caller
    // that skips labels must raise both alike. With first = 24, k = 2 gives "26: DISABLED" from
    // the general table. A count of 0 adds nothing.
    for (int k = 0; k < count; ++k)
        entries << QStringLiteral("%1: %2").arg(first + k).arg(QLatin1String(labels[k]));
}

// Builds the list of a bit field from a whole table. Taking the array by reference lets the
// compiler deduce N, so the count always matches the declared size; a plain pointer would lose it.
template <int N>
QString bitList(const char *noBit, const char *const (&labels)[N])
{
    // The text for no set bit goes first and has no number, which moves the rest by one: bit k
    // stands at index k + 1. The 12 zone bits thus give 13 entries.
    QStringList entries{QLatin1String(noBit)};
    appendNumbered(entries, 0, labels, N);
    return entries.join(QLatin1Char(';'));
}

} // namespace

// Lists every code from 0 up, including those without a system of their own, so that an entry's
// index is its code.
QString ActuatorSystemTypeLabels()
{
    static const QString labels = [] {
        QStringList entries;
        for (int code = 0; code < ActuatorSystemTypeCount; ++code) {
            // A null row still gets an entry: 20 becomes "20: Unknown actuator system". Leaving it
            // out would move code 26 to an earlier index. It also keeps a null pointer from being
            // formatted as a label.
            const char *label = SystemTypes[code] ? SystemTypes[code] : "Unknown actuator system";
            // Passes the address of the single pointer as an array of one label, with the code as
            // its number.
            appendNumbered(entries, code, &label, 1);
        }
        return entries.join(QLatin1Char(';'));
    }();
    return labels;
}

// Unlike the system types, this text is built anew on each call, since it depends on the variant.
// Any variant other than Tasowheel gets "0: REBOOTED".
QString ActuatorStatusLabels(ActuatorStatusVariant variant)
{
    QStringList entries{variant == ActuatorStatusVariant::Tasowheel ? QStringLiteral("0: WATCHDOG")
                                                                    : QStringLiteral("0: REBOOTED")};
    // Entry 0 is already in the list and its table slot is null, so number and pointer both start
    // at 1. Status 9 is then "9: NO RESPONSE", and the 23 labels added here end with "23: E-STOP".
    appendNumbered(entries, 1, Statuses + 1, ActuatorStatusCount - 1);
    return entries.join(QLatin1Char(';'));
}

// Joins three parts into 33 entries: "---" for no bit, 24 common bits and 8 bits of the variant.
// Bit 23, "23: E-STOP", stands at index 24.
QString ActuatorCardStatusBitLabels(CardStatusVariant variant)
{
    QStringList entries{QStringLiteral("---")};
    appendNumbered(entries, 0, CardStatusCommon, 24);
    // Starts at 24 to carry on from the common bits; both numbers must change together if the
    // common table grows.
    appendNumbered(entries, 24,
                   variant == CardStatusVariant::Lvm6 ? CardStatusLvm6High : CardStatusGeneralHigh, 8);
    return entries.join(QLatin1Char(';'));
}

// Begins "OK;0: ZONE IN LOCAL;1: ZONE FAILED": here no set bit reads as "OK", where the other bit
// lists show "---".
QString ZoneStatusBitLabels()
{
    return bitList("OK", ZoneStatusBits);
}

QString TasowheelStatusBitLabels()
{
    return bitList("---", TasowheelStatusBits);
}

QString TasowheelModeBitLabels()
{
    return bitList("---", TasowheelModeBits);
}

// Puts the driver name in front of a fixed English text; the blank after the name belongs to that
// text. The ranges follow one another without a gap from 0 to 599, with 64 numbers for controller
// alarms and 35 spare ones. They are only described here, so a change of the assignment must be
// repeated in this text.
QString ActuatorAlarmDataDescription(const QString &driverName)
{
    return driverName
        + QStringLiteral(" actual data: alarm data with fixed assignments for all actuator alarms, "
                         "0 = general alarms, 1-500 = zone alarms, 501-564 = controller alarms, "
                         "565-599 = spare alarms");
}

// The table has 24 slots, so EStop must be 23. A status added after it has to extend the table,
// the count and this check; the order of the names in between is not checked.
static_assert(int(ActuatorStatus::EStop) == ActuatorStatusCount - 1, "one status name per value");

} // namespace jvl
