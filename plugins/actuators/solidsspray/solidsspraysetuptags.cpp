// The setup tags: the installation's name, the bus addresses of the zones, simulation mode,
// the scaling and limits of positions, pressures, solids flows and weights, the interlock
// masks, the pressure-to-flow conversion tables, the control gains, and the coupler's module
// list, module names and reference bus configuration with their presets.
#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/positionlimitsetting.h>
#include <jorvlib/vmath.h>

namespace jvl {

using Tags = SolidsSprayInstance::TagSet;

namespace {

using I = SolidsSprayInstance;
using Spec = TagSpecFor<I>;
using S = SolidsSpraySetup;
using K = SolidsSprayCoupler;

// Slope hands this type to updateSlope as its Limit argument, so the minimum and the fallback of
// one slope travel together. Limits differ in scale from slope to slope: the solids-weight slope
// has a minimum a thousand times smaller than this one, because its own fallback of 0.001 would
// sit exactly on 0.001.
struct PositionSlopeLimit
{
    static constexpr double minimum = 0.001;
    static constexpr double fallback = 98.301;
};
struct PressureSlopeLimit
{
    static constexpr double minimum = 0.001;
    static constexpr double fallback = 3276.7;
};
struct SolidsWeightSlopeLimit
{
    static constexpr double minimum = 0.000001;
    static constexpr double fallback = 0.001;
};

// A range that the handler checks itself: a value outside leaves the one in force.
const double kNoFallback = 0.0;

#define SS_SETUP "Jorv SolidsSpray actuator setup data: "

// The member pointer Field selects both the setup value the tag starts from and the one a write
// changes, so the two cannot drift apart. The 0.0 in the spec is only the tag's plain initial
// value; the preset comes through setupValue.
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
    // TakePositionLimit gets updateNumber as a template argument, so the number is still handled
    // as in Number and the limiting of set-points is added around it.
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Double, 0.0, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&TakePositionLimit<I, &Tags::updateNumber<Field>>, TagSignal::WriteRequest, kHandlerLogs);
}

template <auto Field, typename Limit>
Spec Slope(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Double, 0.0, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateSlope<Field, Limit>, TagSignal::WriteRequest, kHandlerLogs);
}

template <auto Field>
Spec Switch(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Bool, false, description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateSwitch<Field>, TagSignal::WriteRequest, kHandlerLogs);
}

// Default is needed twice, as the tag's initial value and inside updateMask, and the template
// argument keeps both equal. QVariant::fromValue on a quint32 yields an unsigned variant, which
// matches the UInt type of the tag; a plain literal would make a signed one.
template <auto Field, quint32 Default>
Spec Mask(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::UInt, QVariant::fromValue(Default), description)
        .initialFrom(&Tags::setupValue<Field>)
        .handler(&Tags::updateMask<Field, Default>, TagSignal::WriteRequest, kHandlerLogs);
}

// The entry for this tag names this handler in place of the one Number sets, so it has to call
// updateNumber itself. That call comes first because updateMaximumFlows reads pressureDiffMaximum
// from the setup; in the other order the flows published would belong to the previous limit. Both
// sets are recomputed since both laws are evaluated at this pressure.
void UpdatePressureDiffMaximum(I &t, const TagUpdate &u)
{
    Tags::updateNumber<&S::pressureDiffMaximum>(t, u);
    Tags::updateMaximumFlows(t, 0);
    Tags::updateMaximumFlows(t, 1);
}

// The stored mode applies at start, and the tag shows it as taken.
void StartSimulationMode(I &t, const TagUpdate &u)
{
    Tags::updateSwitch<&S::simulationMode>(t, u);
    u.tag->UpdateChanged(t.Setup().simulationMode, 0, QVariant());
}

// A spec's handler receives just the instance and the update, so these small wrappers supply what
// updateCouplerWindow needs besides: the coupler field and the converter for one element.
void UpdateAddressTable(I &t, const TagUpdate &u)
{
    Tags::updateCouplerWindow<&K::addressTable>(t, u, &Tags::toInt);
}

