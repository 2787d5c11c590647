/*
 * Sizes the working arrays of a solids-spray instance from one set of counts and puts them in
 * their start state. Zones and coupler need the same counts, because the poll cycle pairs their
 * elements by zone, channel and feed group, mostly without bounds checks. Earlier set-points,
 * measurements and calibration offsets are lost.
 */
#include "solidssprayarrays.h"

namespace jvl {

void SolidsSprayZones::Reset(const SolidsSprayCounts &c)
{
    const int n = c.nbrZones;
    const int channels = 3 * n;
    ResetArray(command, n, kReadActuatorPosition);
    ResetArray(percentage, n, 0.0);
    ResetArray(pressure, channels, 0.0);
    // Rounded up: 10 zones in groups of 4 give 3 entries, the last shared by two zones.
    ResetArray(feedingOffset, c.feedGroups(), 0.0);
    ResetArray(pressureOffset, channels, 0.0);
    ResetArray(airFlow, channels, 0.0);
    ResetArray(combinedAirFlows, n, 0.0);
    ResetArray(atomizingAirFlow, n, 0.0);
    ResetArray(solidsFlowSlope, n, kDefaultSolidsFlowSlope);
    ResetArray(solidsFlowSlopeAtStart, n, kDefaultSolidsFlowSlope);
    ResetArray(solidsFlowOffset, n, 0.0);
    ResetArray(solidsWeight, n, 0.0);
    ResetArray(zoneDisabled, n, false);
    ResetArray(controlDisabled, n, false);
    ResetArray(actPercentage, n, 0.0);
    // False keeps ComputeZoneOutputs in open loop until Measure has computed a flow for the
    // channel.
    ResetArray(flowKnown, channels, false);
    for (JorvDoubleArray *a : {&actPressure, &actPressureDiff, &actAirFlow})
        ResetArray(*a, channels, 0.0);
    for (JorvDoubleArray *a : {&actSolidsAirFlow, &actDosageAirFlow, &actCombinedAirFlow, &actAtomizingAirFlow,
                               &actSolidsFlow, &actAccumulatedMass, &actMeasuredMass, &actSolidsWeight})
        ResetArray(*a, n, 0.0);
    ResetArray(status, n, kNoResponse);
    ResetArray(statusBits, n, 0);
}

void SolidsSprayCoupler::Reset(const SolidsSprayCounts &c)
{
    ResetArray(feedingPressures, c.feedGroups(), SolidsSprayBeam::kDefaultFeedingPressure);
    // While the first entry is 0, open loop drives the channels to the minimum position.
    ResetArray(maximumFlows, 3, 0.0);
    ResetArray(feedingMeasured, c.feedGroups(), false);
    ResetArray(addressTable, kAddressColumns * c.nbrZones, 0);
    ResetArray(moduleList, kModuleRows * kModuleColumns, 0);
    ResetArray(moduleNames, kModuleRows, QString());
    ResetArray(busConfigRef, kBusRows * kBusRefColumns, 0);
    ResetArray(busConfigAct, kBusRows * kBusActColumns, 0);
    ResetArray(digitalInputs, qMax(1, c.nbrDIModules), quint16(0));
    ResetArray(digitalOutputs, qMax(1, c.nbrDOModules), quint16(0));
    // Whole modules: 3 zones need 9 channels, so 2 per module and no general modules give 10
    // words.
    ResetArray(pwmOutputs, (c.nbrPWMModules + c.zonePWMModules()) * c.nbrPWMChannels, quint16(0));
    ResetArray(analogInputs, c.analogChannels(), quint16(0));
    ResetArray(analogStatus, c.analogChannels(), quint16(0));
    ResetArray(analogFiltered, c.analogChannels(), 0.0);
    ResetArray(analogOutputs, qMax(1, c.nbrAOModules * c.nbrAOChannels), quint16(0));
}

} // namespace jvl
