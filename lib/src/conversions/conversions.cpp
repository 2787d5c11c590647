/*
 * Converts between Qt values and the Windows types VARIANT, SAFEARRAY, FILETIME, BSTR and CString,
 * and formats numbers, index ranges, durations and serial port settings as text. Two helpers carry
 * the VARIANT work: VariantValue2QVariant reads one union member and QVariant2VariantValue writes
 * one. The array methods loop over them, and the single-value methods go through a list of values.
 * File times pass through milliseconds since the Unix epoch, OLE dates through SYSTEMTIME with one
 * sentinel for no date. The code here keeps no state between calls.
 */
#include <jorvlib/conversions.h>

#include <jorvcore/base/logtext.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QtNumeric>

#include <cmath>
#include <limits>

#include <sys/sysinfo.h>

namespace jvl {

namespace {

// FILETIME counts from 1 January 1601; the Unix epoch lies this far after it.
constexpr qint64 kEpochOffsetMs = 11644473600000LL;
// The same distance in FILETIME units of 100 ns, 11644473600000 ms times 10000. Reading a file
// time uses this constant and writing one uses kEpochOffsetMs, so the two must stay in step.
constexpr quint64 kEpochOffsetIntervals = 116444736000000000ULL;
constexpr quint64 kIntervalsPerMs = 10000;
// OLE date of 1 January 4501: stands for no valid date.
constexpr double kNoDate = 949998.0;
// The longest text read from a foreign wide-string pointer.
constexpr UINT_PTR kMaxWideText = 10000;

// The arithmetic is unsigned, so the side of the epoch is chosen before the result gets a sign. A
// count 15000 units after the epoch gives (15000 + 5000) / 10000 = 2 ms.
QDateTime FileTimeValue2QDateTime(quint64 fileTime)
{
    qint64 ms;
    if (fileTime + kIntervalsPerMs / 2 >= kEpochOffsetIntervals) {
        // Rounded to the nearest millisecond, a half rounded up.
        ms = qint64((fileTime - kEpochOffsetIntervals + kIntervalsPerMs / 2) / kIntervalsPerMs);
    } else {
        // Before the epoch: the same rounding, continued below zero (floor division).
        const quint64 before = kEpochOffsetIntervals - kIntervalsPerMs / 2 - fileTime;
        // Rounds up before negating, which is floor division of the negative number. A count 5001
        // units before the epoch has before = 1 and gives -1 ms, while 5000 units before still
        // takes the first branch and gives 0.
        ms = -qint64((before + kIntervalsPerMs - 1) / kIntervalsPerMs);
    }
    // The moment is absolute; Qt::LocalTime only decides how the result shows it.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// Must list the same types as the two value helpers below. A type added only here would pass the
// callers' checks and then read as an invalid QVariant or fail to be written. A code with the
// VT_ARRAY flag matches no case, so callers strip the flag first.
bool IsConvertibleVarType(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
        return true;
    default:
        return false;
    }
}

// The value held in holder's union under type vt (one of IsConvertibleVarType).
QVariant VariantValue2QVariant(VARTYPE vt, const VARIANT &holder)
{
    // vt is passed separately because an array element is read into a VARIANT whose own vt is
    // still VT_EMPTY.
    switch (vt) {
    case VT_I2:
        return QVariant(int(holder.iVal));
    case VT_I4:
        return QVariant(int(holder.lVal));
    case VT_R4:
        return QVariant(float(holder.fltVal));
    case VT_R8:
        return QVariant(double(holder.dblVal));
    case VT_DATE:
        return QVariant(Conversions::VariantTime2QDateTime(holder.date));
    case VT_BSTR:
        // The text is copied, so the BSTR stays with its owner and may be freed afterwards.
        return QVariant(Conversions::LPCWSTR2QString(holder.bstrVal));
    case VT_BOOL:
        return QVariant(holder.boolVal != 0);
    case VT_I1:
        // Plain char is unsigned on some platforms; through signed char the byte 0xFF reads as -1
        // on all of them.
        return QVariant(int(static_cast<signed char>(holder.cVal)));
    case VT_UI1:
        return QVariant(int(holder.bVal));
    case VT_UI2:
        return QVariant(int(holder.uiVal));
    case VT_UI4:
        return QVariant(uint(holder.ulVal));
    case VT_I8:
        return QVariant(qlonglong(holder.llVal));
    case VT_UI8:
        return QVariant(qulonglong(holder.ullVal));
    default:
        return QVariant();
    }
}

// Writes value converted to vt into holder's union. A numeric conversion that fails
// leaves the union as it was and returns false; dates, texts and booleans always convert.
// For VT_BSTR the caller owns the new BSTR.
bool QVariant2VariantValue(const QVariant &value, VARTYPE vt, VARIANT &holder)
{
    // ok tells whether Qt could make a number of the value, not whether the number fits vt. The
    // casts to narrower types keep the low bits, so 70000 written as VT_I2 becomes 4464.
    // QVariantFitsVarType is the range test.
    bool ok = false;
    switch (vt) {
    case VT_I2: {
        const int x = value.toInt(&ok);
        if (ok)
            holder.iVal = SHORT(x);
        return ok;
    }
    case VT_I4: {
        const int x = value.toInt(&ok);
        if (ok)
            holder.lVal = LONG(x);
        return ok;
    }
    case VT_R4: {
        const float x = value.toFloat(&ok);
        if (ok)
            holder.fltVal = x;
        return ok;
    }
    case VT_R8: {
        const double x = value.toDouble(&ok);
        if (ok)
            holder.dblVal = x;
        return ok;
    }
    case VT_DATE:
        holder.date = Conversions::QDateTime2VariantTime(value.toDateTime());
        return true;
    case VT_BSTR: {
        // The local text keeps the UTF-16 buffer alive during the call. The explicit length
        // preserves embedded nulls, which a null-terminated copy would cut off.
        const QString text = value.toString();
        holder.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.utf16()),
                                           UINT(text.size()));
        return true;
    }
    case VT_BOOL:
        holder.boolVal = Conversions::QBool2VariantBool(value.toBool());
        return true;
    case VT_I1: {
        const int x = value.toInt(&ok);
        if (ok)
            holder.cVal = CHAR(x);
        return ok;
    }
    case VT_UI1: {
        const uint x = value.toUInt(&ok);
        if (ok)
            holder.bVal = BYTE(x);
        return ok;
    }
    case VT_UI2: {
        const uint x = value.toUInt(&ok);
        if (ok)
            holder.uiVal = USHORT(x);
        return ok;
    }
    case VT_UI4: {
        const uint x = value.toUInt(&ok);
        if (ok)
            holder.ulVal = ULONG(x);
        return ok;
    }
    case VT_I8: {
        const qlonglong x = value.toLongLong(&ok);
        if (ok)
            holder.llVal = LONGLONG(x);
        return ok;
    }
    case VT_UI8: {
        const qulonglong x = value.toULongLong(&ok);
        if (ok)
            holder.ullVal = ULONGLONG(x);
        return ok;
    }
    default:
        return false;
    }
}

