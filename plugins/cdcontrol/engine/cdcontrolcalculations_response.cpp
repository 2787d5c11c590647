// Actuator response model: how one zone changes the profile over a
// bell-shaped stretch of databoxes, and the sum and alternating difference of
// all zones' responses across the web.

#include "cdcontrolcalculations.h"
#include "controlmatrixbuild.h"

#include <jorvlib/profilestatistics.h>
#include <jorvlib/vmath.h>

#include <cmath>

namespace cdcontrol {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

} // namespace

// Gives the response at distance x from the zone's centre, the same on both sides. A given width
// fixes the half width h directly; a width of about 0 takes h from the shape and the shrinkage
// scale.
double ResponseValue(const ResponseShape &shape, double x, double scale, double width, double divisor)
{
    double h = width / 2.0;
    double n = divisor;
    if (std::fabs(h) < 1e-6) {
        // With 4 databoxes per zone, shape width 3 and scale 0.9, h is 5.4 and n is 1.35 times the
        // divisor. Since h and n scale together, modes 0, 2 and 3 keep the same area, 5.4 / 1.35 =
        // 4 for divisor 1, however wide the response is.
        h = 0.5 * shape.databoxesPerZone * shape.width * scale;
        n = divisor * 0.5 * shape.width * scale;
    }
    // A zone shrunk to nothing (or a zero width) has no response.
    if (std::fabs(h) < 1e-6 || std::fabs(n) < 1e-6)
        return 0.0;
    const double f = std::fabs(x);
    const double m = shape.mode;

    // Cosine bell, 1 / n at the centre and falling to 0 at h.
    if (near(m, 0.0))
        return f <= h ? (0.5 * std::cos(kPi * x / h) + 0.5) / n : 0.0;
    if (near(m, 2.0)) {
        // Flat top with sloped flanks: 0.5 / n up to 0.9 h, half of that at h and 0 from 1.1 h on.
        if (f <= 0.9 * h)
            return 0.5 / n;
        if (f <= 1.1 * h)
            return (1.1 * h - f) * 0.5 / (0.2 * h) / n;
        return 0.0;
    }
    if (near(m, 3.0))
        return f <= h ? 0.5 / n : 0.0;

    // Tailored polynomial with the shape parameter e over four quarters of h / 2.
    if (shape.width < 1e-6)
        return 0.0;
    const double e = m;
    // Four pieces of length q reach out to 2 h, twice as far as the cosine bell. Before the final
    // division the value at the centre is e.
    const double q = h / 2.0;
    const double q2 = q * q;
    const double q3 = q2 * q;
    double p = 0.0;
    if (f <= q) {
        p = (3.0 * e + 1.0) / (8.0 * q3) * f * f * f - (15.0 * e + 3.0) / (16.0 * q2) * f * f + e;
    } else if (f <= 2.0 * q) {
        const double g = 2.0 * q - f;
        p = (1.0 - e) / (8.0 * q3) * g * g * g + (9.0 * e - 3.0) / (16.0 * q2) * g * g + (1.0 - e) / 2.0;
    } else if (f <= 3.0 * q) {
        const double g = f - 2.0 * q;
        p = (9.0 * e - 3.0) / (16.0 * q2) * g * g - e / (4.0 * q3) * g * g * g + (1.0 - e) / 2.0;
    } else if (f <= 4.0 * q) {
        const double g = 4.0 * q - f;
        p = -g * g * g / (4.0 * q3) - (3.0 * e - 9.0) / (16.0 * q2) * g * g;
    }
    return p / (0.5 * shape.width);
}

double CdControlCalculations::ActuatorResponseValue(double x, double scale, double width,
                                                    double divisor) const
{
    return ResponseValue(ResponseShape{m_databoxesPerZone, m_actuatorResponseWidth, m_actuatorResponseMode}, x,
                         scale, width, divisor);
}

// Samples the response of a single zone into the response array, renews its statistics and then
// the sums over all zones. Without a given width the model width must lie between 1 and 10.
void CdControlCalculations::CalculateActuatorResponse(double centre, double width, double divisor)
{
    const int length = m_actuatorResponseArray.size();
    if (!m_initialised || length <= 1 || m_databoxesPerZone < 1.0)
        return;
    if (std::fabs(width) < 1e-6 && (m_actuatorResponseWidth < 1.0 || m_actuatorResponseWidth > 10.0))
        return;
    // A centre of about 0 or below means the middle of the array, counted from 1: 21 values give
    // 11, 20 values give 10. The loop therefore uses i + 1.
    const double c = centre < 1e-6 ? (length + 1) / 2 : centre;
    for (int i = 0; i < length; ++i)
        m_actuatorResponseArray[i] = ActuatorResponseValue(i + 1 - c, 1.0, width, divisor);
    jvl::ProfileStatistics::CalculateProfileStatistics(m_actuatorResponseArray, m_actuatorResponseStats,
                                                       1, 0, 0);
    UpdateChangesActuatorResponseStats(m_actuatorResponseStats, 0, 0);
    UpdateChangesActuatorResponseArray(m_actuatorResponseArray, 0, 0);
    // The sums do not take over the width and divisor given here. Width 0 makes each zone use the
    // model width with its own shrinkage.
    CalculateActuatorResponseSums(0.0, 1.0);
}

// Adds up the responses of all zones at each databox, once with equal and once with alternating
// signs. The sum shows how evenly the zones cover the web together, the difference how far
// neighbouring zones can be told apart.
void CdControlCalculations::CalculateActuatorResponseSums(double width, double divisor)
{
    const int zones = m_nbrZones;
    const int databoxes = m_nbrDataboxes;
    if (!m_initialised || zones <= 0 || databoxes <= 0 || m_cdControlMappingArray.size() < zones
        || m_shrinkageProfileArray.size() < zones)
        return;
    DoubleArray sum = Filled<DoubleArray>(databoxes, 0.0);
    DoubleArray diff = Filled<DoubleArray>(databoxes, 0.0);
    for (int i = 0; i < zones; ++i) {
        // A shrinkage of 5 percent gives a scale of 0.95 and so a narrower response for that zone.
        const double scale = 1.0 - m_shrinkageProfileArray[i] / 100.0;
        const double centre = m_cdControlMappingArray[i];
        const double sign = (i % 2) ? 1.0 : -1.0;
        for (int j = 0; j < databoxes; ++j) {
            const double g = ActuatorResponseValue(j + 1 - centre, scale, width, divisor);
            sum[j] += g;
            diff[j] += sign * g;
        }
    }
    m_actuatorResponseSum.resize(databoxes);
    m_actuatorResponseDiff.resize(databoxes);
    for (int j = 0; j < databoxes; ++j) {
        // Rounded only after all zones are added, so that rounding errors do not pile up with the
        // number of zones.
        m_actuatorResponseSum[j] = jvl::algo::vmath::Round(sum[j], 3);
        m_actuatorResponseDiff[j] = jvl::algo::vmath::Round(diff[j], 3);
    }
    UpdateChangesActuatorResponseSum(m_actuatorResponseSum, 0, 0);
    UpdateChangesActuatorResponseDiff(m_actuatorResponseDiff, 0, 0);
}

} // namespace cdcontrol
