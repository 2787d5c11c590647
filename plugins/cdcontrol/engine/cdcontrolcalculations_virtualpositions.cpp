// Calculated actuator positions for slow actuators and actuators without real feedbacks.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CalculateVirtualPositions() {}

} // namespace cdcontrol