// A whole number from 0 to 2^64 - 1, beyond what a WireField holds. Qt turns a double into an
// unsigned 64-bit number through a signed one, so a double from 2^63 on is refused.
bool FitsUInt64(const QVariant &value)
{
    quint64 number = 0;
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A fraction such as 2.5 differs from its floor and is refused, as are NaN and the
        // infinities; the range is then left to ToUInt64.
        return qIsFinite(d) && d == std::floor(d) && elements::ToUInt64(value, &number);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Blanks around the number are accepted, but other characters after it are not. The sign
        // is tested separately, so "-0" is refused along with the other negative texts.
        const QString text = value.toString().trimmed();
        bool ok = false;
        text.toULongLong(&ok, 10);
        return ok && !text.startsWith(QLatin1Char('-'));
    }
    default:
        return elements::ToUInt64(value, &number);
    }
}

} // namespace

// A number within 1e-4 of a whole one is shown as that whole number: 2.00004 gives "2". Others get
// precision significant digits: 3.14159 with 4 gives "3.142". Above 1e16 the second form applies
// to whole numbers too, so 1e17 reads "1E+17" instead of a long row of digits.
QString Conversions::Double2QString(double x, int precision)
{
    // + 0.0 turns a negative zero positive: a whole number near 0 reads "0", never "-0".
    if (std::fabs(x) <= 1e16 && std::fabs(x - std::round(x)) < 1e-4)
        return QString::number(std::round(x) + 0.0, 'f', 0);
    return QString::number(x, 'G', precision);
}

