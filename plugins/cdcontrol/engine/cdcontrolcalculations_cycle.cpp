// Control cycle: error-profile countdown, control step, positions reached.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckErrorProfile(const JorvVArray &, int) {}

bool CdControlCalculations::ExecuteControlStep(bool) { return false; }

bool CdControlCalculations::CheckActuatorPositionsReached(int) { return true; }

} // namespace cdcontrol
