// The actual-data tags: the zones' feedback, the coupler's process images and the bus table
// derived from the reference configuration, the calibration requests, the feeding pressure,
// the maximum flows and the machine signals of the beam.
#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/ek9000images.h>
#include <jorvlib/elementconversions.h>

namespace jvl {

using Tags = SolidsSprayInstance::TagSet;

namespace {

using I = SolidsSprayInstance;
using Spec = TagSpecFor<I>;
using B = SolidsSprayBeam;
using K = SolidsSprayCoupler;
using Out = ek9000::OutputImage;

// The highest actuator status code a zone may be given.
const int kMaxStatus = 23;

#define SS_ACT "Jorv SolidsSpray actuator actual data: "

// Published by the poll cycle only; every start begins from the initial value.
Spec Feedback(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description).columns(1, I::Zones);
}

Spec ChannelFeedback(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::Volatile, QMetaType::Double, 0.0, description).columns(3).rows(1, I::Zones);
}

Spec Image(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description);
}

template <auto Flag, quint16 Bit>
Spec Signal(const char *suffix, bool initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Bool, initial, description)
        .handler(&Tags::updateSignal<Flag, Bit>, TagSignal::EveryUpdate, kHandlerLogs);
}

template <auto Field>
Spec BeamNumber(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description)
        .handler(&Tags::updateBeamNumber<Field>, TagSignal::WriteRequest, kHandlerLogs);
}

