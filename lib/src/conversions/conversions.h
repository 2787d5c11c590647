#ifndef JORV_CONVERSIONS_H
#define JORV_CONVERSIONS_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcom.h>
#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSerialPort/QSerialPort>

#include <string>

namespace jvl {

// Conversions between Qt types and the other forms the system meets: log and display
// texts, the serial-settings text, FILETIME and OLE Automation dates, COM VARIANTs and
// wide strings. Nothing here throws or logs; a failure gives the neutral result each
// operation names (empty text, 0 elements, an invalid QDateTime, false).
// Wide texts are UTF-16 (WCHAR is char16_t on this platform). All static and reentrant.
class JORV3LIB_EXPORT Conversions
{
public:
    // Texts for logs and displays.
    static QString Double2QString(double x, int precision);
    static QString QVariant2QString(const QVariant &value);
    static QString IndexSize2Range(int index, int size, bool spaced);
    // The one-line log text of an update of values written at index: due from baseLevel
    // on, showing 4 values at baseLevel, 10 one level above it (below topLevel), else all;
    // control characters in the values are escaped (LogSafeText).
    static QByteArray JorvVArray2Local8(const JorvVArray &values, int index, int verboseLevel,
                                        int baseLevel, int topLevel);
    static QString Seconds2DHMS(qint64 seconds);

    // Serial links: "port,baud,parity,data bits,stop bits[,flow control]".
    static QString SerialPortError2String(QSerialPort::SerialPortError code);
    static QString SerialSettings2String(QSerialPort *port, bool withFlowControl);
    static bool String2SerialSettings(QSerialPort *port, QString settings);

    // FILETIME (100 ns since 1601, UTC) and OLE Automation dates. QDateTimes come out in
    // local time; an OLE date of 949998.0 (1 January 4501) or above means no date.
    static QDateTime LargeTime2QDateTime(const qint64 &fileTime);
    static QDateTime FileTime2QDateTime(const FILETIME &fileTime);
    static FILETIME QDateTime2FileTime(const QDateTime &dateTime);
    static double QDateTime2VariantTime(const QDateTime &dateTime);
    static QDateTime VariantTime2QDateTime(double variantTime);

    // COM VARIANTs. The reading side never takes ownership of the VARIANT; the writing side
    // fills out with a new BSTR or SAFEARRAY that the caller frees with VariantClear.
    static int VariantSize(VARIANT *variant, int *lowerBound);
    static int Variant2JorvVArray(VARIANT *variant, JorvVArray &out, int &lowerBound);
    static int Variant2QVariant(VARIANT *variant, QVariant &out, int &lowerBound);
    static int JorvVArray2Variant(const JorvVArray &values, VARIANT *out, VARTYPE vt);
    static int QVariant2Variant(QVariant value, VARIANT *out, VARTYPE vt);
    // Whether a value goes into a VARIANT of type vt as it is, where the two above would cut,
    // wrap, round or zero it: an integer type takes a whole number within its range, VT_R4 a
    // finite number within a float's range, VT_R8 a finite number, VT_DATE a date of the OLE
    // calendar (or an invalid QDateTime, the no-date); texts and truth values always fit, and
    // other types never. *range, when given, gets what the type takes ("-32768..32767").
    static bool QVariantFitsVarType(const QVariant &value, VARTYPE vt, QString *range = nullptr);
    static QVariant::Type VarType2QVariantType(VARTYPE vt);
    static VARTYPE QVariantType2VarType(QVariant::Type type);
    static bool VariantBool2QBool(VARIANT_BOOL value);
    static VARIANT_BOOL QBool2VariantBool(bool value);

    // Wide strings. QString2LPCWSTR hands out the QString's own buffer: valid only while
    // that QString lives unchanged.
    static QString CString2QString(const CString &text);
    static CString QString2CString(const QString &text);
    static QString LPCWSTR2QString(LPCWSTR text);
    static LPCWSTR QString2LPCWSTR(const QString &text);
    static std::string LPWSTR2StdString(LPCWSTR text);

    // Available physical memory in MiB; 0 when the system cannot tell.
    quint64 AvailableMemory() const;
    static QString CompilerVersion2String();
};

} // namespace jvl

#endif // JORV_CONVERSIONS_H
