// The zones' flow control and the actual data: valve outputs from the position set-points
// and the measured positions, pressures and flows from the sensors, the feed line from the
// general channels, and the usable pressure and maximum flow derived from it.
#include "watersprayinstance.h"

#include "waterspraytags.h"

#include <jorvlib/vmath.h>

#include <cmath>

namespace jvl {

namespace {

using Z = WaterSprayZones;
using K = WaterSprayCoupler;

const double kMaxOutput = 32767.0;
const double kMinimumGain = 0.1;  // below: open loop

double RoundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

} // namespace

bool WaterSprayInstance::ChannelGood(int channel) const
{
    return channel < m_coupler.analogStatus.size() && !(m_coupler.analogStatus[channel] & K::kChannelError);
}

double WaterSprayInstance::RawPressure(int channel) const
{
    const double p = (m_coupler.analogInputs[channel] - m_setup.pressureOffset) / m_setup.pressureSlope;
    return qBound(m_setup.pressureMinimum, p, m_setup.pressureMaximum);
}

// Closed loop on the measured position while the sensor works and the gain is set, open
// loop otherwise. While the beam is retracted (the interlock) every zone is driven closed,
// whatever its set-point, disabled zones included.
void WaterSprayInstance::ComputeOutputs()
{
    const WaterSpraySetup &s = m_setup;
    const double k = s.positionSlope;
    const double o = s.positionOffset;
    const double d = s.positionDeadBand;
    const double m = s.positionDeltaMax;
    const bool retracted = m_beam.systemRetracted != 0;
    const int general = m_counts.generalAIChannels();
    const int analogOutputs = qMin(m_counts.analogOutputs(), int(m_coupler.analogOutputs.size()));
    for (int z = 0; z < m_counts.nbrZones && z < m_coupler.pwmOutputs.size(); ++z) {
        if (m_zones.disabled[z] && !retracted)
            continue;
        quint16 &u = m_coupler.pwmOutputs[z];
        const double setPoint = retracted ? s.positionMinimum : m_zones.position[z];
        const bool sensorGood = ChannelGood(general + z);
        double e = 0.0;
        if (!retracted && s.flowControlGain >= kMinimumGain && sensorGood) {
            e = (setPoint - m_zones.actPosition[z]) * s.flowControlGain;
            if (std::fabs(e) > d) {
                const double low = (s.positionMinimum - m) * k + o;
                const double high = (s.positionMaximum + m) * k + o;
                const double next = std::trunc(qBound(low, u + k * e, high));
                u = quint16(qBound(0.0, next, kMaxOutput));
            }
        } else {
            const double open = RoundHalfUp(qBound(s.positionMinimum, setPoint, s.positionMaximum) * k + o);
            u = quint16(qBound(0.0, open, kMaxOutput));
        }
        const double q = (u - o) / k;
        if (m > 0.001) {
            if ((e > d && q > setPoint + 0.95 * m) || (e < -d && q < setPoint - 0.95 * m)) {
                m_zones.statusBits[z] |= Z::kPositionError;
                if (m_zones.status[z] == Z::kOk)
                    m_zones.status[z] = Z::kError;
            } else if (std::fabs(setPoint - q) < 0.9 * m) {
                m_zones.statusBits[z] &= ~Z::kPositionError;
                if (m_zones.status[z] == Z::kError)
                    m_zones.status[z] = Z::kOk;
            }
        }
        if (z < analogOutputs) {
            const double flow = ConvertPosition2Flow(q, s.positionMinimum, s.positionMaximum, m_beam.maximumFlow);
            const double pressure = ConvertFlow2Pressure(m_conversion, flow, m_beam.counterPressure);
            SetAnalogOutput(z, pressure, RoundHalfUp(pressure * s.pressureSlope + s.pressureOffset));
        }
    }
}

// The register holds 0..65535: a pressure that the scaling settings put beyond goes out held
// at the nearer end, never wrapped, and the zone is named once as it comes.
void WaterSprayInstance::SetAnalogOutput(int zone, double pressure, double word)
{
    const elements::WireField field = elements::WireField::Unsigned(16);
    bool held = false;
    m_coupler.analogOutputs[zone] = quint16(HeldWithin(word, field, &held, NonFinite::InfinityAtEnd));
    if (!m_heldAnalogOutputs.NewlyHeld(zone, held))
        return;
    Log(1, QStringLiteral("*** zone #%1 analog output of %2 bar scales to %3, beyond its register (%4): "
                          "%5 sent ***")
               .arg(zone + 1).arg(pressure).arg(word).arg(field.Describe()).arg(m_coupler.analogOutputs[zone]));
}

// The general channels 0..3 (feeding and counter pressure, total and zone water flow) exist
// only with a general analog input module; without one the pressures keep the figures
// written to their tags, and no zone sensor is ever taken for them.
void WaterSprayInstance::ComputeActual()
{
    const WaterSpraySetup &s = m_setup;
    const int general = m_counts.generalAIChannels();
    auto generalChannel = [&](int c) { return c < general && ChannelGood(c); };
    auto pressureOf = [&](int c) { return (m_coupler.analogInputs[c] - s.pressureOffset) / s.pressureSlope; };
    auto flowOf = [&](int c) { return (m_coupler.analogInputs[c] - s.waterFlowOffset) / s.waterFlowSlope; };
    double *pressures[] = {&m_beam.feedingPressure, &m_beam.counterPressure};
    for (int c = 0; c < 2; ++c) {
        if (generalChannel(c) && pressureOf(c) >= 0.0 && pressureOf(c) <= 10.0)
            *pressures[c] = pressureOf(c);
    }
    m_beam.usablePressure =
        (m_beam.feedingPressure - m_beam.counterPressure) * s.usablePercentage / 100.0 + m_beam.counterPressure;
    double *flows[] = {&m_beam.totalWaterFlow, &m_beam.zoneWaterFlow};
    for (int c = 2; c < 4; ++c) {
        if (generalChannel(c) && flowOf(c) >= 0.0 && flowOf(c) <= 100000.0)
            *flows[c - 2] = flowOf(c);
    }
    const double range = s.positionMaximum - s.positionMinimum;
    double sum = 0.0;
    for (int z = 0; z < m_counts.nbrZones && general + z < m_coupler.analogInputs.size(); ++z) {
        const int c = general + z;
        if (ChannelGood(c)) {
            const double p = RawPressure(c);
            const double w = ConvertPressure2Flow(m_conversion, p, m_beam.counterPressure, FlowAtZeroRoot::None);
            m_zones.actPressure[z] = algo::vmath::Round(p, 3);
            m_zones.calculatedFlow[z] = algo::vmath::Round(w, 1);
            m_zones.actPosition[z] =
                std::fabs(m_beam.maximumFlow) > 1e-6
                    ? algo::vmath::Round(qBound(s.positionMinimum, w / m_beam.maximumFlow * range + s.positionMinimum,
                                                s.positionMaximum),
                                         1)
                    : s.positionMinimum;
            m_zones.status[z] = Z::kOk;
            m_zones.statusBits[z] &= ~(Z::kFailed | Z::kOtherError);
        } else {
            const quint16 word = m_coupler.analogStatus[c];
            m_zones.actPosition[z] = m_zones.position[z];
            const double w =
                ConvertPosition2Flow(m_zones.position[z], s.positionMinimum, s.positionMaximum, m_beam.maximumFlow);
            const double p = ConvertFlow2Pressure(m_conversion, w, m_beam.counterPressure);
            m_zones.calculatedFlow[z] = algo::vmath::Round(w, 1);
            m_zones.actPressure[z] = algo::vmath::Round(p, 3);
            m_zones.statusBits[z] = (m_zones.statusBits[z] | Z::kOtherError) & ~Z::kFailed;
            m_zones.status[z] = (word & K::kUnderRange)  ? Z::kOpenCircuit
                                : (word & K::kOverRange) ? Z::kShortCircuit
                                                         : Z::kError;
        }
        sum += m_zones.calculatedFlow[z];
    }
    // Without a working flow sensor the zones' calculated flows stand in for it.
    if (!generalChannel(2))
        m_beam.totalWaterFlow = algo::vmath::Round(sum, 1);
    if (!generalChannel(3) && m_counts.nbrZones > 0)
        m_beam.zoneWaterFlow = algo::vmath::Round(sum / m_counts.nbrZones, 1);
    // The interlock of the inputs just read decides, also in the first cycle.
    UpdateRetracted();
    // After a connect the set-points start where the valves are, so that they do not jump;
    // a simulated beam has no valves to follow and keeps its set-points.
    if (Tag(QStringLiteral(".Set.Position")) && !m_outputsInitialised) {
        m_outputsInitialised = true;
        if (m_beam.systemRetracted == 0 && LinkUp()) {
            QWriteLocker lock(&m_dataLock);
            m_zones.position = m_zones.actPosition;
            PublishChanged(".Set.Position", m_zones.position);
        }
    }
    PublishChanged(".Act.Position", m_zones.actPosition);
    PublishChanged(".Act.Pressure", m_zones.actPressure);
    PublishChanged(".Act.CalculatedFlow", m_zones.calculatedFlow);
    PublishNumber(".Act.FeedingPressure", m_beam.feedingPressure);
    PublishNumber(".Act.CounterPressure", m_beam.counterPressure);
    PublishNumber(".Act.TotalWaterFlow", m_beam.totalWaterFlow);
    PublishNumber(".Act.ZoneWaterFlow", m_beam.zoneWaterFlow);
    PublishChanged(".EtherCat.AnalogInputs", m_coupler.analogInputs);
    PublishChanged(".EtherCat.DigitalInputs", m_coupler.digitalInputs);
}

void WaterSprayInstance::PublishNumber(const char *suffix, double value)
{
    if (BridgePublication *tag = Tag(QLatin1String(suffix)))
        tag->UpdateChanged(value, 0, QVariant(QString()));
}

void WaterSprayInstance::UpdateRetracted()
{
    const quint32 interlock =
        (quint32(m_coupler.digitalInputs.value(0)) ^ m_setup.interlockPolarityMask) & m_setup.interlockEnableMask;
    m_beam.systemRetracted = interlock != 0 ? 1 : 0;
    PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
}

void WaterSprayInstance::RecomputePressures(bool usable)
{
    if (usable) {
        m_beam.usablePressure = (m_beam.feedingPressure - m_beam.counterPressure) * m_setup.usablePercentage / 100.0
                                + m_beam.counterPressure;
    }
    m_beam.maximumFlow = algo::vmath::Round(
        ConvertPressure2Flow(m_conversion, m_beam.usablePressure, m_beam.counterPressure, FlowAtZeroRoot::None), 1);
    if (usable)
        PublishNumber(".Act.UsablePressure", m_beam.usablePressure);
    PublishNumber(".Act.MaximumFlow", m_beam.maximumFlow);
    // With the instance's prefix, as every line of an instance: a plant runs several beams.
    Log(1, QStringLiteral("feeding-p=%1, counter-p=%2, usable-p=%3, max-flow=%4")
               .arg(m_beam.feedingPressure)
               .arg(m_beam.counterPressure)
               .arg(m_beam.usablePressure)
               .arg(m_beam.maximumFlow));
}

} // namespace jvl
