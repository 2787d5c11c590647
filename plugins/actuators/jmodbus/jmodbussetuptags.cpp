// The setup and parameter tags: scaling, the simulation switch, the per-zone setpoints and
// working parameters, and the per-slave parameters. Each handler copies accepted values into
// the working copy, which the next poll cycle sends.
#include "jmodbusinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/handlersteps.h>

#include <cmath>

namespace jvl {

struct JModBusInstance::SetupTags
{
    using I = JModBusInstance;
    using C = JModBusCommon;

    template <JorvIntArray JModBusCommon::*Field>
    static void updateInts(I &t, const TagUpdate &u)
    {
        TakeElements(u, t.m_c.*Field);
    }
    template <JorvDoubleArray JModBusCommon::*Field>
    static void updateDoubles(I &t, const TagUpdate &u)
    {
        TakeElements(u, t.m_c.*Field);
    }

    // The values of the write blocks go out in register words, which the slaves read signed
    // or unsigned (-32768..65535). A written number beyond its word is held at the nearer
    // end, which the slaves get and the tag then shows, with one line; an element that is no
    // number leaves its zone as it is, with one line, the others are taken and the tag shows
    // the values in force. Numbers are taken as the slaves' integers are: a double is rounded.
    template <JorvIntArray JModBusCommon::*Field>
    static void updateWords(I &t, const TagUpdate &u)
    {
        takeHeldWords(t, u, t.m_c.*Field, 1, true, QStringLiteral("a register word"));
    }
    // The same, one value a slave.
    template <JorvIntArray JModBusCommon::*Field>
    static void updateSlaveWords(I &t, const TagUpdate &u)
    {
        takeHeldWords(t, u, t.m_c.*Field, 1, true, QStringLiteral("a register word"), QStringLiteral("its slave"));
    }
    // Tenths of percent and rps go out x 100, rounded.
    template <JorvDoubleArray JModBusCommon::*Field>
    static void updateHundredths(I &t, const TagUpdate &u)
    {
        takeHeldWords(t, u, t.m_c.*Field, 100, false, QStringLiteral("a register word in hundredths"));
    }
    // Whole percent x 100: a written 95.6 is kept as 96.0 (the held values are whole already).
    static void updateOpenAlarmLimit(I &t, const TagUpdate &u)
    {
        takeHeldWords(t, u, t.m_c.openAlarmLimit, 100, true, QStringLiteral("a register word in hundredths"));
    }

