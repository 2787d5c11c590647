#ifndef JORV_TEST_SETPOINTCASES_H
#define JORV_TEST_SETPOINTCASES_H

// The set-points every driver test writes beyond the installation's limits, and what the
// driver must take of them: each limited to the nearer limit, none refused, none wrapped.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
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

// OutOfRangeSetpoints two at a time, for a driver of two zones: the values written, what
// they become within minimum .. maximum, and a row name.
struct SetpointPair
{
    JorvVArray written;
    QVariantList taken;
    QByteArray name;
};

inline QVector<SetpointPair> OutOfRangeSetpointPairs(double minimum, double maximum)
{
    const QVector<double> cases = OutOfRangeSetpoints();
    const QVector<double> limited = LimitedSetpoints(minimum, maximum);
    QVector<SetpointPair> pairs;
    for (int k = 0; k + 1 < cases.size(); k += 2) {
        pairs.append({JorvVArray{cases[k], cases[k + 1]}, QVariantList{limited[k], limited[k + 1]},
                      QString::number(cases[k]).toLatin1() + ", " + QString::number(cases[k + 1]).toLatin1()});
    }
    return pairs;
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
