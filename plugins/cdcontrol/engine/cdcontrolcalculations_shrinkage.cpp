// Shrinkage mapping iteration: adjusts the edge setting chosen by the
// sheet-width tracking until the sheet width that the mapping implies matches
// the measured one, then publishes the mapping and everything that follows
// from it.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <QtMath>

#include <cmath>

namespace cdcontrol {

using Internal::RoundHalfUp;

using jvl::algo::vmath;

// Converts the edge offsets, given in zones, into the number of databoxes beyond each sheet edge
// by interpolating between neighbouring entries of the mapping. edges[0] counts from the lower end
// and edges[1] from the upper end. With withWidths the edge widths are added to the offsets first.
// Both results stay 0 when there are fewer than two zones or an input array is too short.
void CdControlCalculations::CalculateMappingEdgeDataboxes(IntArray &edges, bool withWidths)
{
    edges.resize(2);
    edges[0] = edges[1] = 0;
    const int zones = m_nbrZones;
    const DoubleArray &m = m_cdControlMappingArray;
    if (zones < 2 || m.size() < zones || m_shrinkageEdgesOffset.size() < 2 || m_shrinkageEdgesWidth.size() < 2)
        return;
    // Taking off 0.5 before rounding half up yields the whole part of the offset: 1.25 becomes
    // 0.75 and then 1. The limit of zones - 2 keeps the neighbour that the interpolation needs
    // inside the array.
    auto segment = [&](double o) { return std::min(std::max(RoundHalfUp(o - 0.5), 0), zones - 2); };

    double o = m_shrinkageEdgesOffset[0] + (withWidths ? m_shrinkageEdgesWidth[0] : 0.0);
    int i = segment(o);
    double f = std::fmod(o, 1.0);
    // An offset of 1.25 with m[1] = 13 and m[2] = 21 gives 0.25 * 8 + 13 - 1 = 14. The 1 comes off
    // because mapping positions count from 1 and the result is the number of databoxes below the
    // edge.
    edges[0] = std::max(RoundHalfUp(f * (m[i + 1] - m[i]) + m[i] - 1.0), 0);

    o = m_shrinkageEdgesOffset[1] + (withWidths ? m_shrinkageEdgesWidth[1] : 0.0);
    i = segment(o);
    f = std::fmod(o, 1.0);
    // Mirrors the segment to the upper end. As i is at most zones - 2, k is at least 2 and m[k -
    // 2] exists. With 400 databoxes, m[k - 1] = 388 and m[k - 2] = 380, a fraction of 0.25 gives 2
    // + 400 - 388 = 14.
    const int k = zones - i;
    edges[1] = std::max(RoundHalfUp(f * (m[k - 1] - m[k - 2]) + m_nbrDataboxes - m[k - 1]), 0);
}

// Each pass calculates the mapping, derives the sheet width or edges it implies, compares them
// with the scanner's and corrects the edge settings for the next pass. Nothing is published until
// the loop has ended, so receivers see one final mapping instead of the intermediate ones.
void CdControlCalculations::CalculateShrinkageMapping()
{
    if (!m_initialised)
        return;
    CalculateDataboxesPerZone();
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (zones <= 0 || databoxes <= 0 || m_databoxesPerZone <= 1e-6)
        return;
    if (m_cdControlMappingArray.size() < zones || m_bumpTestZones.size() < 2 || m_bumpTestDataboxes.size() < 2
        || m_shrinkageEdgesWidth.size() < 2 || m_shrinkageEdgesHeight.size() < 2
        || m_shrinkageEdgesOffset.size() < 2)
        return;

    // These are references to the members, so a correction made in one pass is already in the
    // members when the next pass calculates the mapping.
    DoubleArray &width = m_shrinkageEdgesWidth;
    DoubleArray &height = m_shrinkageEdgesHeight;
    DoubleArray &offset = m_shrinkageEdgesOffset;
    const bool verbose = VerboseLevel() >= 2;
    if (verbose)
        Log(QStringLiteral("starting iterations..  widths: %1 %2 heights: %3 %4 offsets: %5 %6")
                .arg(width[0]).arg(width[1]).arg(height[0]).arg(height[1]).arg(offset[0]).arg(offset[1]));

    // The width to height ratio of each edge is taken once, before any correction, so modes 1, 3
    // and 4 steer by the original edge shape. A height near zero cannot be divided by and uses the
    // preset.
    double ratio[2];
    for (int k = 0; k < 2; ++k)
        ratio[k] = std::fabs(height[k]) > 1e-6 ? width[k] / height[k] : m_shrinkageEdgeRatioPreset;

    const int tracking = m_scannerSheetWidthTracking;
    const DoubleArray &stats = m_scannerProfileStats;
    const bool haveStats = stats.size() > StatsLast;
    // Stays 0 during a sheet break or without statistics, which a positive minimum width then
    // rejects as a measurement.
    double measured = 0.0;
    if (!m_machineSheetBreak && haveStats)
        measured = tracking == 4 ? (stats[StatsLast] - stats[StatsFirst] + 1.0) * m_databoxPhysicalWidth
                                 : m_scannerSheetWidth;
    if (verbose)
        Log(QStringLiteral("actual sheet width (by scanner or databoxes): %1").arg(measured));
    // Without a trusted width the differences stay 0, so the loop ends after its first pass and
    // the mapping is still calculated and published with unchanged edges.
    const bool trusted = measured >= m_scannerSheetWidthMinimum && measured <= m_scannerSheetWidthMaximum;

    const double aw = m_actuatorPhysicalWidth;
    // An edge may reach over at most 40 percent of the zones, for example 20 of 50.
    const double maximumEdge = 0.4 * zones;
    // Each correction takes only part of the difference, and the part shrinks whenever the result
    // overshoots: 0.5, then 0.4, then 0.32. This damps swinging around the target.
    double gain = 0.5;
    double previous = 0.0;
    double difference = 0.0;
    double lowerDiff = 0.0;
    double upperDiff = 0.0;
    bool valid = true;
    double mapped = 0.0;
    IntArray edges;
    m_shrinkageProfileWidth.resize(zones);
    // Mode 4 accepts one databox of error on each side; the other modes accept 0.1 in sheet width.
    auto stillOff = [&] {
        return tracking == 4 ? std::fabs(lowerDiff) > 1 || std::fabs(upperDiff) > 1 : std::fabs(difference) > 0.1;
    };

    for (int n = 1;; ++n) {
        CalculateMapping(m_cdControlMappingModel, m_cdControlMappingArray, m_bumpTestZones[0], m_bumpTestZones[1],
                         m_bumpTestDataboxes[0], m_bumpTestDataboxes[1], &m_shrinkageProfileArray);
        CalculateMappingEdgeDataboxes(edges, false);
        if (tracking == 4 && trusted) {
            // The mapped edge minus the scanner's edge, in databoxes, on each side.
            const int scannerLower = RoundHalfUp(stats[StatsFirst]) - 1;
            const int scannerUpper = databoxes - RoundHalfUp(stats[StatsLast]);
            lowerDiff = edges[0] - scannerLower;
            upperDiff = edges[1] - scannerUpper;
            if (verbose)
                Log(QStringLiteral("iteration #%1 gain: %2 ratio: %3 %4 diff: %5 %6 edge: %7 %8 scanner: %9 %10")
                        .arg(n).arg(gain)
                        .arg(std::fabs(height[0]) > 1e-6 ? width[0] / height[0] : 0.0)
                        .arg(std::fabs(height[1]) > 1e-6 ? width[1] / height[1] : 0.0)
                        .arg(lowerDiff).arg(upperDiff).arg(edges[0]).arg(edges[1])
                        .arg(scannerLower).arg(scannerUpper));
        }

        // The mapped sheet width: every zone's shrunk width, less the zones
        // outside the edge offsets.
        const DoubleArray &shrinkage = m_shrinkageProfileArray;
        mapped = 0.0;
        for (int z = 1; z <= zones; ++z) {
            // A zone with a width factor of 1, an actuator width of 60 and 5 percent shrinkage
            // contributes 57.
            const double w = (1.0 - shrinkage.value(z - 1) / 100.0) * aw * ZoneWidthFactor(z);
            m_shrinkageProfileWidth[z - 1] = w;
            mapped += w;
        }
        // The cut-off parts use the shrinkage of the first and the last zone for their whole
        // length.
        mapped -= CalculateZoneRangeWidth(1, offset[0] + 1) * (1.0 - shrinkage.value(0) / 100.0) * aw
                  + CalculateZoneRangeWidth(zones - offset[1], zones) * (1.0 - shrinkage.value(zones - 1) / 100.0) * aw;

        if (trusted) {
            difference = measured - mapped;
            // previous starts at 0, so the first pass cannot reduce the gain. In mode 4 too, the
            // sign of the width difference decides this, not the edge differences.
            if (previous * difference < -1e-6)
                gain *= 0.8;  // the sign changed
            previous = difference;
            if (stillOff()) {
                for (int side = 0; side < 2 && valid; ++side) {
                    double h = height[side];
                    double w = width[side];
                    double o = offset[side];
                    const double r = ratio[side];
                    const double d = tracking == 4 ? (side == 0 ? lowerDiff : upperDiff) : difference;
                    // A positive difference means that the mapped sheet is too narrow, so the edge
                    // settings are reduced. Mode 1 changes the width, mode 2 the height, modes 3
                    // and 4 both, mode 5 the offset. In mode 3 a difference of 4 at gain 0.5 gives
                    // c = 1; with a ratio of 2 the height drops by 1 and the width by 2.
                    switch (tracking) {
                    case 1:
                        w -= d * gain * r;
                        break;
                    case 2:
                        h -= d * gain;
                        break;
                    case 3:
                    case 4: {
                        const double c = d * 0.5 * gain;
                        h -= c;
                        w -= c * r;
                        // Changing both values in the same proportion keeps their ratio. It can
                        // fail when the preset ratio was used for a zero height beside a width
                        // that was not zero; the iteration then stops.
                        if (std::fabs(h) > 1e-6 && std::fabs(w / h - r) > 1e-6)
                            valid = false;
                        break;
                    }
                    case 5:
                        // Offsets are in zones, so the width difference is divided by the actuator
                        // width: 60 at gain 0.5 and width 60 moves each side by 0.25 zones.
                        if (aw > 1e-6)
                            o -= d * 0.5 * gain / aw;
                        else
                            valid = false;
                        break;
                    default:
                        break;
                    }
                    // A side takes its new values only if all three lie within their limits.
                    // Otherwise it keeps the last accepted ones and the iteration ends.
                    if (valid && w >= 0.0 && w <= maximumEdge && h >= 0.0 && h <= 90.0 && o >= 0.0
                        && o <= maximumEdge) {
                        height[side] = h;
                        width[side] = w;
                        offset[side] = o;
                    } else {
                        valid = false;
                    }
                }
            }
        }

        if (verbose) {
            const QString common = QStringLiteral(" width: %1 %2 height: %3 %4 offset: %5 %6")
                                       .arg(QString::number(width[0], 'g', 2), QString::number(width[1], 'g', 2),
                                            QString::number(height[0], 'g', 2), QString::number(height[1], 'g', 2),
                                            QString::number(offset[0], 'g', 3), QString::number(offset[1], 'g', 3));
            const QString diff = tracking == 4 ? QStringLiteral("%1 %2").arg(lowerDiff).arg(upperDiff)
                                               : QString::number(difference, 'g', 3);
            Log(QStringLiteral("iteration #%1 valid: %2 gain: %3 diff: %4")
                    .arg(n).arg(valid ? 1 : 0).arg(QString::number(gain, 'g', 3), diff)
                + common);
        }
        // Mode 0 calculates the mapping once without corrections; the cap of 20 passes ends an
        // iteration that does not converge.
        if (!valid || tracking == 0 || n >= 20 || !stillOff())
            break;
    }

    UpdateChangesCdControlMappingArray(m_cdControlMappingArray, 0, 0);
    jvl::ProfileStatistics::CalculateProfileStatistics(m_shrinkageProfileArray, m_shrinkageProfileStats, 0, 0, 0);
    UpdateChangesShrinkageProfileStats(m_shrinkageProfileStats, 0, 0);
    UpdateChangesShrinkageProfileArray(m_shrinkageProfileArray, 0, 0);
    UpdateChangesShrinkageProfileWidth(m_shrinkageProfileWidth, 0, 0);

    // Rounding waits until the loop is over, because inside it corrections below 0.005 would be
    // lost.
    for (int side = 0; side < 2; ++side) {
        width[side] = vmath::Round(width[side], 2);
        height[side] = vmath::Round(height[side], 2);
        offset[side] = vmath::Round(offset[side], 2);
    }
    m_mappedSheetWidth = vmath::Round(mapped, 2);
    // Unlike the mapped sheet width, this uses the plain zone widths between the offsets, without
    // shrinkage.
    m_machineTrimWidth = vmath::Round(CalculateZoneRangeWidth(offset[0] + 0.5, zones + 0.5 - offset[1]) * aw, 2);
    UpdateChangesShrinkageSheetWidth(m_mappedSheetWidth);
    UpdateChangesMachineTrimWidth(m_machineTrimWidth);
    UpdateChangesShrinkageEdgesWidth(width, 0, 0);
    UpdateChangesShrinkageEdgesHeight(height, 0, 0);
    UpdateChangesShrinkageEdgesOffset(offset, 0, 0);

    if (m_actuatorType == 10 && m_simulationEdgeOffsets.size() >= 2) {
        // Calculated again because the offsets have been rounded since the last pass.
        CalculateMappingEdgeDataboxes(edges, false);
        // The opposite signs move the simulated sheet sideways: edges of 14 and 14 with both
        // offsets at 3 become 17 and 11, and the sheet keeps its width.
        edges[0] += RoundHalfUp(m_simulationEdgeOffsets[0]);
        edges[1] -= RoundHalfUp(m_simulationEdgeOffsets[1]);
        m_simulationEdgeDataboxes = edges;
        UpdateChangesSimulationEdgeDataboxes(m_simulationEdgeDataboxes, 0, 0);
    }

    // These come last so that they work from the final mapping and shrinkage.
    CalculateActuatorResponseSums(0.0, 1.0);
    RequestControlMatrices();
}

} // namespace cdcontrol