QString Conversions::QVariant2QString(const QVariant &value)
{
    // Only a double gets the four-digit form, so 123.456 reads "123.5". Other types, float
    // included, use Qt's own text.
    if (value.type() != QVariant::Double)
        return value.toString();
    bool ok = false;
    const double x = value.toDouble(&ok);
    return ok ? Double2QString(x, 4) : QStringLiteral("???");
}

// Gives the first and last index: 5 with size 3 reads "[5-7]", and a size of 1 shows the index
// alone. A negative index or a size below 1 gives question marks.
QString Conversions::IndexSize2Range(int index, int size, bool spaced)
{
    if (index < 0 || size < 1)
        return spaced ? QStringLiteral("[ ??? ]") : QStringLiteral("[???]");
    if (size == 1)
        return (spaced ? QStringLiteral("[ %1 ]") : QStringLiteral("[%1]")).arg(index);
    // Computed in 64 bits, since index + size can exceed the int range.
    const qint64 last = qint64(index) + size - 1;
    return (spaced ? QStringLiteral("[ %1 - %2 ]") : QStringLiteral("[%1-%2]")).arg(index).arg(last);
}

// Builds the log text of an update, with more values as verboseLevel rises: nothing below
// baseLevel, up to 4 at it, up to 10 one level above if that is still below topLevel, and
// otherwise all of them. Six values 1 to 6 from index 2 read "[2-7]: (1, 2, 3, 4, ...)" at
// baseLevel.
QByteArray Conversions::JorvVArray2Local8(const JorvVArray &values, int index, int verboseLevel,
                                          int baseLevel, int topLevel)
{
    if (index < 0 || verboseLevel < baseLevel)
        return QByteArray();
    const int size = values.size();
    int shown = size;
    if (verboseLevel == baseLevel)
        shown = qMin(4, size);
    else if (verboseLevel == baseLevel + 1 && baseLevel + 1 < topLevel)
        shown = qMin(10, size);

    // The values are a writer's: a text among them must not break the line.
    QString text = IndexSize2Range(index, size, false);
    if (size == 1) {
        text += QStringLiteral(": ") + LogSafeText(QVariant2QString(values.at(0)));
    } else {
        text += QStringLiteral(": (");
        for (int i = 0; i < shown; ++i)
            text += LogSafeText(QVariant2QString(values.at(i))) + QStringLiteral(", ");
        if (shown == size) {
            if (size > 0)
                text.chop(2);
            text += QLatin1Char(')');
        } else {
            text += QStringLiteral("...)");
        }
    }
    return text.toLocal8Bit();
}

// Leading units are left out while they are zero, but minutes are shown even then. 93784 s is 1563
// min, 26 h and 1 day, which leaves "1:02:03:04"; 65 s reads "01:05".
QString Conversions::Seconds2DHMS(qint64 s)
{
    const qint64 m = s / 60;
    const qint64 h = m / 60;
    const qint64 d = h / 24;
    const int seconds = int(s - 60 * m);
    const int minutes = int(m - 60 * h);
    const int hours = int(h - 24 * d);
    if (d > 0)
        return QString::asprintf("%lld:%02d:%02d:%02d", static_cast<long long>(d), hours, minutes,
                                 seconds);
    if (hours > 0)
        return QString::asprintf("%02d:%02d:%02d", hours, minutes, seconds);
    return QString::asprintf("%02d:%02d", minutes, seconds);
}

