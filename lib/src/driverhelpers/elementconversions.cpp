#include "elementconversions.h"

#include <QtCore/QtNumeric>

namespace jvl {
namespace elements {

bool ToDouble(const QVariant &v, double *out)
{
    bool ok = false;
    *out = v.toDouble(&ok);
    return ok && qIsFinite(*out);
}

bool ToInt(const QVariant &v, int *out)
{
    double number = 0.0;
    if (v.userType() == QMetaType::Double && (!ToDouble(v, &number) || qAbs(number) > 2147483647.0))
        return false;
    bool ok = false;
    *out = v.toInt(&ok);
    return ok;
}

bool ToUInt(const QVariant &v, quint32 *out)
{
    double number = 0.0;
    if (v.userType() == QMetaType::Double && (!ToDouble(v, &number) || number < 0.0 || number > 4294967295.0))
        return false;
    bool ok = false;
    *out = v.toUInt(&ok);
    return ok;
}

bool ToDecimalInt(const QVariant &v, int *out)
{
    bool ok = false;
    *out = v.toString().trimmed().toInt(&ok, 10);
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