// This list is converted with toDecimalInt, while the address table and the bus reference use
// toInt; keep the converter when copying a wrapper.
void UpdateModuleList(I &t, const TagUpdate &u)
{
    Tags::updateCouplerWindow<&K::moduleList>(t, u, &Tags::toDecimalInt);
}

// toTextPlain accepts every value, so no name is turned away by its conversion.
void UpdateModuleNames(I &t, const TagUpdate &u)
{
    Tags::updateCouplerWindow<&K::moduleNames>(t, u, &Tags::toTextPlain);
}

void UpdateBusConfigRef(I &t, const TagUpdate &u)
{
    Tags::updateCouplerWindow<&K::busConfigRef>(t, u, &Tags::toInt);
}

// Three rows of pressure and flow, stored pair after pair. Between the last two rows the pressure
// grows fourfold, from 0.17 to 0.68, while the flow doubles from 50 to 100, as in a square-root
// law. The six values must match the two columns and three rows declared for the tag.
JorvVArray ConversionTable1(const I &)
{
    return JorvVArray{0.0, 0.0, 0.17, 50.0, 0.68, 100.0};
}

// The pressures are those of table #1 and the flows 30 % of them: 15 instead of 50 and 30 instead
// of 100.
JorvVArray ConversionTable3(const I &)
{
    return JorvVArray{0.0, 0.0, 0.17, 15.0, 0.68, 30.0};
}

