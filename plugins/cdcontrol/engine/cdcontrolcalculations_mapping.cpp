// Mapping models and zone width arithmetic: which databox of the scanner
// profile lies in front of each actuator zone, with edge zones of their own
// width and more shrinkage at the sheet edges than in the middle.

#include "cdcontrolcalculations.h"
#include "cdcontrolcalculations_p.h"

#include <jorvlib/vmath.h>

#include <QtMath>

#include <cmath>
#include <exception>
#include <iostream>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

using jvl::algo::vmath;

// A polynomial c0 + c1 x + ... and its derivatives.
struct Polynomial
{
    // c[j] belongs to x^j; the size is the number of conditions the polynomial was solved for.
    Vector c;

    // The order-th derivative at x.
    double at(double x, int order = 0) const
    {
        double sum = 0.0;
        // Terms below the order vanish in the derivative, and skipping them also avoids negative
        // powers at x = 0. For c = {1, 2, 3}, the first derivative at 2 is 2 + 3 * 2 * 2 = 14.
        for (std::size_t j = std::size_t(order); j < c.size(); ++j)
            sum += c[j] * factor(int(j), order) * std::pow(x, double(int(j) - order));
        return sum;
    }

    // j (j - 1) ... (j - order + 1): the factor of x^(j - order) in the derivative.
    static double factor(int j, int order)
    {
        double f = 1.0;
        // For j below order one factor is 0, which makes the product 0: factor(3, 2) = 3 * 2 = 6,
        // factor(1, 2) = 1 * 0 = 0.
        for (int t = 0; t < order; ++t)
            f *= j - t;
        return f;
    }
};

} // namespace

// Width relative to a normal zone, with zones counted from 1. Of 40 zones with 2 edge zones per
// side, 1, 2, 39 and 40 get the edge percentage; numbers outside the machine have width 0.
double CdControlCalculations::ZoneWidthFactor(int zone) const
{
    if (zone < 1 || zone > m_nbrZones)
        return 0.0;
    if (zone <= m_edgeZoneNbrPerSide || zone > m_nbrZones - m_edgeZoneNbrPerSide)
        return m_edgeZoneWidthPercent / 100.0;
    return 1.0;
}

// Signed width between two zone positions, in normal zone widths. Zone k reaches from k - 0.5 to k
// + 0.5, so the machine spans 0.5 to m_nbrZones + 0.5; a position beyond that makes the whole
// result 0.
double CdControlCalculations::CalculateZoneRangeWidth(double from, double to) const
{
    const double lowest = 0.5;
    const double highest = m_nbrZones + 0.5;
    if (from < lowest || from > highest || to < lowest || to > highest)
        return 0.0;
    const double lo = std::min(from, to);
    const double hi = std::max(from, to);

    // Partial lower zone, whole zones, partial upper zone.
    const double t = 0.5 - std::fmod(lo, 1.0);
    // From 1.2 to 3.8 with normal zones, this adds 0.3 of zone 1, the loop adds zones 2 and 3, and
    // the upper part adds 0.3 of zone 4: 2.6. A negative t or g takes back the piece of a zone
    // that the loop counts whole: from 1.8, zone 2 gives 1 - 0.3 = 0.7.
    double sum = ZoneWidthFactor(t >= 0.0 ? RoundHalfUp(lo - 0.5) : RoundHalfUp(lo + 0.5)) * t;
    for (int k = RoundHalfUp(lo + 0.5); k <= RoundHalfUp(hi - 0.5); ++k)
        sum += ZoneWidthFactor(k);
    const double g = std::fmod(hi, 1.0) - 0.5;
    sum += ZoneWidthFactor(g >= 0.0 ? RoundHalfUp(hi + 0.5) : RoundHalfUp(hi - 0.5)) * g;

    if (VerboseLevel() >= 4)
        Log(QStringLiteral("zoneLower: %1 zoneUpper: %2 lower: %3 upper: %4 sum: %5")
                .arg(from).arg(to).arg(std::floor(lo)).arg(std::floor(hi)).arg(sum));
    return to >= from ? sum : -sum;
}

