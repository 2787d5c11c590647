// Target profiles: the databox target that the control steers toward, and the
// zone target (one of several stored sets) that an operator writes, clears or
// samples from the mapped profile and that the response model spreads over the
// databoxes.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/conversions.h>
#include <jorvlib/profilestatistics.h>

#include <algorithm>
#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

void CdControlCalculations::RestartCounterAfterTargetChange()
{
    if (m_actuatorGlobalMode != 0)
        return;
    m_cdControlCounter = m_adaptiveDepth;
    UpdateChangesCdControlCounter(m_cdControlCounter);
}

void CdControlCalculations::CheckTargetProfile(const JorvVArray &values, int index)
{
    const int databoxes = std::min(m_nbrDataboxes, int(m_cdControlTargetProfileArray.size()));
    const int n = std::min(int(values.size()), databoxes - index);
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking CD control target profile: %1")
                .arg(QString::fromLocal8Bit(
                    jvl::Conversions::JorvVArray2Local8(values, index, VerboseLevel(), 1, 3))));
    if (n > 0 && index >= 0) {
        for (int k = 0; k < n; ++k) {
            double v = 0.0;
            const bool ok = FiniteDouble(values.at(k), v);
            if (ok)
                m_cdControlTargetProfileArray[index + k] = v;
        }
    }
    if (m_filteredProfileStats.size() <= StatsAverage)
        return;
    jvl::ProfileStatistics::CalculateProfileStatistics(m_cdControlTargetProfileArray,
                                                       m_cdControlTargetProfileStats,
                                                       m_filteredProfileStats[StatsAverage], 0, 0, 0);
    UpdateChangesCdControlTargetProfileStats(m_cdControlTargetProfileStats, 0, 0);
}

void CdControlCalculations::CheckMappedTargetProfile(const JorvVArray &values, int index)
{
    if (VerboseLevel() > 0)
        Log(QStringLiteral("checking mapped target profile: %1")
                .arg(QString::fromLocal8Bit(
                    jvl::Conversions::JorvVArray2Local8(values, index, VerboseLevel(), 1, 3))));
    const int zones = m_nbrZones;
    if (zones <= 0 || m_mappedTargetProfileArray.size() < zones)
        return;
    // The tag holds consecutive sets of Z values; only the selected one is ours.
    const int setStart = zones * m_mappedTargetProfileIndex;
    const int from = std::max(index, setStart);
    const int to = std::min(index + int(values.size()), setStart + zones);  // exclusive
    if (from >= to)
        return;
    for (int p = from; p < to; ++p) {
        double v = 0.0;
        const bool ok = FiniteDouble(values.at(p - index), v);
        if (ok)
            m_mappedTargetProfileArray[p - setStart] = v;
    }
    if (m_filteredProfileStats.size() > StatsAverage) {
        jvl::ProfileStatistics::CalculateProfileStatistics(m_mappedTargetProfileArray,
                                                           m_mappedTargetProfileStats,
                                                           m_filteredProfileStats[StatsAverage], 0, 0, 0);
        UpdateChangesMappedTargetProfileStats(m_mappedTargetProfileStats, 0, 0);
    }

    // Each zone's target spreads with its own response shape, centred at its
    // mapped databox and scaled by its shrinkage; an unmapped instance (the
    // zones spanning a quarter of the databoxes or less) gets a zero target.
    const int databoxes = m_nbrDataboxes;
    jvl::FillArray(m_cdControlTargetProfileArray, std::max(databoxes, 0), 0.0);
    const DoubleArray &mapping = m_cdControlMappingArray;
    if (m_cdControlTargetProfileMode > 0 && mapping.size() >= zones
        && m_shrinkageProfileArray.size() >= zones && mapping[zones - 1] - mapping[0] > databoxes / 4) {
        for (int i = 0; i < zones; ++i) {
            const double target = m_mappedTargetProfileArray[i];
            const double scale = 1.0 - m_shrinkageProfileArray[i] / 100.0;
            for (int j = 0; j < databoxes; ++j)
                m_cdControlTargetProfileArray[j] +=
                    ActuatorResponseValue(j + 1 - mapping[i], scale, 0.0, 1.0) * target;
        }
    }
    if (UpdateChangesCdControlTargetProfileArray(m_cdControlTargetProfileArray, 0, 0) != 0)
        RestartCounterAfterTargetChange();
}

void CdControlCalculations::ClearMappedTargetProfile()
{
    if (m_cdControlTargetProfileMode != 1)
        return;
    if (VerboseLevel() > 0)
        Log(QStringLiteral("clearing mapped target profile.."));
    jvl::FillArray(m_mappedTargetProfileArray, 0.0);
    // The instance hands the published set back to CheckMappedTargetProfile,
    // which publishes the zero databox target and restarts the counter.
    UpdateChangesMappedTargetProfileArray(m_mappedTargetProfileArray, 0, 0);
    jvl::FillArray(m_cdControlTargetProfileArray, 0.0);
}

void CdControlCalculations::SampleMappedTargetProfile()
{
    if (m_cdControlTargetProfileMode != 1)
        return;
    const DoubleArray &stats = m_mappedProfileStats;
    if (stats.size() <= StatsAverage) {
        // Nothing mapped yet: there is no on-sheet range or average to sample.
        Log(QStringLiteral("sampling mapped target profile refused: no mapped profile statistics"));
        return;
    }
    if (VerboseLevel() > 0)
        Log(QStringLiteral("sampling mapped target profile.."));
    jvl::FillArray(m_mappedTargetProfileArray, 0.0);
    jvl::FillArray(m_cdControlTargetProfileArray, 0.0);
    const int first = std::max(RoundHalfUp(stats[StatsFirst]) - 1, 0);
    const int last = std::min({RoundHalfUp(stats[StatsLast]) - 1, int(m_mappedTargetProfileArray.size()) - 1,
                               int(m_mappedProfileArray.size()) - 1});
    for (int z = first; z <= last; ++z)
        m_mappedTargetProfileArray[z] = m_mappedProfileArray[z] - stats[StatsAverage];
    if (UpdateChangesMappedTargetProfileArray(m_mappedTargetProfileArray, 0, 0) != 0)
        RestartCounterAfterTargetChange();
}

} // namespace cdcontrol
