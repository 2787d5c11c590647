// Scanner profile calculation: profile #1, #2 or a mix of both, centred if
// asked, checked against its limits and published with the transport delay,
// the flow ratio, the adjusted profile, a history row and the filtered profile.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <QtMath>

#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

using jvl::algo::vmath;

// Works in stages: finds the databoxes that the raw profiles share, mixes them into a work array,
// and tests that array before any profile member is replaced. A profile that fails a test returns
// false, so m_scannerProfileArray, its statistics and the filtered profile keep the values of the
// last accepted scan. On success the statistics are stored before CalculateTransportDelay runs,
// because that method reads the scan interval from them.
bool CdControlCalculations::CalculateScannerProfile()
{
    const int databoxes = m_nbrDataboxes;
    const double mixing = m_scannerProfileMixing;
    const int mode = m_scannerProfileMode;
    // Decides whose statistics may limit the databox range. In mode 1 a mixing of 0.3 lets both
    // profiles take part, while 1.0 leaves only the second and 0.0 only the first.
    const bool first1 = mode == 0 || mixing < 0.999999;
    const bool first2 = mode != 0 && mixing > 1e-6;
    // Both raw arrays must cover all databoxes even in mode 0, because the mixing loop reads both
    // values before it looks at the mode. Statistics are demanded only from a profile that takes
    // part.
    if ((first1 && m_scannerRawProfileStats.size() < StatsCount)
        || (first2 && m_scannerRawProfile2Stats.size() < StatsCount)
        || m_scannerRawProfile.size() < databoxes || m_scannerRawProfile2.size() < databoxes)
        return false;
    if (VerboseLevel() >= 2)
        Log(QStringLiteral("scanner profile calculation.."));

    // The databoxes valid in every profile that takes part, from 1.
    int first = 1;
    int last = databoxes;
    if (first1) {
        first = RoundHalfUp(m_scannerRawProfileStats[StatsFirst]);
        if (first < 2)
            first = 1;
        last = std::min(databoxes, RoundHalfUp(m_scannerRawProfileStats[StatsLast]));
    }
    // Narrows the range to the overlap: 5 to 200 in the first profile and 8 to 195 in the second
    // leave 8 to 195.
    if (first2) {
        first = std::max(first, RoundHalfUp(m_scannerRawProfile2Stats[StatsFirst]));
        last = std::min(last, RoundHalfUp(m_scannerRawProfile2Stats[StatsLast]));
    }
    if (first < 2)
        first = 1;
    if (last > databoxes)
        last = databoxes;

    int shift = 0;
    if (m_scannerProfileAutoCenter) {
        if (m_databoxPhysicalWidth < 1e-6 || m_machineEdgesTrimOffset.size() < 2) {
            Log(QStringLiteral("auto centring skipped: databox physical width %1 below 1e-6")
                    .arg(m_databoxPhysicalWidth));
        } else {
            // Half the difference of the two trim offsets, expressed in databoxes: offsets 30 and
            // 10 with a databox width of 10 give 20 / 10 * 0.5 = 1.
            const int trim = RoundHalfUp((m_machineEdgesTrimOffset[0] - m_machineEdgesTrimOffset[1])
                                    / m_databoxPhysicalWidth * 0.5);
            // A positive shift moves the profile to higher databoxes. With 100 databoxes, a range
            // of 11 to 79 and no trim, (100 - 79 - 11) / 2 = 5 moves it to 16 to 84, leaving 15
            // databoxes free below and 16 above.
            shift = (databoxes - last - first) / 2 + trim;
            m_scannerProfileOffset -= shift;
            UpdateChangesScannerProfileOffset(m_scannerProfileOffset);
        }
    }

    // Databoxes outside the shifted range stay at 0.
    DoubleArray work = Filled<DoubleArray>(databoxes, 0.0);
    for (int i = first - 1; i <= last - 1; ++i) {
        const int to = i + shift;
        // Values that the shift pushes over either end are dropped; without this test the write
        // would leave the array.
        if (i < 0 || to < 0 || to >= databoxes)
            continue;
        const double r1 = m_scannerRawProfile[i];
        const double r2 = m_scannerRawProfile2[i];
        // With r1 = 5, r2 = 80 and a mixing of 0.25, mode 2 gives 0.75 * (80 - 4) + 0.25 * 80 =
        // 77.
        switch (mode) {
        case 0: work[to] = r1; break;
        case 1: work[to] = (1.0 - mixing) * r1 + mixing * r2; break;
        // Profile #1 is moisture in percent of profile #2: the first term is the dry value.
        case 2: work[to] = (1.0 - mixing) * (r2 - r1 * r2 / 100.0) + mixing * r2; break;
        default: break;
        }
    }

    // The statistics go into a local array first, so a rejected profile cannot disturb
    // m_scannerProfileStats, which the transport delay, the shrinkage mapping and the simulation
    // read.
    DoubleArray local;
    auto reject = [&](const char *text) {
        AddLogEntry(Notice(text));
        return false;
    };
    if (!jvl::ProfileStatistics::CalculateProfileStatistics(work, local, 1, 0, 0)) {
        // This is the one rejection that still publishes its statistics; the later ones only write
        // a log entry.
        UpdateChangesScannerProfileStats(local, 0, 0);
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** invalid scanner profile statistics data ***"));
    }
    if (local[StatsTwoSigma] < 1e-6)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile constant value ***"));
    // The minimum width is a percentage of all databoxes. With 200 databoxes and 50 percent, 100
    // are needed, so a profile from 41 to 130 with its 90 databoxes is rejected.
    if (RoundHalfUp(databoxes * m_scannerProfileMinWidth / 100.0) > local[StatsLast] - local[StatsFirst] + 1.0)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile width too small ***"));
    // A scan equal to the last accepted one in every databox is not processed again, so it adds no
    // history row and does not enter the filter twice.
    if (m_scannerProfileArray == work)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile identical ***"));
    if (local[StatsMaximum] > m_scannerProfileMaximum)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile maximum too high ***"));
    if (local[StatsMinimum] < m_scannerProfileMinimum)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile minimum too low ***"));
    if (local[StatsTwoSigmaPercent] > m_scannerProfileMax2Sigma)
        return reject(QT_TRANSLATE_NOOP("cdcontrol::CdControl", "*** scanner profile 2-sigma too high ***"));

    m_scannerProfileArray = work;
    jvl::ProfileStatistics::CalculateProfileStatistics(m_scannerProfileArray, m_scannerProfileStats, 1, 0, 0);
    UpdateChangesScannerProfileStats(m_scannerProfileStats, 0, 0);
    UpdateChangesScannerProfileArray(m_scannerProfileArray, 0, 0);
    CalculateTransportDelay();
    CalculateFlowRatio();

    DoubleArray adjusted = Filled<DoubleArray>(databoxes, 0.0);
    // The statistics count databoxes from 1 and include the last one; the loop needs indices from
    // 0 with an open end. First 3 and last 198 become indices 2 to 197, and databoxes outside keep
    // a deviation of 0.
    const int end = std::min(RoundHalfUp(m_scannerProfileStats[StatsLast]), databoxes);
    for (int i = std::max(RoundHalfUp(m_scannerProfileStats[StatsFirst]) - 1, 0); i < end; ++i)
        adjusted[i] = m_scannerProfileArray[i] - m_cdControlTargetProfileArray.value(i);
    UpdateChangesScannerProfileAdjusted(adjusted, 0, 0);

    JorvVArray history;
    history.reserve(databoxes);
    for (double v : m_scannerProfileArray)
        history.append(v);
    UpdateChangesScannerProfileHistory(history, 0, 0);

    // A parameter up to 1 is an exponential factor, above it the current
    // adaptive depth is the length of a moving window.
    const double depth = m_filteredProfileParameter <= 1.0 ? m_filteredProfileParameter : double(m_adaptiveDepth);
    // Only accepted profiles reach the filter, so a rejected scan leaves the filtered profile as
    // it was.
    m_scannerProfileFilter.calculateFilteredProfile(m_scannerProfileArray, m_filteredProfileArray, depth);
    UpdateChangesFilteredProfileArray(m_filteredProfileArray, 0, 0);
    return true;
}

