// Zone mapping of databox profiles through the model matrix, the control
// output (one position delta per zone from the error profile), the adaption
// of the average position and the position change into new setpoints.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/conversions.h>
#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

// Each zone gets the mean of the databox values weighted by its column of the model matrix, then
// all mapped zones are shifted together to the profile's average. A size that does not fit returns
// false with result untouched. If no zone has enough weight the return is still true and result is
// all zeros.
bool CdControlCalculations::MapProfileToZones(const DoubleArray &profile, const DoubleArray &profileStats,
                                              DoubleArray &result)
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (profile.size() != databoxes || result.size() != zones || profileStats.size() != StatsCount
        || m_actuatorResponseStats.size() != StatsCount || m_cdControlMappingArray.size() < zones
        || int(m_modelMatrix.rows()) != databoxes || int(m_modelMatrix.cols()) != zones)
        return false;

    const DoubleArray &s = m_actuatorResponseStats;
    // Number of response positions times their average, times 0.2. With first 3, last 11 and
    // average 0.5 this is 9 x 0.5 x 0.2 = 0.9, so a zone needs a summed weight of at least 0.9.
    const double threshold = (s[StatsLast] - s[StatsFirst] + 1.0) * s[StatsAverage] * 0.2;
    const double half = 0.5 * m_actuatorResponseArray.size();
    // The statistics count databoxes from 1, the arrays from 0. The clamps keep k inside the
    // profile and the matrix rows.
    const int firstValid = std::max(RoundHalfUp(profileStats[StatsFirst]) - 1, 0);
    const int lastValid = std::min(RoundHalfUp(profileStats[StatsLast]) - 1, databoxes - 1);

    int firstMapped = -1;
    int lastMapped = -1;
    double mappedSum = 0.0;
    for (int i = 0; i < zones; ++i) {
        const double centre = m_cdControlMappingArray[i];
        // Moves the stretch covered by the response from its own array to the zone's centre on the
        // web, as an index from 0. With 21 response values (half 10.5), first 3, last 19 and
        // centre 50, the limits are 41.5 and 57.5 before flooring, so k runs from 41 to 57, cut to
        // the valid databoxes.
        const int lo = FlooredInt(s[StatsFirst] + centre - half - 1.0);
        const int hi = FlooredInt(s[StatsLast] + centre - half - 1.0);
        double sum = 0.0;
        double weight = 0.0;
        for (int k = std::max(firstValid, lo); k <= std::min(lastValid, hi); ++k) {
            const double g = m_modelMatrix.at(std::uint32_t(k), std::uint32_t(i));
            sum += g * profile[k];
            weight += g;
        }
        // Less than a fifth of the response's area on the sheet: off the sheet.
        if (threshold > weight || std::fabs(weight) < 1e-12) {
            // The second test keeps a zero weight out of the division below when the threshold
            // itself is zero.
            result[i] = 0.0;
            continue;
        }
        result[i] = sum / weight;
        if (firstMapped < 0)
            firstMapped = i;
        lastMapped = i;
        mappedSum += result[i];
    }
    if (firstMapped >= 0) {
        // The mapped profile gets the profile's average.
        const double average = mappedSum / (lastMapped - firstMapped + 1);
        // Mapped values 2 and 4 average 3; with a profile average of 5 both move up by 2 to 4 and
        // 6. The divisor is the span from first to last mapped zone, so an unmapped zone in
        // between counts as 0 and is shifted too. Zones outside the span stay 0.
        for (int j = firstMapped; j <= lastMapped; ++j)
            result[j] += profileStats[StatsAverage] - average;
    }
    return true;
}

