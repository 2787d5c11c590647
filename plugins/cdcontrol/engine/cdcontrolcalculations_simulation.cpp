// Scanner and actuator simulation.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::InitScannerSimulation() {}

void CdControlCalculations::CalculateScannerSimulation() {}

void CdControlCalculations::CalculateSimulationMatrix() {}

} // namespace cdcontrol
