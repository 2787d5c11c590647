// Filtered profile check: the adjusted and mapped profiles with their history
// rows, the adaptive gain, the error profile that drives the control cycle,
// the model delta (the profile change the model expects from the actuator
// moves since the last control action) and the sensor delta (the change
// measured since the sensor reference).

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;
using Internal::StoreConverted;
using Internal::ValuesText;

namespace {

// Statistics with entries 7 and 8 in percent of the reference.
bool StatisticsRelativeTo(const DoubleArray &profile, DoubleArray &stats, double reference, int edgeMode,
                          int lower = 0, int upper = 0)
{
    return jvl::ProfileStatistics::CalculateProfileStatistics(profile, stats, reference, edgeMode, lower, upper);
}

template <typename Array>
JorvVArray HistoryRow(const Array &values)
{
    JorvVArray row;
    row.reserve(values.size());
    for (const auto &v : values)
        row.append(v);
    return row;
}

} // namespace

void CdControlCalculations::CheckFilteredProfile(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int databoxes = m_nbrDataboxes;
    const int zones = m_nbrZones;
    DoubleArray &filtered = m_filteredProfileArray;
    const int n = std::min(int(values.size()), std::min(databoxes, int(filtered.size())) - index);
    if (VerboseLevel() > 1)
        Log(QStringLiteral("checking filtered profile: %1").arg(ValuesText(values, index, VerboseLevel())));
    if (n > 0 && index >= 0)
        StoreConverted(filtered, values, index, n);

    if (!jvl::ProfileStatistics::CalculateProfileStatistics(filtered, m_filteredProfileStats, 1, 0, 0)) {
        UpdateChangesFilteredProfileStats(m_filteredProfileStats, 0, 0);
        AddLogEntry(Notice(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** invalid filtered profile statistics data ***")));
        return;
    }
    UpdateChangesFilteredProfileStats(m_filteredProfileStats, 0, 0);
    if (filtered.size() != databoxes || m_cdControlTargetProfileArray.size() != databoxes)
        return;

    const DoubleArray &stats = m_filteredProfileStats;
    const int first = std::max(RoundHalfUp(stats[StatsFirst]), 1);
    const int last = std::min(RoundHalfUp(stats[StatsLast]), databoxes);
    const double average = stats[StatsAverage];
    const DoubleArray &target = m_cdControlTargetProfileArray;

    DoubleArray adjusted = Filled<DoubleArray>(databoxes, 0.0);
    for (int k = first - 1; k <= last - 1; ++k)
        adjusted[k] = filtered[k] - target[k];
    MapProfileToZones(adjusted, stats, m_mappedProfileAdjusted);
    MapProfileToZones(filtered, stats, m_mappedProfileArray);
    jvl::ProfileStatistics::CalculateProfileStatistics(m_mappedProfileArray, m_mappedProfileStats, 1, 0, 0);
    UpdateChangesMappedProfileStats(m_mappedProfileStats, 0, 0);
    UpdateChangesMappedProfileArray(m_mappedProfileArray, 0, 0);
    UpdateChangesMappedProfileAdjusted(m_mappedProfileAdjusted, 0, 0);

    JorvVArray modes;
    modes.reserve(zones);
    for (int i = 0; i < zones; ++i)
        modes.append(EffectiveZoneMode(i));
    UpdateChangesActuatorStatusHistory(HistoryRow(m_actuatorZoneStatus), 0, 0);
    UpdateChangesActuatorModeHistory(modes, 0, 0);
    UpdateChangesActuatorFeedbackHistory(HistoryRow(m_actuatorFeedbackArray), 0, 0);
    UpdateChangesMappedProfileHistory(HistoryRow(m_mappedProfileArray), 0, 0);

    // A flat profile gives nothing to control.
    if (!(stats[StatsTwoSigma] > 1e-6))
        return;

    CalculateAdaptiveGain(false);

    DoubleArray targetStats;
    const double targetAverage =
        jvl::ProfileStatistics::CalculateProfileStatistics(target, targetStats, 0, first, last)
            ? targetStats[StatsAverage]
            : 0.0;
    DoubleArray error = Filled<DoubleArray>(databoxes, 0.0);
    for (int k = first - 1; k <= last - 1; ++k)
        error[k] = (filtered[k] - average) - (target[k] - targetAverage);
    UpdateChangesCdControlErrorProfileArray(error, 0, 0);

    if (!m_controlActionPending)
        CalculateModelDelta();

    const DoubleArray &reference = m_sensorReference;
    const DoubleArray &referenceStats = m_sensorReferenceStats;
    if (referenceStats.size() > StatsTwoSigma && referenceStats[StatsTwoSigma] > 1e-6
        && reference.size() == databoxes && m_cdControlSensorDeltaArray.size() == databoxes) {
        DoubleArray &delta = m_cdControlSensorDeltaArray;
        jvl::FillArray(delta, 0.0);
        const int h = RoundHalfUp(m_cdControlSensorDeltaFilter * m_databoxesPerZone);
        const int lo = std::max(first, RoundHalfUp(referenceStats[StatsFirst])) - 1;
        const int hi = std::min(last, RoundHalfUp(referenceStats[StatsLast])) - 1;
        const double referenceAverage = referenceStats[StatsAverage];
        for (int k = std::max(lo, 0); k <= hi; ++k) {
            const int from = std::max(lo, k - h);
            const int to = std::min(hi, k + h);
            double sum = 0.0;
            for (int j = from; j <= to; ++j)
                sum += (filtered[j] - average) - (reference[j] - referenceAverage);
            if (to >= from)
                delta[k] = sum / (to - from + 1);
        }
        StatisticsRelativeTo(delta, m_cdControlSensorDeltaStats, average, 1);
        UpdateChangesCdControlSensorDeltaStats(m_cdControlSensorDeltaStats, 0, 0);
        UpdateChangesCdControlSensorDeltaArray(m_cdControlSensorDeltaArray, 0, 0);
    }

    StatisticsRelativeTo(target, m_cdControlTargetProfileStats, average, 0);
    UpdateChangesCdControlTargetProfileStats(m_cdControlTargetProfileStats, 0, 0);
    StatisticsRelativeTo(m_mappedTargetProfileArray, m_mappedTargetProfileStats, average, 0);
    UpdateChangesMappedTargetProfileStats(m_mappedTargetProfileStats, 0, 0);
}

void CdControlCalculations::CalculateAdaptiveGain(bool updateReference)
{
    if (m_filteredProfileStats.size() > StatsAverage && m_filteredProfileStats[StatsAverage] >= m_scannerProfileMinimum) {
        const double average = m_filteredProfileStats[StatsAverage];
        if (std::fabs(average) < 1e-6) {
            // The profile minimum lets a zero average through; the gain keeps its value.
            Log(QStringLiteral("adaptive gain not calculated: filtered average %1").arg(average));
        } else {
            if (updateReference) {
                m_actuatorGainReference = average;
                UpdateChangesActuatorGainReference(m_actuatorGainReference);
            }
            m_cdControlAdaptiveGain =
                jvl::algo::vmath::Round(m_actuatorGainReference * m_actuatorRelativeGain / average, 2);
            if (VerboseLevel() > 1)
                Log(QStringLiteral("adaptive gain %1 = relative gain %2 * gain reference %3 / filtered average %4")
                        .arg(m_cdControlAdaptiveGain)
                        .arg(m_actuatorRelativeGain)
                        .arg(m_actuatorGainReference)
                        .arg(average));
        }
    }
    if (m_initialised)
        UpdateChangesCdControlAdaptiveGain(m_cdControlAdaptiveGain);
}

void CdControlCalculations::CalculateModelDelta()
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    const double gain = m_cdControlAdaptiveGain;
    if (m_actuatorFeedbackStats.size() <= StatsAverage || m_feedbackSnapshotStats.size() <= StatsAverage
        || m_filteredProfileStats.size() <= StatsAverage || !(std::fabs(gain) > 1e-6))
        return;
    if (m_actuatorFeedbackArray.size() != zones || m_feedbackSnapshot.size() != zones
        || m_cdControlErrorProfileArray.size() != databoxes || m_cdControlModelDeltaArray.size() != databoxes
        || m_cdControlRemainingErrorArray.size() != databoxes || int(m_modelMatrix.rows()) != databoxes
        || int(m_modelMatrix.cols()) != zones)
        return;

    jvl::FillArray(m_cdControlModelDeltaArray, 0.0);
    jvl::FillArray(m_cdControlRemainingErrorArray, 0.0);

    // Zone moves since the snapshot, shape only, in profile units.
    const double average = m_actuatorFeedbackStats[StatsAverage];
    const double snapshotAverage = m_feedbackSnapshotStats[StatsAverage];
    Vector moves(std::size_t(zones), 0.0);
    for (int z = 0; z < zones; ++z)
        moves[std::size_t(z)] =
            ((m_actuatorFeedbackArray[z] - average) - (m_feedbackSnapshot[z] - snapshotAverage)) / gain;
    const Vector expected = m_modelMatrix * moves;

    int from = RoundHalfUp(m_filteredProfileStats[StatsFirst]) - 1;
    int to = RoundHalfUp(m_filteredProfileStats[StatsLast]) - 1;
    if (m_sensorReferenceStats.size() > StatsTwoSigma && m_sensorReferenceStats[StatsTwoSigma] > 1e-6) {
        from = std::max(from, RoundHalfUp(m_sensorReferenceStats[StatsFirst]) - 1);
        to = std::min(to, RoundHalfUp(m_sensorReferenceStats[StatsLast]) - 1);
    }
    from = std::max(from, 0);
    to = std::min(to, databoxes - 1);
    for (int k = from; k <= to; ++k) {
        m_cdControlModelDeltaArray[k] = expected[std::size_t(k)];
        m_cdControlRemainingErrorArray[k] = m_cdControlErrorProfileArray[k] + expected[std::size_t(k)];
    }

    const double filteredAverage = m_filteredProfileStats[StatsAverage];
    StatisticsRelativeTo(m_cdControlModelDeltaArray, m_cdControlModelDeltaStats, filteredAverage, 1);
    UpdateChangesCdControlModelDeltaStats(m_cdControlModelDeltaStats, 0, 0);
    UpdateChangesCdControlModelDeltaArray(m_cdControlModelDeltaArray, 0, 0);
    StatisticsRelativeTo(m_cdControlRemainingErrorArray, m_cdControlRemainingErrorStats, filteredAverage, 1);
    UpdateChangesCdControlRemainingErrorStats(m_cdControlRemainingErrorStats, 0, 0);
    UpdateChangesCdControlRemainingErrorArray(m_cdControlRemainingErrorArray, 0, 0);
}

} // namespace cdcontrol