    // The elements of the write from index on, each with scale register units to one, held
    // within the word (at a whole number where the values are whole); see updateWords. `whose`
    // names the position an element that is no number leaves as it is.
    template <typename Array>
    static void takeHeldWords(I &t, const TagUpdate &u, Array &held, int scale, bool whole, const QString &what,
                              const QString &whose = QStringLiteral("its zone"))
    {
        if (u.index < 0)
            return;
        const elements::WireField &field = C::kWordField;
        Array values = held;
        int clamped = 0;
        int first = -1;
        QVector<int> left;
        for (int k = 0; k < u.values.size() && u.index + k < int(values.size()); ++k) {
            if (!elements::IsNumber(u.values.at(k))) {
                left.append(k);
                continue;
            }
            double v = 0.0;
            if (!elements::ToDouble(u.values.at(k), &v)) {
                LogUnfitElement(t, u.tag->getName(), u.index + k, u.values.at(k), field, what);
                u.tag->UpdateChanged(held, 0, 0, QVariant(QString()), 2);
                return;
            }
            // A whole number rounded as Qt takes an element to an int, which rounds a float in
            // float; one beyond an int lies beyond the word and is held anyway.
            int asInt = 0;
            const double number = !whole                                     ? v
                                  : elements::ToInt(u.values.at(k), &asInt) ? double(asInt)
                                                                            : std::floor(v + 0.5);
            const double word = std::floor(number * scale + 0.5);
            const double inWord = qBound(double(field.lowest), word, double(field.highest));
            const double end = whole ? std::trunc(inWord / scale) : inWord / scale;
            values[u.index + k] = typename Array::value_type(inWord == word ? number : end);
            if (inWord != word && clamped++ == 0)
                first = k;
        }
        held = values;
        if (clamped > 0)
            t.Log(1, QStringLiteral("*** %1 [%2] <%3> is beyond %4 (%5): %6 sent%7 ***")
                         .arg(u.tag->getName()).arg(u.index + first)
                         .arg(u.values.at(first).toString(), what, field.Describe())
                         .arg(double(held[u.index + first]))
                         .arg(clamped > 1 ? QStringLiteral(", and %1 more held").arg(clamped - 1) : QString()));
        for (int k : left)
            t.Log(1, elements::NoNumberLine(u.tag->getName(), u.index + k, u.values.at(k), whose));
        if (clamped > 0 || !left.isEmpty())
            u.tag->UpdateChanged(held, 0, 0, QVariant(QString()), 2);
    }
    // A scalar: taken from the first value of a write at index 0, as the elements convert.
    static void takeFirst(const TagUpdate &u, double &held)
    {
        JorvDoubleArray one{held};
        TakeElements(u, one);
        held = one[0];
    }
    // A position limit also limits every later set-point write.
    template <double JModBusCommon::*Field>
    static void updatePositionLimit(I &t, const TagUpdate &u)
    {
        updateScalar<Field>(t, u);
        t.SetPositionLimits(t.m_c.positionMinimum, t.m_c.positionMaximum);
    }
    template <double JModBusCommon::*Field>
    static void updateScalar(I &t, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.isEmpty())
            return;
        takeFirst(u, t.m_c.*Field);
    }
    // A slope of (almost) zero would divide the measured words by zero.
    static void updateSlope(I &t, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.isEmpty())
            return;
        takeFirst(u, t.m_c.positionSlope);
        if (std::fabs(t.m_c.positionSlope) < 0.001) {
            t.Log(1, QStringLiteral("%1 %2 is too small, 100.0 taken").arg(u.tag->getName()).arg(t.m_c.positionSlope));
            t.m_c.positionSlope = 100.0;
            u.tag->Update(QVariant(100.0), 0, QStringLiteral("publisher"));
        }
    }
    // At start: the mode of this run, shown by the tag.
    static void takeSimulationMode(I &t, const TagUpdate &u)
    {
        if (!u.values.isEmpty())
            t.m_c.simulationMode = u.values.at(0).toBool();
        u.tag->UpdateChanged(t.m_c.simulationMode, 0, QVariant());
    }
    // Like the link settings, the mode is taken at start: a running line is not switched
    // between slaves and simulation under the writer's feet.
    static void simulationModeWritten(I &t, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.isEmpty())
            return;
        t.Log(1, QStringLiteral("simulation mode %1 written by '%2', applied at the next start")
                     .arg(u.values.at(0).toBool() ? QStringLiteral("on") : QStringLiteral("off"))
                     .arg(u.updater.toString()));
    }
    static JorvVArray defaultAddresses(const I &t)
    {
        JorvVArray values;
        for (int z = 0; z < t.m_c.nbrZones; ++z)
            values << QVariant(z + 1);
        return values;
    }
    // Simulated, every zone starts near the middle of its range on the setpoint's grid.
    static JorvVArray initialSetpoints(const I &t)
    {
        JorvVArray values;
        if (!t.m_c.simulationMode)
            return values;
        algo::Random15 &random = const_cast<I &>(t).m_random;
        const double span = t.m_c.positionMaximum - t.m_c.positionMinimum;
        const double slope = t.m_c.positionSlope;
        for (int z = 0; z < t.m_c.nbrZones; ++z) {
            const double p = 0.1 * span * random.normal() + 0.5 * span + t.m_c.positionMinimum;
            values << QVariant(std::floor(p * slope + 0.5) / slope);
        }
        return values;
    }

    static void create(I &t);
};

namespace {

using I = JModBusInstance;
using Spec = TagSpecFor<I>;
using Set = JModBusInstance::SetupTags;
using C = JModBusCommon;

Spec Stored(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description);
}

Spec PerZone(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredResizable, type, std::move(initial), description).columns(1, I::Zones);
}

Spec PerSlave(const char *suffix, int initial, const char *description)
{
    return Spec(suffix, TagKind::StoredResizable, QMetaType::Int, initial, description).columns(1, I::Slaves);
}

