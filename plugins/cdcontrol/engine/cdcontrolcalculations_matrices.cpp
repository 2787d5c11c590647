// Control matrices of the regularised least-squares controller. With Gl the
// model over the databoxes that any zone influences, N the smoothing and S the
// frequency-splitting penalty:
//   A = Gl^T Gl + N + S,  K = -A^-1 Gl^T,  P = K Gl,
// after which G and K are cut to the profile's databoxes.

#include "controlmatrixbuild.h"
#include "cdcontrolcalculations_p.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <vector>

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
    std::vector<double> centres(zones);
    std::vector<double> scales(zones);
    for (std::uint32_t j = 0; j < zones; ++j) {
        centres[j] = in.mapping[int(j)];
        scales[j] = 1.0 - in.shrinkage[int(j)] / 100.0;
    }
    // Row by row, in storage order; the matrix is unshared, so written in place.
    double *responses = large.data();
    for (std::uint32_t r = 0; r < rows; ++r) {
        double *row = responses + std::size_t(r) * zones;
        for (std::uint32_t j = 0; j < zones; ++j)
            row[j] = response(first + int(r) - centres[j], scales[j]);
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
    // K = -A^-1 Gl^T and P = K Gl are formed as their transposes, K^T = -Gl A^-T
    // and P^T = Gl^T K^T: every element gathers the same products in the same
    // order of summation, so the values are the same, but each product walks
    // the model's band over whole rows of its dense operand rather than
    // adding a few elements of the band at a time.
    step("calculating control large matrix..");
    matrix controlLargeTransposed = large * inverted.transposed();
    controlLargeTransposed *= -1.0;
    if (in.dump)
        print(" control large matrix:", controlLargeTransposed.transposed());

    if (stopped())
        return false;
    step("calculating position matrix..");
    out.position = (largeTransposed * controlLargeTransposed).transposed();
    print(" position matrix:", out.position);

    // 11. Cut to the profile's databoxes.
    if (stopped())
        return false;
    step("calculatimg model matrix / control matrix..");
    const auto databoxes = std::uint32_t(d);
    matrix model(databoxes, zones);
    matrix control(zones, databoxes);
    // Databoxes b with first <= b + 1 <= last, as whole row pieces.
    const int from = std::max(first, 1);
    const int to = std::min(last, d);
    if (from <= to) {
        const auto count = std::size_t(to - from + 1);
        const auto r0 = std::size_t(from - first);
        const auto b0 = std::size_t(from - 1);
        const double *largeValues = large.constData();
        const double *controlValuesTransposed = controlLargeTransposed.constData();
        double *modelValues = model.data();
        double *controlValues = control.data();
        std::copy(largeValues + r0 * zones, largeValues + (r0 + count) * zones, modelValues + b0 * zones);
        // Control row j, databox b0 + c, is element (r0 + c, j) of K^T; by tiles of
        // databoxes, so that the rows read stay in cache.
        constexpr std::size_t kTile = 64;
        for (std::size_t c0 = 0; c0 < count; c0 += kTile) {
            const std::size_t c1 = std::min(c0 + kTile, count);
            for (std::uint32_t j = 0; j < zones; ++j) {
                double *target = controlValues + std::size_t(j) * databoxes + b0;
                for (std::size_t c = c0; c < c1; ++c)
                    target[c] = controlValuesTransposed[(r0 + c) * zones + j];
            }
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
