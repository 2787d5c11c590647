// Zone status, zone modes and global mode.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckActuatorZoneStatusBits(const IntArray &) {}

void CdControlCalculations::CalculateActuatorZoneStatus() {}

void CdControlCalculations::CheckActuatorGlobalMode() {}

double CdControlCalculations::CalculateZonesInAutoPercent() const { return 0.0; }

} // namespace cdcontrol
