// What the poll cycle computes for the zones: the air set-points and PWM words of the three
// air channels (open loop from the set-point, or closed loop on the measured air flow), the
// measurements of pressures, air and solids flows and solids weights, the zone status, the
// solids-weight trim of the percentage set-points, and their publication.
#include "solidssprayinstance.h"

#include "solidsspraycalibration.h"
#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/vmath.h>

#include <QtCore/QtNumeric>

#include <cmath>

namespace jvl {

namespace {

const double kEpsilon = 1e-6;
const quint16 kBelowRange = 0x01;
const quint16 kAboveRange = 0x02;
// Solids-weight trim only near the set-points.
const double kTrimWindow = 5.0;

enum StatusCode { Ok = 2, Error = 3, OpenCircuit = 14, ShortCircuit = 15 };
const int kOtherError = 0x8;

double Round(double x, int decimals)
{
    return algo::vmath::Round(x, decimals);
}

// Nearest integer, halves up.
double Nearest(double x)
{
    return std::floor(x + 0.5);
}

} // namespace

// The analog channel of zone z's input k (0..2 the channel pressures, 3 the solids flow).
int SolidsSprayInstance::ZoneChannel(int z, int k) const
{
    return m_counts.generalAIChannels() + 4 * z + k;
}

bool SolidsSprayInstance::ChannelValid(int channel) const
{
    return channel < m_coupler.analogStatus.size() && !(m_coupler.analogStatus[channel] & SolidsSprayCoupler::kChannelInvalid);
}

// Step 5d of the poll cycle: the zones' air set-points and PWM words.
void SolidsSprayInstance::ComputeZoneOutputs()
{
    const SolidsSpraySetup &s = m_setup;
    const double range = s.positionMaximum - s.positionMinimum;
    const int general = m_counts.nbrPWMModules * m_counts.nbrPWMChannels;
    const double lowWord = (s.positionMinimum - s.positionDeltaMax) * s.positionSlope + s.positionOffset;
    const double highWord = (s.positionMaximum + s.positionDeltaMax) * s.positionSlope + s.positionOffset;
    const double maximumFlow = m_coupler.maximumFlows.value(0);
    for (int z = 0; z < m_counts.nbrZones; ++z) {
        if (!m_runPermission) {
            for (int k = 0; k < 3 && general + 3 * z + k < m_coupler.pwmOutputs.size(); ++k)
                m_coupler.pwmOutputs[general + 3 * z + k] = 0;
            continue;
        }
        if (m_zones.zoneDisabled[z])
            continue;
        const double share = m_beam.systemStandby ? 0.0 : m_zones.percentage[z];
        const double ratio = std::fabs(range) > kEpsilon ? share / range : 0.0;
        const double flows[3] = {m_zones.combinedAirFlows[z] * ratio, (1.0 - ratio) * m_zones.combinedAirFlows[z],
                                 m_zones.atomizingAirFlow[z]};
        for (int k = 0; k < 3; ++k) {
            const int c = 3 * z + k;
            m_zones.airFlow[c] = Round(flows[k], 1);
            m_zones.pressure[c] = Round(ConvertFlow2Pressure(m_conversion[k < 2 ? 0 : 1], flows[k], 0.0), 3);
            const int w = general + c;
            if (w >= m_coupler.pwmOutputs.size())
                continue;
            double word = m_coupler.pwmOutputs[w];
            // A channel whose measured flow is not known runs open loop as well.
            const bool openLoop = s.flowControlGain < 0.01 || !ChannelValid(ZoneChannel(z, k))
                                  || !m_zones.flowKnown[c];
            if (openLoop) {
                double v = s.positionMinimum;
                if (std::fabs(maximumFlow) > kEpsilon)
                    v = Round(qBound(s.positionMinimum, m_zones.airFlow[c] / maximumFlow * range + s.positionMinimum,
                                     s.positionMaximum), 1);
                word = Nearest(s.positionSlope * qBound(s.positionMinimum, v, s.positionMaximum) + s.positionOffset);
            } else {
                const double e = m_zones.airFlow[c] - m_zones.actAirFlow[c];
                if (std::fabs(e) <= s.positionDeadBand)
                    continue;
                word = Nearest(qBound(lowWord, s.flowControlGain * e * s.positionSlope + word, highWord));
            }
            m_coupler.pwmOutputs[w] = quint16(qBound(0.0, qIsFinite(word) ? word : 0.0, SolidsSprayCoupler::kFullPulse));
        }
    }
}

// Step 10 of the poll cycle: measurements, zone status and the solids-weight trim.
void SolidsSprayInstance::Measure()
{
    const SolidsSpraySetup &s = m_setup;
    const double range = s.positionMaximum - s.positionMinimum;
    const double maximumFlow = m_coupler.maximumFlows.value(0);
    auto scaled = [&](int channel, double offset) {
        const double raw = m_coupler.analogFiltered.value(channel);
        return qBound(s.pressureMinimum, (raw - s.pressureOffset) / s.pressureSlope + offset, s.pressureMaximum);
    };

    // Feeding pressures, each from the beam-wide analog channel of its feed group. A group
    // without a sound one keeps its last sound value (measured, written or the preset), as
    // no zone sensor stands in for it, and the air flows are computed from that.
    const int groups = m_counts.feedGroups();
    double sum = 0.0;
    int count = 0;
    for (int g = 0; g < groups; ++g) {
        const bool measured = g < m_counts.generalAIChannels() && ChannelValid(g);
        m_coupler.feedingMeasured[g] = measured;
        if (!measured)
            continue;
        const double p = scaled(g, m_zones.feedingOffset.value(g));
        if (p >= 0.0 && p <= 10.0) {
            m_coupler.feedingPressures[g] = Round(p, 3);
            sum += p;
            ++count;
        }
    }
    if (count > 0)
        m_beam.feedingPressure = Round(sum / count, 3);
    if (m_feedingReported != (count > 0)) {
        m_feedingReported = count > 0;
        if (count == 0)
            Log(1, QStringLiteral("no feeding pressure is measured: the air flows use the last one, %1 bar")
                       .arg(m_beam.feedingPressure));
    }

    int enabled = 0;
    for (int z = 0; z < m_counts.nbrZones; ++z)
        enabled += m_zones.zoneDisabled[z] ? 0 : 1;
    const double area = m_beam.sheetWidth * m_beam.machineSpeed;
    bool weightHeld = false;

    for (int z = 0; z < m_counts.nbrZones; ++z) {
        const int g = qMin(z / qMax(1, m_counts.feedGroupSize), groups - 1);
        const bool disabled = m_zones.zoneDisabled[z];
        int &status = m_zones.status[z];
        status = Ok;
        m_zones.actPercentage[z] = 0.0;
        m_zones.actSolidsAirFlow[z] = 0.0;
        m_zones.actDosageAirFlow[z] = 0.0;
        m_zones.actCombinedAirFlow[z] = 0.0;
        m_zones.actAtomizingAirFlow[z] = 0.0;
        m_zones.actSolidsFlow[z] = 0.0;
        const double previousWeight = m_zones.actSolidsWeight[z];
        m_zones.actSolidsWeight[z] = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int channel = ZoneChannel(z, k);
            if (!ChannelValid(channel)) {
                if (k == 3 && m_zones.controlDisabled[z])
                    continue;
                if (status == Ok) {
                    const quint16 word = m_coupler.analogStatus.value(channel);
                    status = (word & kBelowRange) ? OpenCircuit : (word & kAboveRange) ? ShortCircuit : Error;
                }
                if (k == 0) {
                    // The solids air estimated from the percentage set-point.
                    const int c = 3 * z;
                    m_zones.actPercentage[z] = m_zones.percentage[z];
                    double f = 0.0;
                    if (std::fabs(range) > kEpsilon)
                        f = Round(qBound(s.positionMinimum, m_zones.percentage[z] - s.positionMinimum,
                                         s.positionMaximum) / range * maximumFlow, 1);
                    m_zones.actAirFlow[c] = Round(f, 1);
                    m_zones.actPressure[c] = Round(ConvertFlow2Pressure(m_conversion[0], f, 0.0), 3);
                    m_zones.flowKnown[c] = false;
                }
                continue;
            }
            if (k < 3) {
                const int c = 3 * z + k;
                m_zones.actPressure[c] = 0.0;
                m_zones.actPressureDiff[c] = 0.0;
                m_zones.actAirFlow[c] = 0.0;
                m_zones.flowKnown[c] = false;
                const double p = scaled(channel, m_zones.pressureOffset[c]);
                m_zones.actPressure[c] = Round(p, 3);
                const double d = m_coupler.feedingPressures.value(g) - p;
                m_zones.actPressureDiff[c] = Round(d, 3);
                if (m_zones.airFlow[c] >= 0.0) {
                    m_zones.actAirFlow[c] = Round(ConvertPressure2Flow(m_conversion[k < 2 ? 0 : 1], d, 0.0), 1);
                    m_zones.flowKnown[c] = true;
                    if (!disabled) {
                        double *target[3] = {&m_zones.actSolidsAirFlow[z], &m_zones.actDosageAirFlow[z],
                                             &m_zones.actAtomizingAirFlow[z]};
                        *target[k] = m_zones.actAirFlow[c];
                    }
                }
                if (k == 1 && !disabled && status == Ok) {
                    const double combined = m_zones.actAirFlow[3 * z] + m_zones.actAirFlow[3 * z + 1];
                    m_zones.actCombinedAirFlow[z] = combined;
                    const double x =
                        m_runPermission && combined > 0.1 ? range * m_zones.actAirFlow[3 * z] / combined : 0.0;
                    m_zones.actPercentage[z] = Round(qBound(s.positionMinimum, x, s.positionMaximum), 1);
                }
                continue;
            }
            // The solids flow sensor.
            double f = 0.0;
            double w = 0.0;
            bool weighed = true;
            if (m_zones.solidsFlowSlope[z] >= kEpsilon) {
                f = qBound(s.solidsFlowMinimum,
                           (m_coupler.analogFiltered.value(channel) - m_zones.solidsFlowOffset[z])
                               / m_zones.solidsFlowSlope[z],
                           s.solidsFlowMaximum);
                if (s.solidsWeightSlope >= kEpsilon) {
                    w = enabled * f / area / s.solidsWeightSlope;
                    // No sheet or no speed gives no weight: the zone keeps the one it had.
                    weighed = qIsFinite(w) && std::fabs(area) > kEpsilon;
                    if (!weighed) {
                        w = previousWeight;
                        weightHeld = true;
                    }
                }
            }
            m_zones.actSolidsFlow[z] = Round(f, 1);
            m_zones.actSolidsWeight[z] = Round(w, 2);
            if (weighed)
                TrimPercentage(z, w);
            CalibrateSolidsFlow(z, f);
        }
        int &bits = m_zones.statusBits[z];
        if (status == Ok)
            bits &= ~(SolidsSprayZones::kZoneFailed | kOtherError);
        else
            bits = (bits | kOtherError) & ~SolidsSprayZones::kZoneFailed;
    }
    if (weightHeld != m_weightHeld) {
        m_weightHeld = weightHeld;
        if (weightHeld) {
            Log(1, QStringLiteral("solids weight not computed at sheet width %1 and machine speed %2: zones held")
                       .arg(m_beam.sheetWidth).arg(m_beam.machineSpeed));
        }
    }
}

