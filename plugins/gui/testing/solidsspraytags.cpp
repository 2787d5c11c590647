/*
 * Builds the tags of a SolidsSpray actuator for a given Shape and imitates the way its driver
 * corrects written values. The zone and module counts set the tag sizes, the address table and the
 * bus reference, and the last two have to agree on the order of modules on the bus.
 * playDriverCorrections() listens for write requests, reads back the stored tag and publishes a
 * corrected or former value where the written one does not stand. Its record of values in force
 * starts from tags(), so it needs the Shape that was published and has to be connected before the
 * writes come.
 */
#include "solidsspraytags.h"

#include <jorvguitest/cdcontroltags.h>

#include <QtCore/QHash>

#include <cmath>
#include <memory>

namespace guitest {
namespace solidsspray {

namespace {

using cd::filled;

// Integer division rounded up, for a from 0 and b above 0: 9 outputs on modules of 2 channels give
// (9 + 1) / 2 = 5 modules.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

const char Setup[] = "Jorv SolidsSpray actuator setup data: ";
const char Actual[] = "Jorv SolidsSpray actuator actual data: ";

QString described(const char *kind, const char *text)
{
    return QLatin1String(kind) + QLatin1String(text);
}

FakeTag one(const char *suffix, const QVariant &value, const QString &description)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1, description};
}

FakeTag row(const char *suffix, int n, const QVariant &value, const QString &description)
{
    return FakeTag{QString::fromLatin1(suffix), filled(n, value), n, 1, description};
}

FakeTag matrix(const char *suffix, int columns, int rows, const QVariant &value, const QString &description)
{
    return FakeTag{QString::fromLatin1(suffix), filled(columns * rows, value), columns, rows, description};
}

// The caller has to pass columns * rows values, row by row: the conversion table {0, 0, 0.17, 50,
// 0.68, 100} is 2 by 3, one pressure and flow pair per row.
FakeTag values(const char *suffix, int columns, int rows, const JorvVArray &values, const QString &description)
{
    return FakeTag{QString::fromLatin1(suffix), values, columns, rows, description};
}

JorvVArray doubles(std::initializer_list<double> list)
{
    JorvVArray v;
    for (double d : list)
        v.append(QVariant(d));
    return v;
}

// Per zone the module and channel of its three PWM outputs, its three pressure inputs and its
// fourth analog input, the zone modules after the coupler and the general modules.
JorvVArray defaultAddresses(const Shape &s)
{
    // Module numbers count from the coupler at 0, so without general modules the first zone module
    // is 1. The sum has to cover the same modules that busReference() puts ahead of the zones'.
    const int first = 1 + s.diModules + s.doModules + s.pwmModules + s.aiModules + s.aoModules;
    // PWM outputs are packed without gaps across zones: without general modules, 4 zones use PWM
    // modules 1 to 6, and the analog input modules begin at 7.
    const int pwmModules = ceilDiv(3 * s.zones, 2);
    JorvVArray table;
    for (int z = 0; z < s.zones; ++z) {
        for (int k = 0; k < 3; ++k) {
            // p counts the outputs of all zones. Zone index 1 starts at p = 3, so its first output
            // is channel 2 of module first + 1, and the other two are channels 1 and 2 of module
            // first + 2.
            const int p = 3 * z + k;
            table << QVariant(first + p / 2) << QVariant(p % 2 + 1);
        }
        for (int k = 0; k < 4; ++k) {
            // Eight inputs fill a module, so two zones share one: zone index 1 starts at q = 4 and
            // takes channels 5 to 8. Three outputs and four inputs at two values each make the 14
            // columns.
            const int q = 4 * z + k;
            table << QVariant(first + pwmModules + q / 8) << QVariant(q % 8 + 1);
        }
    }
    return table;
}

JorvVArray moduleList()
{
    // The row order matters: busReference() names a type by its row counted from 1, so 2502 is
    // type 4 and 4022 is type 7. Rows of 0 fill the list up to the 10 rows its tag states.
    const int rows[10][4] = {{9000, 1, 0, 0}, {1008, 2, 1, 0}, {2008, 3, 0, 1}, {2502, 5, 0, 2}, {3058, 7, 16, 0},
                             {3174, 7, 8, 0}, {4022, 8, 0, 2}, {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0}};
    JorvVArray list;
    for (const auto &r : rows)
        for (int v : r)
            list << QVariant(v);
    return list;
}

JorvVArray moduleNames()
{
    // Same order as the rows of moduleList(), so that a row number picks the matching name.
    JorvVArray names;
    for (const char *name : {"EtherCAT-EK9000", "EtherCAT-EL1008", "EtherCAT-EL2008", "EtherCAT-EL2502",
                             "EtherCAT-EL3058", "EtherCAT-EL3174", "EtherCAT-EL4022", "", "", ""})
        names << QVariant(QString::fromLatin1(name));
    return names;
}

// The coupler first, then the modules in bus order: general DI, DO, PWM, AI, AO, then the zones'
// PWM and analog input modules; module types are rows of the module list (1-based).
JorvVArray busReference(const Shape &s)
{
    JorvVArray ref;
    auto add = [&ref](int type, int n) {
        for (int i = 0; i < n; ++i)
            ref << QVariant(type) << QVariant(1);
    };
    add(1, 1);
    add(2, s.diModules);
    add(3, s.doModules);
    add(4, s.pwmModules);
    add(5, s.aiModules);
    add(7, s.aoModules);
    // Two zones need 6 / 2 = 3 PWM modules and 8 / 8 = 1 analog input module; with no general
    // modules that makes five rows, coupler included. These counts have to match the module
    // numbers in defaultAddresses().
    add(4, ceilDiv(3 * s.zones, 2));
    add(5, ceilDiv(4 * s.zones, 8));
    // Pairs of 0 fill the table to 256 rows, the height its tag states. The loop only pads, so
    // coupler and modules together have to stay within 256.
    while (ref.size() < 2 * 256)
        ref << QVariant(0) << QVariant(0);
    return ref;
}

} // namespace