// The values in square brackets are text for the user and are not read by the code. A changed
// preset needs its description changed by hand, as with the interlock mask, where the template
// argument 0x40 appears again as 64=0x40.
const Spec kSetup[] = {
    Spec(".CustomerName", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("Jorv SolidsSpray"),
         "Jorv SolidsSpray actuator: name of this customer specific installation"),
    Spec(".Setup.AddressTable", TagKind::StoredResizable, QMetaType::Int, 0,
         SS_SETUP "address assignment table, column n=Module n+1=Channel PWM1-3: n=1,3,5 PAI1-3: n=7,9,11 FAI4: "
                  "n=13")
        .columns(K::kAddressColumns)
        .rows(1, I::Zones)
        .initialValues(&Tags::addressTable)
        .handler(&UpdateAddressTable, TagSignal::WriteRequest, kHandlerLogs),
    Switch<&S::simulationMode>(".Setup.SimulationMode",
                               SS_SETUP "simulation mode for actuator communication [false]")
        .notPrimed()
        .created(&StartSimulationMode),
    PositionLimit<&S::positionMinimum>(".Setup.PositionMinimum", SS_SETUP "minimum flow position [0.0]"),
    PositionLimit<&S::positionMaximum>(".Setup.PositionMaximum", SS_SETUP "maximum flow position [100.0]"),
    Slope<&S::positionSlope, PositionSlopeLimit>(".Setup.PositionSlope", SS_SETUP "slope for position scaling [98.3]"),
    Number<&S::positionOffset>(".Setup.PositionOffset", SS_SETUP "offset for position scaling [13107]"),
    Number<&S::positionDeadBand>(".Setup.PositionDeadBand", SS_SETUP "actuator position deadband [0.2]"),
    Number<&S::positionDeltaMax>(".Setup.PositionDeltaMax", SS_SETUP "actuator position maximum delta [10.0]"),
    Mask<&S::interlockEnableMask, 0x40>(
        ".Setup.InterlockEnableMask",
        SS_SETUP "bit mask to enable / disable closing all outputs on appropriate hardware interlock inputs "
                 "[64=0x40]"),
    Mask<&S::interlockPolarityMask, 0>(
        ".Setup.InterlockPolarityMask",
        SS_SETUP "bit mask to invert polarity of appropriate hardware interlock inputs, 0=normal, 1=inverted "
                 "[0=0x00]"),
    Number<&S::pressureMinimum>(".Setup.PressureMinimum", SS_SETUP "minimum range for pressure [0.0]"),
    Number<&S::pressureMaximum>(".Setup.PressureMaximum", SS_SETUP "maximum range for pressure [10.0]"),
    Slope<&S::pressureSlope, PressureSlopeLimit>(".Setup.PressureSlope", SS_SETUP "slope for pressure scaling [3276.7]"),
    Number<&S::pressureOffset>(".Setup.PressureOffset", SS_SETUP "offset for pressure scaling [0.0]"),
    Number<&S::pressureDiffMaximum>(".Setup.PressureDiffMaximum", SS_SETUP "maximum pressure difference [0.5]")
        .handler(&UpdatePressureDiffMaximum, TagSignal::WriteRequest, kHandlerLogs),
    Number<&S::solidsFlowMinimum>(".Setup.SolidsFlowMinimum", SS_SETUP "minimum range for solids flow [0.0]"),
    Number<&S::solidsFlowMaximum>(".Setup.SolidsFlowMaximum", SS_SETUP "maximum range for solids flow [200.0]"),
    Slope<&S::solidsWeightSlope, SolidsWeightSlopeLimit>(".Setup.SolidsWeightSlope",
                                                          SS_SETUP "slope for solids weight scaling [0.001]"),
    Number<&S::solidsWeightGain>(".Setup.SolidsWeightGain", SS_SETUP "gain for solids control [0.3]"),
    Switch<&S::solidsWeightControl>(".Setup.SolidsWeightControl", SS_SETUP "enable automatic solids control [false]"),
    // Not stored: the instance publishes the sets it fits from the tables at every start.
    Spec(".Setup.Conversion.Coeff1", TagKind::Volatile, QMetaType::Double, 0.0,
         SS_SETUP "pressure / flow conversion coefficients #1 A(0), B(1) & C(2)")
        .columns(3),
    Spec(".Setup.Conversion.Coeff3", TagKind::Volatile, QMetaType::Double, 0.0,
         SS_SETUP "pressure / flow conversion coefficients #3 A(0), B(1) & C(2)")
        .columns(3),
    Spec(".Setup.Conversion.Table1", TagKind::StoredResizable, QMetaType::Double, 0.0,
         SS_SETUP "pressure / flow conversion table #1 with pressure -> flow value pairs")
        .columns(2)
        .rows(3)
        .initialValues(&ConversionTable1)
        .handler(&Tags::updateConversionTable<0>, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Setup.Conversion.Table3", TagKind::StoredResizable, QMetaType::Double, 0.0,
         SS_SETUP "pressure / flow conversion table #3 with pressure -> flow value pairs")
        .columns(2)
        .rows(3)
        .initialValues(&ConversionTable3)
        .handler(&Tags::updateConversionTable<1>, TagSignal::WriteRequest, kHandlerLogs),
    Number<&S::flowControlGain>(".Setup.FlowControlGain", SS_SETUP "flow control gain, 0 disables flow control [0.03]")
        .range(0.0, 1.0, kNoFallback, Refusal::Ignore),
    Number<&S::highVoltagePulseWidth>(".Setup.HighVoltagePulseWidth",
                                      SS_SETUP "high voltage pulse width, 0 disables high voltage [50%]")
        .range(0.0, 100.0, kNoFallback, Refusal::Ignore),
};

// The preset of the bus reference is computed from the coupler's module list and not from
// kModuleKinds, so the list has to be in the coupler before busConfigRef runs. Keep the module
// list ahead of the reference.
const Spec kModules[] = {
    Spec(".EtherCat.ModuleList", TagKind::StoredResizable, QMetaType::Int, 0,
         SS_SETUP "EtherCAT EK9000 bus module list, column 1=PN, 2=Class, 3=InWords, 4=OutWords")
        .columns(K::kModuleColumns)
        .rows(K::kModuleRows)
        .initialValues(&Tags::moduleList)
        .handler(&UpdateModuleList, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".EtherCat.ModuleNames", TagKind::StoredResizable, QMetaType::QString, QString(),
         SS_SETUP "EtherCAT EK9000 bus module names")
        .columns(K::kModuleRows)
        .initialValues(&Tags::moduleNames)
        .handler(&UpdateModuleNames, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".EtherCat.BusConfig.Ref", TagKind::StoredResizable, QMetaType::Int, 0,
         SS_SETUP "EtherCAT EK9000 bus configuration reference, column 1=Type, 2=Enable")
        .columns(K::kBusRefColumns)
        .rows(K::kBusRows)
        .initialValues(&Tags::busConfigRef)
        .handler(&UpdateBusConfigRef, TagSignal::WriteRequest, kHandlerLogs),
};

