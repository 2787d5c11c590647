#ifndef JORV_TEST_SETPOINTCASES_H
#define JORV_TEST_SETPOINTCASES_H

// The set-points every driver test writes beyond the installation's limits, and what the
// driver must take of them: each limited to the nearer limit, none refused, none wrapped.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QVector>

namespace jvl {
namespace test {

inline QVector<double> OutOfRangeSetpoints()
{
    return {-50.0, 150.0, 1e300, -1e300};
}

// What each of OutOfRangeSetpoints becomes within minimum .. maximum.
inline QVector<double> LimitedSetpoints(double minimum, double maximum)
{
    return {minimum, maximum, maximum, minimum};
}

inline JorvVArray OutOfRangeSetpointValues()
{
    JorvVArray out;
    for (double v : OutOfRangeSetpoints())
        out.append(QVariant(v));
    return out;
}

// The pattern of the one line a limited write gives, for the tag named and the number of
// values limited (all of OutOfRangeSetpoints unless told).
inline QString LimitedLinePattern(const QString &tag, int limited = OutOfRangeSetpoints().size())
{
    return QStringLiteral("'%1': %2 set-point\\(s\\) outside").arg(tag).arg(limited);
}

} // namespace test
} // namespace jvl

#endif // JORV_TEST_SETPOINTCASES_H
