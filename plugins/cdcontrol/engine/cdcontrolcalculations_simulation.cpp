// Scanner and actuator simulation: with no quality control system, each scan
// of the simulation timer produces a raw profile from the actuators' response
// to their moves away from a set of reference feedbacks, plus noise, random
// walks across the sheet and in machine direction, random bumps of the
// references and a randomly moving sheet width.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/vmath.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

using jvl::algo::vmath;

// 1 / 0.915: the second (plain) profile's level against the first.
constexpr double kSecondProfileRatio = 1.0928961748633879;
// Draws of the machine-direction walk per scan before it is clamped into its bound.
constexpr int kWalkDraws = 1000;

} // namespace

// Builds a matrix with one row per databox and one column per zone, holding the response of that
// zone's actuator at that databox. CalculateScannerSimulation multiplies it by the actuator moves
// to get a profile. It works on copies of the mapping and the shrinkage, so the control's own
// arrays stay unchanged.
void CdControlCalculations::CalculateSimulationMatrix()
{
    if (VerboseLevel() > 1)
        Log(QStringLiteral("CD control simulation: calculating simulation matrix.."));
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (zones <= 0 || databoxes <= 0 || m_bumpTestZones.size() < 2)
        return;
    // A mapping that cannot be calculated yet keeps the control's own.
    DoubleArray mapping = m_cdControlMappingArray.size() == zones ? m_cdControlMappingArray
                                                                   : Filled<DoubleArray>(zones, 0.0);
    DoubleArray shrinkage = m_shrinkageProfileArray.size() == zones ? m_shrinkageProfileArray
                                                                     : Filled<DoubleArray>(zones, 0.0);
    // The bump test databoxes are the simulation's own, shifted by the simulated edge offsets, so
    // the simulated machine can differ from the mapping the control works with.
    CalculateMapping(m_cdControlMappingModel, mapping, m_bumpTestZones[0], m_bumpTestZones[1],
                     m_simulationBumpTestDataboxes[0], m_simulationBumpTestDataboxes[1], &shrinkage);

    const auto rows = std::uint32_t(databoxes);
    const auto cols = std::uint32_t(zones);
    // The matrix is replaced only when its size changes; otherwise its elements are overwritten in
    // place.
    if (m_simulationModelMatrix.rows() != rows || m_simulationModelMatrix.cols() != cols)
        m_simulationModelMatrix = matrix(rows, cols);
    // The pointer walks through the elements row by row, so the databox loop has to be the outer
    // one.
    double *element = m_simulationModelMatrix.data();
    for (int j = 0; j < databoxes; ++j) {
        for (int i = 0; i < zones; ++i)
            *element++ = ActuatorResponseValue((j + 1) - mapping[i], 1.0 - shrinkage[i] / 100.0, 0.0, 1.0);
    }
}

