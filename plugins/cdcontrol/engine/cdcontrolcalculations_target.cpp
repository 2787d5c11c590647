// Target profiles.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckTargetProfile(const JorvVArray &, int) {}

void CdControlCalculations::CheckMappedTargetProfile(const JorvVArray &, int) {}

void CdControlCalculations::ClearMappedTargetProfile() {}

void CdControlCalculations::SampleMappedTargetProfile() {}

} // namespace cdcontrol
