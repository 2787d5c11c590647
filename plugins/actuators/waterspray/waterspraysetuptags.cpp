// The setup, mode, set-point and module tags: the zones' bus addresses, simulation mode, the
// scalings and limits of positions, pressures and water flows, the interlock masks, the
// pressure-to-flow conversion, the flow-control gain, the zone modes and set-points, and the
// coupler's module list, names and reference bus configuration with their presets.
#include "waterspraytags.h"

#include <jorvlib/positionlimitsetting.h>
#include <jorvlib/vmath.h>

#include <QtCore/QReadWriteLock>

#include <cmath>
#include <cstdlib>

namespace jvl {

using Tags = WaterSprayInstance::TagSet;

namespace {

using I = WaterSprayInstance;
using Spec = TagSpecFor<I>;
using S = WaterSpraySetup;
using K = WaterSprayCoupler;
using Z = WaterSprayZones;
using C = WaterSprayCounts;

// The limit travels as a type with a static member because a double can be a template argument
// only from C++20 on. This fallback and the two below repeat the initialisers in WaterSpraySetup,
// so change both places together.
struct PositionSlopeLimit
{
    static constexpr double fallback = 98.301;
};
struct PressureSlopeLimit
{
    static constexpr double fallback = 3276.7;
};
struct WaterFlowSlopeLimit
{
    static constexpr double fallback = 327.67;
};

const double kNoFallback = 0.0;

// The compiler joins this prefix to the literal that follows it, so a use needs a string literal
// right behind it.
#define WS_SETUP "Jorv WaterSpray actuator setup data: "

// The member pointer is a template argument, so each setup field gets its own plain handler
// function without a lookup by name. The 0.0 is only the tag's nominal default: the initial value
// is read from the field itself, which keeps the real defaults in WaterSpraySetup.
template <auto Field>
Spec Number(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Double, 0.0, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateNumber<Field>, TagSignal::WriteRequest, kHandlerLogs);
}

// A position limit: a number that also limits every later set-point write.
template <auto Field>
Spec PositionLimit(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Double, 0.0, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&TakePositionLimit<I, &Tags::updateNumber<Field>>, TagSignal::WriteRequest, kHandlerLogs);
}

// Works as Number does, but hands updateSlope a fallback as well. Slopes need one because they are
// used as divisors, for example in startPositions and in the pressure scaling.
template <auto Field, typename Limit>
Spec Slope(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Double, 0.0, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateSlope<Field, Limit>, TagSignal::WriteRequest, kHandlerLogs);
}

// Default serves twice, as the tag's default and as the handler's argument, so the two cannot
// drift apart. fromValue keeps the quint32 type, which matches the UInt of the tag.
template <auto Field, quint32 Default>
Spec Mask(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::UInt, QVariant::fromValue(Default), description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateMask<Field, Default>, TagSignal::WriteRequest, kHandlerLogs);
}

void UpdateSimulationMode(I &t, const TagUpdate &u)
{
    Tags::updateSimulationMode(t, u);
}