// Prepares the state that CalculateScannerSimulation starts from: the edges, the matrix and the
// reference feedbacks. With real feedbacks the references are taken from them and the method ends
// there. Otherwise it makes up setpoints, derives the feedbacks from them and publishes both.
void CdControlCalculations::InitScannerSimulation()
{
    // Has to come before CalculateSimulationMatrix, which reads these databoxes.
    for (int k = 0; k < 2; ++k)
        m_simulationBumpTestDataboxes[k] = m_bumpTestDataboxes.value(k) + m_simulationEdgeOffsets.value(k);

    if (m_actuatorType == 10) {
        IntArray edges;
        CalculateMappingEdgeDataboxes(edges, false);
        edges[0] += RoundHalfUp(m_simulationEdgeOffsets.value(0));
        edges[1] -= RoundHalfUp(m_simulationEdgeOffsets.value(1));
        m_simulationEdgeDataboxes = edges;
        UpdateChangesSimulationEdgeDataboxes(m_simulationEdgeDataboxes, 0, 0);
    }

    CalculateSimulationMatrix();

    const int zones = m_nbrZones;
    // The loops below index these arrays by zone, so all must have one entry per zone. The matrix
    // has already been calculated at this point.
    if (zones <= 0 || m_actuatorFeedbackArray.size() != zones || m_actuatorFeedbackRealArray.size() != zones
        || m_actuatorSetpointArray.size() != zones || m_actuatorSetpointRealArray.size() != zones
        || m_actuatorZoneInLocal.size() != zones || m_actuatorZoneMode.size() != zones)
        return;

    if (!m_actuatorNoRealFeedbacks) {
        // Real actuators: the simulated response starts from where they are.
        m_actuatorFeedbackArray = m_actuatorFeedbackRealArray;
        // With references equal to the feedbacks the first moves are 0, so the simulated profile
        // changes only as the actuators leave their present positions.
        m_simulationReferenceFeedbacks = m_actuatorFeedbackArray;
        return;
    }

    if (VerboseLevel() > 0)
        Log(QStringLiteral("CD control simulation: initializing scanner simulation.."));
    // In AUTO the countdown starts at its full depth, which is also the value at which
    // CalculateScannerSimulation bumps the references.
    m_cdControlCounter = m_actuatorGlobalMode == 0 ? m_adaptiveDepth : 0;
    jvl::FillArray(m_filteredProfileArray, 0.0);

    DoubleArray &realSetpoints = m_actuatorSetpointRealArray;
    if (m_controlMode == 2) {
        jvl::FillArray(realSetpoints, 0.0);
    } else {
        // Scales the random scatter to 5 percent of the control range: limits of 20 and 80 give 3.
        // Zones in local keep their setpoint.
        const double spread = 0.05 * (m_cdControlPositionMaximum - m_cdControlPositionMinimum);
        for (int i = 0; i < zones; ++i) {
            if (!m_actuatorZoneInLocal[i])
                realSetpoints[i] = m_cdControlPositionAverage + spread * m_random.normal();
        }
        int first = 0;
        int last = 0;
        // Zones off the sheet are parked at the actuator minimum in mode 0 and at the control
        // minimum in mode 1. Without a known on-sheet range none is parked, and zones in mode 2
        // keep their setpoint.
        if ((m_actuatorOffsheetZonesMode == 0 || m_actuatorOffsheetZonesMode == 1)
            && OnSheetZoneRange(first, last)) {
            const double parked = m_actuatorOffsheetZonesMode == 0 ? m_actuatorPositionMinimum
                                                                   : m_cdControlPositionMinimum;
            for (int i = 0; i < zones; ++i) {
                if ((i < first || i > last) && m_actuatorZoneMode[i] != 2)
                    realSetpoints[i] = parked;
            }
        }
    }
    // Quantized before the copy, so both setpoint arrays hold the same reachable positions.
    QuantizePositions(realSetpoints);
    m_actuatorSetpointArray = realSetpoints;

    // Actuators that are not retracted are taken to stand at their setpoints. Retracted ones go to
    // the parking position of the off-sheet mode, and with any other mode their feedbacks stay as
    // they are.
    if (m_actuatorSystemRetracted == 0) {
        m_actuatorFeedbackArray = m_actuatorSetpointArray;
    } else if (m_actuatorOffsheetZonesMode == 0) {
        jvl::FillArray(m_actuatorFeedbackArray, m_actuatorPositionMinimum);
    } else if (m_actuatorOffsheetZonesMode == 1) {
        jvl::FillArray(m_actuatorFeedbackArray, m_cdControlPositionMinimum);
    }
    m_actuatorFeedbackRealArray = m_actuatorFeedbackArray;
    // The references equal the feedbacks, so the actuators add nothing to the first profile unless
    // a random bump moves a reference.
    m_simulationReferenceFeedbacks = m_actuatorFeedbackRealArray;
    m_feedbackSnapshot = m_simulationReferenceFeedbacks;
    CalculateActuatorStatistics(m_actuatorFeedbackArray, m_actuatorFeedbackStats);
    m_feedbackSnapshotStats = m_actuatorFeedbackStats;
    // Quantized only after the references and the snapshot were taken, so these still match
    // m_actuatorFeedbackArray exactly.
    QuantizePositions(m_actuatorFeedbackRealArray);

    UpdateChangesActuatorSetpointArray(m_actuatorSetpointArray, 0, 0);
    UpdateChangesActuatorSetpointRealArray(m_actuatorSetpointRealArray, 0, 0);
    UpdateChangesActuatorFeedbackArray(m_actuatorFeedbackArray, 0, 0);
    UpdateChangesActuatorFeedbackRealArray(m_actuatorFeedbackRealArray, 0, 0);
    UpdateChangesRemoteFeedbacks(m_actuatorFeedbackArray, 0, 0);
    if (m_initialised)
        UpdateChangesCdControlCounter(m_cdControlCounter);
}

