#ifndef JORV_ELEMENTCONVERSIONS_H
#define JORV_ELEMENTCONVERSIONS_H

// Conversions of single tag elements as the drivers and their kit take them: each reports
// whether the element converts and leaves *out alone when it does not. No non-finite number
// is ever taken, and a number beyond the target integer's range is refused rather than cut
// or wrapped: a double, a 64-bit integer, -1 to an unsigned, a text such as "4294967296".

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QVariant>

namespace jvl {
namespace elements {

JORV3LIB_EXPORT bool ToDouble(const QVariant &v, double *out);
// Whether an element reads as a number at all: an integer, a double (NaN and the infinities
// too) or a text that spells one ("2.5", "1e300", "inf"). A text such as "x" and an empty
// element do not. A window of zone elements takes them one by one: an element that is no
// number leaves its zone as it is and the others are taken, while a number that does not fit
// its field refuses the write whole.
JORV3LIB_EXPORT bool IsNumber(const QVariant &v);
// A number a 32-bit float field holds: finite and within +-FLT_MAX, so the float it goes out
// as is never an infinity (it may round).
JORV3LIB_EXPORT bool FitsFloat(double d);
// ToDouble, for a 32-bit float field: refused beyond FitsFloat.
JORV3LIB_EXPORT bool ToFloat(const QVariant &v, double *out);
JORV3LIB_EXPORT bool ToInt(const QVariant &v, int *out);
JORV3LIB_EXPORT bool ToUInt(const QVariant &v, quint32 *out);
JORV3LIB_EXPORT bool ToUInt64(const QVariant &v, quint64 *out);
// What QVariant converts to bool.
JORV3LIB_EXPORT bool ToBool(const QVariant &v, bool *out);
// The element's text read as a decimal int.
JORV3LIB_EXPORT bool ToDecimalInt(const QVariant &v, int *out);
// An unsigned number that fits in 16 bits.
JORV3LIB_EXPORT bool ToWord(const QVariant &v, quint16 *out);
// A bit pattern of width bits (1..64), such as an interlock mask or a raw output word: an
// unsigned number below 2^width, or a signed number of that width, which stands for its
// two's complement bits (-1 is every bit; -32767 is 0x8001 at 16 bits). A number beyond the
// width is refused, never cut, and so is a fraction: 0.5 is no pattern.
JORV3LIB_EXPORT bool ToBits(const QVariant &v, int width, quint64 *out);
JORV3LIB_EXPORT bool ToBits(const QVariant &v, quint32 *out);
JORV3LIB_EXPORT bool ToBits(const QVariant &v, quint16 *out);

// A field of a frame or register that a written value goes out in. A number field holds whole
// numbers from lowest to highest; a pattern field holds the bits of a pattern of its width,
// written as an unsigned number or as a signed one of that width (a field of signed 16-bit
// words that the device also reads unsigned takes -32768..65535).
struct JORV3LIB_EXPORT WireField
{
    qint64 lowest = 0;
    qint64 highest = 0;
    int patternWidth = 0;   // 0 for a number field

    static WireField Numbers(qint64 lowest, qint64 highest) { return {lowest, highest, 0}; }
    static WireField Unsigned(int width) { return {0, (qint64(1) << width) - 1, 0}; }
    static WireField Signed(int width) { return {-(qint64(1) << (width - 1)), (qint64(1) << (width - 1)) - 1, 0}; }
    static WireField Pattern(int width)
    {
        return {-(qint64(1) << (width - 1)), (qint64(1) << width) - 1, width};
    }
    // "0..255", "a 16-bit pattern": what a refusal line says the field takes.
    QString Describe() const;
};

// A whole number within lowest .. highest: an integer, a double without a fraction, or a text
// that spells a decimal integer. A fraction, a non-finite number, a text that spells no number and a number
// beyond the range are refused, never rounded, cut or wrapped.
JORV3LIB_EXPORT bool ToWholeNumber(const QVariant &v, qint64 lowest, qint64 highest, qint64 *out);
// An element as its field holds it: the number of a number field, the bits of a pattern field
// (0 .. 2^width - 1). False, and *out left alone, when it does not fit.
JORV3LIB_EXPORT bool ToField(const QVariant &v, const WireField &field, qint64 *out);
// A value the driver computed (a scaled set-point, a product of settings) that goes out in
// the field, rounded as the driver rounds it: false when it is not finite or the rounded
// value lies outside the field's range.
JORV3LIB_EXPORT bool RoundedFits(double rounded, const WireField &field, qint64 *out);

// The one line for an element of a write that does not fit the field it goes out in (`what`,
// such as "the high byte of register 0xAC13"): "*** <tag> [<element>] <value> does not fit
// <what> (<range>): write refused ***".
JORV3LIB_EXPORT QString UnfitElementLine(const QString &tagName, int element, const QVariant &value,
                                         const WireField &field, const QString &what);
// The same for a field that holds no integers, its range in words ("a finite 32-bit float").
JORV3LIB_EXPORT QString UnfitElementLine(const QString &tagName, int element, const QVariant &value,
                                         const QString &range, const QString &what);
// The words of that line, "<tag> [<element>] <value> does not fit <what> (<range>)", for a
// driver whose line goes on differently: a value it sends unasked (a fetched profile) says what
// went out instead.
// The line for an element of a window that is no number (see IsNumber): "*** <tag> [<element>]
// <value> is no number: <whose> left as it is ***", `whose` such as "its zone".
JORV3LIB_EXPORT QString NoNumberLine(const QString &tagName, int element, const QVariant &value,
                                     const QString &whose = QStringLiteral("its zone"));
JORV3LIB_EXPORT QString UnfitElementText(const QString &tagName, int element, const QVariant &value,
                                         const QString &range, const QString &what);

} // namespace elements
} // namespace jvl

#endif // JORV_ELEMENTCONVERSIONS_H
