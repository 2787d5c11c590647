#include <jorvlib/flowconversion.h>

#include <jorvlib/liblogging.h>
#include <jorvlib/vmath.h>

#include <algorithm>
#include <cmath>

namespace jvl {

namespace {

const double kEpsilon = 1e-6;
// A log table longer than this says nothing more; a tiny step must not flood the log.
const int kMaxLoggedRows = 2001;

bool Finite(const FlowCoefficients &k)
{
    return std::isfinite(k.a) && std::isfinite(k.b) && std::isfinite(k.c);
}

} // namespace

double ConvertPressure2Flow(const FlowCoefficients &k, double pressure, double reference,
                            FlowAtZeroRoot atZero)
{
    const double r = k.a * (pressure - reference) + k.b;
    if (!std::isfinite(r) || r < 0.0 || (r == 0.0 && atZero == FlowAtZeroRoot::None))
        return 0.0;
    const double flow = std::sqrt(r) + k.c;
    return std::isfinite(flow) && flow > 0.0 ? flow : 0.0;
}

double ConvertFlow2Pressure(const FlowCoefficients &k, double flow, double reference)
{
    if (std::fabs(k.a) <= kEpsilon)
        return reference;
    const double pressure = ((flow - k.c) * (flow - k.c) - k.b) / k.a + reference;
    return std::isfinite(pressure) ? pressure : reference;
}

double ConvertPosition2Flow(double position, double minimum, double maximum, double maximumFlow)
{
    const double range = maximum - minimum;
    if (!(std::fabs(range) > kEpsilon) || !std::isfinite(position))
        return 0.0;
    // Clamped between the two ends whichever way round they are given.
    const double low = std::min(minimum, maximum);
    const double high = std::max(minimum, maximum);
    const double clamped = std::min(std::max(position, low), high);
    const double flow = algo::vmath::Round((clamped - minimum) / range * maximumFlow, 1);
    return std::isfinite(flow) ? flow : 0.0;
}

namespace {

// The line with the instance's prefix, as the instance's own lines.
QString FitLine(const FlowLogRange &range, const QString &text)
{
    return range.logPrefix ? QString::fromLocal8Bit(range.logPrefix) + QLatin1Char(' ') + text : text;
}

} // namespace

bool CalculateConversionCoefficients(const FlowTable &t, FlowCoefficients &k,
                                     const FlowLogRange &range, FlowAtZeroRoot atZero)
{
    const double p0 = t[0], f0 = t[1], p1 = t[2], f1 = t[3], p2 = t[4], f2 = t[5];
    qCInfo(lcMath()).noquote() << FitLine(range, QStringLiteral("pressure->flow table: [0]=%1->%2, [1]=%3->%4, [2]=%5->%6")
                                                     .arg(p0).arg(f0).arg(p1).arg(f1).arg(p2).arg(f2));
    if (!(p0 < p1 && p1 < p2 && f0 < f1 && f1 < f2)) {
        qCWarning(lcMath()).noquote() << FitLine(range, QStringLiteral("pressure->flow table refused: pressures and flows must both rise"));
        return false;
    }
    const double denominator = (f0 - f2) * (p0 - p1) - (f0 - f1) * (p0 - p2);
    const double scale = std::max(std::fabs((f0 - f2) * (p0 - p1)), std::fabs((f0 - f1) * (p0 - p2)));
    if (std::fabs(denominator) <= 1e-12 * scale) {
        // Points on one line have no square-root law through them.
        qCWarning(lcMath()).noquote() << FitLine(range, QStringLiteral("pressure->flow table refused: its three points lie on one line"));
        return false;
    }
    FlowCoefficients fit;
    fit.c = 0.5 * ((f0 * f0 - f2 * f2) * (p0 - p1) - (f0 * f0 - f1 * f1) * (p0 - p2)) / denominator;
    fit.a = ((f0 * f0 - f1 * f1) - 2.0 * fit.c * (f0 - f1)) / (p0 - p1);
    fit.b = (f0 - fit.c) * (f0 - fit.c) - fit.a * p0;
    if (!Finite(fit)) {
        qCWarning(lcMath()).noquote() << FitLine(range, QStringLiteral("pressure->flow table refused: the fit gives no finite coefficients"));
        return false;
    }
    k = fit;
    qCInfo(lcMath()).noquote() << FitLine(range, QStringLiteral("conversion coefficients A=%1, B=%2, C=%3")
                                                     .arg(k.a).arg(k.b).arg(k.c));
    for (int i = 0; i < 3; ++i) {
        qCInfo(lcMath()).noquote() << FitLine(range, QStringLiteral("validating coefficients: pressure=%1 -> flow=%2")
                                                         .arg(ConvertFlow2Pressure(k, t[2 * i + 1], 0.0))
                                                         .arg(ConvertPressure2Flow(k, t[2 * i], 0.0, atZero)));
    }
    const double full = ConvertPressure2Flow(k, range.last, 0.0, atZero);
    if (!(range.step > 0.0) || !std::isfinite(range.first) || !std::isfinite(range.last))
        return true;
    for (int i = 0; i < kMaxLoggedRows; ++i) {
        const double p = range.first + i * range.step;
        if (p > range.last + kEpsilon)
            break;
        const double flow = algo::vmath::Round(ConvertPressure2Flow(k, p, 0.0, atZero), 1);
        const double share = full > 0.0 ? algo::vmath::Round(flow / full * 100.0, 1) : 0.0;
        qCDebug(lcMath()).noquote() << FitLine(range, QStringLiteral("conversion values: pressure=%1 -> flow=%2 = %3%")
                                                          .arg(p).arg(flow).arg(share));
    }
    return true;
}

bool FlowTableFromValues(const JorvVArray &values, FlowTable &table)
{
    if (values.size() < 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        table[i] = values.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(table[i]))
            return false;
    }
    return true;
}

} // namespace jvl