// Adds half the scan interval to the travel time from web length and reel speed: length 100 at
// speed 600 gives a base of 10, and an interval of 30 adds 15, so the delay is 25.
void CdControlCalculations::CalculateTransportDelay()
{
    // The base comes from the reel speed; a standing machine keeps the last
    // base, so the half scan interval is added to it once, not once per scan.
    if (m_machineReelSpeed > 0.1)
        m_transportDelayBase = vmath::Round(m_machineWebLength / m_machineReelSpeed * 60.0, 0);
    else if (m_transportDelayBase < 0.0)
        m_transportDelayBase = m_machineTransportDelay;
    // A negative base counts as not yet set and has been replaced above by the current delay. The
    // sum is built in a local variable so that the base itself stays free of the interval.
    double delay = m_transportDelayBase;
    const DoubleArray &stats = m_scannerProfileStats;
    // The interval is used only when it differs from the previous one by less than 5000; after a
    // larger jump the base stands alone.
    if (stats.size() > StatsPreviousInterval
        && std::fabs(stats[StatsInterval] - stats[StatsPreviousInterval]) < 5000.0)
        delay += vmath::Round(stats[StatsInterval] * 0.5, 0);
    m_machineTransportDelay = std::min(std::max(delay, 5.0), 1200.0);
    UpdateChangesMachineTransportDelay(m_machineTransportDelay);
}

// Starts from the current ratio and replaces it only when the mode's inputs are plausible, so a
// bad flow reading keeps the last value. With an actuator flow of 50 and a total of 950, mode 1
// gives 5.26 and mode 2, which adds the actuator flow to the total, gives 5.
void CdControlCalculations::CalculateFlowRatio()
{
    const double actuator = m_machineActuatorFlow;
    const double total = m_machineTotalFlow;
    // The lower limits also keep the divisors in modes 1 and 2 away from zero.
    const bool inRange = actuator >= 0.1 && actuator <= 20000.0 && total >= 0.1 && total <= 1000000.0;
    double ratio = m_machineFlowRatioPercent;
    switch (m_machineFlowRatioCalcMode) {
    case 1:
        if (inRange)
            ratio = vmath::Round(actuator / total * 100.0, 2);
        break;
    case 2:
        if (inRange)
            ratio = vmath::Round(actuator / (total + actuator) * 100.0, 2);
        break;
    case 3:
        // The actuator-flow tag carries the ratio itself.
        if (actuator >= 3.0 && actuator <= 30.0)
            ratio = vmath::Round(actuator, 2);
        break;
    default:
        break;
    }
    // The limits apply to a kept ratio as well, so a stored value outside 3 to 30 is pulled in
    // even when nothing was calculated.
    m_machineFlowRatioPercent = std::min(std::max(ratio, 3.0), 30.0);
    UpdateChangesMachineFlowRatioPercent(m_machineFlowRatioPercent);
}

} // namespace cdcontrol