// Fixed texts chosen by the code alone, so no port object is needed. A code without a case of its
// own gets the last text.
QString Conversions::SerialPortError2String(QSerialPort::SerialPortError code)
{
    switch (code) {
    case QSerialPort::NoError:
        return QStringLiteral("QSerialPort: No error occurred.");
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("QSerialPort: An error occurred while attempting to open an non-existing device.");
    case QSerialPort::PermissionError:
        return QStringLiteral("QSerialPort: An error occurred while attempting to open an already opened device by another process or a user not having enough permission and credentials to open.");
    case QSerialPort::OpenError:
        return QStringLiteral("QSerialPort: An error occurred while attempting to open an already opened device in this object.");
    case QSerialPort::WriteError:
        return QStringLiteral("QSerialPort: An I/O error occurred while writing the data.");
    case QSerialPort::ReadError:
        return QStringLiteral("QSerialPort: An I/O error occurred while reading the data.");
    case QSerialPort::ResourceError:
        return QStringLiteral("QSerialPort: An I/O error occurred when a resource becomes unavailable, e.g. when the device is unexpectedly removed from the system.");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("QSerialPort: The requested device operation is not supported or prohibited by the running operating system.");
    case QSerialPort::TimeoutError:
        return QStringLiteral("QSerialPort: A timeout error occurred. This value was introduced in QtSerialPort 5.2.");
    case QSerialPort::NotOpenError:
        return QStringLiteral("QSerialPort: This error occurs when an operation is executed that can only be successfully performed if the device is open.");
    default:
        return QStringLiteral("QSerialPort: An unidentified error occurred.");
    }
}

// Writes the fields in the order String2SerialSettings reads them, for example "ttyS0,9600,N,8,1",
// with the flow control as an optional sixth. Parities other than even and odd read as N, and data
// bits other than 7 read as 8. A null port gives a null string.
QString Conversions::SerialSettings2String(QSerialPort *port, bool withFlowControl)
{
    if (!port)
        return QString();
    QString text = port->portName();
    text += QLatin1Char(',') + QString::number(port->baudRate(QSerialPort::AllDirections));
    switch (port->parity()) {
    case QSerialPort::EvenParity:
        text += QStringLiteral(",E");
        break;
    case QSerialPort::OddParity:
        text += QStringLiteral(",O");
        break;
    default:
        text += QStringLiteral(",N");
        break;
    }
    text += port->dataBits() == QSerialPort::Data7 ? QStringLiteral(",7") : QStringLiteral(",8");
    switch (port->stopBits()) {
    case QSerialPort::TwoStop:
        text += QStringLiteral(",2");
        break;
    case QSerialPort::OneAndHalfStop:
        text += QStringLiteral(",1.5");
        break;
    default:
        text += QStringLiteral(",1");
        break;
    }
    if (withFlowControl) {
        switch (port->flowControl()) {
        case QSerialPort::HardwareControl:
            text += QStringLiteral(",hardware");
            break;
        case QSerialPort::SoftwareControl:
            text += QStringLiteral(",software");
            break;
        default:
            text += QStringLiteral(",none");
            break;
        }
    }
    return text;
}

// Applies the fields from left to right and leaves settings without a field as they are:
// "x,19200,e,7,2" sets all but the flow control. An unreadable baud rate returns false before
// anything is changed. The result true says that the text was read, not that the port accepted the
// values.
bool Conversions::String2SerialSettings(QSerialPort *port, QString settings)
{
    if (!port || settings.isEmpty())
        return false;
    // Field 0, the port name, is not applied: the link chooses its device itself.
    const QStringList fields = settings.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() > 1) {
        bool ok = false;
        const qint32 baud = fields.at(1).toInt(&ok, 10);
        if (!ok)
            return false;
        port->setBaudRate(baud, QSerialPort::AllDirections);
    }
    if (fields.size() > 2) {
        const QString &parity = fields.at(2);
        // The first letter decides, in either case; a text starting with neither letter selects no
        // parity.
        if (parity.startsWith(QLatin1Char('O'), Qt::CaseInsensitive))
            port->setParity(QSerialPort::OddParity);
        else if (parity.startsWith(QLatin1Char('E'), Qt::CaseInsensitive))
            port->setParity(QSerialPort::EvenParity);
        else
            port->setParity(QSerialPort::NoParity);
    }
    if (fields.size() > 3)
        port->setDataBits(fields.at(3).contains(QLatin1Char('7')) ? QSerialPort::Data7
                                                                  : QSerialPort::Data8);
    if (fields.size() > 4) {
        const QString &stop = fields.at(4);
        if (stop.contains(QLatin1String("1.5")))
            port->setStopBits(QSerialPort::OneAndHalfStop);
        else if (stop.contains(QLatin1Char('2')))
            port->setStopBits(QSerialPort::TwoStop);
        else
            port->setStopBits(QSerialPort::OneStop);
    }
    if (fields.size() > 5) {
        // The word may stand anywhere in the field and in any case; other texts switch flow
        // control off.
        const QString &flow = fields.at(5);
        if (flow.contains(QLatin1String("hardware"), Qt::CaseInsensitive))
            port->setFlowControl(QSerialPort::HardwareControl);
        else if (flow.contains(QLatin1String("software"), Qt::CaseInsensitive))
            port->setFlowControl(QSerialPort::SoftwareControl);
        else
            port->setFlowControl(QSerialPort::NoFlowControl);
    }
    return true;
}

