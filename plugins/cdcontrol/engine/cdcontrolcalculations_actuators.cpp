// Actuator feedback and setpoint checks, retraction and stored setpoints.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckActuatorFeedbacks(const JorvVArray &, int) {}

void CdControlCalculations::CheckActuatorRealFeedbacks(const JorvVArray &, int) {}

void CdControlCalculations::CheckActuatorSetpoints(const JorvVArray &, int) {}

void CdControlCalculations::CheckActuatorRealSetpoints(const JorvVArray &, int) {}

bool CdControlCalculations::CheckActuatorSystemRetracted() { return false; }

void CdControlCalculations::CheckActuatorStoredSetpoints(const JorvVArray &, int) {}

void CdControlCalculations::ClearStoredSetpoints() {}

void CdControlCalculations::LoadStoredSetpoints() {}

void CdControlCalculations::SaveStoredSetpoints() {}

} // namespace cdcontrol
