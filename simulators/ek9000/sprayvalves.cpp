#include "sprayvalves.h"

#include <algorithm>
#include <cmath>

namespace jvl {

namespace {

// Analog value words per bar.
const double kPressureSlope = 3276.7;

// The solids beam: PWM scaling, feed line, the analog channels before the zones' and the
// square-root law F^2 = A x P of its nozzles through (0.17 bar, 50 l/min) and (0.68 bar,
// 100 l/min) for solids and dosage air, (0.17 bar, 15 l/min) and (0.68 bar, 30 l/min) for
// atomizing air. A valve fully open passes the flow of the largest usable pressure drop,
// given to one decimal.
const double kSolidsOffset = 13107.0;
const double kSolidsSlope = 98.301;
const double kFeedingPressure = 6.0;
const int kFeedGroups = 3;
const int kBeamChannels = 8;
const double kDropMaximum = 0.5;
const double kSolidsLaw[2] = {2500.0 / 0.17, 225.0 / 0.17};

// The water beam: PWM scaling, the law (F - C)^2 = A x (P - P0) + B of its nozzles with
// P0 the counter pressure, and a valve's flow fully open (at the usable 4 bar).
const double kWaterOffset = 13106.8;
const double kWaterSlope = 98.301;
const double kCounterPressure = 1.0;
const double kWaterA = 37158.3;
const double kWaterB = 618.076;
const double kWaterC = -24.8611;
const double kWaterMaximumFlow = 309.9;

double SolidsMaximumFlow(int set)
{
    return std::round(10.0 * std::sqrt(kSolidsLaw[set] * kDropMaximum)) / 10.0;
}

uint16_t PressureWord(double bar)
{
    return uint16_t(std::min(std::max(std::floor(bar * kPressureSlope + 0.5), 0.0), 32767.0));
}

void Put(std::vector<uint16_t> &inputs, int channel, double bar)
{
    if (size_t(2 * channel + 1) < inputs.size())
        inputs[size_t(2 * channel + 1)] = PressureWord(bar);
}

} // namespace

SprayValves::SprayValves(Beam beam, int zones) : m_beam(beam), m_zones(std::max(zones, 0))
{
}

bool SprayValves::beamFromName(const std::string &name, Beam *beam)
{
    if (name == "solids")
        *beam = Beam::Solids;
    else if (name == "water")
        *beam = Beam::Water;
    else
        return false;
    return true;
}

int SprayValves::zonesFor(Beam beam, int outputWords)
{
    return beam == Beam::Solids ? outputWords / 3 : outputWords;
}

double SprayValves::opening(uint16_t word) const
{
    const bool solids = m_beam == Beam::Solids;
    const double percent = (word - (solids ? kSolidsOffset : kWaterOffset)) / (solids ? kSolidsSlope : kWaterSlope);
    return std::min(std::max(percent, 0.0), 100.0);
}

uint16_t SprayValves::word(double opening) const
{
    const bool solids = m_beam == Beam::Solids;
    const double percent = std::min(std::max(opening, 0.0), 100.0);
    return uint16_t(std::floor(percent * (solids ? kSolidsSlope : kWaterSlope) + (solids ? kSolidsOffset : kWaterOffset)
                               + 0.5));
}

void SprayValves::measure(const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs) const
{
    if (m_beam == Beam::Water) {
        for (int z = 0; z < m_zones && size_t(z) < outputs.size(); ++z) {
            const double flow = opening(outputs[size_t(z)]) / 100.0 * kWaterMaximumFlow;
            if (size_t(2 * z) < inputs.size())
                inputs[size_t(2 * z)] = 0;
            Put(inputs, z, ((flow - kWaterC) * (flow - kWaterC) - kWaterB) / kWaterA + kCounterPressure);
        }
        return;
    }
    for (int g = 0; g < kFeedGroups; ++g)
        Put(inputs, g, kFeedingPressure);
    for (int z = 0; z < m_zones; ++z) {
        for (int k = 0; k < 3 && size_t(3 * z + k) < outputs.size(); ++k) {
            const int set = k < 2 ? 0 : 1;
            const double flow = opening(outputs[size_t(3 * z + k)]) / 100.0 * SolidsMaximumFlow(set);
            Put(inputs, kBeamChannels + 4 * z + k, kFeedingPressure - flow * flow / kSolidsLaw[set]);
        }
    }
}

void SprayValves::attach(Ek9000Simulator &coupler) const
{
    const SprayValves valves = *this;
    coupler.setProcess([valves](const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs) {
        valves.measure(outputs, inputs);
    });
}

} // namespace jvl
