#include "elementconversions.h"

#include <QtCore/QString>
#include <QtCore/QtNumeric>

#include <cmath>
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

// A double or float with a fraction, or a text that spells a number with one ("2.5", "1e-3"):
// no whole number. Texts that spell no number at all are left to the conversion.
bool HasFraction(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return qIsFinite(number) && number != std::floor(number);
    }
    default:
        return false;
    }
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

bool IsNumber(const QVariant &v)
{
    bool ok = false;
    v.toDouble(&ok);
    return ok;
}

bool FitsFloat(double d)
{
    return qIsFinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max());
}

bool ToFloat(const QVariant &v, double *out)
{
    double number = 0.0;
    if (!ToDouble(v, &number) || !FitsFloat(number))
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
    if (HasFraction(v) || !FitsAsInteger(v, lowest, highest, highestDouble))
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

QString WireField::Describe() const
{
    if (patternWidth > 0)
        return QStringLiteral("a %1-bit pattern").arg(patternWidth);
    return QStringLiteral("%1..%2").arg(lowest).arg(highest);
}

bool ToWholeNumber(const QVariant &v, qint64 lowest, qint64 highest, qint64 *out)
{
    if (lowest > highest)
        return false;
    qint64 number = 0;
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Every double at or beyond 2^63 in size is refused before it is turned into an integer.
        if (!qIsFinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return false;
        number = qint64(d);
        break;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return false;
        number = qint64(u);
        break;
    }
    case QMetaType::Bool:
        number = v.toBool() ? 1 : 0;
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // A text spells a decimal integer, as the other integer conversions read it.
        bool ok = false;
        number = v.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return false;
        break;
    }
    default: {
        bool ok = false;
        number = v.toLongLong(&ok);
        if (!ok)
            return false;
        break;
    }
    }
    if (number < lowest || number > highest)
        return false;
    *out = number;
    return true;
}

bool ToField(const QVariant &v, const WireField &field, qint64 *out)
{
    if (field.patternWidth > 0) {
        quint64 bits = 0;
        if (field.patternWidth > 63 || !ToBits(v, field.patternWidth, &bits))
            return false;
        *out = qint64(bits);
        return true;
    }
    return ToWholeNumber(v, field.lowest, field.highest, out);
}

bool RoundedFits(double rounded, const WireField &field, qint64 *out)
{
    qint64 number = 0;
    if (!ToWholeNumber(QVariant(rounded), field.lowest, field.highest, &number))
        return false;
    if (field.patternWidth > 0 && number < 0)
        number &= (qint64(1) << field.patternWidth) - 1;
    *out = number;
    return true;
}

QString UnfitElementLine(const QString &tagName, int element, const QVariant &value, const WireField &field,
                         const QString &what)
{
    return UnfitElementLine(tagName, element, value, field.Describe(), what);
}

QString UnfitElementLine(const QString &tagName, int element, const QVariant &value, const QString &range,
                         const QString &what)
{
    return QStringLiteral("*** %1: write refused ***").arg(UnfitElementText(tagName, element, value, range, what));
}

QString NoNumberLine(const QString &tagName, int element, const QVariant &value, const QString &whose)
{
    return QStringLiteral("*** %1 [%2] <%3> is no number: %4 left as it is ***")
        .arg(tagName).arg(element).arg(value.toString(), whose);
}

QString UnfitElementText(const QString &tagName, int element, const QVariant &value, const QString &range,
                         const QString &what)
{
    return QStringLiteral("%1 [%2] <%3> does not fit %4 (%5)").arg(tagName).arg(element).arg(value.toString(), what, range);
}

} // namespace elements
} // namespace jvl