// Multiplies the error profile by the control matrix, subtracts the optimisation term and scales
// by the adaptive gain to get one delta per zone. Off-sheet zones are then overwritten, and
// finally the whole is shifted so that the positions meet the target average. That order matters:
// the shift is worked out from statistics that include the off-sheet deltas, unless minimum mode
// narrows them. Each early return leaves the previous delta array as it is.
void CdControlCalculations::CalculateControlOutput()
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (!m_initialised || m_mappedProfileStats.isEmpty() || zones <= 0 || databoxes <= 0
        || m_actuatorResponseArray.isEmpty())
        return;
    const bool verbose = VerboseLevel() >= 2;
    if (verbose)
        Log(QStringLiteral("starting calculating CD control output.."));
    if (m_actuatorFeedbackArray.size() != zones || m_actuatorSetpointArray.size() != zones
        || m_cdControlErrorProfileArray.size() != databoxes || int(m_controlMatrix.rows()) != zones
        || int(m_controlMatrix.cols()) != databoxes || int(m_positionMatrix.rows()) != zones
        || int(m_positionMatrix.cols()) != zones)
        return;
    if (!m_controlMatricesBuilt && ControlMatricesPending()) {
        // Zero matrices would move every zone to the optimisation reference.
        Log(QStringLiteral("CD control output deferred: the control matrices are still being built"));
        return;
    }
    const double gain = m_cdControlAdaptiveGain;
    if (std::fabs(gain) < 1e-6) {
        // The optimisation term divides by the gain, and every move is scaled by it.
        Log(QStringLiteral("CD control output refused: adaptive gain %1").arg(gain));
        return;
    }

    // Position basis: feedbacks, setpoints when integrating, zeros in manual control.
    DoubleArray basis = m_actuatorFeedbackArray;
    DoubleArray basisStats = m_actuatorFeedbackStats;
    if (m_controlMode == 1) {
        basis = m_actuatorSetpointArray;
        basisStats = m_actuatorSetpointStats;
    } else if (m_controlMode == 2) {
        // With a zero basis the deltas are the positions themselves. CheckPositionChange adds them
        // to a base of 0 in the same mode, so the two methods have to agree on this.
        std::fill(basis.begin(), basis.end(), 0.0);
        basisStats = Filled<DoubleArray>(StatsCount, 0.0);
    }
    // Read before AdaptPositionAverage runs, because that call can change basis into the new
    // positions.
    const double basisAverage = basisStats.size() > StatsAverage ? basisStats[StatsAverage] : 0.0;

    const Vector error(m_cdControlErrorProfileArray.begin(), m_cdControlErrorProfileArray.end());
    Vector optimisation(std::size_t(zones), 0.0);
    double reference = 0.0;
    bool optimised = true;
    switch (m_cdControlOptimizationMode) {
    case 1: reference = m_cdControlPositionAverage; break;
    case 2: reference = m_cdControlPositionMinimum; break;
    case 3: reference = m_cdControlPositionMaximum; break;
    default: optimised = false; break;
    }
    // The term is divided by the gain because u is multiplied by it further down. With basis 12,
    // reference 10 and gain 0.5 it is 4, which takes 4 x 0.5 = 2 off the delta and by itself
    // brings the zone back to 10.
    if (optimised) {
        for (int i = 0; i < zones; ++i)
            optimisation[std::size_t(i)] = (basis[i] - reference) / gain;
    }

    if (verbose)
        Log(QStringLiteral("calculating CD control output matrices.."));
    // Without optimisation the term is P x 0 = 0 (the build leaves P finite):
    // the zone-by-zone product is skipped, u is the same.
    const Vector u = optimised ? m_controlMatrix * error - optimisation - m_positionMatrix * optimisation
                               : m_controlMatrix * error;
    if (verbose)
        Log(QStringLiteral("calculating CD control output position delta.."));
    // A reference to the member, not a copy: AdaptPositionAverage reads
    // m_cdControlPositionDeltaArray and has to see the off-sheet deltas set below.
    DoubleArray &delta = m_cdControlPositionDeltaArray;
    delta.resize(zones);
    for (int i = 0; i < zones; ++i)
        delta[i] = u[std::size_t(i)] * gain;

    // Off-sheet zones.
    int first = 0;
    int last = 0;
    const bool onSheet = OnSheetZoneRange(first, last);
    if (onSheet) {
        for (int i = 0; i < zones; ++i) {
            if (i >= first && i <= last)
                continue;
            // The nearest on-sheet zone. Its delta is final at this point, as the loop skips
            // on-sheet zones, so the order in which the others are visited does not matter.
            const int neighbour = i < first ? first : last;
            // Modes 0 and 1 send the zone to a minimum position, 2 holds it at its basis, 3 gives
            // it the edge zone's new position and 4 the edge zone's delta. With edge basis 10,
            // edge delta 2 and zone basis 7, mode 3 yields a delta of 5 (position 12), mode 4 a
            // delta of 2 (position 9).
            switch (m_actuatorOffsheetZonesMode) {
            case 0: delta[i] = m_actuatorPositionMinimum - basis[i]; break;
            case 1: delta[i] = m_cdControlPositionMinimum - basis[i]; break;
            case 2: delta[i] = 0.0; break;
            case 3: delta[i] = basis[neighbour] + delta[neighbour] - basis[i]; break;
            case 4: delta[i] = delta[neighbour]; break;
            default: break;
            }
        }
    }

    // Average: over all zones, or in minimum mode (off-sheet modes 0 and 1)
    // over the on-sheet zones only.
    const double range = m_actuatorPositionMaximum - m_actuatorPositionMinimum;
    int from = 0;
    int to = zones - 1;
    int lower = 0;
    int upper = 0;
    // Zones parked at a minimum would pull the average down, and the correction would then push
    // the on-sheet zones up to make good for them.
    if (m_actuatorOffsheetZonesMode == 0 || m_actuatorOffsheetZonesMode == 1) {
        if (verbose)
            Log(QStringLiteral("calculating CD control output minimum mode.."));
        if (m_mappedProfileStats.size() > StatsLast) {
            from = std::max(RoundHalfUp(m_mappedProfileStats[StatsFirst]) - 1, 0);
            to = std::min(RoundHalfUp(m_mappedProfileStats[StatsLast]) - 1, zones - 1);
        }
        if (from > to)
            Log(QStringLiteral("CD control output minimum mode: no on-sheet zone, no average correction"));
        else {
            // The limits are handed over counted from 1, like the positions in the statistics.
            // Without minimum mode both stay 0.
            lower = from + 1;
            upper = to + 1;
        }
    }
    DoubleArray &deltaStats = m_cdControlPositionDeltaStats;
    jvl::ProfileStatistics::CalculateProfileStatistics(delta, deltaStats, range, 0, lower, upper);
    if (from <= to) {
        // Has to come before the correction, which aims at the target average this call may just
        // have moved.
        AdaptPositionAverage(basis, from, to);
        // What the deltas still lack to reach the target. With target 50, basis average 48 and
        // delta average 0.5 the correction is 1.5: the deltas then average 2, and 48 + 2 = 50.
        const double correction =
            m_cdControlPositionAverage - basisAverage - deltaStats.value(StatsAverage);
        for (int i = from; i <= to; ++i)
            delta[i] += correction;
    }
    // The first statistics describe the deltas before the correction, so they are taken again
    // before they are published.
    jvl::ProfileStatistics::CalculateProfileStatistics(delta, deltaStats, range, 0, lower, upper);

    UpdateChangesCdControlPositionAverage(m_cdControlPositionAverage);
    UpdateChangesCdControlPositionDeltaStats(deltaStats, 0, 0);
    UpdateChangesCdControlPositionDeltaArray(m_cdControlPositionDeltaArray, 0, 0);
    if (verbose)
        Log(QStringLiteral("finished calculating CD control output.."));
}