QDateTime Conversions::LargeTime2QDateTime(const qint64 &fileTime)
{
    return FileTimeValue2QDateTime(quint64(fileTime));
}

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
QDateTime Conversions::FileTime2QDateTime(const FILETIME &fileTime)
{
    return FileTimeValue2QDateTime((quint64(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime);
}

// The inverse of FileTime2QDateTime, exact to the millisecond. The Unix epoch itself, 0 ms, gives
// 11644473600000 * 10000 = 116444736000000000.
FILETIME Conversions::QDateTime2FileTime(const QDateTime &dateTime)
{
    // Times before 1601 have no FILETIME: they give 0 rather than a wrapped count, and
    // times beyond its range the largest count.
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    quint64 value = 0;
    if (ms >= -kEpochOffsetMs) {
        const quint64 since1601 = quint64(ms + kEpochOffsetMs);
        // Compares with the limit divided by 10000, because the product itself could already have
        // wrapped.
        value = since1601 > std::numeric_limits<quint64>::max() / kIntervalsPerMs
            ? std::numeric_limits<quint64>::max()
            : since1601 * kIntervalsPerMs;
    }
    FILETIME result;
    result.dwLowDateTime = DWORD(value & 0xffffffffu);
    result.dwHighDateTime = DWORD(value >> 32);
    return result;
}

// The date and time are taken as dateTime shows them, without converting between time zones, since
// an OLE date carries no zone. An invalid dateTime gives the no-date value, which
// VariantTime2QDateTime turns back into an invalid one.
double Conversions::QDateTime2VariantTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return kNoDate;
    SYSTEMTIME st = {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    if (date.isValid()) {
        // wYear is an unsigned 16-bit field, so a year outside it would be cut to a different,
        // plausible one.
        if (date.year() < 0 || date.year() > 0xffff)
            return kNoDate;
        st.wYear = WORD(date.year());
        st.wMonth = WORD(date.month());
        st.wDay = WORD(date.day());
        // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0; the remainder maps
        // 7 to 0 and keeps the rest.
        st.wDayOfWeek = WORD(date.dayOfWeek() % 7);
    }
    if (time.isValid()) {
        st.wHour = WORD(time.hour());
        st.wMinute = WORD(time.minute());
        st.wSecond = WORD(time.second());
        st.wMilliseconds = WORD(time.msec());
    }
    double result = 0;
    // A date the OLE calendar cannot hold (before the year 100, after 9999) has no OLE
    // date: it becomes the no-date value rather than an undefined number.
    if (!SystemTimeToVariantTime(&st, &result))
        return kNoDate;
    return result;
}

QDateTime Conversions::VariantTime2QDateTime(double variantTime)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(variantTime < kNoDate))
        return QDateTime();
    SYSTEMTIME st = {};
    if (!VariantTimeToSystemTime(variantTime, &st))
        return QDateTime();
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay),
                     QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds), Qt::LocalTime);
}

