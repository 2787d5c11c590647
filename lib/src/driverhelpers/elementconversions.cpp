#include "elementconversions.h"

#include <QtCore/QtNumeric>

#include <limits>

namespace jvl {
namespace elements {

namespace {

// Whether an element converts to an integer within lowest .. highest. Qt narrows every
// integer (a 64-bit one, -1 to an unsigned, a text such as "4294967296") by cutting its
// bits, and rounds a double to 64 bits first, undefined for NaN, the infinities and numbers
// beyond that range: such an element does not convert. highestDouble bounds a double where
// Qt's own rounding stops short of highest.
bool FitsAsInteger(const QVariant &value, qint64 lowest, quint64 highest, double highestDouble)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return number > double(lowest) - 0.5 && number < highestDouble + 0.5;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong() <= highest;
    default:
        break;
    }
    // Signed integers, texts and the rest; a text beyond the signed range may still spell
    // an unsigned number.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number >= lowest && (number < 0 || quint64(number) <= highest);
    const quint64 large = value.toULongLong(&ok);
    return !ok || large <= highest;   // one that does not convert is refused by the caller
}

template <typename T>
bool FitsAsInteger(const QVariant &value)
{
    return FitsAsInteger(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                         double(std::numeric_limits<T>::max()));
}

} // namespace

bool ToDouble(const QVariant &v, double *out)
{
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok || !qIsFinite(number))
        return false;
    *out = number;
    return true;
}

bool ToInt(const QVariant &v, int *out)
{
    if (!FitsAsInteger<int>(v))
        return false;
    bool ok = false;
    const int number = v.toInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool ToUInt(const QVariant &v, quint32 *out)
{
    if (!FitsAsInteger<quint32>(v))
        return false;
    bool ok = false;
    const quint32 number = v.toUInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool ToUInt64(const QVariant &v, quint64 *out)
{
    // Qt rounds a double through a signed 64-bit number: the largest double below 2^63.
    if (!FitsAsInteger(v, 0, std::numeric_limits<quint64>::max(), 9223372036854774784.0))
        return false;
    bool ok = false;
    const quint64 number = v.toULongLong(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool ToBool(const QVariant &v, bool *out)
{
    QVariant converted = v;
    if (!converted.convert(QMetaType::Bool))
        return false;
    *out = converted.toBool();
    return true;
}

bool ToDecimalInt(const QVariant &v, int *out)
{
    bool ok = false;
    const int number = v.toString().trimmed().toInt(&ok, 10);
    if (ok)
        *out = number;
    return ok;
}

bool ToWord(const QVariant &v, quint16 *out)
{
    quint32 word = 0;
    if (!ToUInt(v, &word) || word > 0xFFFF)
        return false;
    *out = quint16(word);
    return true;
}

bool ToBits(const QVariant &v, int width, quint64 *out)
{
    if (width < 1 || width > 64)
        return false;
    const quint64 highest = width == 64 ? std::numeric_limits<quint64>::max() : (quint64(1) << width) - 1;
    const qint64 lowest = width == 64 ? std::numeric_limits<qint64>::min() : -(qint64(1) << (width - 1));
    // Qt rounds a double through a signed 64-bit number: the largest double below 2^63.
    const double highestDouble = width == 64 ? 9223372036854774784.0 : double(highest);
    if (!FitsAsInteger(v, lowest, highest, highestDouble))
        return false;
    bool ok = false;
    quint64 bits = 0;
    switch (v.userType()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        bits = v.toULongLong(&ok);
        break;
    default: {
        // A negative number stands for its two's complement bits; a text beyond the signed
        // range may still spell an unsigned number.
        const qint64 number = v.toLongLong(&ok);
        bits = ok ? quint64(number) : v.toULongLong(&ok);
        break;
    }
    }
    if (!ok)
        return false;
    *out = bits & highest;
    return true;
}

bool ToBits(const QVariant &v, quint32 *out)
{
    quint64 bits = 0;
    if (!ToBits(v, 32, &bits))
        return false;
    *out = quint32(bits);
    return true;
}

bool ToBits(const QVariant &v, quint16 *out)
{
    quint64 bits = 0;
    if (!ToBits(v, 16, &bits))
        return false;
    *out = quint16(bits);
    return true;
}

} // namespace elements
} // namespace jvl