double CdControlCalculations::CalculateActuatorTotalWidth() const
{
    return CalculateZoneRangeWidth(0.5, m_nbrZones + 0.5) * m_actuatorPhysicalWidth;
}

double CdControlCalculations::CalculateEdgePosition(int side) const
{
    // Each side is measured inwards from its own end of the machine, so both results are positive
    // lengths. With 2 edge zones of 50 %, an offset of 3 zones gives 0.5 + 0.5 + 1 = 2 actuator
    // widths.
    if (m_shrinkageEdgesOffset.size() < 2)
        return 0.0;
    if (side == 0)
        return CalculateZoneRangeWidth(0.5, m_shrinkageEdgesOffset[0] + 0.5) * m_actuatorPhysicalWidth;
    if (side == 1)
        return CalculateZoneRangeWidth(m_nbrZones + 0.5 - m_shrinkageEdgesOffset[1], m_nbrZones + 0.5)
               * m_actuatorPhysicalWidth;
    return 0.0;
}

// The reverse of CalculateEdgePosition: turns a trim offset given as a length into a number of
// zones, with fraction, counted from the same side.
double CdControlCalculations::CalculatePositionZone(int side) const
{
    if ((side != 0 && side != 1) || m_machineEdgesTrimOffset.size() < 2
        || m_actuatorPhysicalWidth <= 1e-6)
        return 0.0;
    const double a = m_machineEdgesTrimOffset[side] / m_actuatorPhysicalWidth;
    const int zones = m_nbrZones;
    double sum = 0.0;
    int i = side == 0 ? 1 : zones;
    const int step = side == 0 ? 1 : -1;
    // Stops the walk at the middle zone, so an offset larger than half the machine cannot run past
    // the zones; the rest is then expressed in widths of the zone reached.
    auto inside = [&](int zone) { return side == 0 ? zone < zones / 2 : zone > zones / 2; };
    while (inside(i) && a > sum + ZoneWidthFactor(i)) {
        sum += ZoneWidthFactor(i);
        i += step;
    }
    const double factor = ZoneWidthFactor(i);
    const double whole = side == 0 ? i - 1 : zones - i;
    if (factor < 1e-6) {
        // Edge zones of width 0 cover nothing.
        Log(QStringLiteral("position zone of trim offset %1: zone %2 has no width")
                .arg(m_machineEdgesTrimOffset[side]).arg(i));
        return whole;
    }
    // With 2 edge zones of 50 % and an offset of 2.5 actuator widths, the walk passes three zones
    // with sum 2, and the result is 0.5 / 1 + 3 = 3.5 zones.
    return (a - sum) / factor + whole;
}