const Spec kActual[] = {
    Feedback(".Act.Percentage", QMetaType::Double, 0.0, SS_ACT "percentage feedbacks [%]")
        .initialValues(&Tags::startActPercentages)
        .created(&Tags::takeActPercentages),
    ChannelFeedback(".Act.Pressure", SS_ACT "pressure feedbacks [bar]"),
    ChannelFeedback(".Act.PressureDiff", SS_ACT "pressure feedback differences [bar]"),
    ChannelFeedback(".Act.AirFlow", SS_ACT "calculated air flow feedbacks [l/min]"),
    Feedback(".Act.SolidsAirFlow", QMetaType::Double, 0.0, SS_ACT "solids air flow feedbacks [l/min]"),
    Feedback(".Act.DosageAirFlow", QMetaType::Double, 0.0, SS_ACT "dosage air flow feedbacks [l/min]"),
    Feedback(".Act.CombinedAirFlows", QMetaType::Double, 0.0, SS_ACT "combined air flows feedbacks [l/min]"),
    Feedback(".Act.AtomizingAirFlow", QMetaType::Double, 0.0, SS_ACT "atomizing air flow feedbacks [l/min]"),
    Feedback(".Act.SolidsFlow", QMetaType::Double, 0.0, SS_ACT "solids flow feedbacks [g/min]"),
    Feedback(".Act.AccumulatedMass", QMetaType::Double, 0.0, SS_ACT "accumulated solids mass [g]"),
    Feedback(".Act.MeasuredMass", QMetaType::Double, 0.0, SS_ACT "measured solids mass [g]")
        .handler(&Tags::updateMeasuredMass, TagSignal::EveryUpdate, kHandlerLogs),
    Feedback(".Act.SolidsWeight", QMetaType::Double, 0.0, SS_ACT "solids weight feedbacks [g/m2]"),
    Feedback(".Act.Status", QMetaType::Int, SolidsSprayZones::kNoResponse, SS_ACT "actuator status")
        .handler(&Tags::updateStatus, TagSignal::WriteRequest, kHandlerLogs),
    Feedback(".Act.StatusBits", QMetaType::Int, SolidsSprayZones::kZoneFailed,
             SS_ACT "status bits. Please see the appropriate documentation"),

    Image(".EtherCat.BusConfig.Act", QMetaType::Int, 0,
          SS_ACT "EtherCAT EK9000 bus configuration actual, column 1=Type, 2=Class, 3=InAddr, 4=InWords, "
                 "5=OutAddr, 6=OutWords")
        .columns(K::kBusActColumns)
        .rows(K::kBusRows)
        .initialValues(&Tags::busConfigAct)
        .created(&Tags::takeBusConfig),
    Image(".EtherCat.DigitalInputs", QMetaType::UInt, 0u, SS_ACT "EtherCAT EL1008 digital inputs")
        .columns(1, I::DigitalInputWords),
    Image(".EtherCat.DigitalOutputs", QMetaType::UInt, 0u, SS_ACT "EtherCAT EL2008 digital outputs")
        .columns(1, I::DigitalOutputWords)
        .handler(&Tags::updateImage<&K::digitalOutputs, Out::Digital>, TagSignal::WriteRequest, kHandlerLogs),
    Image(".EtherCat.PWMOutputs", QMetaType::UInt, 0u, SS_ACT "EtherCAT EL2502 PWM outputs")
        .columns(1, I::PwmWords)
        .handler(&Tags::updateImage<&K::pwmOutputs, Out::Pwm>, TagSignal::WriteRequest, kHandlerLogs),
    Image(".EtherCat.AnalogInputs", QMetaType::UInt, 0u, SS_ACT "EtherCAT EL3058 analog inputs")
        .columns(1, I::AnalogChannels),
    Image(".EtherCat.AnalogStatus", QMetaType::UInt, 0u, SS_ACT "EtherCAT EL3058 analog status")
        .columns(1, I::AnalogChannels),
    Image(".EtherCat.AnalogFiltered", QMetaType::Double, 0.0, SS_ACT "EtherCAT EL3058 filtered analog inputs")
        .columns(1, I::AnalogChannels),
    // Kept across restarts; the coupler's own outputs are read back when the link is set up.
    Spec(".EtherCat.AnalogOutputs", TagKind::StoredResizable, QMetaType::UInt, 0u,
         SS_ACT "EtherCAT EL4022 analog outputs")
        .columns(1, I::AnalogOutputWords)
        .handler(&Tags::updateImage<&K::analogOutputs, Out::Analog>, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),

    Spec(".Act.PressureCalibration", TagKind::RestoredOnly, QMetaType::Bool, false,
         SS_ACT "calibation of all pressure sensors, closes all valves!")
        .handler(&Tags::updatePressureCalibration, TagSignal::EveryUpdate, kHandlerLogs),
    Spec(".Act.SolidsFlowCalibration", TagKind::RestoredOnly, QMetaType::Bool, false,
         SS_ACT "calibation of solids flow sensors, requires manual sampling!")
        .handler(&Tags::updateSolidsFlowCalibration, TagSignal::EveryUpdate, kHandlerLogs),
    Spec(".Act.SolidsFlowSampleTime", TagKind::RestoredOnly, QMetaType::Double, 0.0,
         SS_ACT "sample time for calibation of solids flow sensors"),
    Spec(".Act.FeedingPressure", TagKind::StoredResizable, QMetaType::Double, B::kDefaultFeedingPressure,
         SS_ACT "pressure of input air feeding line")
        .handler(&Tags::updateFeedingPressure, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Act.FeedingPressures", TagKind::Volatile, QMetaType::Double, B::kDefaultFeedingPressure,
         SS_ACT "pressures of input air feeding lines")
        .columns(1, I::FeedGroups)
        .initialValues(&Tags::feedingPressures)
        .created(&Tags::takeFeedingPressures),
    Spec(".Act.MaximumFlow", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         SS_ACT "maximum (theoretical) flow at given usable pressure")
        .columns(3)
        .created(&Tags::takeMaximumFlows),

    Signal<&B::feedingValve, 0x01>(".Act.FeedingValve", true, SS_ACT "feeding valve"),
    Signal<&B::highVoltage, 0x02>(".Act.HighVoltage", true, SS_ACT "high voltage"),
    Signal<&B::fluidizationValve, 0x04>(".Act.FluidizationValve", false, SS_ACT "fluidization valve"),
    Signal<&B::fluidizationShaker, 0x08>(".Act.FluidizationShaker", false, SS_ACT "fluidization shaker"),
    Signal<&B::systemStandby, 0x10>(".Act.SystemStandby", false, SS_ACT "system standby"),
    BeamNumber<&B::systemEnable>(".Act.SystemEnable", QMetaType::Int, 0, SS_ACT "system enable"),
    Spec(".Act.SystemRunning", TagKind::Volatile, QMetaType::Bool, false, SS_ACT "system running"),
    Spec(".Act.SystemRetracted", TagKind::StoredConfiguration, QMetaType::Int, 1, SS_ACT "system retracted"),
    BeamNumber<&B::machineSpeed>(".Act.MachineSpeed", QMetaType::Double, 400.0, SS_ACT "machine speed"),
    BeamNumber<&B::sheetWidth>(".Act.SheetWidth", QMetaType::Double, 3000.0, SS_ACT "sheet width"),
};

#undef SS_ACT

bool TakeNumber(const QVariant &v, double *out)
{
    return Tags::toDouble(v, out);
}

bool TakeNumber(const QVariant &v, int *out)
{
    return Tags::toInt(v, out);
}

bool ToStatus(const QVariant &v, int *out)
{
    return Tags::toInt(v, out) && *out >= 0 && *out <= kMaxStatus;
}

} // namespace

TagTable Tags::actual()
{
    return TagTable(kActual);
}

// Reference types count the module-list rows from 1.
JorvIntArray Tags::busTable(const I &t, int *inputWords, int *outputWords, int *refused)
{
    ek9000::BusTotals totals;
    JorvIntArray act = ek9000::BusTable(t.m_coupler.busConfigRef, t.m_coupler.moduleList, 1, &totals);
    *inputWords = totals.inputWords;
    *outputWords = totals.outputWords;
    *refused = totals.refused;
    return act;
}

JorvVArray Tags::busConfigAct(const I &t)
{
    int in = 0;
    int out = 0;
    int refused = 0;
    return toValues(busTable(t, &in, &out, &refused));
}

