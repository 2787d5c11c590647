// The scanner side of a DE instance: raw profiles from the scanner links converted with the
// 3-point hyperbolic correlation, and the fit of that correlation.
#include "de485instance.h"

#include <jorvlib/vmath.h>

#include <cmath>

namespace jvl {
namespace de485 {

void DE485TcpIpInstance::SlotScannerProfile(int linkID, JorvVArray scannerProfile)
{
    Log(2, QStringLiteral("linkID: %1, profile size: %2").arg(linkID + 1).arg(scannerProfile.size()));
    const double a = m_correlation[0];
    const double b = m_correlation[1];
    const double c = m_correlation[2];
    JorvVArray converted;
    converted.resize(scannerProfile.size());
    qint64 sum = 0;
    qint64 counted = 0;
    for (int i = 0; i < scannerProfile.size(); ++i) {
        bool ok = false;
        const int raw = scannerProfile.at(i).toString().trimmed().toInt(&ok);
        double value = 0.0;
        if (ok && raw > 0) {
            ++counted;
            sum += raw;
            // A raw value at the pole of the curve has no profile value.
            if (std::fabs(raw - b) > 1e-6)
                value = algo::vmath::Round(c + a / (raw - b), 1);
        }
        converted[i] = value;
    }
    const int average = counted > 0 ? int((sum + counted / 2) / counted) : 0;
    publishRuntime(".Scanner.Profile", converted);
    publishRuntime(".Scanner.RawProfile", scannerProfile);
    publishRuntime(".Scanner.RawAverage", JorvVArray{average});
    publish(".Link.HeartBeat", ++m_heartBeat);
}

void DE485TcpIpInstance::CalculateCorrelation()
{
    const double s0 = m_sensorValues[0];
    const double s1 = m_sensorValues[1];
    const double s2 = m_sensorValues[2];
    const double p0 = m_profileValues[0];
    const double p1 = m_profileValues[1];
    const double p2 = m_profileValues[2];
    Log(1, QStringLiteral("correlation sensor values: %1, %2, %3, profile values: %4, %5, %6")
               .arg(s0).arg(s1).arg(s2).arg(p0).arg(p1).arg(p2));
    // Falling raw values mean rising profile values.
    if (!(s0 > s1 && s1 > s2 && p1 >= p0 + 1.0 && p2 >= p1 + 1.0)) {
        Log(1, QStringLiteral("correlation points not ordered, parameters kept"));
        return;
    }
    const double m1 = (p0 - p1) / (s1 - s0);
    const double m2 = (p0 - p2) / (s2 - s0);
    // Three points on one line have no hyperbola through them.
    if (std::fabs(m2 - m1) < 1e-12) {
        Log(1, QStringLiteral("correlation points on one line, parameters kept"));
        return;
    }
    const double b = (s2 * m2 - s1 * m1) / (m2 - m1);
    const double a = (s0 - b) * m1 * (s1 - b);
    const double c = p0 - (s1 - b) * m1;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
        Log(1, QStringLiteral("correlation without a finite fit, parameters kept"));
        return;
    }
    m_correlation[0] = a;
    m_correlation[1] = b;
    m_correlation[2] = c;
    Log(1, QStringLiteral("correlation parameters A: %1, B: %2, C: %3").arg(a, 0, 'g', 10).arg(b, 0, 'g', 10).arg(c, 0, 'g', 10));
    publishRuntime(".Correlation.Parameters", JorvVArray{a, b, c});
}

} // namespace de485
} // namespace jvl
