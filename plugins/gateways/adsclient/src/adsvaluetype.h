#ifndef JORV_ADSCLIENT_ADSVALUETYPE_H
#define JORV_ADSCLIENT_ADSVALUETYPE_H

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace jvl {

// A PLC type as the tag sees it: decided by the type name's last word (ARRAY [0..9] OF INT
// is INT), case-sensitively. Codes 1 SINT .. 11 BOOL, 12 STRING(n); 0 for any other type
// (structures, enumerations), which is never published.
struct AdsValueType
{
    enum Code { Unsupported = 0, Sint, Int, Dint, Lint, Usint, Uint, Udint, Ulint, Real, Lreal, Bool, String };

    // elementSize: what a type without a size of its own keeps (STRING without a length).
    static AdsValueType FromName(const QString &typeName, int elementSize = 1);

    int code = Unsupported;
    int elementSize = 1;  // bytes of one element; STRING(n): n + 1
    QVariant::Type type = QVariant::Invalid;

    // The elements of a value of size bytes: size / elementSize of them.
    JorvVArray Decode(const QByteArray &bytes, uint32_t size) const;
    // Whether the type holds numbers (SINT .. LREAL), so that a written text that is no
    // number at all is no value for it; every value converts to BOOL and to STRING.
    bool TakesNumbers() const { return code >= Sint && code <= Lreal; }
    // Whether a written element goes into one element of the type as it is: a whole number
    // within an integer type's range, a finite number within REAL's or LREAL's, a text of at
    // most n Latin-1 characters for STRING(n); every value converts to BOOL. *range, when
    // given, gets what the type takes, for the line of a refused write.
    bool Fits(const QVariant &value, QString *range = nullptr) const;
    // A whole value of size bytes from the written elements (checked with Fits) and the
    // values in force; an element that does not convert (a null one before the PLC's first
    // report) stays 0, and a STRING(n) element keeps at most n characters.
    QByteArray Encode(const JorvVArray &values, uint32_t size) const;
};

int AdsTypeCode(const QString &typeName);

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSVALUETYPE_H