// The solids-weight control corrects the percentage set-point of a zone that runs near its
// set-points; the new set-point is used from the next cycle.
void SolidsSprayInstance::TrimPercentage(int z, double weight)
{
    const SolidsSpraySetup &s = m_setup;
    if (!m_runPermission || m_zones.status[z] != Ok || !s.solidsWeightControl || m_zones.zoneDisabled[z]
        || m_zones.controlDisabled[z])
        return;
    if (std::fabs(m_zones.percentage[z] - m_zones.actPercentage[z]) > kTrimWindow
        || std::fabs(m_zones.combinedAirFlows[z] - m_zones.actCombinedAirFlow[z]) > kTrimWindow)
        return;
    const double next = s.solidsWeightGain * (m_zones.solidsWeight[z] - weight) + m_zones.percentage[z];
    if (qIsFinite(next))
        m_zones.percentage[z] = Round(qBound(s.positionMinimum, next, s.positionMaximum), 1);
}

// The solids-flow calibration of one zone whose sensor is valid: reset when it starts,
// integrate while it runs, and once it is off correct the slope from the weighed mass.
void SolidsSprayInstance::CalibrateSolidsFlow(int z, double flow)
{
    QWriteLocker lock(&m_dataLock);
    const bool on = m_beam.solidsFlowCalibration;
    const bool before = m_beam.solidsFlowCalibrationBefore;
    if (!on) {
        solidsspray::CorrectedSlope(m_zones.solidsFlowSlopeAtStart[z], m_zones.actAccumulatedMass[z],
                                    m_zones.actMeasuredMass[z], &m_zones.solidsFlowSlope[z]);
    } else if (!before) {
        m_zones.solidsFlowSlopeAtStart[z] = m_zones.solidsFlowSlope[z];
        m_zones.actMeasuredMass[z] = 0.0;
        m_zones.actAccumulatedMass[z] = 0.0;
        m_beam.solidsFlowSampleTime = 0.0;
    } else {
        m_zones.actAccumulatedMass[z] = solidsspray::AccumulateMass(m_zones.actAccumulatedMass[z], flow, m_elapsed);
    }
}