// T is deduced from the converter, so a converter whose type does not fit the field's handler
// fails at compile time. The small functions below fix the field and the converter, because a
// tag's handler takes only the instance and the update.
template <auto Field, typename T>
void UpdateCoupler(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
{
    Tags::updateCoupler<Field>(t, u, convert);
}

void UpdateAddressTable(I &t, const TagUpdate &u)
{
    UpdateCoupler<&K::addressTable>(t, u, &Tags::toInt);
}

void UpdateModuleList(I &t, const TagUpdate &u)
{
    UpdateCoupler<&K::moduleList>(t, u, &Tags::toDecimalInt);
}

void UpdateModuleNames(I &t, const TagUpdate &u)
{
    UpdateCoupler<&K::moduleNames>(t, u, &Tags::toTextPlain);
}

void UpdateBusConfigRef(I &t, const TagUpdate &u)
{
    UpdateCoupler<&K::busConfigRef>(t, u, &Tags::toInt);
}

// The counterpart of UpdateCoupler for the per-zone arrays: the field is fixed by the template
// argument and the element type follows from the converter.
template <auto Field, typename T>
void UpdateZones(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
{
    Tags::updateZones<Field>(t, u, convert);
}

void UpdateDisable(I &t, const TagUpdate &u)
{
    UpdateZones<&Z::disabled>(t, u, &Tags::toBoolPlain);
}

void UpdateCommand(I &t, const TagUpdate &u)
{
    UpdateZones<&Z::command>(t, u, &Tags::toInt);
}

// Three pairs of pressure in bar and flow in ml/min: 0 gives 0, 1.32 gives 198 and 5.95 gives 446.
// The values lie flat in row order, so even indexes are pressures and odd ones flows;
// updateConversionTable relies on this.
JorvVArray ConversionTable(const I &)
{
    return JorvVArray{0.0, 0.0, 1.32, 198.0, 5.95, 446.0};
}

// The handler of .Setup.Conversion.Table publishes into .Setup.Conversion.Coefficients and skips
// it when Tag() finds none, so the coefficients' tag must exist by the time that handler runs.
// UsablePercentage names a handler of its own because its value has limits and the pressures must
// be computed again after a change.
const Spec kSetup[] = {
    Spec(".Setup.AddressTable", TagKind::StoredResizable, QMetaType::Int, 0,
         WS_SETUP "address assignment table, column n=Module n+1=Channel PWM1-3: n=1,3,5 PAI1-3: n=7,9,11 FAI4: "
                  "n=13")
        .columns(K::kAddressColumns)
        .rows(1, I::Zones)
        .initialValues(&Tags::addressTable)
        .handler(&UpdateAddressTable, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Setup.SimulationMode", TagKind::StoredConfiguration, QMetaType::Bool, false,
         WS_SETUP "simulation mode for actuator communication [false]")
        .handler(&UpdateSimulationMode, TagSignal::WriteRequest, kHandlerLogs),
    Slope<&S::positionSlope, PositionSlopeLimit>(".Setup.PositionSlope", WS_SETUP "slope for position scaling [98.3]"),
    Number<&S::positionOffset>(".Setup.PositionOffset", WS_SETUP "offset for position scaling [13107]"),
    PositionLimit<&S::positionMinimum>(".Setup.PositionMinimum", WS_SETUP "minimum actuator position [0.0]"),
    PositionLimit<&S::positionMaximum>(".Setup.PositionMaximum", WS_SETUP "maximum actuator position [100.0]"),
    Number<&S::positionDeadBand>(".Setup.PositionDeadBand", WS_SETUP "actuator position deadband [0.2]"),
    Number<&S::positionDeltaMax>(".Setup.PositionDeltaMax", WS_SETUP "actuator position maximum delta [10.0]"),
    Mask<&S::interlockEnableMask, 0x01>(
        ".Setup.InterlockEnableMask",
        WS_SETUP "bit mask to enable / disable closing all outputs on appropriate hardware interlock inputs [0x01]"),
    Mask<&S::interlockPolarityMask, 0x00>(
        ".Setup.InterlockPolarityMask",
        WS_SETUP "bit mask to invert polarity of appropriate hardware interlock inputs, 0=normal, 1=inverted [0x00]"),
    Slope<&S::pressureSlope, PressureSlopeLimit>(".Setup.PressureSlope", WS_SETUP "slope for pressure scaling [3276.7]"),
    Number<&S::pressureOffset>(".Setup.PressureOffset", WS_SETUP "offset for pressure scaling [0.0]"),
    Number<&S::pressureMinimum>(".Setup.PressureMinimum", WS_SETUP "minimum actuator pressure [0.0]"),
    Number<&S::pressureMaximum>(".Setup.PressureMaximum", WS_SETUP "maximum actuator pressure [10.0]"),
    Number<&S::usablePercentage>(".Setup.UsablePercentage",
                                 WS_SETUP "usable actuator pressure percentage out of feeding pressure [75%]")
        .handler(&Tags::updateUsablePercentage, TagSignal::WriteRequest, kHandlerLogs),
    Slope<&S::waterFlowSlope, WaterFlowSlopeLimit>(".Setup.WaterFlowSlope",
                                                   WS_SETUP "slope for water flow scaling [327.67]"),
    Number<&S::waterFlowOffset>(".Setup.WaterFlowOffset", WS_SETUP "offset for water flow scaling [0.0]"),
    // Not stored: the fit of the table publishes them at every start.
    Spec(".Setup.Conversion.Coefficients", TagKind::Volatile, QMetaType::Double, 0.0,
         WS_SETUP "pressure / flow conversion coefficients A, B & C")
        .columns(3),
    Spec(".Setup.Conversion.Table", TagKind::StoredResizable, QMetaType::Double, 0.0,
         WS_SETUP "pressure / flow conversion table with pressure -> flow value pairs")
        .columns(2)
        .rows(3)
        .initialValues(&ConversionTable)
        .handler(&Tags::updateConversionTable, TagSignal::WriteRequest, kHandlerLogs),
    Number<&S::flowControlGain>(".Setup.FlowControlGain", WS_SETUP "flow control gain, 0 disables flow control [0.3]")
        .range(0.0, 1.0, kNoFallback, Refusal::Ignore),
};

void UpdatePositions(I &t, const TagUpdate &u)
{
    Tags::updatePositions(t, u);
}

// The arrays are one row with one column per zone. I::Zones is resolved through TagUnitCount, so 8
// zones give 8 columns, and the zone count must be settled before these tags are created.
const Spec kSetPoints[] = {
    Spec(".Mode.ActuatorDisable", TagKind::StoredResizable, QMetaType::Bool, false,
         "Jorv WaterSpray actuator mode data: actuator disable mode")
        .columns(1, I::Zones)
        .handler(&UpdateDisable, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Set.Position", TagKind::StoredResizable, QMetaType::Double, 0.0, WS_SETUP "position setpoint [%]")
        .columns(1, I::Zones)
        .initialValues(&Tags::startPositions)
        .limitedToPositions()
        .handler(&UpdatePositions, TagSignal::WriteRequest, kHandlerLogs),
    // The instance keeps the codes and acts on none of them.
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, Z::kReadActuatorPosition, WS_SETUP "command")
        .columns(1, I::Zones)
        .handler(&UpdateCommand, TagSignal::WriteRequest, kHandlerLogs)
        .primed(),
};

// ModuleList stands ahead of BusConfig.Ref because the preset of the reference looks up input
// words in the coupler's copy of the module list.
const Spec kModules[] = {
    Spec(".EtherCat.ModuleList", TagKind::StoredResizable, QMetaType::Int, 0,
         WS_SETUP "EtherCAT EK9000 bus module list, column 1=PN, 2=Class, 3=InWords, 4=OutWords")
        .columns(K::kModuleColumns)
        .rows(K::kModuleRows)
        .initialValues(&Tags::moduleList)
        .handler(&UpdateModuleList, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".EtherCat.ModuleNames", TagKind::StoredResizable, QMetaType::QString, QString(),
         WS_SETUP "EtherCAT EK9000 bus module names")
        .columns(K::kModuleRows)
        .initialValues(&Tags::moduleNames)
        .handler(&UpdateModuleNames, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".EtherCat.BusConfig.Ref", TagKind::StoredResizable, QMetaType::Int, 0,
         WS_SETUP "EtherCAT EK9000 bus configuration reference, column 1=Type, 2=Enable")
        .columns(K::kBusRefColumns)
        .rows(K::kBusRows)
        .initialValues(&Tags::busConfigRef)
        .handler(&UpdateBusConfigRef, TagSignal::WriteRequest, kHandlerLogs),
};

#undef WS_SETUP

// One row of the preset module list; the four numbers are written in this order as its columns.
// The row's place in kModuleKinds is its type number, so new kinds belong at the end, and there
// may be at most kModuleRows of them.
struct ModuleKind
{
    int partNumber;
    int moduleClass;
    int inputWords;
    int outputWords;
    const char *name;
};

// Row 0 is the unknown module; a reference type is a row number.
const ModuleKind kModuleKinds[] = {
    {0, 0, 0, 0, "UNKNOWN-MODULE"},     {9000, 1, 0, 0, "EtherCAT-EK9000"}, {1008, 2, 1, 0, "EtherCAT-EL1008"},
    {2008, 3, 0, 1, "EtherCAT-EL2008"}, {2502, 5, 0, 2, "EtherCAT-EL2502"}, {3058, 7, 16, 0, "EtherCAT-EL3058"},
    {3174, 7, 8, 0, "EtherCAT-EL3174"}, {4022, 8, 0, 2, "EtherCAT-EL4022"},
};

// Each value is the row of that module in kModuleKinds: BusPwm is 4, the EL2502 row, and
// BusAnalogOut is 7, the EL4022 row. Moving a row means changing this list too.
enum BusType { BusCoupler = 1, BusDigitalIn, BusDigitalOut, BusPwm, BusAnalogIn8, BusAnalogIn4, BusAnalogOut };

} // namespace

TagTable Tags::setup()
{
    return TagTable(kSetup);
}

TagTable Tags::setPoints()
{
    return TagTable(kSetPoints);
}

TagTable Tags::modules()
{
    return TagTable(kModules);
}

// Computes each zone's PWM module and channel and its pressure module and channel. Modules are bus
// positions counted from 1, channels count from 0. With the default counts zone 5 gets PWM module
// 4, channel 1, and pressure module 6, channel 5. The layout must match the order in which
// busConfigRef places the modules.
JorvVArray Tags::addressTable(const I &t)
{
    const WaterSprayCounts &c = t.m_counts;
    const int pwmPerGroup = C::CeilDiv(c.zoneGroupSize, c.nbrPWMChannels);
    const int aiPerGroup = C::CeilDiv(c.zoneGroupSize, c.nbrZoneAIChannels);
    JorvVArray table(K::kAddressColumns * c.nbrZones);
    for (int z = 0; z < c.nbrZones; ++z) {
        const int g = z / c.zoneGroupSize;
        const int r = z % c.zoneGroupSize;
        // The 2 skips the coupler at position 1 and points at the next position; general analog
        // modules push the zones further back. Each earlier group takes its full number of PWM and
        // pressure modules, 4 + 1 by default.
        const int base = c.nbrAIModules + c.nbrAOModules + 2 + g * (pwmPerGroup + aiPerGroup);
        const int row = K::kAddressColumns * z;
        table[row] = base + r / c.nbrPWMChannels;
        table[row + 1] = r % c.nbrPWMChannels;
        // The pressure modules follow the PWM modules the group really has, which may be fewer in
        // the last group. With 12 zones the second group starts at position 7 and has only 6 - 4 =
        // 2 PWM modules, so its pressure module is at 9, not 11.
        table[row + 2] = base + qMin(pwmPerGroup, c.pwmModules() - g * pwmPerGroup) + r / c.nbrZoneAIChannels;
        table[row + 3] = r % c.nbrZoneAIChannels;
    }
    return table;
}

JorvVArray Tags::moduleList(const I &)
{
    JorvVArray list(K::kModuleRows * K::kModuleColumns);
    // Unused rows must hold a real 0, since a default QVariant is invalid. The eight kinds leave
    // the last two of the ten rows at zero.
    std::fill(list.begin(), list.end(), QVariant(0));
    int k = 0;
    // The index runs on without a break, so a row starts in the right place only while
    // kModuleColumns equals the four values written here. The EL3058 in row 5 fills indexes 20 to
    // 23.
    for (const ModuleKind &m : kModuleKinds) {
        for (int value : {m.partNumber, m.moduleClass, m.inputWords, m.outputWords})
            list[k++] = value;
    }
    return list;
}

// A name has the same index as its module's row in the module list, so both are built from
// kModuleKinds in the same order. Names past the last kind stay empty strings.
JorvVArray Tags::moduleNames(const I &)
{
    JorvVArray names(K::kModuleRows);
    std::fill(names.begin(), names.end(), QVariant(QString()));
    int k = 0;
    for (const ModuleKind &m : kModuleKinds)
        names[k++] = QString::fromLatin1(m.name);
    return names;
}

// The preset bus: the coupler, the general analog inputs and outputs, the zone groups' PWM
// and pressure modules, the digital modules. Counts that need more positions than the
// reference has end it at its last row, with a log line.
JorvVArray Tags::busConfigRef(const I &t)
{
    const WaterSprayCounts &c = t.m_counts;
    const JorvIntArray &modules = t.m_coupler.moduleList;
    JorvVArray ref(K::kBusRows * K::kBusRefColumns);
    std::fill(ref.begin(), ref.end(), QVariant(0));
    int row = 0;
    int needed = 0;
    // Appends count enabled positions of one type; a count of zero or below appends nothing. With
    // the default counts the types come out as 1, 4, 4, 4, 4, 5, 2, which is seven positions.
    auto add = [&](int type, int count) {
        for (int i = 0; i < count; ++i, ++needed) {
            // Goes on counting instead of leaving the loop, so that the log line can give the full
            // number of positions needed.
            if (row >= K::kBusRows)
                continue;
            ref[K::kBusRefColumns * row] = type;
            ref[K::kBusRefColumns * row + 1] = 1;
            ++row;
        }
    };
    // An analog input module in the list has two input words per channel, so half its words is its
    // channel count: 16 words for the EL3058 give 8 channels.
    auto halfInputWords = [&](int moduleRow) { return modules.value(K::kModuleColumns * moduleRow + 2) / 2; };
    add(BusCoupler, 1);
    // Picks the general analog input module by channel count: 8 matches row 5 and 4 matches row 6.
    // Any other count gives type 0, the unknown module, which still takes up its positions.
    const int aiType = c.nbrAIChannels == halfInputWords(5)   ? BusAnalogIn8
                       : c.nbrAIChannels == halfInputWords(6) ? BusAnalogIn4
                                                              : 0;
    add(aiType, c.nbrAIModules);
    add(BusAnalogOut, c.nbrAOModules);
    const int pwmPerGroup = C::CeilDiv(c.zoneGroupSize, c.nbrPWMChannels);
    const int aiPerGroup = C::CeilDiv(c.zoneGroupSize, c.nbrZoneAIChannels);
    for (int g = 0; g < c.zoneGroups(); ++g) {
        // The last group takes only what is left. With 12 zones there are 6 PWM modules, so the
        // first group gets 4 and the second 2.
        add(BusPwm, qMin(pwmPerGroup, c.pwmModules() - g * pwmPerGroup));
        add(BusAnalogIn8, qMin(aiPerGroup, c.zoneAIModules() - g * aiPerGroup));
    }
    // The digital modules come last, so their counts do not shift the zone modules' positions in
    // the address table.
    add(BusDigitalIn, c.nbrDIModules);
    add(BusDigitalOut, c.nbrDOModules);
    if (needed > K::kBusRows) {
        qCWarning(lcWaterSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("the counts need %1 bus positions: the reference bus configuration ends at position %2")
                   .arg(needed).arg(K::kBusRows);
    }
    return ref;
}

// In simulation a new database starts from set-points spread normally around the middle of
// the range, on the raw grid of the PWM outputs.
JorvVArray Tags::startPositions(const I &t)
{
    // Outside simulation there are no preset values, so no made-up set-point is offered for real
    // valves.
    if (!t.m_setup.simulationMode)
        return JorvVArray();
    const S &s = t.m_setup;
    const double range = s.positionMaximum - s.positionMinimum;
    JorvVArray values(t.m_counts.nbrZones);
    for (int z = 0; z < t.m_counts.nbrZones; ++z) {
        const double u1 = std::rand() / 32768.0;
        const double u2 = std::rand() / 32768.0;
        const double v = s.positionMinimum + 0.5 * range
                         + 0.1 * range * std::sqrt(-2.0 * std::log(qMax(1e-12, 1.0 - u1))) * std::sin(2.0 * M_PI * u2);
        // Rounds to a whole multiple of 1 / slope: 50 % gives 4915.05, then 4915, and so about
        // 49.9995 %.
        values[z] = std::floor(v * s.positionSlope + 0.5) / s.positionSlope;
    }
    return values;
}

// Pressures within 0..100 bar and flows within 0..10000 ml/min are taken, then the law is
// fitted again (a table that gives none keeps the law in force) and the maximum flow
// follows. A write reaching past the six values is ignored as a whole.
void Tags::updateConversionTable(I &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty() || u.index + u.values.size() > int(t.m_conversionTable.size()))
        return;
    // k is the place in the table and k - u.index the place in the write. A single 250 written at
    // index 3 changes the second pair's flow, checked against 10000 because 3 is odd.
    for (int k = u.index; k < u.index + u.values.size(); ++k) {
        double v = 0.0;
        const double limit = k % 2 == 0 ? 100.0 : 10000.0;
        // Each value is judged alone: a refused one leaves its old entry in place while the others
        // in the same write are still taken.
        if (toDouble(u.values.at(k - u.index), &v) && v >= 0.0 && v <= limit)
            t.m_conversionTable[k] = v;
    }
    FlowLogRange range;
    range.last = t.m_beam.usablePressure;
    range.logPrefix = t.LogPrefix();
    // The coefficients are published only after a successful fit, so the tag goes on showing the
    // law in force.
    if (CalculateConversionCoefficients(t.m_conversionTable, t.m_conversion, range, FlowAtZeroRoot::None)) {
        const JorvDoubleArray abc{t.m_conversion.a, t.m_conversion.b, t.m_conversion.c};
        if (BridgePublication *tag = t.Tag(QStringLiteral(".Setup.Conversion.Coefficients")))
            tag->UpdateChanged(abc, 0, 0, QVariant(), ChangedWindow);
    }
    // Runs after a failed fit as well, then with the coefficients kept from before.
    t.RecomputePressures(false);
}

// Only the flag changes here. The constructor chooses the link's mode and the simulated start from
// it, so for those a later write counts from the next start.
void Tags::updateSimulationMode(I &t, const TagUpdate &u)
{
    if (triggered(t, u, true))
        toBoolPlain(u.values.at(0), &t.m_setup.simulationMode);
}

// Stored under the write lock; the poll limits them.
void Tags::updatePositions(I &t, const TagUpdate &u)
{
    // Held until the function returns, so a reader that takes m_dataLock sees the set-points
    // before or after the whole write, not halfway through.
    QWriteLocker lock(&t.m_dataLock);
    updateZones<&Z::position>(t, u, &toDouble);
}

// A percentage outside 50 to 100 is ignored and the old one stays in force.
void Tags::updateUsablePercentage(I &t, const TagUpdate &u)
{
    double v = 0.0;
    if (!triggered(t, u, true) || !toDouble(u.values.at(0), &v) || v < 50.0 || v > 100.0)
        return;
    t.m_setup.usablePercentage = v;
    // The new percentage must be stored before this call. The defaults show the relation: 75 % of
    // a 5 bar feed is 3.75 bar usable.
    t.RecomputePressures(true);
}

} // namespace jvl
