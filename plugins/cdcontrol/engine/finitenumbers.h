#ifndef CDCONTROL_FINITENUMBERS_H
#define CDCONTROL_FINITENUMBERS_H

// Numbers the CD control takes in: a value "converts to double" only when it gives a
// finite number, and a double becomes an int without undefined behaviour whatever it holds.

#include <QtCore/QVariant>

#include <cmath>
#include <limits>

namespace cdcontrol {

// The value as a finite double; false for a value that does not convert, NaN and the
// infinities (as numbers or as texts), and `out` is then left alone.
inline bool FiniteDouble(const QVariant &value, double &out)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    out = number;
    return true;
}

// QVariant::toInt and toUInt without their undefined step: Qt rounds a double to 64 bits
// before it narrows, undefined for NaN, the infinities and numbers beyond that range. A
// double that does not fit the int (unsigned int) range does not convert here.
inline bool FitsAsNumber(const QVariant &value, double lowest, double highest)
{
    const int type = value.userType();
    if (type != QMetaType::Double && type != QMetaType::Float)
        return true;
    const double number = value.toDouble();
    return number > lowest - 0.5 && number < highest + 0.5;  // false for NaN
}
inline int IntValue(const QVariant &value, bool *ok)
{
    if (FitsAsNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return value.toInt(ok);
    *ok = false;
    return 0;
}
inline quint32 UIntValue(const QVariant &value, bool *ok)
{
    if (FitsAsNumber(value, 0.0, std::numeric_limits<quint32>::max()))
        return value.toUInt(ok);
    *ok = false;
    return 0;
}

// The magnitude an int made from a double takes at most: far beyond every count and
// index, with room left for the sums and differences made from such ints.
constexpr int kIntFromDoubleLimit = 1 << 30;

// x rounded down to an int; beyond +-kIntFromDoubleLimit (infinities included) that limit,
// NaN 0.
inline int FlooredInt(double x)
{
    if (std::isnan(x))
        return 0;
    const double floored = std::floor(x);
    if (floored >= double(kIntFromDoubleLimit))
        return kIntFromDoubleLimit;
    if (floored <= -double(kIntFromDoubleLimit))
        return -kIntFromDoubleLimit;
    return int(floored);
}

// x rounded to an int with halves upward (also below zero), as FlooredInt(x + 0.5).
inline int RoundedInt(double x)
{
    return FlooredInt(x + 0.5);
}

} // namespace cdcontrol

#endif // CDCONTROL_FINITENUMBERS_H