// The last group may be smaller: 10 zones in groups of 4 give 3 groups. The inner qMax prevents a
// division by zero for a group size of 0, and the outer one leaves one group when there are no
// zones.
int Shape::feedGroups() const
{
    return qMax(1, ceilDiv(zones, qMax(1, feedGroupSize)));
}

// Counts the channels of whole modules, used or not: 3 zones need 12 inputs, so two modules and 16
// channels, on top of 8 per general module.
int Shape::analogInputs() const
{
    return aiModules * 8 + ceilDiv(4 * zones, 8) * 8;
}

// A half-used module counts in full here too: 3 zones have 9 outputs on 5 modules, which makes 10.
int Shape::pwmOutputs() const
{
    return (pwmModules + ceilDiv(3 * zones, 2)) * 2;
}

QList<FakeTag> tags(const Shape &s)
{
    const int n = s.zones;
    const int f = s.feedGroups();
    // The shared start values fix the tag types: double, bool and unsigned. The bool matters to
    // playDriverCorrections(), which picks out switch tags by the type of the value in force.
    const QVariant d0(0.0);
    const QVariant off(false);
    const QVariant u0(0u);
    auto set = [](const char *text) { return described(Setup, text); };
    auto act = [](const char *text) { return described(Actual, text); };
    auto perZone = [n](const char *suffix, const QVariant &value, const QString &description) {
        return row(suffix, n, value, description);
    };
    auto perChannel = [n](const char *suffix, const QString &description) {
        return matrix(suffix, 3, n, QVariant(0.0), description);
    };
    const QString link = QStringLiteral("Jorv SolidsSpray actuator: ");
    // Where a general module count may be 0, qMax keeps one column. The digital tags have one
    // value per module, while the analog output tag has one per channel, so 2 per module.
    return {
        one(".CustomerName", QStringLiteral("Jorv SolidsSpray"),
            link + QStringLiteral("name of this customer specific installation")),
        one(".Setup.ActuatorSystem", 28, set("actuator system type [28=EtherCatEK9000SolidsSpray]")),
        one(".Setup.NbrZones", n, set("number of zones [2]")),
        one(".Setup.FeedGroupSize", s.feedGroupSize, set("zones fed by one feeding pressure [4]")),
        one(".Setup.ZoneGroupSize", 2, set("zones sharing one group of PWM and analog input modules [2]")),
        one(".Setup.NbrAIModules", s.aiModules, set("general analog input modules [0]")),
        one(".Setup.NbrAIChannels", 8, set("channels per analog input module [8]")),
        one(".Setup.NbrAOModules", s.aoModules, set("analog output modules [0]")),
        one(".Setup.NbrAOChannels", 2, set("channels per analog output module [2]")),
        one(".Setup.NbrDIModules", s.diModules, set("digital input modules [0]")),
        one(".Setup.NbrDIChannels", 8, set("channels per digital input module [8]")),
        one(".Setup.NbrDOModules", s.doModules, set("digital output modules [0]")),
        one(".Setup.NbrDOChannels", 8, set("channels per digital output module [8]")),
        one(".Setup.NbrPWMModules", s.pwmModules, set("general PWM modules [0]")),
        one(".Setup.NbrPWMChannels", 2, set("channels per PWM module [2]")),
        one(".Setup.NbrZoneAIChannels", 8, set("channels per zone pressure analog input module [8]")),
        values(".Setup.AddressTable", 14, n, defaultAddresses(s),
               set("address assignment table, column n=Module n+1=Channel PWM1-3: n=1,3,5 PAI1-3: n=7,9,11 "
                   "FAI4: n=13")),
        one(".Setup.FlowControlGain", 0.03, set("flow control gain, 0 disables flow control [0.03]")),
        one(".Setup.HighVoltagePulseWidth", 50.0, set("high voltage pulse width, 0 disables high voltage [50%]")),
        one(".Setup.InterlockEnableMask", QVariant(64u),
            set("bit mask to enable / disable closing all outputs on appropriate hardware interlock inputs "
                "[64=0x40]")),
        one(".Setup.InterlockPolarityMask", u0,
            set("bit mask to invert polarity of appropriate hardware interlock inputs, 0=normal, 1=inverted "
                "[0=0x00]")),
        one(".Setup.PositionDeadBand", 0.2, set("actuator position deadband [0.2]")),
        one(".Setup.PositionDeltaMax", 10.0, set("actuator position maximum delta [10.0]")),
        one(".Setup.PositionMinimum", 0.0, set("minimum flow position [0.0]")),
        one(".Setup.PositionMaximum", 100.0, set("maximum flow position [100.0]")),
        one(".Setup.PositionOffset", 13107.0, set("offset for position scaling [13107]")),
        one(".Setup.PositionSlope", 98.301, set("slope for position scaling [98.3]")),
        one(".Setup.PressureDiffMaximum", 0.5, set("maximum pressure difference [0.5]")),
        one(".Setup.PressureMinimum", 0.0, set("minimum pressure [0.0]")),
        one(".Setup.PressureMaximum", 10.0, set("maximum pressure [10.0]")),
        one(".Setup.PressureOffset", 0.0, set("offset for pressure scaling [0.0]")),
        one(".Setup.PressureSlope", 3276.7, set("slope for pressure scaling [3276.7]")),
        one(".Setup.SimulationMode", off, set("simulation mode for actuator communication [false]")),
        one(".Setup.SolidsFlowMinimum", 0.0, set("minimum solids flow [0.0]")),
        one(".Setup.SolidsFlowMaximum", 200.0, set("maximum solids flow [200.0]")),
        one(".Setup.SolidsWeightControl", off, set("enable automatic solids control [false]")),
        one(".Setup.SolidsWeightGain", 0.3, set("gain of the solids control [0.3]")),
        one(".Setup.SolidsWeightSlope", 0.001, set("slope for solids weight scaling [0.001]")),
        matrix(".Setup.Conversion.Coeff1", 3, 1, d0,
               set("pressure / flow conversion coefficients #1 A(0), B(1) & C(2)")),
        matrix(".Setup.Conversion.Coeff3", 3, 1, d0,
               set("pressure / flow conversion coefficients #3 A(0), B(1) & C(2)")),
        values(".Setup.Conversion.Table1", 2, 3, doubles({0, 0, 0.17, 50, 0.68, 100}),
               set("pressure / flow conversion table #1 with pressure -> flow value pairs")),
        values(".Setup.Conversion.Table3", 2, 3, doubles({0, 0, 0.17, 15, 0.68, 30}),
               set("pressure / flow conversion table #3 with pressure -> flow value pairs")),
        one(".Link.Connected", 0,
            link + QStringLiteral("link status of EtherCAT EK9000 controller, each group uses one bit in ascending "
                                  "order")),
        one(".Link.HeartBeat", 0,
            link + QStringLiteral("link heartbeat, increments every second and wraps around after 1 hour at 3600")),
        one(".Link.PollCycle", 200,
            link + QStringLiteral("polling cycle time [200ms], determines the global actuator polling")),
        one(".Link.Settings", QStringLiteral("192.168.1.41:502"),
            link + QStringLiteral("link settings of EtherCAT EK9000 controller, e.g. just 192.168.1.41 or "
                                  "[192.168.1.41:502] or 127.0.0.1:7 for simulation")),
        perZone(".Mode.ControlDisabled", off, QStringLiteral("Jorv SolidsSpray actuator mode data: control disabled mode")),
        perZone(".Mode.ZoneDisabled", off, QStringLiteral("Jorv SolidsSpray actuator mode data: zone disabled mode")),
        perChannel(".Set.AirFlow", set("air flow setpoints [l/min]")),
        perZone(".Set.AtomizingAirFlow", d0, set("atomizing air flow setpoints [l/min]")),
        perZone(".Set.CombinedAirFlows", d0, set("combined air flows setpoints [l/min]")),
        row(".Set.FeedingOffset", f, d0,
            set("calibration offsets of feeding pressure sensors to average of all pressure sensors [bar]")),
        perZone(".Set.Percentage", d0, set("percentage setpoints [%]")),
        perChannel(".Set.PressureOffset",
                   set("calibration offsets of zone pressure sensors to average of all pressure sensors [bar]")),
        perZone(".Set.SolidsFlowOffset", d0, set("offsets for solids flow scaling [0.0]")),
        perZone(".Set.SolidsFlowSlope", 163.835, set("slopes for solids flow scaling [163.83]")),
        perZone(".Set.SolidsWeight", d0, set("solids weight setpoints [g/m2]")),
        perZone(".Act.AccumulatedMass", d0, act("accumulated solids mass [g]")),
        perChannel(".Act.AirFlow", act("calculated air flow feedbacks [l/min]")),
        perZone(".Act.AtomizingAirFlow", d0, act("atomizing air flow feedbacks [l/min]")),
        perZone(".Act.CombinedAirFlows", d0, act("combined air flows feedbacks [l/min]")),
        perZone(".Act.DosageAirFlow", d0, act("dosage air flow feedbacks [l/min]")),
        one(".Act.FeedingPressure", 6.0, act("pressure of input air feeding line")),
        row(".Act.FeedingPressures", f, 6.0, act("pressures of input air feeding lines")),
        one(".Act.FeedingValve", true, act("main air feeding valve")),
        one(".Act.FluidizationShaker", off, act("fluidization shaker")),
        one(".Act.FluidizationValve", off, act("fluidization valve")),
        one(".Act.HighVoltage", true, act("high voltage enable")),
        one(".Act.MachineSpeed", 400.0, act("machine speed [m/min]")),
        matrix(".Act.MaximumFlow", 3, 1, d0, act("maximum (theoretical) flow at given usable pressure")),
        perZone(".Act.MeasuredMass", d0, act("measured solids mass [g]")),
        perZone(".Act.Percentage", d0, act("percentage feedbacks [%]")),
        perChannel(".Act.Pressure", act("pressure feedbacks [bar]")),
        one(".Act.PressureCalibration", off, act("calibation of all pressure sensors, closes all valves!")),
        perChannel(".Act.PressureDiff", act("pressure feedback differences [bar]")),
        one(".Act.SheetWidth", 3000.0, act("sheet width [mm]")),
        perZone(".Act.SolidsAirFlow", d0, act("solids air flow feedbacks [l/min]")),
        perZone(".Act.SolidsFlow", d0, act("solids flow feedbacks [g/min]")),
        one(".Act.SolidsFlowCalibration", off, act("calibation of solids flow sensors, requires manual sampling!")),
        one(".Act.SolidsFlowSampleTime", d0, act("sample time for calibation of solids flow sensors")),
        perZone(".Act.SolidsWeight", d0, act("solids weight feedbacks [g/m2]")),
        perZone(".Act.StatusBits", 2, act("zone status bits")),
        one(".Act.SystemEnable", 0, act("system enable")),
        one(".Act.SystemRetracted", 1, act("system retracted")),
        one(".Act.SystemRunning", off, act("system running")),
        one(".Act.SystemStandby", off, act("system standby")),
        row(".EtherCat.AnalogInputs", s.analogInputs(), u0, act("EtherCAT EL3058 analog inputs")),
        row(".EtherCat.AnalogOutputs", qMax(1, s.aoModules * 2), u0, act("EtherCAT EL4022 analog outputs")),
        values(".EtherCat.BusConfig.Act", 6, 256, filled(6 * 256, QVariant(0)),
               act("EtherCAT EK9000 bus configuration actual, column 1=Type, 2=Class, 3=InAddr, 4=InWords, "
                   "5=OutAddr, 6=OutWords")),
        values(".EtherCat.BusConfig.Ref", 2, 256, busReference(s),
               set("EtherCAT EK9000 bus configuration reference, column 1=Type, 2=Enable")),
        row(".EtherCat.DigitalInputs", qMax(1, s.diModules), u0, act("EtherCAT EL1008 digital inputs")),
        row(".EtherCat.DigitalOutputs", qMax(1, s.doModules), u0, act("EtherCAT EL2008 digital outputs")),
        values(".EtherCat.ModuleList", 4, 10, moduleList(),
               set("EtherCAT EK9000 bus module list, column 1=PN, 2=Class, 3=InWords, 4=OutWords")),
        values(".EtherCat.ModuleNames", 10, 1, moduleNames(), set("EtherCAT EK9000 bus module names")),
        row(".EtherCat.PWMOutputs", s.pwmOutputs(), u0, act("EtherCAT EL2502 PWM outputs")),
    };
}