const Spec kSetup[] = {
    Spec(".Setup.AddressTable", TagKind::StoredResizable, QMetaType::Int, 0,
         "JModBus actuator setup data: address assignment table")
        .rows(1, I::Zones)
        .initialValues(&Set::defaultAddresses)
        .handler(&Set::updateInts<&C::addressTable>),
    Stored(".Setup.SimulationMode", QMetaType::Bool, false,
           "JModBus actuator setup data: simulation mode for actuator communication [false]")
        .created(&Set::takeSimulationMode)
        .handler(&Set::simulationModeWritten)
        .notPrimed(),
    Stored(".Setup.PositionSlope", QMetaType::Double, 100.0,
           "JModBus actuator setup data: slope for position scaling [100.0]")
        .handler(&Set::updateSlope),
    Stored(".Setup.PositionOffset", QMetaType::Double, 0.0,
           "JModBus actuator setup data: offset for position scaling [0.0]")
        .handler(&Set::updateScalar<&C::positionOffset>),
    Stored(".Setup.PositionMinimum", QMetaType::Double, 0.0,
           "JModBus actuator setup data: minimum actuator position [0.0]")
        .handler(&Set::updatePositionLimit<&C::positionMinimum>),
    Stored(".Setup.PositionMaximum", QMetaType::Double, 100.0,
           "JModBus actuator setup data: maximum actuator position [100.0]")
        .handler(&Set::updatePositionLimit<&C::positionMaximum>),
    Stored(".Setup.PositionDeadBand", QMetaType::Double, 0.5,
           "JModBus actuator setup data: actuator position deadband [0.5]")
        .handler(&Set::updateScalar<&C::positionDeadBand>),
    PerZone(".Set.Position", QMetaType::Double, 0.0, "JModBus actuator setup data: position setpoint [%]")
        .initialValues(&Set::initialSetpoints)
        .limitedToPositions()
        .handler(&Set::updateDoubles<&C::setpoints>),
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, 10, "JModBus actuator setup data: command")
        .columns(1, I::Zones)
        .primed()
        .handler(&Set::updateInts<&C::commands>),
    PerZone(".Set.ResetFaults", QMetaType::Int, 0,
            "JModBus actuator setup data: reset faults [0], 1 activates, per zone")
        .handler(&Set::updateWords<&C::resetFaults>),
    PerZone(".Set.ZeroDrift", QMetaType::Int, 0, "JModBus actuator setup data: zero drift [0], 1 activates, per zone")
        .handler(&Set::updateWords<&C::zeroDrift>),
    PerZone(".Set.AutoResetEnable", QMetaType::Int, 1,
            "JModBus actuator setup data: auto reset enable [1], 1 activates, per zone")
        .handler(&Set::updateWords<&C::autoResetEnable>),
    PerZone(".Set.AutoResetManual", QMetaType::Int, 0,
            "JModBus actuator setup data: auto reset manual [0], rising edge activates, per zone")
        .handler(&Set::updateWords<&C::autoResetManual>),
    PerZone(".Set.ExtraPulsesFaultLimit", QMetaType::Int, 4,
            "JModBus actuator setup data: extra pulses fault limit [4], per zone")
        .handler(&Set::updateWords<&C::extraPulsesFaultLimit>),
    PerZone(".Set.OpenOrCloseStopLimit", QMetaType::Int, 2000,
            "JModBus actuator setup data: open or close stop limit [2000ms], per zone")
        .handler(&Set::updateWords<&C::openOrCloseStopLimit>),
    PerZone(".Set.DriftAlarmLimit", QMetaType::Int, 5, "JModBus actuator setup data: drift alarm limit [5], per zone")
        .handler(&Set::updateWords<&C::driftAlarmLimit>),
    PerZone(".Set.SetOpenAlarmLimit", QMetaType::Double, 95.0,
            "JModBus actuator setup data: open alarm limit [95%], per zone")
        .handler(&Set::updateOpenAlarmLimit),
    PerZone(".Set.StartCalibration", QMetaType::Int, 0,
            "JModBus actuator setup data: start calibration, rising edge activates, per zone")
        .handler(&Set::updateWords<&C::startCalibration>),
    PerZone(".Set.StopCalibration", QMetaType::Int, 0,
            "JModBus actuator setup data: stop calibration, rising edge activates, per zone")
        .handler(&Set::updateWords<&C::stopCalibration>),
    PerZone(".Set.PulseControlEnable", QMetaType::Int, 1,
            "JModBus actuator setup data: pulse control enable [1], per zone")
        .handler(&Set::updateWords<&C::pulseControlEnable>),
    PerZone(".Set.Hysteresis", QMetaType::Double, 0.9, "JModBus actuator setup data: hysteresis [0.9%], per zone")
        .handler(&Set::updateHundredths<&C::hysteresis>),
    PerZone(".Set.MotorSpeed", QMetaType::Double, 2.0, "JModBus actuator setup data: motor speed [2.0 rps], per zone")
        .handler(&Set::updateHundredths<&C::motorSpeed>),
    PerZone(".Set.PulsesFullStroke", QMetaType::Int, 300,
            "JModBus actuator setup data: pulses full stroke [300], per zone")
        .handler(&Set::updateWords<&C::pulsesFullStroke>),
    PerZone(".Set.BeamPosition", QMetaType::Int, 1,
            "JModBus actuator setup data: beam position, 0=open, 1=closed, per zone")
        .handler(&Set::updateWords<&C::beamPosition>),
    PerSlave(".Set.Parameter.16", 0,
             "JModBus actuator setup data: parameter 16 [0], per slave, so far unknown functionality")
        .handler(&Set::updateSlaveWords<&C::parameter16>),
    PerSlave(".Set.Parameter.17", 50,
             "JModBus actuator setup data: parameter 17 [50], per slave, so far unknown functionality")
        .handler(&Set::updateSlaveWords<&C::parameter17>),
    PerSlave(".Set.Parameter.18", 100,
             "JModBus actuator setup data: parameter 18 [100], per slave, so far unknown functionality")
        .handler(&Set::updateSlaveWords<&C::parameter18>),
};

} // namespace

void JModBusInstance::SetupTags::create(I &t)
{
    ResetArray(t.m_c.addressTable, t.m_c.nbrZones, 0);
    t.CreateTags(TagTable(kSetup));
}

} // namespace jvl