// Fills mapping with the databox position of each zone, from two bump-test zones z0 and z1 found
// at databoxes d0 and d1. Model 0 is a straight line, 1 a single polynomial over the full width, 2
// and 3 a line with quadratic or cubic edges. The caller must size mapping beforehand; an
// unsuitable call leaves it untouched.
void CdControlCalculations::CalculateMapping(int model, DoubleArray &mapping, int z0, int z1,
                                             double d0, double d1, DoubleArray *shrinkage)
{
    const int zones = m_nbrZones;
    if (model < 0 || model > 3 || zones < 1 || mapping.size() < zones)
        return;
    const double aw = m_actuatorPhysicalWidth;
    const double dw = m_databoxPhysicalWidth;
    const double span = CalculateZoneRangeWidth(z0, z1);
    // A fresh instance has no bump test and no databox width yet: nothing to map.
    if (std::fabs(span) < 1e-6 || dw < 1e-6 || aw < 1e-6) {
        Log(QStringLiteral("mapping skipped: bump-test zone range width %1, databox width %2, "
                           "actuator width %3")
                .arg(span).arg(dw).arg(aw));
        return;
    }

    // Databoxes per normal zone width. Zones 10 and 30 at databoxes 100 and 296 give 196 / 20 =
    // 9.8; with 50 wide actuators and 5 wide databoxes, s is then 1 - 49 / 50, a shrinkage of 2 %.
    const double k = (d1 - d0) / span;
    const double c = d0 - z0 * k;
    const double s = 1.0 - dw * k / aw;
    // Zone number to a coordinate in which narrow edge zones take less room. It is anchored at
    // X(z0) = z0, which is why c makes the line pass through d0 there.
    auto X = [&](double z) { return z0 + CalculateZoneRangeWidth(z0, z); };
    auto shrinkageOf = [&](double slope) { return (1.0 - dw * slope / aw) * 100.0; };

    if (shrinkage)
        shrinkage->resize(zones);

    // Solves the conditions (row j: order, x, value) for a polynomial of
    // rows - 1 degrees; coefficients 0 when the system is singular.
    struct Condition { int order; double x; double value; };
    auto solve = [&](const std::vector<Condition> &conditions) {
        const auto n = std::uint32_t(conditions.size());
        Polynomial p;
        p.c.assign(n, 0.0);
        try {
            matrix m(n, n);
            Vector rhs(n, 0.0);
            for (std::uint32_t r = 0; r < n; ++r) {
                const Condition &cond = conditions[r];
                for (std::uint32_t j = 0; j < n; ++j) {
                    // A term whose power is below the derivative's order drops out; writing 0
                    // directly avoids 0 times infinity when x is 0.
                    const int power = int(j) - cond.order;
                    m(r, j) = power < 0 ? 0.0
                                        : Polynomial::factor(int(j), cond.order) * std::pow(cond.x, power);
                }
                rhs[r] = cond.value;
            }
            if (VerboseLevel() >= 3) {
                std::cout << " input vector:" << std::endl << rhs << std::endl;
                std::cout << " input matrix:" << std::endl << m << std::endl;
            }
            IndexVector perm;
            if (m.luDecompose(perm))
                m.luSolve(perm, rhs, p.c);
            if (VerboseLevel() >= 3)
                std::cout << " solution vector:" << std::endl << p.c << std::endl;
        } catch (const std::exception &e) {
            Log(QStringLiteral("ERROR: ") + QString::fromLocal8Bit(e.what()));
        }
        return p;
    };

    if (model == 1) {
        const double middle = X((zones + 1) * 0.5);
        // Six conditions give a polynomial of degree 5: through both bump-test points, with the
        // slopes that the edge shrinkages demand at the outer zones, and without curvature in the
        // middle, where the shrinkage so stays nearly constant.
        const Polynomial p = solve({{0, double(z0), d0},
                                    {0, X(z1), d1},
                                    {1, X(1), (1.0 - m_shrinkageEdgesHeight.value(0) / 100.0) * aw / dw},
                                    {1, X(zones), (1.0 - m_shrinkageEdgesHeight.value(1) / 100.0) * aw / dw},
                                    {2, middle, 0.0},
                                    {3, middle, 0.0}});
        for (int i = 1; i <= zones; ++i) {
            const double x = X(i);
            mapping[i - 1] = vmath::Round(p.at(x), 3);
            if (shrinkage)
                (*shrinkage)[i - 1] = vmath::Round(shrinkageOf(p.at(x, 1)), 3);
        }
        return;
    }

    // Models 0, 2 and 3 share the straight line.
    for (int i = 1; i <= zones; ++i) {
        mapping[i - 1] = vmath::Round(X(i) * k + c, 3);
        if (shrinkage)
            (*shrinkage)[i - 1] = vmath::Round(s * 100.0, 3);
    }
    if (model == 0 || m_shrinkageEdgesWidth.size() < 2 || m_shrinkageEdgesHeight.size() < 2
        || m_shrinkageEdgesOffset.size() < 2)
        return;

    // Linear middle, polynomial edges of degree model, fitted to the line's
    // value and slope where the edge starts and to the edge shrinkage at the
    // outermost zone.
    const char *const sideName[2] = {"lower", "upper"};
    double slope = 0.0;  // carried from zone to zone, and from the lower edge to the upper
    for (int side = 0; side < 2; ++side) {
        // With a width of 1 the start and the outermost zone would coincide, and two slope
        // conditions at the same x make the system singular. The limited values are written back
        // to the members, so later readers see them too.
        const double w = std::max(m_shrinkageEdgesWidth[side], 1.01);
        const double h = std::max(m_shrinkageEdgesHeight[side], 0.0);
        const double o = std::max(m_shrinkageEdgesOffset[side], 0.0);
        m_shrinkageEdgesWidth[side] = w;
        m_shrinkageEdgesHeight[side] = h;
        // With 40 zones, offset 2 and width 5, the lower edge starts at zone 7 and has its
        // outermost zone at 3; the upper one has 34 and 38.
        const double xs = side == 0 ? X(o + w) : X(zones + 1 - w - o);
        const double xe = side == 0 ? X(o + 1) : X(zones - o);
        if (VerboseLevel() >= 3)
            Log(QStringLiteral("linear square & cubic mapping: %1 zone: %2 width: %3 height: %4 "
                               "offset: %5 start: %6")
                    .arg(QLatin1String(sideName[side])).arg(side == 0 ? z0 : z1).arg(w).arg(h).arg(o)
                    .arg(xs));
        std::vector<Condition> conditions{{0, xs, xs * k + c},
                                          {1, xs, (1.0 - s) * aw / dw},
                                          {1, xe, (1.0 - h / 100.0) * aw / dw}};
        // The fourth condition makes the edge cubic and lets it leave the line without curvature,
        // so the shrinkage sets in gradually.
        if (model == 3)
            conditions.push_back({2, xs, 0.0});
        const Polynomial q = solve(conditions);

        // Offset 2 and width 5 give 7 zones, 1 to 7 below and 34 to 40 above for 40 zones. The
        // zones beyond the offset are included.
        const int edgeZones = RoundHalfUp(o + w - 0.5);
        auto edgeZone = [&](int i, int inner) {
            const double x = X(i);
            const double v = shrinkageOf(q.at(x, 1));
            const double width = side == 0 ? CalculateZoneRangeWidth(i, i + 1)
                                           : CalculateZoneRangeWidth(i - 1, i);
            if (v <= h) {
                mapping[i - 1] = vmath::Round(q.at(x), 3);
                // An edge zone without width has no slope to offer, so the last one is kept for
                // the capped zones.
                if (std::fabs(width) >= 1e-6)
                    slope = (side == 0 ? mapping[inner] - mapping[i - 1] : mapping[i - 1] - mapping[inner])
                            / width;
                if (shrinkage)
                    (*shrinkage)[i - 1] = vmath::Round(v, 3);
            } else {
                // The edge shrinkage is capped: go on with the last slope.
                mapping[i - 1] = side == 0 ? mapping[inner] - width * slope : mapping[inner] + width * slope;
                if (shrinkage)
                    (*shrinkage)[i - 1] = h;
            }
        };
        if (side == 0) {
            // Runs outwards, because each zone builds on the final value of its inner neighbour.
            // The limit of zones - 1 keeps that neighbour inside the array, as the lower limit of
            // 2 does for the upper edge.
            for (int i = std::min(edgeZones, zones - 1); i >= 1; --i)
                edgeZone(i, i);  // mapping[i] is the inner neighbour of zone i
        } else {
            for (int i = std::max(zones - edgeZones + 1, 2); i <= zones; ++i)
                edgeZone(i, i - 2);
        }
    }
}

} // namespace cdcontrol