// While every sensor sees the same pressure (on request, or retracted with the feeding
// valve open), each valid sensor's offset brings it to the mean of them all.
void SolidsSprayInstance::CalibratePressureSensors()
{
    if (!m_outputsTakenOver || !(m_beam.pressureCalibration || (m_beam.systemRetracted && m_beam.feedingValve)))
        return;
    double sum = 0.0;
    int count = 0;
    for (int g = 0; g < m_coupler.feedingPressures.size(); ++g) {
        if (m_coupler.feedingMeasured[g]) {
            sum += m_coupler.feedingPressures[g] - m_zones.feedingOffset[g];
            ++count;
        }
    }
    const bool feedingTerms = count > 0;
    for (int z = 0; z < m_counts.nbrZones; ++z) {
        for (int k = 0; k < 3; ++k) {
            if (ChannelValid(ZoneChannel(z, k))) {
                sum += m_zones.actPressure[3 * z + k] - m_zones.pressureOffset[3 * z + k];
                ++count;
            }
        }
    }
    if (count == 0)
        return;
    const double mean = sum / count;
    // Zone sensors alone only level among themselves: they never stand in for the feeding
    // pressure, which nothing would measure again and which decides the run permission.
    if (feedingTerms)
        m_beam.feedingPressure = Round(mean, 3);
    for (int g = 0; g < m_coupler.feedingPressures.size(); ++g) {
        if (!m_coupler.feedingMeasured[g])
            continue;
        m_zones.feedingOffset[g] += Round(mean - m_coupler.feedingPressures[g], 3);
        Log(1, QStringLiteral("calibrating pressure sensor feeding group #%1, offset=%2")
                   .arg(g + 1).arg(m_zones.feedingOffset[g]));
    }
    for (int z = 0; z < m_counts.nbrZones; ++z) {
        for (int k = 0; k < 3; ++k) {
            const int c = 3 * z + k;
            if (!ChannelValid(ZoneChannel(z, k)))
                continue;
            m_zones.pressureOffset[c] += Round(mean - m_zones.actPressure[c], 3);
            Log(1, QStringLiteral("calibrating pressure sensor zone #%1 / channel #%2, offset=%3")
                       .arg(z + 1).arg(k + 1).arg(m_zones.pressureOffset[c]));
        }
    }
}

