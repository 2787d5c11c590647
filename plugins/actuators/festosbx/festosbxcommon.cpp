#include "festosbxcommon.h"

#include <jorvlib/heldwords.h>
#include <jorvlib/setpointlimits.h>

#include <cmath>

namespace jvl {

int FestoSbxCommon::zoneInputWord(int zone) const
{
    if (zone < 0 || zone >= nbrZones || zoneGroupSize <= 0)
        return -1;
    const int place = zone % zoneGroupSize;
    // A place beyond the group's analog inputs would read the next group's words.
    if (place >= aiWordsPerGroup())
        return -1;
    const int word = aiWordsPerGroup() * (zone / zoneGroupSize) + place;
    return word < analogInputs.size() ? word : -1;
}

bool FestoSbxCommon::valveInImage(int zone) const
{
    if (!hasAddress(zone))
        return false;
    const int group = addressTable[3 * zone];
    const int module = addressTable[3 * zone + 1];
    const int channel = addressTable[3 * zone + 2];
    return group >= 0 && group < groups() && module >= 0 && module < nbrDOModules && channel >= 0 && channel < 16;
}

int FestoSbxCommon::valveWord(int zone) const
{
    return doWordsPerGroup() * addressTable[3 * zone] + addressTable[3 * zone + 1];
}

double FestoSbxCommon::limitedSetpoint(int zone) const
{
    return PositionLimits{positionMinimum, positionMaximum}.limited(setpoints.value(zone));
}

unsigned int FestoSbxCommon::converterWord(double position, bool *held) const
{
    return static_cast<unsigned int>(
        HeldWithin(std::floor(position * positionSlope + positionOffset + 0.5), kConverterField, held));
}

int FestoSbxCommon::retractedFromInputs() const
{
    const unsigned int word = digitalInputs.isEmpty() ? 0u : digitalInputs[0];
    return ((word ^ interlockPolarityMask) & interlockEnableMask) != 0 ? 1 : 0;
}

void FestoSbxCommon::SetNbrZones(int zones)
{
    nbrZones = zones;
    ResetArray(setpoints, zones, 0.0);
    ResetArray(commands, zones, 10);
    ResetArray(disabled, zones, false);
    ResetArray(positions, zones, 0.0);
    ResetArray(pressures, zones, 0.0);
    ResetArray(status, zones, 9);
    ResetArray(statusBits, zones, 0);
    ResetArray(retries, zones, 0);
    ResetArray(moduleList, 4 * kModuleRows, 0);
    moduleNames = QVector<QString>(kModuleRows);
    ResetArray(busConfigRef, 2 * kModuleRows, 0);
    ResetArray(busConfigAct, 6 * kModuleRows, 0);
    ResetArray(digitalInputs, diWordsPerGroup() * groups(), 0u);
    ResetArray(digitalOutputs, doWordsPerGroup() * groups(), 0u);
    ResetArray(analogInputs, aiWordsPerGroup() * groups(), 0u);
    ResetArray(analogOutputs, aoWordsPerGroup() * groups(), 0u);
}

} // namespace jvl
