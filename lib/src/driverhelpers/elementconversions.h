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
// width is refused, never cut.
JORV3LIB_EXPORT bool ToBits(const QVariant &v, int width, quint64 *out);
JORV3LIB_EXPORT bool ToBits(const QVariant &v, quint32 *out);
JORV3LIB_EXPORT bool ToBits(const QVariant &v, quint16 *out);

} // namespace elements
} // namespace jvl

#endif // JORV_ELEMENTCONVERSIONS_H
