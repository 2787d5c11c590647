#ifndef JORV_PLANTRANGE_H
#define JORV_PLANTRANGE_H

// The range of a loop's zone values as its simulator holds them, to compare with the ranges
// the figures' watcher prints.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace planttest {

struct Range
{
    double low = 1e9;
    double high = -1e9;

    bool near(double otherLow, double otherHigh, double tolerance) const
    {
        return qAbs(low - otherLow) < tolerance && qAbs(high - otherHigh) < tolerance;
    }
    QString shown() const { return QStringLiteral("%1..%2").arg(low).arg(high); }
};

// value(zone) for zones 0..zones-1.
template <typename Value>
Range zoneRange(int zones, Value value)
{
    Range r;
    for (int z = 0; z < zones; ++z) {
        const double x = value(z);
        r.low = qMin(r.low, x);
        r.high = qMax(r.high, x);
    }
    return r;
}

} // namespace planttest

#endif // JORV_PLANTRANGE_H