// Counts the values a VARIANT holds: 0 for null or empty, 1 for a scalar, the length of the first
// dimension for an array. A scalar of an unsupported type still counts as 1; the type is judged by
// Variant2JorvVArray.
int Conversions::VariantSize(VARIANT *variant, int *lowerBound)
{
    // Set first, so the early returns leave a defined bound.
    if (lowerBound)
        *lowerBound = 0;
    if (!variant || variant->vt == VT_EMPTY)
        return 0;
    if (!(variant->vt & VT_ARRAY))
        return 1;
    LONG lower = 0;
    LONG upper = 0;
    if (!variant->parray || FAILED(SafeArrayGetLBound(variant->parray, 1, &lower))
        || FAILED(SafeArrayGetUBound(variant->parray, 1, &upper)))
        return 0;
    if (lowerBound)
        *lowerBound = lower;
    // Bounds 1 and 3 give 3 elements; an empty array has its upper bound one below the lower and
    // gives 0. 64 bits keep bounds that lie far apart from overflowing.
    const qint64 count = qint64(upper) - lower + 1;
    return count > 0 && count <= std::numeric_limits<int>::max() ? int(count) : 0;
}

// Fills out with one QVariant per element and returns the count. A return of 0 does not mean that
// out is empty: for an unsupported type it has its full length, filled with invalid values. The
// VARIANT is only read and stays the caller's.
int Conversions::Variant2JorvVArray(VARIANT *variant, JorvVArray &out, int &lowerBound)
{
    const int count = VariantSize(variant, &lowerBound);
    out.resize(count);
    if (count == 0)
        return 0;

    if (!(variant->vt & VT_ARRAY)) {
        if (!IsConvertibleVarType(variant->vt)) {
            out[0] = QVariant();
            return 0;
        }
        out[0] = VariantValue2QVariant(variant->vt, *variant);
        return count;
    }

    const VARTYPE elementType = VARTYPE(variant->vt & ~VT_ARRAY);
    // The array's own element type must be the one the VARIANT states, else reading its
    // elements would take them for something they are not.
    VARTYPE arrayType = VT_EMPTY;
    if (!IsConvertibleVarType(elementType)
        || FAILED(SafeArrayGetVartype(variant->parray, &arrayType)) || arrayType != elementType) {
        for (int i = 0; i < count; ++i)
            out[i] = QVariant();
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // SafeArrayGetElement expects the array's own index, which starts at the lower bound,
        // while out starts at 0.
        LONG index = LONG(lowerBound + i);
        VARIANT element;
        VariantInit(&element);
        // The union members share one address, so &element.llVal serves as the target for each
        // supported type. An element that cannot be read becomes invalid but still counts in the
        // result.
        if (FAILED(SafeArrayGetElement(variant->parray, &index, &element.llVal))) {
            out[i] = QVariant();
            continue;
        }
        out[i] = VariantValue2QVariant(elementType, element);
        if (elementType == VT_BSTR)
            SysFreeString(element.bstrVal);  // GetElement handed out a copy
    }
    return count;
}

// Takes the first value only, also from an array. When it returns 0, out keeps its former value,
// although lowerBound has been set.
int Conversions::Variant2QVariant(VARIANT *variant, QVariant &out, int &lowerBound)
{
    JorvVArray values;
    if (Variant2JorvVArray(variant, values, lowerBound) <= 0)
        return 0;
    out = values.at(0);
    return 1;
}

