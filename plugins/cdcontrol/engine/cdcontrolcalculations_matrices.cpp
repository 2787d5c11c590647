// Control matrices of the regularised least-squares controller. With Gl the
// model over the databoxes that any zone influences, N the smoothing and S the
// frequency-splitting penalty:
//   A = Gl^T Gl + N + S,  K = -A^-1 Gl^T,  P = K Gl,
// after which G and K are cut to the profile's databoxes.

#include "controlmatrixbuild.h"
#include "cdcontrolcalculations_p.h"

#include <cmath>
#include <exception>
#include <iostream>

namespace cdcontrol {

using Internal::RoundHalfUp;

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

bool BuildControlMatrices(const ControlMatrixInputs &in, ControlMatrixSet &out,
                          const std::atomic<bool> *cancelled)
{
    out.complete = false;
    const int n = in.zones;
    const int d = in.databoxes;
    if (!in.initialised || n < 1 || d < 1 || in.responseLength < 1 || in.mapping.size() < n
        || in.shrinkage.size() < n)
        return false;
    const auto zones = std::uint32_t(n);
    auto step = [&](const char *text) {
        if (in.logSteps)
            out.log.append(QStringLiteral("CD control matrix calculations: ") + QLatin1String(text));
    };
    auto print = [&](const char *title, const matrix &m) {
        if (in.dump)
            std::cout << title << std::endl << m << std::endl;
    };
    // Checked between the steps: a build whose result nobody takes stops early.
    auto stopped = [&] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    auto response = [&](double x, double scale) { return ResponseValue(in.shape, x, scale, 0.0, 1.0); };

    // 1. Smoothing: N = smoothing x D D, D the identity with f beside the diagonal.
    step("allocating actuator position smoothing matrices..");
    matrix smoothing(zones, zones);
    if (in.optimizationMode != 0 && in.optimizationSmoothing >= 1e-6) {
        const double f = -0.005 * in.optimizationControls;
        matrix difference(zones, zones);
        difference.setIdentity();
        for (std::uint32_t i = 1; i < zones; ++i) {
            difference(i - 1, i) = f;
            difference(i, i - 1) = f;
        }
        smoothing = difference * difference;
        smoothing *= in.optimizationSmoothing;
        print(" smoothing optimization matrix:", smoothing);
    }

    // 2. Frequency splitting: S = splitting x O^T W O over a cosine and sine basis.
    if (stopped())
        return false;
    step("allocating frequency splitting matrices..");
    matrix splitting(zones, zones);
    if (in.optimizationMode != 0 && in.optimizationSplitting >= 1e-6) {
        const std::uint32_t h = zones / 2;
        const double omega = 2.0 * kPi / n;
        // The table holds n / 2 weights, while the basis has h + 1 cosine rows (and
        // the last sine row of an odd n asks for weight h as well): an index past
        // the table takes its last weight.
        const DoubleArray &weights = in.frequencies;
        auto weight = [&](std::uint32_t k) {
            return weights.isEmpty() ? 0.0 : weights[std::min(int(k), weights.size() - 1)];
        };
        matrix basis(zones, zones);
        matrix weighting(zones, zones);
        for (std::uint32_t k = 0; k < zones; ++k) {
            for (std::uint32_t i = 0; i < zones; ++i)
                basis(k, i) = k <= h ? std::cos(k * omega * i) : std::sin((k - h) * omega * i);
            weighting(k, k) = weight(k <= h ? k : k - h);
        }
        splitting = basis.transposed() * (weighting * basis);
        splitting *= in.optimizationSplitting;
        print(" splitting optimization matrix:", splitting);
    }

    // 3. The databox positions (from 1) that any zone's response reaches.
    if (stopped())
        return false;
    step("calculating sizes of large matrices..");
    const int reach = in.responseLength / 2;
    int first = 1000000;
    int last = -1000000;
    for (int j = 0; j < n; ++j) {
        const double centre = in.mapping[j];
        const int c = RoundHalfUp(centre);
        const double scale = 1.0 - in.shrinkage[j] / 100.0;
        for (int p = c - reach; p <= c + reach; ++p) {
            if (std::fabs(response(p - centre, scale)) > 1e-6) {
                if (p < first)
                    first = p;
                else if (p > last)
                    last = p;
            }
        }
    }
    if (first >= last)
        return false;
    // A mapping far outside the profile (any finite number is taken) would size the
    // matrices beyond any memory: the responses may reach one profile width beyond
    // either side of it at most.
    const long span = long(last) - long(first) + 1;
    if (span > 3L * d + 2L * reach) {
        out.warning = QStringLiteral("CD control matrix calculations: the zones' responses span %1 databoxes, "
                                     "more than three times the %2 databoxes of the profile: the matrices "
                                     "stay as they are")
                          .arg(span)
                          .arg(d);
        return false;
    }

    // 4. to 10.
    step("allocating auxiliary control matrices..");
    const auto rows = std::uint32_t(last - first + 1);
    matrix large(rows, zones);
    for (std::uint32_t j = 0; j < zones; ++j) {
        const double centre = in.mapping[int(j)];
        const double scale = 1.0 - in.shrinkage[int(j)] / 100.0;
        for (std::uint32_t r = 0; r < rows; ++r)
            large(r, j) = response(first + int(r) - centre, scale);
    }
    print(" model large matrix:", large);

    step("calculating model transposed matrix..");
    const matrix largeTransposed = large.transposed();
    print(" model trans matrix:", largeTransposed);

    if (stopped())
        return false;
    step("calculating model normalized matrix..");
    matrix extended = largeTransposed.timesTransposed();
    print(" model normal matrix:", extended);

    step("calculating model extended matrix..");
    extended += smoothing + splitting;
    print(" model extended matrix:", extended);

    if (stopped())
        return false;
    step("calculating model inverted matrix..");
    matrix inverted(zones, zones);
    try {
        inverted = extended.inverse();
    } catch (const std::exception &e) {
        out.log.append(QStringLiteral("ERROR: ") + QString::fromLocal8Bit(e.what()));
        inverted = matrix(zones, zones);
    }
    print(" model inverted matrix:", inverted);

    if (stopped())
        return false;
    step("calculating control large matrix..");
    matrix controlLarge = inverted * largeTransposed;
    controlLarge *= -1.0;
    print(" control large matrix:", controlLarge);

    if (stopped())
        return false;
    step("calculating position matrix..");
    out.position = controlLarge * large;
    print(" position matrix:", out.position);

    // 11. Cut to the profile's databoxes.
    if (stopped())
        return false;
    step("calculatimg model matrix / control matrix..");
    const auto databoxes = std::uint32_t(d);
    matrix model(databoxes, zones);
    matrix control(zones, databoxes);
    for (std::uint32_t b = 0; b < databoxes; ++b) {
        const int p = int(b) + 1;
        if (p < first || p > last)
            continue;
        const auto r = std::uint32_t(p - first);
        for (std::uint32_t j = 0; j < zones; ++j) {
            model(b, j) = large.at(r, j);
            control(j, b) = controlLarge.at(j, r);
        }
    }
    out.model = model;
    out.control = control;
    print(" model matrix:", out.model);
    print(" control matrix:", out.control);
    out.complete = true;
    return true;
}

} // namespace cdcontrol