void Tags::takeBusConfig(I &t, const TagUpdate &)
{
    int refused = 0;
    t.m_coupler.busConfigAct = busTable(t, &t.m_coupler.inputWords, &t.m_coupler.outputWords, &refused);
    if (refused > 0) {
        qCWarning(lcSolidsSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("%1 bus positions name a module type beyond the %2 rows of the module list: left empty")
                   .arg(refused).arg(K::kModuleRows);
    }
    if (t.m_coupler.inputWords > K::kImageWords || t.m_coupler.outputWords > K::kImageWords) {
        qCWarning(lcSolidsSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("the bus needs %1 input and %2 output words; the coupler's images are exchanged up to "
                              "%3 words each")
                   .arg(t.m_coupler.inputWords).arg(t.m_coupler.outputWords).arg(K::kImageWords);
    }
    t.Log(0, QStringLiteral("EtherCatInputWords: %1 EtherCatOutputWords: %2")
                 .arg(t.m_coupler.inputWords).arg(t.m_coupler.outputWords));
}

// In simulation mode the zones start where their set-points are.
JorvVArray Tags::startActPercentages(const I &t)
{
    return t.m_setup.simulationMode ? toValues(t.m_zones.percentage) : JorvVArray();
}

void Tags::takeActPercentages(I &t, const TagUpdate &)
{
    if (t.m_setup.simulationMode)
        t.m_zones.actPercentage = t.m_zones.percentage;
}

JorvVArray Tags::feedingPressures(const I &t)
{
    JorvDoubleArray pressures;
    ResetArray(pressures, t.m_counts.feedGroups(), t.m_beam.feedingPressure);
    return toValues(pressures);
}

void Tags::takeFeedingPressures(I &t, const TagUpdate &)
{
    ResetArray(t.m_coupler.feedingPressures, t.m_counts.feedGroups(), t.m_beam.feedingPressure);
}

void Tags::takeMaximumFlows(I &t, const TagUpdate &)
{
    updateMaximumFlows(t, 0);
    updateMaximumFlows(t, 1);
}

void Tags::updateStatus(I &t, const TagUpdate &u)
{
    if (triggered(t, u, false))
        takeWindow(u, t.m_zones.status, &ToStatus);
}

void Tags::updateMeasuredMass(I &t, const TagUpdate &u)
{
    QWriteLocker lock(&t.m_dataLock);
    if (triggered(t, u, false))
        takeWindow(u, t.m_zones.actMeasuredMass, &toDouble);
}

void Tags::updateFeedingPressure(I &t, const TagUpdate &u)
{
    if (!triggered(t, u, true) || u.values.size() != 1)
        return;
    double v = 0.0;
    if (!toDouble(u.values.at(0), &v) || v < 0.0 || v > 10.0)
        return;
    t.Log(0, QStringLiteral("feeding-pressure=%1").arg(t.m_beam.feedingPressure));
    t.m_beam.feedingPressure = v;
    for (double &p : t.m_coupler.feedingPressures)
        p = v;
    publishOwn(t, ".Act.FeedingPressures", t.m_coupler.feedingPressures);
}

void Tags::updatePressureCalibration(I &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return;
    logWindow(t, u);
    if (u.index != 0 || u.values.size() != 1)
        return;
    bool requested = false;
    toBoolPlain(u.values.at(0), &requested);
    t.m_beam.pressureCalibration = requested;
    t.m_beam.pressureRest = requested || t.m_beam.systemRetracted != 0;
    if (requested)
        t.m_calibrationTimer.start();
    else
        t.m_calibrationTimer.stop();
}

void Tags::updateSolidsFlowCalibration(I &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return;
    logWindow(t, u);
    if (u.index == 0 && u.values.size() == 1)
        toBoolPlain(u.values.at(0), &t.m_beam.solidsFlowCalibration);
}

template <auto Field, ek9000::OutputImage Kind>
void Tags::updateImage(I &t, const TagUpdate &u)
{
    if (!triggered(t, u, false))
        return;
    // Raw outputs go to the coupler as they are (the poll cycle still applies the interlock
    // over them): who wrote them is kept in the log. A write with a word its field does not
    // hold is refused whole, never cut into a word the coupler would take; a text leaves its
    // word as it is and the others are taken.
    logWriter(t, u);
    ek9000::StoreOutputWords(t, t.m_coupler.*Field, u, Kind);
}

template <auto Field>
void Tags::updateBeamNumber(I &t, const TagUpdate &u)
{
    if (!triggered(t, u, true) || u.values.size() != 1)
        return;
    auto value = t.m_beam.*Field;
    if (TakeNumber(u.values.at(0), &value))
        t.m_beam.*Field = value;
}

template <auto Flag, quint16 Bit>
void Tags::updateSignal(I &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return;
    logWindow(t, u);
    if (u.index != 0 || u.values.size() != 1)
        return;
    bool &flag = t.m_beam.*Flag;
    toBoolPlain(u.values.at(0), &flag);
    quint16 &word = t.m_coupler.digitalOutputs[0];
    word = flag ? quint16(word | Bit) : quint16(word & ~Bit);
    publishOwn(t, ".EtherCat.DigitalOutputs", t.m_coupler.digitalOutputs);
}

} // namespace jvl
