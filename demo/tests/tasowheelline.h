#ifndef JORV_TASOWHEELLINE_H
#define JORV_TASOWHEELLINE_H

// What reached a simulated Tasowheel line, for the plant tests of the loops that drive one:
// the ranges of its units' positions and of the setpoints written to their registers, in %
// of travel, to hold against the figures' ranges.

#include <tasowheelsimulator.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace planttest {

struct Range
{
    double low = 100.0, high = 0.0;
    void add(double x)
    {
        low = qMin(low, x);
        high = qMax(high, x);
    }
    bool near(double otherLow, double otherHigh, double tolerance) const
    {
        return qAbs(low - otherLow) < tolerance && qAbs(high - otherHigh) < tolerance;
    }
    QString text() const { return QStringLiteral("%1..%2").arg(low).arg(high); }
};

// Units 1..units standing on the loops' starting ramp 44..56 %, moving at once (the time
// scale does not reach the simulator), listening on a free loopback port.
inline bool startLine(jvl::TasoWheelSimulator &line, int units)
{
    for (int u = 0; u < units; ++u)
        line.addUnit(u + 1);
    line.setSpeed(0);
    for (int u = 0; u < units; ++u)
        line.setPosition(u, 44.0 + 12.0 * u / (units - 1));
    return line.listenRtuOverTcp(0);
}

inline Range positions(const jvl::TasoWheelSimulator &line, int units)
{
    Range r;
    for (int u = 0; u < units; ++u)
        r.add(line.position(u));
    return r;
}

inline Range written(const jvl::TasoWheelSimulator &line, int units)
{
    Range r;
    for (int u = 0; u < units; ++u)
        r.add(line.setpointCount(u) * 100.0 / 65535.0);
    return r;
}

} // namespace planttest

#endif // JORV_TASOWHEELLINE_H