// After the measurements are out: the calibrations' state, and the pressure offsets once
// the sensors no longer rest.
void SolidsSprayInstance::PublishCalibrations()
{
    if (m_beam.solidsFlowCalibration && m_beam.solidsFlowCalibrationBefore)
        m_beam.solidsFlowSampleTime += double(m_elapsed) / 1000.0;
    if (BridgePublication *sampleTime = Tag(QStringLiteral(".Act.SolidsFlowSampleTime")))
        sampleTime->UpdateChanged(m_beam.solidsFlowSampleTime, 0, QVariant());
    TagSet::publishOwn(*this, ".Act.AccumulatedMass", m_zones.actAccumulatedMass);
    TagSet::publishOwn(*this, ".Act.MeasuredMass", m_zones.actMeasuredMass);
    TagSet::publishOwn(*this, ".Set.SolidsFlowSlope", m_zones.solidsFlowSlope);
    m_beam.solidsFlowCalibrationBefore = m_beam.solidsFlowCalibration;

    m_beam.pressureRest = m_beam.systemRetracted || m_beam.pressureCalibration;
    if (m_beam.pressureRestBefore && !m_beam.pressureRest) {
        Log(1, QStringLiteral("updating pressure sensor offsets.."));
        TagSet::publishOwn(*this, ".Set.FeedingOffset", m_zones.feedingOffset);
        TagSet::publishOwn(*this, ".Set.PressureOffset", m_zones.pressureOffset);
    }
    m_beam.pressureRestBefore = m_beam.pressureRest;
}

void SolidsSprayInstance::PublishMeasurements()
{
    PublishValue(".Act.SystemRunning", m_beam.systemRunning);
    struct { const char *suffix; const JorvDoubleArray *values; } arrays[] = {
        {".Act.Percentage", &m_zones.actPercentage},        {".Act.Pressure", &m_zones.actPressure},
        {".Act.PressureDiff", &m_zones.actPressureDiff},    {".Act.AirFlow", &m_zones.actAirFlow},
        {".Act.SolidsAirFlow", &m_zones.actSolidsAirFlow},  {".Act.DosageAirFlow", &m_zones.actDosageAirFlow},
        {".Act.CombinedAirFlows", &m_zones.actCombinedAirFlow},
        {".Act.AtomizingAirFlow", &m_zones.actAtomizingAirFlow},
        {".Act.SolidsFlow", &m_zones.actSolidsFlow},        {".Act.SolidsWeight", &m_zones.actSolidsWeight},
    };
    for (const auto &a : arrays)
        TagSet::publishOwn(*this, a.suffix, *a.values);
    if (BridgePublication *feeding = Tag(QStringLiteral(".Act.FeedingPressure")))
        feeding->UpdateChanged(m_beam.feedingPressure, 0, QVariant());
    TagSet::publishOwn(*this, ".Act.FeedingPressures", m_coupler.feedingPressures);
    TagSet::publishOwn(*this, ".Set.Pressure", m_zones.pressure);
    TagSet::publishOwn(*this, ".Set.AirFlow", m_zones.airFlow);
    TagSet::publishOwn(*this, ".Set.Percentage", m_zones.percentage);
}

} // namespace jvl
