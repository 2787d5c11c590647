// The actual-data tags: the zones' feedback and status, the coupler's images and the bus
// table derived from the reference configuration, the interlock state and the feed line's
// pressures and flows with the usable pressure and maximum flow derived from them.
#include "waterspraytags.h"

#include <jorvlib/vmath.h>

namespace jvl {

using Tags = WaterSprayInstance::TagSet;

namespace {

using I = WaterSprayInstance;
using Spec = TagSpecFor<I>;
using B = WaterSprayBeam;
using K = WaterSprayCoupler;
using Z = WaterSprayZones;
using Out = ek9000::OutputImage;

const int kMaxStatus = 23;

#define WS_ACT "Jorv WaterSpray actuator actual data: "

Spec Feedback(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description).columns(1, I::Zones);
}

Spec Image(const char *suffix, const char *description, int unit)
{
    return Spec(suffix, TagKind::Volatile, QMetaType::UInt, 0u, description).columns(1, unit);
}

bool ToStatus(const QVariant &v, int *out)
{
    return Tags::toInt(v, out) && *out >= 0 && *out <= kMaxStatus;
}

void UpdateStatus(I &t, const TagUpdate &u)
{
    Tags::updateZones<&Z::status>(t, u, &ToStatus);
}

template <typename T>
bool OneValue(I &t, const TagUpdate &u, T *out)
{
    return Tags::triggered(t, u, true) && u.values.size() == 1 && Tags::toDouble(u.values.at(0), out);
}

void UpdateBeamOperational(I &t, const TagUpdate &u)
{
    int v = 0;
    if (Tags::triggered(t, u, true) && u.values.size() == 1 && Tags::toInt(u.values.at(0), &v))
        Tags::setBeamOperational(t, v);
}

template <auto Field, int Maximum, bool Recompute>
void UpdateFeedLine(I &t, const TagUpdate &u)
{
    double v = 0.0;
    if (OneValue(t, u, &v) && v >= 0.0 && v <= Maximum)
        Tags::setFeedLine<Field, Recompute>(t, v);
}

JorvVArray UsablePressure(const I &t)
{
    return JorvVArray{t.Beam().usablePressure};
}

JorvVArray MaximumFlow(const I &t)
{
    return JorvVArray{t.Beam().maximumFlow};
}

JorvVArray TotalWaterFlow(const I &t)
{
    return JorvVArray{algo::vmath::Round(t.Counts().nbrZones * t.Beam().maximumFlow * 0.5, 1)};
}

JorvVArray ZoneWaterFlow(const I &t)
{
    return JorvVArray{algo::vmath::Round(t.Beam().maximumFlow * 0.5, 1)};
}

JorvVArray FeedingPressure(const I &t)
{
    return JorvVArray{t.Beam().feedingPressure};
}

JorvVArray CounterPressure(const I &t)
{
    return JorvVArray{t.Beam().counterPressure};
}

const Spec kActual[] = {
    Feedback(".Act.Position", QMetaType::Double, 0.0, WS_ACT "position feedback [%]")
        .initialValues(&Tags::startActPositions)
        .created(&Tags::takeActPositions),
    Feedback(".Act.Pressure", QMetaType::Double, 0.0, WS_ACT "pressure feedback [bar]"),
    Feedback(".Act.CalculatedFlow", QMetaType::Double, 0.0, WS_ACT "calculated flow [ml/min]"),
    Feedback(".Act.Status", QMetaType::Int, Z::kNoResponse, WS_ACT "actuator status")
        .handler(&UpdateStatus, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),
    Feedback(".Act.StatusBits", QMetaType::Int, Z::kFailed, WS_ACT "status bits. Please see the appropriate documentation"),
    Spec(".EtherCat.BusConfig.Act", TagKind::Volatile, QMetaType::Int, 0,
         WS_ACT "EtherCAT EK9000 bus configuration actual, column 1=Type, 2=Class, 3=InAddr, 4=InWords, "
                "5=OutAddr, 6=OutWords")
        .columns(K::kBusActColumns)
        .rows(K::kBusRows)
        .initialValues(&Tags::busConfigAct)
        .created(&Tags::takeBusConfig),
    Image(".EtherCat.DigitalInputs", WS_ACT "EtherCAT EL1008 digital inputs", I::DigitalInputWords),
    Image(".EtherCat.DigitalOutputs", WS_ACT "EtherCAT EL2008 digital outputs", I::DigitalOutputWords)
        .handler(&Tags::updateOutputs<&K::digitalOutputs, Out::Digital>, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),
    Image(".EtherCat.PWMOutputs", WS_ACT "EtherCAT EL2502 PWM outputs", I::PwmWords)
        .handler(&Tags::updateOutputs<&K::pwmOutputs, Out::Pwm>, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),
    Image(".EtherCat.AnalogInputs", WS_ACT "EtherCAT EL3058 analog inputs & status", I::AnalogChannels),
    // Kept across restarts; the image itself starts from the coupler's read-back.
    Spec(".EtherCat.AnalogOutputs", TagKind::StoredResizable, QMetaType::UInt, 0u,
         WS_ACT "EtherCAT EL4022 analog outputs")
        .columns(1, I::AnalogOutputWords)
        .handler(&Tags::updateOutputs<&K::analogOutputs, Out::Analog>, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),
    Spec(".Act.SystemRetracted", TagKind::StoredConfiguration, QMetaType::Int, 1, WS_ACT "system retracted"),
    Spec(".Act.BeamOperational", TagKind::StoredConfiguration, QMetaType::Int, 0, WS_ACT "beam operational")
        .handler(&UpdateBeamOperational, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Act.FeedingPressure", TagKind::StoredResizable, QMetaType::Double, 5.0,
         WS_ACT "pressure of input water feeding line")
        .initialValues(&FeedingPressure)
        .handler(&UpdateFeedLine<&B::feedingPressure, 10, true>, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Act.UsablePressure", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         WS_ACT "usable pressure, about 75% of the feeding pressure")
        .initialValues(&UsablePressure),
    Spec(".Act.CounterPressure", TagKind::StoredResizable, QMetaType::Double, 1.0,
         WS_ACT "pressure of beam air counter pressure")
        .initialValues(&CounterPressure)
        .handler(&UpdateFeedLine<&B::counterPressure, 10, true>, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Act.MaximumFlow", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         WS_ACT "maximum (theoretical) flow at given usable pressure")
        .initialValues(&MaximumFlow)
        .created(&Tags::publishPressures),
    Spec(".Act.TotalWaterFlow", TagKind::StoredResizable, QMetaType::Double, 0.0, WS_ACT "total flow of feeding line")
        .initialValues(&TotalWaterFlow)
        .handler(&UpdateFeedLine<&B::totalWaterFlow, 100000, false>, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Act.ZoneWaterFlow", TagKind::StoredResizable, QMetaType::Double, 0.0,
         WS_ACT "zone flow of individual line")
        .initialValues(&ZoneWaterFlow)
        .handler(&UpdateFeedLine<&B::zoneWaterFlow, 100000, false>, TagSignal::WriteRequest, kHandlerLogs),
};

#undef WS_ACT

} // namespace

TagTable Tags::actual()
{
    return TagTable(kActual);
}

JorvVArray Tags::busConfigAct(const I &t)
{
    ek9000::BusTotals totals;
    return toValues(ek9000::BusTable(t.m_coupler.busConfigRef, t.m_coupler.moduleList, 0, &totals));
}

// Reference types are module-list rows (row 0 the unknown module). Images beyond what one
// exchange carries are cut there, with a log line.
void Tags::takeBusConfig(I &t, const TagUpdate &)
{
    ek9000::BusTotals totals;
    t.m_coupler.busConfigAct = ek9000::BusTable(t.m_coupler.busConfigRef, t.m_coupler.moduleList, 0, &totals);
    t.m_coupler.inputWords = totals.inputWords;
    t.m_coupler.outputWords = totals.outputWords;
    if (totals.refused > 0) {
        qCWarning(lcWaterSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("%1 bus positions name a module type beyond the %2 rows of the module list: left empty")
                   .arg(totals.refused).arg(K::kModuleRows);
    }
    if (totals.inputWords > ek9000::kImageWords || totals.outputWords > ek9000::kImageWords) {
        qCWarning(lcWaterSpray).noquote()
            << t.LogPrefix()
            << QStringLiteral("the bus needs %1 input and %2 output words; the coupler's images are exchanged up to "
                              "%3 words each")
                   .arg(totals.inputWords).arg(totals.outputWords).arg(ek9000::kImageWords);
    }
}

JorvVArray Tags::startActPositions(const I &t)
{
    return t.m_setup.simulationMode ? toValues(t.m_zones.position) : JorvVArray();
}

void Tags::takeActPositions(I &t, const TagUpdate &)
{
    if (t.m_setup.simulationMode)
        t.m_zones.actPosition = t.m_zones.position;
}

void Tags::publishPressures(I &t, const TagUpdate &)
{
    t.RecomputePressures(true);
}

void Tags::setBeamOperational(I &t, int value)
{
    t.m_beam.beamOperational = value;
    quint16 &word = t.m_coupler.digitalInputs[0];
    word = value != 0 ? quint16(word | 1) : quint16(word & ~1);
}

} // namespace jvl