// Moves the target average step by step until the lowest position reaches the control minimum
// (mode 2) or the highest reaches the maximum (mode 3). In these modes positions is changed in
// place and holds basis plus delta for first to last afterwards; other modes change nothing.
void CdControlCalculations::AdaptPositionAverage(DoubleArray &positions, int first, int last)
{
    const int mode = m_cdControlAveragingMode;
    if (positions.isEmpty() || (mode != 2 && mode != 3))
        return;
    first = std::max(first, 0);
    last = std::min({last, int(positions.size()) - 1, int(m_cdControlPositionDeltaArray.size()) - 1});
    // The extremes start at the opposite limits so that a position between the limits replaces
    // them.
    double high = m_cdControlPositionMinimum;
    double low = m_cdControlPositionMaximum;
    for (int i = first; i <= last; ++i) {
        positions[i] += m_cdControlPositionDeltaArray[i];
        high = std::max(high, positions[i]);
        low = std::min(low, positions[i]);
    }
    // In mode 2 with a minimum of 10 and a lowest position of 14 the step is -4. A delta limit of
    // 1 cuts it to -1, so the average comes down by at most 1 before filtering.
    double step = mode == 2 ? m_cdControlPositionMinimum - low : m_cdControlPositionMaximum - high;
    const double limit = m_cdControlAveragingDeltaMax;
    step = std::min(std::max(step, -limit), limit);
    m_positionAverageFilter.calculateFilteredValue(m_cdControlPositionAverage + step, m_positionAverageFiltered,
                                                   m_cdControlAveragingDepth);
    // The clamp applies to the target average only; the filtered value is a separate member.
    m_cdControlPositionAverage =
        std::max(std::min(m_positionAverageFiltered, m_cdControlAveragingMaximum), m_cdControlAveragingMinimum);
}

