#include "elementconversions.h"

#include <QtCore/QtNumeric>

#include <limits>

namespace jvl {
namespace elements {

namespace {

// Whether a number held as a double lies within lowest .. highest once rounded (always
// true for other types). Qt rounds a double to 64 bits before it narrows to an integer,
// undefined for NaN, the infinities and numbers beyond that range: such a double does not
// convert to an integer.
bool FitsAsInteger(const QVariant &value, double lowest, double highest)
{
    const int type = value.userType();
    if (type != QMetaType::Double && type != QMetaType::Float)
        return true;
    const double number = value.toDouble();
    return number > lowest - 0.5 && number < highest + 0.5;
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
    if (!FitsAsInteger(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return false;
    bool ok = false;
    const int number = v.toInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool ToUInt(const QVariant &v, quint32 *out)
{
    if (!FitsAsInteger(v, 0.0, std::numeric_limits<quint32>::max()))
        return false;
    bool ok = false;
    const quint32 number = v.toUInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool ToUInt64(const QVariant &v, quint64 *out)
{
    // Qt rounds through a signed 64-bit number: the largest double below 2^63.
    if (!FitsAsInteger(v, 0.0, 9223372036854774784.0))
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

} // namespace elements
} // namespace jvl