#undef SS_SETUP

// The module kinds of the preset, in module-list row order: part number, class, input
// words, output words, name.
struct ModuleKind
{
    int partNumber;
    int moduleClass;
    int inputWords;
    int outputWords;
    const char *name;
};

// The row order is a contract. BusType numbers the rows from 1, and busConfigRef looks up rows 4
// and 5, the EL3058 and the EL3174, by index. A new kind belongs at the end, or the enum and those
// indexes must move with it. moduleList and moduleNames copy the rows without a bounds check, so
// kModuleRows must be at least the number of rows here.
const ModuleKind kModuleKinds[] = {
    {9000, 1, 0, 0, "EtherCAT-EK9000"},  {1008, 2, 1, 0, "EtherCAT-EL1008"}, {2008, 3, 0, 1, "EtherCAT-EL2008"},
    {2502, 5, 0, 2, "EtherCAT-EL2502"},  {3058, 7, 16, 0, "EtherCAT-EL3058"}, {3174, 7, 8, 0, "EtherCAT-EL3174"},
    {4022, 8, 0, 2, "EtherCAT-EL4022"},
};

// Bus types of the reference configuration: the module-list row counted from 1.
enum BusType { BusCoupler = 1, BusDigitalIn, BusDigitalOut, BusPwm, BusAnalogIn8, BusAnalogIn4, BusAnalogOut };

} // namespace

TagTable Tags::setup()
{
    return TagTable(kSetup);
}

TagTable Tags::modules()
{
    return TagTable(kModules);
}

// Gives each zone seven module and channel pairs, three PWM outputs and then four analog inputs,
// so a row needs 14 columns. With two zones in one group, 2 PWM and 8 analog channels per module
// and no general modules, the group has three PWM modules and one analog module. Zone 0 gets PWM
// 2/0, 2/1, 3/0 and zone 1 gets 3/1, 4/0, 4/1. With the analog module at position 5, zone 0 reads
// its channels 0 to 3 and zone 1 channels 4 to 7.
JorvVArray Tags::addressTable(const I &t)
{
    const SolidsSprayCounts &c = t.m_counts;
    const int pwmPerGroup = SolidsSprayCounts::CeilDiv(3 * c.zoneGroupSize, c.nbrPWMChannels);
    const int aiPerGroup = SolidsSprayCounts::CeilDiv(4 * c.zoneGroupSize, c.nbrZoneAIChannels);
    // The digital modules are left out on purpose: busConfigRef places them behind the zone
    // groups, so they do not shift any zone address. The order of the three kinds summed here does
    // not matter, only that they all stand before the groups.
    const int base = c.nbrAOModules + c.nbrAIModules + c.nbrPWMModules;
    JorvVArray table(K::kAddressColumns * c.nbrZones);
    for (int z = 0; z < c.nbrZones; ++z) {
        const int g = z / c.zoneGroupSize;
        const int r = z % c.zoneGroupSize;
        // Positions count from 1 and the coupler holds position 1, hence the 2. Whole groups ahead
        // of this one can be multiplied out, since at most the last group is shorter.
        int first = base + 2 + (pwmPerGroup + aiPerGroup) * g;  // the group's first PWM module
        const int row = K::kAddressColumns * z;
        for (int k = 0; k < 3; ++k) {
            // Channels are numbered through the whole group and then split into module and
            // channel, so a zone's outputs may lie on two modules. The second output of zone 1 in
            // a group is i = 4, which with two channels per module is the third module, channel 0.
            const int i = 3 * r + k;
            table[row + 2 * k] = first + i / c.nbrPWMChannels;
            table[row + 2 * k + 1] = i % c.nbrPWMChannels;
        }
        // The last group may have fewer PWM modules, and its analog modules follow directly behind
        // them. With five zone PWM modules in groups of three, the second group has min(3, 5 - 3)
        // = 2, so its first analog module lies two positions on and not three.
        first += qMin(pwmPerGroup, c.zonePWMModules() - g * pwmPerGroup);  // its first zone AI module
        for (int k = 0; k < 4; ++k) {
            const int i = 4 * r + k;
            table[row + 6 + 2 * k] = first + i / c.nbrZoneAIChannels;
            table[row + 7 + 2 * k] = i % c.nbrZoneAIChannels;
        }
    }
    return table;
}

