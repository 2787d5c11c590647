// Remote zone inputs.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CheckRemoteSetpoints(const JorvVArray &, int) {}

void CdControlCalculations::CheckRemoteZoneModes(const JorvVArray &, int) {}

void CdControlCalculations::CheckRemoteZoneOpenCircuit(const JorvVArray &, int) {}

void CdControlCalculations::CheckRemoteZoneShortCircuit(const JorvVArray &, int) {}

} // namespace cdcontrol
