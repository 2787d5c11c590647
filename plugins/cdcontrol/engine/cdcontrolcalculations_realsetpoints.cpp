// Bending-limited real setpoints, quantisation and the bending status of the zones.

#include "cdcontrolcalculations.h"

namespace cdcontrol {

void CdControlCalculations::CalculateRealSetpoints() {}

void CdControlCalculations::QuantizePositions(DoubleArray &) const {}

void CdControlCalculations::SliceLipGeometryChanged(const DoubleArray &, int) {}

void CdControlCalculations::SliceLipBendingChanged(const DoubleArray &, int) {}

} // namespace cdcontrol