// Writes one value as a scalar and several as an array with lower bound 0. The former content of
// out is overwritten without being released, so the caller has to clear it beforehand if it owns
// anything.
int Conversions::JorvVArray2Variant(const JorvVArray &values, VARIANT *out, VARTYPE vt)
{
    // An unsupported type leaves out as it was: a VARIANT carrying a type code without
    // a matching value (an array flag over a stale pointer) would be freed wrongly later.
    if (values.isEmpty() || !out || !IsConvertibleVarType(vt))
        return 0;

    if (values.size() == 1) {
        out->vt = vt;
        QVariant2VariantValue(values.at(0), vt, *out);
        return 1;
    }

    SAFEARRAY *array = SafeArrayCreateVector(vt, 0, ULONG(values.size()));
    if (!array)
        return 0;
    for (int i = 0; i < values.size(); ++i) {
        VARIANT element;
        VariantInit(&element);
        if (!QVariant2VariantValue(values.at(i), vt, element))
            continue;  // the element keeps the vector's initial zero
        LONG index = i;
        // For a BSTR the function takes the string pointer itself and stores a copy, so the string
        // made here must be freed. For the other types it takes the address of the value.
        if (vt == VT_BSTR) {
            SafeArrayPutElement(array, &index, element.bstrVal);
            SysFreeString(element.bstrVal);
        } else {
            SafeArrayPutElement(array, &index, &element.llVal);
        }
    }
    // out is touched only once the array exists, so a failed allocation leaves it unchanged. From
    // here the array belongs to the caller, and VariantClear releases it with its strings.
    out->vt = VARTYPE(vt | VT_ARRAY);
    out->parray = array;
    return values.size();
}

// A list of one value takes the scalar path of JorvVArray2Variant, so out never becomes an array
// here.
int Conversions::QVariant2Variant(QVariant value, VARIANT *out, VARTYPE vt)
{
    JorvVArray values;
    values.append(value);
    return JorvVArray2Variant(values, out, vt);
}

