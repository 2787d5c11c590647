// Filtered profile check, model delta, sensor delta and adaptive gain.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckFilteredProfile(const JorvVArray &, int) {}

void CdControlCalculations::CalculateAdaptiveGain(bool) {}

void CdControlCalculations::CalculateModelDelta() {}

} // namespace cdcontrol
