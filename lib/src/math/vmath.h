#ifndef JORV_VMATH_H
#define JORV_VMATH_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVariant>

namespace jvl {
namespace algo {

// Stateless operations over value arrays.
//
// Windows: every element-wise operation and reduction takes a count followed by a start
// index. A count of 0 or less runs to the end of the array; a start index below 0 or at or
// beyond the end selects nothing (reductions then give 0); a window never runs past the end.
// Elements whose QVariant does not convert to a double are left alone and not counted.
// Element-wise results and reductions are QVariants holding doubles.
//
// The value blob (ConvertToStream / ConvertToJorvVArray) is the byte form in which every
// instance database stores tag values: Qt data stream version 17, little-endian, a 32-bit
// count followed by the values in QVariant stream form. Its bytes must not change.
class JORV3LIB_EXPORT vmath
{
public:
    static void ACos(JorvVArray &values, int count, int index);
    static void Atan(JorvVArray &values, int count, int index);
    // Runs from the start index to the end of the array whatever the count says.
    static void AtanH(JorvVArray &values, int count, int index);
    static void Cos(JorvVArray &values, int count, int index);
    static void CosH(JorvVArray &values, int count, int index);
    static void Exp(JorvVArray &values, int count, int index);
    static void Fabs(JorvVArray &values, int count, int index);
    static void Floor(JorvVArray &values, int count, int index);
    static void Log(JorvVArray &values, int count, int index);
    static void Sin(JorvVArray &values, int count, int index);
    static void SinH(JorvVArray &values, int count, int index);
    static void Sqrt(JorvVArray &values, int count, int index);
    static void Tan(JorvVArray &values, int count, int index);
    static void TanH(JorvVArray &values, int count, int index);

    // Assigns value, with its own type, to every element of the window.
    static void Fill(JorvVArray &values, QVariant value, int count, int index);
    // Steps each element by one in its own type (bool, integers, characters), others as doubles.
    static void Inc(JorvVArray &values, int count, int index);
    static void Dec(JorvVArray &values, int count, int index);

    // Half-way cases away from zero; decimals below 0 count as 0. Beyond 9 decimals a
    // double carries no more rounding to do, and x comes back unchanged.
    static double Round(double x, int decimals);
    static void Round(JorvVArray &values, int decimals, int count, int index);

    static QVariant Highest(const JorvVArray &values, int count, int index);
    static QVariant Lowest(const JorvVArray &values, int count, int index);
    static QVariant Mean(const JorvVArray &values, int count, int index);
    static QVariant Sum(const JorvVArray &values, int count, int index);
    // Elements within 1e-6 of ignore are skipped; a non-numeric ignore value gives 0.
    static QVariant Highest(const JorvVArray &values, QVariant ignore, int count, int index);
    static QVariant Lowest(const JorvVArray &values, QVariant ignore, int count, int index);
    static QVariant Mean(const JorvVArray &values, QVariant ignore, int count, int index);
    static QVariant Sum(const JorvVArray &values, QVariant ignore, int count, int index);
    // Sample variance (n - 1); VarianceNZ leaves out elements that are exactly 0.0.
    static QVariant Variance(const JorvVArray &values, int count, int index);
    static QVariant VarianceNZ(const JorvVArray &values, int count, int index);

    // True when values repeat stored from offset on (doubles within tolerance, other
    // types by QVariant equality).
    static bool IdenticalArray(JorvVArray values, JorvVArray stored, int offset, double tolerance);

    // False, changing nothing, for an empty array or an index outside it.
    static bool Reverse(JorvVArray &values, int index);
    static bool RotateLeft(JorvVArray &values, int index);
    static bool RotateRight(JorvVArray &values, int index);

    static QList<QVariant> ConvertToQVariantList(const JorvVArray &values);
    // An unreadable or truncated blob gives an empty list; it never allocates more than
    // the blob's own bytes can justify.
    static QList<QVariant> ConvertToQVariantList(const QByteArray &blob);
    static QByteArray ConvertToStream(const JorvVArray &values);
    // The same bytes written into blob, reusing its storage when it has room and is not shared.
    static void ConvertToStream(const JorvVArray &values, QByteArray &blob);
    static QByteArray ConvertToStream(const QList<QVariant> &values);
    // Exactly size elements (size below 1: as many as there are), missing ones invalid.
    static JorvVArray ConvertToJorvVArray(const QByteArray &blob, int size);
    // An empty list gives an empty array whatever the size.
    static JorvVArray ConvertToJorvVArray(const QList<QVariant> &values, int size);
};

} // namespace algo
} // namespace jvl

#endif // JORV_VMATH_H
