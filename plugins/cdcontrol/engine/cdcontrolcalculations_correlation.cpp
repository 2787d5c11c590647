// Bump-test correlation: a 21 x 21 scan of trial centre databoxes, one coefficient per event-loop pass.

#include "cdcontrolcalculations.h"

#include <cmath>

namespace cdcontrol {

void CdControlCalculations::SaveSensorReference() {}

void CdControlCalculations::CalculateCorrelationWeights() {}

void CdControlCalculations::StartCorrelation() {}

void CdControlCalculations::CorrelationCalculationTimerTriggered() {}

double CdControlCalculations::CalculateCorrelationCandidate() { return 0.0; }

int CdControlCalculations::RoundedDataboxesPerZone() const { return int(std::floor(m_databoxesPerZone + 0.5)); }

void CdControlCalculations::InitCorrelationFilters() {}

void CdControlCalculations::ClearCorrelationTrends() {}

double CorrelationCoefficient(const DoubleArray &, const DoubleArray &, const DoubleArray &, int) { return 0.0; }

} // namespace cdcontrol