JorvVArray Tags::moduleList(const I &)
{
    JorvVArray list(K::kModuleRows * K::kModuleColumns);
    // Rows without a module kind stay 0, and the fill makes them integers instead of invalid
    // variants.
    std::fill(list.begin(), list.end(), QVariant(0));
    int k = 0;
    for (const ModuleKind &m : kModuleKinds) {
        // The order in the braces is the column order of the tag. busConfigRef relies on it when
        // it reads the input words at column offset 2.
        for (int value : {m.partNumber, m.moduleClass, m.inputWords, m.outputWords})
            list[k++] = value;
    }
    return list;
}

// The name at index n belongs to row n of the module list, as both are filled from kModuleKinds in
// the same order; unused entries are empty strings.
JorvVArray Tags::moduleNames(const I &)
{
    JorvVArray names(K::kModuleRows);
    std::fill(names.begin(), names.end(), QVariant(QString()));
    int k = 0;
    for (const ModuleKind &m : kModuleKinds)
        names[k++] = QString::fromLatin1(m.name);
    return names;
}

// Lists the modules in the order they sit on the bus, one row per position with type and enable
// flag 1; unused rows stay 0. addressTable computes its module numbers from the same order, so a
// change in one of the two must be made in the other as well.
JorvVArray Tags::busConfigRef(const I &t)
{
    const SolidsSprayCounts &c = t.m_counts;
    const JorvIntArray &modules = t.m_coupler.moduleList;
    JorvVArray ref(K::kBusRows * K::kBusRefColumns);
    std::fill(ref.begin(), ref.end(), QVariant(0));
    int row = 0;
    bool full = false;
    // A count of zero adds nothing. The flag is set only when a module finds no row left, so a bus
    // that fills the table exactly gives no warning.
    auto add = [&](int type, int count) {
        for (int i = 0; i < count; ++i) {
            if (row >= K::kBusRows) {
                full = true;
                return;
            }
            ref[K::kBusRefColumns * row] = type;
            ref[K::kBusRefColumns * row + 1] = 1;
            ++row;
        }
    };
    // Two input words stand for one channel: the 16 words of the EL3058 give 8 channels and the 8
    // words of the EL3174 give 4.
    auto halfInputWords = [&](int moduleRow) { return modules.value(K::kModuleColumns * moduleRow + 2) / 2; };
    add(BusCoupler, 1);
    // With the preset list, 8 channels select BusAnalogIn8 and 4 select BusAnalogIn4. Another
    // count, such as 6, gives type 0, yet the positions are still taken, so the modules behind
    // them keep their numbers.
    const int aiType = c.nbrAIChannels == halfInputWords(4)   ? BusAnalogIn8
                       : c.nbrAIChannels == halfInputWords(5) ? BusAnalogIn4
                                                              : 0;
    add(aiType, c.nbrAIModules);
    add(BusAnalogOut, c.nbrAOModules);
    add(BusPwm, c.nbrPWMModules);
    const int pwmPerGroup = SolidsSprayCounts::CeilDiv(3 * c.zoneGroupSize, c.nbrPWMChannels);
    const int aiPerGroup = SolidsSprayCounts::CeilDiv(4 * c.zoneGroupSize, c.nbrZoneAIChannels);
    for (int g = 0; g < c.zoneGroups(); ++g) {
        // The same trimming as in addressTable: a short last group lists only the modules that
        // remain.
        add(BusPwm, qMin(pwmPerGroup, c.zonePWMModules() - g * pwmPerGroup));
        add(BusAnalogIn8, qMin(aiPerGroup, c.zoneAIModules() - g * aiPerGroup));
    }
    add(BusDigitalIn, c.nbrDIModules);
    add(BusDigitalOut, c.nbrDOModules);
    // Reported once after all modules are placed, however many of them were dropped.
    if (full) {
        qCWarning(lcSolidsSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("the counts need more than %1 bus positions: the reference bus configuration "
                              "ends at position %1")
                   .arg(K::kBusRows);
    }
    return ref;
}

// A write of the conversion table of the set: pressures within 0..100 bar and flows within
// 0..10000 l/min are taken, then the law is fitted again (a table that gives none keeps the
// law in force) and published. A write reaching past the six values is ignored as a whole.
template <int Set>
void Tags::updateConversionTable(I &t, const TagUpdate &u)
{
    // The check for an empty update must come before logWindow, which reads the first value.
    if (u.index < 0 || u.values.isEmpty())
        return;
    logWindow(t, u);
    FlowTable &table = t.m_conversionTable[Set];
    // Tested before the loop so that no part of an overlong write reaches the table: three values
    // at index 4 would end at 7 and are dropped together.
    if (u.index + u.values.size() > int(table.size()))
        return;
    for (int k = u.index; k < u.index + u.values.size(); ++k) {
        double v = 0.0;
        // k counts in the table and not in the write, so a write starting at index 3 begins with a
        // flow and is checked against 10000. A value refused below leaves its old entry, while its
        // neighbours are still taken.
        const double limit = k % 2 == 0 ? 100.0 : 10000.0;
        if (toDouble(u.values.at(k - u.index), &v) && v >= 0.0 && v <= limit)
            table[k] = v;
    }
    // The fit comes first because updateMaximumFlows evaluates the law that it leaves in
    // m_conversion.
    fitConversion(t, Set);
    updateMaximumFlows(t, Set);
}

// The template is defined in this source file, so these instantiations make it available to other
// units. Set 0 is conversion #1 and set 1 is conversion #3; there is no set for a number 2.
template void Tags::updateConversionTable<0>(I &, const TagUpdate &);
template void Tags::updateConversionTable<1>(I &, const TagUpdate &);

void Tags::fitConversion(I &t, int set)
{
    // A reference into the instance, so the calculation works on the law in force and the
    // coefficients published below are those that apply afterwards, newly fitted or kept.
    FlowCoefficients &law = t.m_conversion[set];
    FlowLogRange range;
    range.last = t.m_setup.pressureDiffMaximum;
    range.step = 0.01;
    range.logPrefix = t.LogPrefix();
    CalculateConversionCoefficients(t.m_conversionTable[set], law, range);
    const JorvDoubleArray abc{law.a, law.b, law.c};
    publishOwn(t, set == 0 ? ".Setup.Conversion.Coeff1" : ".Setup.Conversion.Coeff3", abc);
}

// The theoretical maximum flows at the maximum pressure difference: air channels 1 and 2
// by conversion #1, channel 3 by conversion #3.
void Tags::updateMaximumFlows(I &t, int set)
{
    const double flow =
        algo::vmath::Round(ConvertPressure2Flow(t.m_conversion[set], t.m_setup.pressureDiffMaximum, 0.0), 1);
    JorvDoubleArray &maximum = t.m_coupler.maximumFlows;
    if (set == 0) {
        maximum[0] = flow;
        maximum[1] = flow;
    } else {
        maximum[2] = flow;
    }
    // The array goes out whole, so the channels of the other set are published again with the
    // value they last had.
    publishOwn(t, ".Act.MaximumFlow", maximum);
}

} // namespace jvl