// Produces one scan. The actuator moves away from the references go through the simulation matrix,
// then noise and a walk across the sheet are added, the mean is set to the wanted average and the
// machine-direction walk shifts the whole profile. The raw profiles are published in the form that
// the scanner profile mode expects, followed by a new sheet width. The references, the moves and
// the machine-direction walk carry over from scan to scan.
void CdControlCalculations::CalculateScannerSimulation()
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (!m_initialised || zones <= 0 || databoxes <= 0)
        return;
    if (VerboseLevel() > 1)
        Log(QStringLiteral("CD control simulation: calculating scanner simulation.."));
    if (m_simulationReferenceFeedbacks.size() != zones || m_actuatorFeedbackArray.size() != zones
        || m_simulationEdgeDataboxes.size() < 2)
        return;
    DoubleArray &reference = m_simulationReferenceFeedbacks;

    // References still at the bottom of the range (never initialised) take the feedbacks.
    if (m_controlMode != 2) {
        for (int i = 0; i < zones; ++i) {
            if (reference[i] <= m_actuatorPositionMinimum + 1e-6)
                reference[i] = m_actuatorFeedbackArray[i];
        }
    }

    // Random bumps, at the start of a countdown in AUTO.
    if (m_actuatorGlobalMode == 0 && m_cdControlCounter == m_adaptiveDepth) {
        // The bump size is a percentage of the control range: 5 percent of 0 to 100 is 5.
        const double a = (m_cdControlPositionMaximum - m_cdControlPositionMinimum) * m_simulationRandomBump * 0.01;
        // One draw per five zones, so 50 zones get 10 draws and fewer than five zones get none. A
        // draw moves its zone by -a, 0 or +a, and a zone can be drawn more than once.
        for (int n = zones / 5; n > 0; --n) {
            const int z = m_random.next() % zones;
            // A reference closer than one bump to a limit is left alone, so a bump cannot carry it
            // out of the control range.
            if (m_cdControlPositionMinimum + a < reference[z] && reference[z] < m_cdControlPositionMaximum - a)
                reference[z] += ((m_random.next() % 3) - 1) * a;
        }
    }

    // While a control action travels down the machine the profile keeps its last shape.
    if (!m_controlActionPending) {
        m_simulationPositionDeltas.resize(std::size_t(zones));
        for (int i = 0; i < zones; ++i)
            m_simulationPositionDeltas[std::size_t(i)] = m_actuatorFeedbackArray[i] - reference[i];
    }

    // For this actuator type the matrix is rebuilt on each scan in AUTO; otherwise the one from
    // the last calculation stays in use.
    if (m_actuatorType == 10 && m_actuatorGlobalMode == 0)
        CalculateSimulationMatrix();
    // The product needs matching sizes. The moves are still empty if a control action has been
    // pending since the first scan, and then no profile is produced.
    if (int(m_simulationModelMatrix.rows()) != databoxes || int(m_simulationModelMatrix.cols()) != zones
        || int(m_simulationPositionDeltas.size()) < zones)
        return;
    m_simulationResponse = m_simulationModelMatrix * m_simulationPositionDeltas;
    // The response scales inversely with the adaptive gain: a gain of 1.4 halves it. A gain near
    // zero would divide by zero and leaves the response as it is.
    if (std::fabs(m_cdControlAdaptiveGain) > 1e-6) {
        const double f = 0.7 / m_cdControlAdaptiveGain;
        for (double &v : m_simulationResponse)
            v *= f;
    }

    // The on-sheet range in indices from 0 with an open end: edges of 14 and 11 on 400 databoxes
    // give 14 up to but not including 389. Negative edges are cut to the ends of the array.
    const int lo = std::max(m_simulationEdgeDataboxes[0], 0);
    const int hi = std::min(databoxes - m_simulationEdgeDataboxes[1], databoxes);
    if (hi <= lo) {
        // The edge databoxes leave no databox on the sheet: nothing to average.
        Log(QStringLiteral("CD control simulation: no scan, edge databoxes %1 and %2 cover all %3 databoxes")
                .arg(m_simulationEdgeDataboxes[0]).arg(m_simulationEdgeDataboxes[1]).arg(databoxes));
        return;
    }
    // An average of 80 and a noise setting of 1 give 80 * 1 * 0.005 = 0.4 as the scale of the
    // random draws.
    const double average = m_simulationProfileAverage;
    const double noise = average * m_simulationRandomNoise * 0.005;
    const double walkStep = average * m_simulationRandomWalk * 0.005;
    DoubleArray profile = Filled<DoubleArray>(databoxes, 0.0);
    double walk = 0.0;
    double sum = 0.0;
    // The noise is drawn anew for each databox, while the walk adds up along the sheet and so
    // gives slow drifts between neighbours.
    for (int k = lo; k < hi; ++k) {
        const double n = noise * m_random.normal();
        walk += walkStep * m_random.normal();
        // With a reversed profile the response is read from the other end, so databox index 0
        // takes the last element.
        const double response = m_simulationResponse[std::size_t(m_scannerProfileReversed ? databoxes - 1 - k : k)];
        profile[k] = vmath::Round(response + n + 0.5 * walk, 2);
        sum += profile[k];
    }
    // Brings the mean of the on-sheet databoxes to the wanted average; the check above guarantees
    // that hi - lo is at least 1.
    const double offset = vmath::Round(average - sum / (hi - lo), 2);

    // Machine-direction walk: steps until it lies within its bound again. A
    // walk of 0, or steps that round to 0, would never get back in: the draws
    // are capped and the walk is then clamped into the bound.
    const double bound = std::fabs(m_simulationRandomWalk * 0.05 * average);
    int draws = 0;
    do {
        m_simulationWalk += vmath::Round(walkStep * m_random.normal(), 2);
    } while (std::fabs(m_simulationWalk) > bound && ++draws < kWalkDraws);
    if (std::fabs(m_simulationWalk) > bound)
        m_simulationWalk = std::copysign(bound, m_simulationWalk);

    // Only on-sheet databoxes are shifted; those outside stay at 0.
    for (int k = lo; k < hi; ++k)
        profile[k] += offset + m_simulationWalk;

    if (m_scannerProfileMode == 0) {
        UpdateChangesScannerProfileRawArray(profile, 0, 0);
    } else {
        DoubleArray second = Filled<DoubleArray>(databoxes, 0.0);
        // The second profile is the first one scaled up, with a little scatter of its own in each
        // databox. Zeros outside the sheet stay zero.
        for (int k = 0; k < databoxes; ++k)
            second[k] = profile[k] * (kSecondProfileRatio + 0.005 * m_random.normal());
        // This is the inverse of mode 2 in CalculateScannerProfile, which recovers the first
        // profile from the percentage. Without scatter, 80 becomes 87.43 in the second profile and
        // the result is 7.43 / 87.43 * 100 = 8.5. The test against 1e-6 catches the zeros outside
        // the sheet.
        if (m_scannerProfileMode == 2) {
            // Moisture in percent of the wet weight.
            for (int k = 0; k < databoxes; ++k)
                profile[k] = std::fabs(second[k]) > 1e-6 ? (second[k] - profile[k]) / second[k] * 100.0 : 0.0;
        }
        UpdateChangesScannerProfileRawArray(profile, 0, 0);
        UpdateChangesScannerProfile2RawArray(second, 0, 0);
    }

    // A sheet break, or no profile statistics yet, reports a width of 0.
    double width = 0.0;
    if (!m_machineSheetBreak && !m_scannerProfileStats.isEmpty()) {
        // Mode 4 starts from the width of the last accepted profile. The other modes start from
        // the previous simulated width, which therefore wanders from scan to scan.
        width = m_scannerSheetWidthTracking == 4 && m_scannerProfileStats.size() > StatsLast
                    ? (m_scannerProfileStats[StatsLast] - m_scannerProfileStats[StatsFirst] + 1.0)
                          * m_databoxPhysicalWidth
                    : m_scannerSheetWidth;
        // Adds a whole number from -10 to 10. The limits that follow are those
        // CalculateShrinkageMapping uses to decide whether a width can be trusted.
        width += (m_random.next() % 21) - 10;
        width = std::max(std::min(width, m_scannerSheetWidthMaximum), m_scannerSheetWidthMinimum);
    }
    if (VerboseLevel() > 1)
        Log(QStringLiteral("CD control simulation: random sheet width, min: %1, max: %2, new: %3, old: %4")
                .arg(m_scannerSheetWidthMinimum, 0, 'g').arg(m_scannerSheetWidthMaximum, 0, 'g')
                .arg(width, 0, 'g').arg(m_scannerSheetWidth, 0, 'g'));
    // Stored only after the log line, which reports the old width beside the new one.
    m_scannerSheetWidth = width;
    UpdateChangesScannerSheetWidth(width);
}

} // namespace cdcontrol
