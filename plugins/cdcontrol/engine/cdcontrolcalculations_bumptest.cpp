// Databoxes per zone from the bump test, a mapping array written from
// outside (with a linear default when it is empty), and the initial mapping
// parameters of thermal diebolts and of every other actuator type.

#include "cdcontrolcalculations.h"
#include "finitenumbers.h"

#include <jorvlib/vmath.h>

#include <cmath>

namespace cdcontrol {

using jvl::algo::vmath;

// Takes the slope between the two bump-test points: databox distance divided by the width of the
// zone range. If the points are 200 databoxes and 40 zone widths apart, the result is 5. Every
// early return keeps the previous ratio and skips the actuator response update. The points may
// come in either order, so the ratio is negative when databoxes fall as zones rise.
void CdControlCalculations::CalculateDataboxesPerZone()
{
    if (m_bumpTestZones.size() < 2 || m_bumpTestDataboxes.size() < 2)
        return;
    const int z0 = m_bumpTestZones[0];
    const int z1 = m_bumpTestZones[1];
    const double d0 = m_bumpTestDataboxes[0];
    const double d1 = m_bumpTestDataboxes[1];
    if (z0 <= 0 || z1 <= 0 || z0 == z1 || d0 <= 0.0 || d1 <= 0.0 || std::fabs(d0 - d1) <= 1e-6)
        return;
    const double span = CalculateZoneRangeWidth(z0, z1);
    if (std::fabs(span) < 1e-6) {
        // Bump-test zones beyond the zones, or edge zones without width.
        Log(QStringLiteral("databoxes per zone not calculated: bump-test zones %1 and %2 span no width")
                .arg(z0).arg(z1));
        return;
    }
    m_databoxesPerZone = (d1 - d0) / span;
    CalculateActuatorResponse(0.0, 0.0, 1.0);
}

// Derives the width of one databox from the bump test, rounded to three decimals; 0.0 means no
// result. With zones 10 and 51, an actuator width of 60 and databoxes 50 and 250, it is 41 * 60 /
// 200 * 0.97 = 11.931.
double CdControlCalculations::CalculateBumpTestDataboxWidth() const
{
    if (m_bumpTestZones.size() < 2 || m_bumpTestDataboxes.size() < 2)
        return 0.0;
    const double seen = m_bumpTestDataboxes[1] - m_bumpTestDataboxes[0];
    if (std::fabs(seen) <= 1e-6)
        return 0.0;
    return std::floor((m_bumpTestZones[1] - m_bumpTestZones[0]) * m_actuatorPhysicalWidth / seen * 0.97
                      * 1000.0 + 0.5)
           / 1000.0;
}

// Copies values into the mapping from zone offset index onward, then refreshes what follows from
// the mapping. Values past the last zone are dropped: with 60 zones and index 50, only the first
// 10 of 20 values are used.
void CdControlCalculations::CheckMappingArray(const JorvVArray &values, int index)
{
    if (!m_initialised)
        return;
    const int zones = m_cdControlMappingArray.size();
    const int n = std::min(int(values.size()), zones - index);
    if (n < 1 || index < 0 || m_nbrDataboxes < 1)
        return;
    for (int i = index; i < index + n; ++i) {
        double v = 0.0;
        // A rejected element leaves the zone's previous mapping value in place.
        const bool ok = FiniteDouble(values.at(i - index), v);
        if (ok)
            m_cdControlMappingArray[i] = v;
    }
    // The middle zone stands for the whole array: near zero there counts as empty. The test
    // follows the copy, so a partial write that leaves the middle zone at zero is replaced by the
    // linear default.
    if (std::fabs(m_cdControlMappingArray[zones / 2]) < 1e-6) {
        const double d = m_nbrDataboxes;
        // With 12 zones and 100 databoxes, i = 1 gives 1, i = 10 gives 100, and the outermost
        // zones land at -10 and 111. With 3 zones the result is 1, 50.5 and 100; the max() keeps a
        // single zone from dividing by zero.
        for (int i = 0; i < zones; ++i) {
            // Zones 2 to Z - 1 over databoxes 1 to D, the outermost zones
            // outside; with 3 zones or fewer there are too few inner zones for
            // that, and all zones spread over the databoxes instead.
            m_cdControlMappingArray[i] = zones > 3 ? (d - 1.0) * (i - 1) / (zones - 3) + 1.0
                                                   : (d - 1.0) * i / std::max(zones - 1, 1) + 1.0;
        }
        UpdateChangesCdControlMappingArray(m_cdControlMappingArray, 0, 0);
    }
    CalculateActuatorResponseSums(0.0, 1.0);
    RequestControlMatrices();
}

// Places a bump test symmetrically about the profile centre, derives the dependent widths from it
// and publishes the whole set. The size checks cover the fixed indexes 0 and 1 used below.
void CdControlCalculations::InitActuatorTypeDefaults()
{
    if (m_bumpTestZones.size() < 2 || m_bumpTestDataboxes.size() < 2 || m_shrinkageEdgesHeight.size() < 2
        || m_shrinkageEdgesWidth.size() < 2 || m_shrinkageEdgesOffset.size() < 2 || m_nbrZones < 1)
        return;
    const int zones = m_nbrZones;
    const double databoxes = m_nbrDataboxes;
    const bool diebolts = m_actuatorType == 10;
    const double aw = m_actuatorPhysicalWidth;
    const double linear = 1.0 - m_shrinkageLinearPreset / 100.0;
    // This width is a divisor for diebolts. Returning here, before any member is written, leaves
    // the previous settings whole.
    if (diebolts && m_databoxPhysicalWidth < 1e-6) {
        Log(QStringLiteral("actuator type defaults refused: databox physical width %1 below 1e-6")
                .arg(m_databoxPhysicalWidth));
        return;
    }

    // Diebolts go 12 zones in from the edge, other types about a sixth of the zones: 60 zones give
    // (60 + 3) / 6 = 10, and the mirrored zone is 51.
    const int z0 = diebolts ? (zones >= 12 ? 12 : zones) : (zones + 3) / 6;
    const int z1 = zones - z0 + 1;
    const double span = CalculateZoneRangeWidth(z0, z1);
    // Databoxes between the two zones after linear shrinkage. For other types with 60 zones, 300
    // databoxes, a 2 % preset and a span of 41, v = 0.98 * 41 * 5 = 200.9. Databoxes count from 1,
    // so the centre is 150.5 and the pair is 50.05 and 250.95 before rounding.
    const double v = diebolts ? linear * span * aw / m_databoxPhysicalWidth : linear * span * databoxes / zones;
    m_bumpTestZones[0] = z0;
    m_bumpTestZones[1] = z1;
    m_bumpTestDataboxes[0] = vmath::Round((databoxes + 1.0 - v) * 0.5, 1);
    m_bumpTestDataboxes[1] = vmath::Round((databoxes + 1.0 + v) * 0.5, 1);

    const double totalWidth = CalculateZoneRangeWidth(0.5, zones + 0.5) * aw;
    if (diebolts) {
        // Must follow the bump-test assignments, which it reads. For diebolts the databox width is
        // an input and the ratio is derived; the other branch derives the width instead.
        CalculateDataboxesPerZone();
        m_scannerProfileAutoCenter = true;
        m_scannerSheetWidthTracking = 4;
        m_cdControlMappingModel = 2;
        m_shrinkageEdgesHeight[0] = m_shrinkageEdgesHeight[1] = 60.0;
        m_shrinkageEdgesWidth[0] = m_shrinkageEdgesWidth[1] = 60.0 * m_shrinkageEdgeRatioPreset;
        m_scannerSheetWidthMaximum = totalWidth * 0.95;
        m_scannerSheetWidthMinimum = totalWidth * 0.45;
    } else {
        const double width = CalculateBumpTestDataboxWidth();
        if (width != 0.0)
            m_databoxPhysicalWidth = width;
        else
            Log(QStringLiteral("databox physical width kept: bump-test databoxes %1 and %2 coincide")
                    .arg(m_bumpTestDataboxes[0]).arg(m_bumpTestDataboxes[1]));
        m_scannerProfileAutoCenter = false;
        m_scannerSheetWidthTracking = 0;
        m_cdControlMappingModel = 1;
        m_shrinkageEdgesHeight[0] = m_shrinkageEdgesHeight[1] = 5.0;
        m_shrinkageEdgesWidth[0] = m_shrinkageEdgesWidth[1] = 0.0;
        m_shrinkageEdgesOffset[0] = m_shrinkageEdgesOffset[1] = 0.0;
        m_scannerSheetWidthMaximum = totalWidth;
        m_scannerSheetWidthMinimum = totalWidth * 0.8;
    }

    // Correlation trend entries without a time start from the bump test.
    const int entries = std::min({int(m_correlationTrendTime.size()), m_correlationTrendCoeff.size(),
                                  m_correlationTrendLowerRaw.size(), m_correlationTrendLower.size(),
                                  m_correlationTrendUpperRaw.size(), m_correlationTrendUpper.size(),
                                  m_correlationTrendGainRaw.size(), m_correlationTrendGain.size(), 480});
    // The bound is the shortest of the trend arrays, so one index is valid in all of them. Entries
    // with a valid time are recorded results and stay untouched.
    for (int i = 0; i < entries; ++i) {
        if (m_correlationTrendTime[i].isValid())
            continue;
        m_correlationTrendCoeff[i] = 0.0;
        m_correlationTrendLowerRaw[i] = m_correlationTrendLower[i] = m_bumpTestDataboxes[0];
        m_correlationTrendUpperRaw[i] = m_correlationTrendUpper[i] = m_bumpTestDataboxes[1];
        m_correlationTrendGainRaw[i] = m_correlationTrendGain[i] = 1.0;
    }

    // Publishing starts only after all members are set, so the first update already goes out with
    // the complete set in place.
    UpdateChangesBumpTestZones(m_bumpTestZones, 0, 0);
    UpdateChangesBumpTestDataboxes(m_bumpTestDataboxes, 0, 0);
    UpdateChangesDataboxPhysicalWidth(m_databoxPhysicalWidth);
    UpdateChangesScannerProfileAutoCenter(m_scannerProfileAutoCenter);
    UpdateChangesShrinkageEdgesHeight(m_shrinkageEdgesHeight, 0, 0);
    UpdateChangesShrinkageEdgesWidth(m_shrinkageEdgesWidth, 0, 0);
    UpdateChangesShrinkageEdgesOffset(m_shrinkageEdgesOffset, 0, 0);
    UpdateChangesScannerSheetWidthTracking(m_scannerSheetWidthTracking);
    UpdateChangesScannerSheetWidthMaximum(m_scannerSheetWidthMaximum);
    UpdateChangesScannerSheetWidthMinimum(m_scannerSheetWidthMinimum);
    UpdateChangesCdControlMappingModel(m_cdControlMappingModel);
    PublishCorrelationTrends(false);
}

} // namespace cdcontrol
