#include "ibsg4sbxcommon.h"

#include <jorvlib/heldwords.h>
#include <jorvlib/vmath.h>

#include <QtCore/QtMath>

#include <cmath>

namespace jvl {

IbsG4SbxCommon::~IbsG4SbxCommon() = default;

unsigned short IbsG4SbxCommon::outputWord(double position, bool *held) const
{
    // 0xFFFF means "no output" to the sequencer: the highest word a converter gets is 0xFFFE.
    return static_cast<unsigned short>(
        HeldWithin(std::floor(position * positionSlope + positionOffset + 0.5), kConverterField, held));
}

double IbsG4SbxCommon::wordPosition(unsigned short word) const
{
    return algo::vmath::Round((double(word) - positionOffset) / positionSlope, 2);
}

void IbsG4SbxCommon::SetNbrZones(int zones)
{
    nbrZones = zones;
    ResetArray(setpoints, zones, 0.0);
    ResetArray(commands, zones, 10);
    ResetArray(disabled, zones, false);
    ResetArray(positions, zones, 0.0);
    ResetArray(status, zones, 0);
    ResetArray(statusBits, zones, 0);
    ZoneArraysResized();
}

void IbsG4SbxCommon::ZoneArraysResized()
{
}

} // namespace jvl