namespace {

// What the driver holds in force per tag: the values a refused write leaves standing.
using InForce = QHash<QString, JorvVArray>;

// Text passes when it converts, but infinities and NaN do not. The number is written in both
// cases, so use it only when the result is true.
bool isNumber(const QVariant &value, double *number)
{
    bool ok = false;
    *number = value.toDouble(&ok);
    return ok && std::isfinite(*number);
}

} // namespace

QMetaObject::Connection playDriverCorrections(FakePublisher &publisher, const Shape &shape)
{
    FakePublisher *p = &publisher;
    // The handler outlives this call, so the record is held by a shared pointer that the lambda
    // copies, and it lives as long as the connection.
    auto held = std::make_shared<InForce>();
    for (const FakeTag &tag : tags(shape))
        held->insert(tag.suffix, tag.values);
    // With the publisher as context object the connection ends when the publisher is destroyed;
    // the returned handle lets a test end it sooner.
    return QObject::connect(p, &FakePublisher::writeRequested, p,
                            [p, held](const QString &name, const JorvVArray &, int) {
        const QString suffix = name.mid(p->prefix().size());
        // The whole tag is read back, as a write may cover only some elements from an index on. A
        // refused write also arrives here, and then this gives the values the publisher kept.
        JorvVArray written = p->values(suffix);
        JorvVArray &kept = (*held)[suffix];
        // Notes the value in force, then updates the publisher only when it differs from what is
        // stored, so an accepted write is not published a second time.
        auto publish = [&](const JorvVArray &values) {
            kept = values;
            if (values != written)
                p->update(suffix, values);
        };
        // Every element a number (others keep the value in force), replaced when near 0.
        auto numbers = [&](double nearZero = 0.0, double fallback = 0.0) {
            // With the default limit of 0.0 no value counts as near zero. numbers(0.001, 163.835)
            // turns 0.0005 and -0.0005 into 163.835, but leaves 0.001 and -5 alone.
            JorvVArray taken = written;
            for (int i = 0; i < taken.size(); ++i) {
                double v = 0.0;
                // A bad element falls back alone: with 1, 2, 3 in force, a write of 4, x, 6 gives
                // 4, 2, 6.
                if (!isNumber(taken.at(i), &v))
                    taken[i] = kept.value(i, QVariant(0.0));
                else
                    taken[i] = QVariant(std::fabs(v) < nearZero ? fallback : v);
            }
            publish(taken);
        };
        auto number = [&](double low, double high) {
            double v = 0.0;
            // v means something only once isNumber() has passed, so that test stays first. The
            // limits are included: for 0 to 10, a 10 is taken, while 10.5 leaves the former value
            // in force.
            publish(isNumber(written.value(0), &v) && v >= low && v <= high ? JorvVArray{QVariant(v)} : kept);
        };
        auto mask = [&](uint fallback) {
            bool ok = false;
            // Base 0 lets the prefix choose: 64, 0x40 and octal 0100 all give 64. Blank, negative
            // or unreadable text gives the fallback, not the former mask, while a plain 0 is taken
            // as 0.
            const uint v = written.value(0).toString().trimmed().toUInt(&ok, 0);
            publish(JorvVArray{QVariant(ok ? v : fallback)});
        };
        // numbers() goes by the element count, so the three-column pressure offsets and the
        // per-group feeding offsets fit in this list too.
        static const QStringList perZone{
            QStringLiteral(".Set.SolidsWeight"),      QStringLiteral(".Set.Percentage"),
            QStringLiteral(".Set.AtomizingAirFlow"),  QStringLiteral(".Set.CombinedAirFlows"),
            QStringLiteral(".Set.SolidsFlowOffset"),  QStringLiteral(".Act.MeasuredMass"),
            QStringLiteral(".Set.PressureOffset"),    QStringLiteral(".Set.FeedingOffset")};
        if (perZone.contains(suffix)) {
            numbers();
        } else if (suffix == QLatin1String(".Set.SolidsFlowSlope")) {
            numbers(0.001, 163.835);
        } else if (suffix == QLatin1String(".Act.MachineSpeed") || suffix == QLatin1String(".Act.SheetWidth")) {
            // Infinite limits let each finite number through, so only non-numbers are turned down.
            number(-HUGE_VAL, HUGE_VAL);
        } else if (suffix == QLatin1String(".Act.FeedingPressure")) {
            number(0.0, 10.0);
            // The group pressures follow the single one. kept is read after number() has settled
            // it, so with three groups a write of 7.5 gives 7.5 three times, and a rejected 12
            // gives the former pressure.
            const JorvVArray groups = p->values(QStringLiteral(".Act.FeedingPressures"));
            p->update(QStringLiteral(".Act.FeedingPressures"), cd::filled(int(groups.size()), kept.value(0)));
        } else if (suffix == QLatin1String(".Act.SystemEnable")) {
            bool ok = false;
            const int v = written.value(0).toInt(&ok);
            publish(ok ? JorvVArray{QVariant(v)} : kept);
        } else if (suffix == QLatin1String(".Link.PollCycle")) {
            bool ok = false;
            const int v = written.value(0).toString().trimmed().toInt(&ok);
            // Text that is no number keeps the former cycle, whereas a number outside 0 to 10000
            // becomes the default: 15000 and -1 both give 200, and 0 stays.
            publish(!ok ? kept : JorvVArray{QVariant(v < 0 || v > 10000 ? 200 : v)});
        } else if (suffix == QLatin1String(".Setup.PositionSlope")) {
            numbers(0.001, 98.301);
        } else if (suffix == QLatin1String(".Setup.PressureSlope")) {
            numbers(0.001, 3276.7);
        } else if (suffix == QLatin1String(".Setup.SolidsWeightSlope")) {
            // The limit is far lower here because the default itself is just 0.001: a slope of
            // 0.0005 stands, where the other slopes' limit would replace it.
            numbers(1e-6, 0.001);
        } else if (suffix == QLatin1String(".Setup.InterlockEnableMask")) {
            mask(64u);
        } else if (suffix == QLatin1String(".Setup.InterlockPolarityMask")) {
            mask(0u);
        } else if (kept.value(0).userType() == QMetaType::Bool) {
            // The type in force decides, not the written one, so text becomes a bool again:
            // "false", "0" and empty text give false, other text true.
            JorvVArray taken = written;
            for (QVariant &v : taken)
                v = QVariant(v.toBool());
            publish(taken);
        } else {
            // No rule applies to the remaining tags, so the stored write stands and is only noted
            // as the value in force.
            kept = written;
        }
    });
}

} // namespace solidsspray
} // namespace guitest