// Turns received changes into setpoints, with values[0] belonging to zone index. All conditions on
// global mode, link, breaker and retraction must hold, otherwise no setpoint is touched.
void CdControlCalculations::CheckPositionChange(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int zones = m_nbrZones;
    const int n = std::min(int(values.size()), zones - index);
    if (VerboseLevel() >= 2) {
        Log(QStringLiteral("checking CD control position change: %1")
                .arg(QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(values, index, VerboseLevel(), 1, 3))));
        Log(QStringLiteral("control mode: %1 global mode: %2 system retracted: %3 breaker tripped: %4")
                .arg(m_controlMode).arg(m_actuatorGlobalMode).arg(m_actuatorSystemRetracted)
                .arg(m_actuatorBreakerTripped));
    }
    if (n <= 0 || index < 0 || m_actuatorGlobalMode != 0 || m_actuatorLinkStatus <= 0
        || m_actuatorBreakerTripped != 0 || m_actuatorSystemRetracted != 0)
        return;
    if (m_actuatorSetpointArray.size() != zones || m_actuatorFeedbackArray.size() != zones
        || m_actuatorFeedbackRealArray.size() != zones || m_actuatorZoneStatus.size() != zones
        || m_actuatorZoneMode.size() != zones)
        return;

    // A full copy, so zones outside the window and zones skipped in the loop go out with their
    // present setpoint.
    DoubleArray setpoints = m_actuatorSetpointArray;
    const DoubleArray &basis = m_controlMode == 1 ? m_actuatorSetpointArray : m_actuatorFeedbackArray;
    const bool manual = m_controlMode == 2;
    const bool diebolts = m_actuatorType == 10;
    for (int i = index; i < index + n; ++i) {
        const int status = m_actuatorZoneStatus[i];
        const int mode = m_actuatorZoneMode[i];
        if (status & 0x2)
            continue;  // failed zones keep their setpoint
        // These zones follow their real feedback instead of the change, so the setpoint does not
        // drift away from where the zone stands. Type 10 is exempt and takes the change.
        if ((status & 0x1) && !diebolts) {
            setpoints[i] = m_actuatorFeedbackRealArray[i];
            continue;
        }
        // Only mode 0 accepts changes; type 10 accepts them in mode 3 as well.
        if (mode != 0 && !(diebolts && mode == 3))
            continue;
        double change = 0.0;
        const bool ok = FiniteDouble(values.at(i - index), change);
        if (!ok)
            continue;
        const double base = manual ? 0.0 : basis[i];
        const double v = jvl::algo::vmath::Round(base + change, 2);
        // Limited after rounding, so rounding cannot carry the setpoint over a limit: 10 + 1.237
        // rounds to 11.24, and a maximum of 11 makes it 11.
        setpoints[i] = std::max(std::min(v, m_cdControlPositionMaximum), m_cdControlPositionMinimum);
    }

    int first = 0;
    int last = 0;
    if ((m_actuatorOffsheetZonesMode == 0 || m_actuatorOffsheetZonesMode == 1) && OnSheetZoneRange(first, last)) {
        const double parked = m_actuatorOffsheetZonesMode == 0 ? m_actuatorPositionMinimum : m_cdControlPositionMinimum;
        // Runs over all zones, not just the received window, and overrides what the loop above
        // decided, including kept setpoints of failed zones. Only zones in mode 2 are left alone.
        for (int i = 0; i < zones; ++i) {
            if ((i < first || i > last) && m_actuatorZoneMode[i] != 2)
                setpoints[i] = parked;
        }
    }
    UpdateChangesActuatorSetpointArray(setpoints, 0, 0);
}

} // namespace cdcontrol