// Tells whether value can be written as vt without loss of range; nothing is converted for the
// caller. range, if given, receives a text of what vt accepts whether or not the value fits.
bool Conversions::QVariantFitsVarType(const QVariant &value, VARTYPE vt, QString *range)
{
    using elements::WireField;
    WireField field;
    // The integer types up to 64 bits signed only choose a field here and share the check after
    // the switch. The other types answer inside their case.
    switch (vt) {
    case VT_I1: field = WireField::Signed(8); break;
    case VT_I2: field = WireField::Signed(16); break;
    case VT_I4: field = WireField::Signed(32); break;
    case VT_I8:
        field = WireField::Numbers(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        break;
    case VT_UI1: field = WireField::Unsigned(8); break;
    case VT_UI2: field = WireField::Unsigned(16); break;
    case VT_UI4: field = WireField::Unsigned(32); break;
    case VT_UI8:
        // The upper half of this range does not fit the qint64 that the shared check delivers,
        // hence the separate test.
        if (range)
            *range = QStringLiteral("0..%1").arg(std::numeric_limits<quint64>::max());
        return FitsUInt64(value);
    case VT_R4: {
        if (range)
            *range = QStringLiteral("a finite number within +-%1").arg(double(std::numeric_limits<float>::max()));
        double number = 0;
        return elements::ToFloat(value, &number);
    }
    case VT_R8: {
        if (range)
            *range = QStringLiteral("a finite number");
        double number = 0;
        return elements::ToDouble(value, &number);
    }
    case VT_DATE: {
        if (range)
            *range = QStringLiteral("a date from the year 100 to 9999");
        // An invalid QDateTime is the no-date itself.
        if (value.userType() == QMetaType::QDateTime && !value.toDateTime().isValid())
            return true;
        // A text that Qt reads as a date is accepted like a date. Other values give an invalid
        // QDateTime and are refused, as are dates for which the conversion returns the no-date
        // value.
        const QDateTime date = value.toDateTime();
        return date.isValid() && QDateTime2VariantTime(date) < kNoDate;
    }
    case VT_BSTR:
    case VT_BOOL:
        if (range)
            *range = vt == VT_BSTR ? QStringLiteral("any text") : QStringLiteral("true or false");
        return true;
    default:
        if (range)
            *range = QStringLiteral("no value of VARIANT type %1").arg(vt);
        return false;
    }
    if (range)
        *range = field.Describe();
    qint64 number = 0;
    return elements::ToField(value, field, &number);
}

// The mask strips flags such as VT_ARRAY, so an array gives the type of its elements. The answer
// is a type family, not the exact type a read produces: VariantValue2QVariant delivers VT_UI1 and
// VT_UI2 as int and VT_R4 as float.
QVariant::Type Conversions::VarType2QVariantType(VARTYPE vt)
{
    switch (vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
        return QVariant::Int;
    case VT_R4:
    case VT_R8:
        return QVariant::Double;
    case VT_DATE:
        return QVariant::DateTime;
    case VT_BSTR:
        return QVariant::String;
    case VT_BOOL:
        return QVariant::Bool;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
        return QVariant::UInt;
    case VT_I8:
        return QVariant::LongLong;
    case VT_UI8:
        return QVariant::ULongLong;
    default:
        return QVariant::Invalid;
    }
}

// Picks the widest VARIANT type of each family, so the way back is not exact: VT_I2 becomes Int
// and then VT_I4. Types without a counterpart give VT_EMPTY, which JorvVArray2Variant refuses.
VARTYPE Conversions::QVariantType2VarType(QVariant::Type type)
{
    switch (type) {
    case QVariant::Int:
        return VT_I4;
    case QVariant::Double:
        return VT_R8;
    case QVariant::DateTime:
        return VT_DATE;
    case QVariant::String:
        return VT_BSTR;
    case QVariant::Bool:
        return VT_BOOL;
    case QVariant::UInt:
        return VT_UI4;
    case QVariant::LongLong:
        return VT_I8;
    case QVariant::ULongLong:
        return VT_UI8;
    default:
        return VT_EMPTY;
    }
}

// Any nonzero value counts as true, not just VARIANT_TRUE.
bool Conversions::VariantBool2QBool(VARIANT_BOOL value)
{
    return value != 0;
}

// VARIANT_TRUE is -1, so a bool must not simply be cast: that would give 1, which code comparing
// with VARIANT_TRUE takes for something else.
VARIANT_BOOL Conversions::QBool2VariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Reads up to the first null character, whereas QString2CString passes the length and so keeps
// embedded nulls.
QString Conversions::CString2QString(const CString &text)
{
    return LPCWSTR2QString(text.GetString());
}

CString Conversions::QString2CString(const QString &text)
{
    return CString(reinterpret_cast<LPCWSTR>(text.utf16()), text.size());
}

// A null or unreadable pointer gives a null string. Otherwise the text is copied up to its
// terminating null, so the result does not depend on the pointer afterwards.
QString Conversions::LPCWSTR2QString(LPCWSTR text)
{
    if (!text || IsBadStringPtrW(text, kMaxWideText))
        return QString();
    return QString::fromUtf16(text);
}

// Returns a pointer into the buffer of text, not a copy. It is valid only while that string lives
// unchanged, so a pointer taken from a temporary must not be kept beyond the statement.
LPCWSTR Conversions::QString2LPCWSTR(const QString &text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

// The result is UTF-8, so its length in bytes can exceed the number of characters.
std::string Conversions::LPWSTR2StdString(LPCWSTR text)
{
    return LPCWSTR2QString(text).toUtf8().toStdString();
}

// Returns MiB from either source, or 0 when both fail.
quint64 Conversions::AvailableMemory() const
{
    // The kernel's own estimate of memory available without swapping.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lines = meminfo.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("MemAvailable:"))
                continue;
            // The line has a name, a number and a unit separated by runs of blanks, which
            // simplified() reduces to one each. The number is in KiB: 8192000 shifted right by 10
            // gives 8000 MiB.
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const quint64 kib = parts.size() >= 2 ? parts.at(1).toULongLong(&ok) : 0;
            if (ok)
                return kib >> 10;
        }
    }
    // Fallback when the line is absent or unreadable. The counts are in units of mem_unit bytes
    // and are widened before the multiplication, so a 32-bit unsigned long cannot overflow.
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    const quint64 bytes = (quint64(info.freeram) + quint64(info.bufferram)) * info.mem_unit;
    return bytes >> 20;
}

// The order of the tests matters: Clang also defines __GNUC__, so testing that first would report
// Clang as GCC.
QString Conversions::CompilerVersion2String()
{
#if defined(_MSC_VER)
    return QStringLiteral("MSVC %1").arg(_MSC_VER);
#elif defined(__clang__)
    return QStringLiteral("Clang %1.%2.%3").arg(__clang_major__).arg(__clang_minor__).arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#else
    return QStringLiteral("unknown compiler");
#endif
}

} // namespace jvl
