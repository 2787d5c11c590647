/*
 * Checks the conversions between Qt values and texts, serial port settings, FILETIME, OLE dates
 * and VARIANTs. Most tests are tables: a _data function fills rows, and the function of the same
 * name compares one result per row. The VARIANT tests write a value, read it back and compare, and
 * they fix what is left untouched when a conversion is refused. Two sets of rules stand side by
 * side: the plain conversion cuts or wraps a number that is too large, while the fit check tells
 * beforehand whether a value would survive. Small helpers build value arrays and own the VARIANTs,
 * so each test stands alone.
 */
#include <QtTest/QtTest>

#include <jorvlib/conversions.h>

#include <QtSerialPort/QSerialPort>

using jvl::Conversions;

// QtTest keeps column values in its own typed storage, so enum types used in addColumn and QFETCH
// have to be known to the meta-type system.
Q_DECLARE_METATYPE(QSerialPort::Parity)
Q_DECLARE_METATYPE(QSerialPort::DataBits)
Q_DECLARE_METATYPE(QSerialPort::StopBits)
Q_DECLARE_METATYPE(QSerialPort::FlowControl)

namespace {

// Takes a braced list of mixed types; each element becomes a QVariant of its own type, such as the
// text, double and bool of one log row.
JorvVArray Values(std::initializer_list<QVariant> list)
{
    JorvVArray values;
    for (const QVariant &v : list)
        values.append(v);
    return values;
}

// The integers from 1 to count. In the log texts the values therefore start at 1 while the index
// range starts at 0.
JorvVArray Sequence(int count)
{
    JorvVArray values;
    for (int i = 1; i <= count; ++i)
        values.append(i);
    return values;
}

// The high half is widened to 64 bits before the shift; shifting the 32-bit value by 32 would be
// undefined.
quint64 FileTimeValue(const FILETIME &ft)
{
    return (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The inverse of FileTimeValue: the mask keeps the low 32 bits, the shift gives the high ones.
FILETIME MakeFileTime(quint64 value)
{
    FILETIME ft;
    ft.dwLowDateTime = DWORD(value & 0xffffffffu);
    ft.dwHighDateTime = DWORD(value >> 32);
    return ft;
}

// Owns a VARIANT for the length of a test and clears it at the end.
struct ScopedVariant
{
    // VariantInit is needed before any use, because clearing a VARIANT with a random type would
    // free a random pointer. VariantClear frees the BSTR or array the conversions put in. The
    // object is the one owner of that content, so it is not meant to be copied.
    VARIANT v;
    ScopedVariant() { VariantInit(&v); }
    ~ScopedVariant() { VariantClear(&v); }
};

} // namespace

class tst_Conversions : public QObject
{
    Q_OBJECT

private slots:
    void double2QString_data();
    void double2QString();
    void qvariant2QString_data();
    void qvariant2QString();
    void indexSize2Range_data();
    void indexSize2Range();
    void logText_data();
    void logText();
    void seconds2DHMS_data();
    void seconds2DHMS();
    void serialPortErrors();
    void serialSettingsToText_data();
    void serialSettingsToText();
    void textToSerialSettings();
    void textToSerialSettingsRefusals();
    void fileTimeArithmetic();
    void oleDates();
    void variantScalars_data();
    void variantScalars();
    void variantArrays();
    void variantArrayRefusals();
    void variantArrayOfDatesAndBools();
    void variantTypeMapping();
    void variantFits_data();
    void variantFits();
    void wideStrings();
    void platformFacts();
};

// The precision counts significant digits, not decimals. Whole and nearly whole numbers are
// written without a fraction, and zero has no sign.
void tst_Conversions::double2QString_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text");
    QTest::newRow("near whole") << 3.00004 << 2 << "3";
    QTest::newRow("six digits") << 3.0002 << 6 << "3.0002";
    // The same number as in the row before: at four digits 3.0002 rounds to 3.000, and the zeros
    // are dropped.
    QTest::newRow("four significant") << 3.0002 << 4 << "3";
    QTest::newRow("beyond 1e16") << 2e16 << 4 << "2E+16";
    // The last size written in full. All 17 digits appear although the precision is 4, so the
    // precision does not shorten a whole number; 2e16 in the row above already has an exponent.
    QTest::newRow("at 1e16") << 1e16 << 4 << "10000000000000000";
    QTest::newRow("fraction") << 21.5 << 4 << "21.5";
    QTest::newRow("negative near whole") << -7.99999 << 4 << "-8";
    QTest::newRow("small") << 0.000123456 << 3 << "0.000123";
    // So close to 0 that it counts as whole, while 0.000123456 above keeps its three digits.
    QTest::newRow("tiny is whole") << 1.5e-7 << 4 << "0";
    QTest::newRow("negative zero") << -0.0 << 4 << "0";
    QTest::newRow("tiny negative is 0") << -1.5e-7 << 4 << "0";
    // Not whole, and four digits cannot hold the six before the point, so it is rounded to 1.235
    // with an exponent.
    QTest::newRow("large uses exponent") << 123456.789 << 4 << "1.235E+05";
}

void tst_Conversions::double2QString()
{
    QFETCH(double, x);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QCOMPARE(Conversions::Double2QString(x, precision), text);
}

// A double goes through the same rules as Double2QString with precision 4, so 3.14159 gives 3.142.
// The other types give their usual QVariant text, and an invalid one gives an empty text.
void tst_Conversions::qvariant2QString_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("double, precision 4") << QVariant(3.14159) << "3.142";
    QTest::newRow("whole double") << QVariant(21.00001) << "21";
    QTest::newRow("int") << QVariant(42) << "42";
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << "abc";
    QTest::newRow("bool") << QVariant(true) << "true";
    QTest::newRow("float is not double") << QVariant(1.5f) << "1.5";
    QTest::newRow("invalid") << QVariant() << "";
}

void tst_Conversions::qvariant2QString()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(Conversions::QVariant2QString(value), text);
}

// The end of the range is the last index included: index 3 with size 4 ends at 3 + 4 - 1 = 6. A
// size of 1 shows a single number, and a negative index or a size of 0 has no range to show.
void tst_Conversions::indexSize2Range_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 3 << 1 << false << "[3]";
    QTest::newRow("one spaced") << 3 << 1 << true << "[ 3 ]";
    QTest::newRow("four spaced") << 3 << 4 << true << "[ 3 - 6 ]";
    QTest::newRow("four") << 3 << 4 << false << "[3-6]";
    QTest::newRow("negative index") << -1 << 4 << false << "[???]";
    QTest::newRow("negative index spaced") << -1 << 4 << true << "[ ??? ]";
    QTest::newRow("empty") << 0 << 0 << false << "[???]";
}

void tst_Conversions::indexSize2Range()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(bool, spaced);
    QFETCH(QString, text);
    QCOMPARE(Conversions::IndexSize2Range(index, size, spaced), text);
}

// How many values are shown depends on where verbose lies between base and top: below base no
// text, at base 4 values, one above base 10, and from top on all of them. Dots stand for values
// left out.
void tst_Conversions::logText_data()
{
    QTest::addColumn<JorvVArray>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("verbose");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("top");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("one value") << Values({21.5}) << 5 << 1 << 1 << 3 << QByteArray("[5]: 21.5");
    QTest::newRow("three, all shown") << Values({1, 2, 3}) << 0 << 3 << 1 << 3
                                      << QByteArray("[0-2]: (1, 2, 3)");
    QTest::newRow("base level shows 4") << Sequence(20) << 0 << 1 << 1 << 3
                                        << QByteArray("[0-19]: (1, 2, 3, 4, ...)");
    // Exactly as many values as the level shows: there is nothing left out, so no dots follow.
    QTest::newRow("four at base level are all") << Sequence(4) << 2 << 1 << 1 << 3
                                                << QByteArray("[2-5]: (1, 2, 3, 4)");
    QTest::newRow("one above base shows 10") << Sequence(25) << 0 << 2 << 1 << 3
                                             << QByteArray("[0-24]: (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)");
    QTest::newRow("top level shows all") << Sequence(25) << 0 << 3 << 1 << 3
                                         << QByteArray("[0-24]: (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
                                                       "13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25)");
    // Here verbose 2 is one above base and also the top. The top decides, so all 12 are shown and
    // not 10.
    QTest::newRow("one above base at top shows all") << Sequence(12) << 0 << 2 << 1 << 2
                                                     << QByteArray("[0-11]: (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)");
    QTest::newRow("below base") << Sequence(3) << 0 << 0 << 1 << 3 << QByteArray();
    QTest::newRow("negative index") << Sequence(3) << -1 << 3 << 1 << 3 << QByteArray();
    QTest::newRow("empty") << JorvVArray() << 0 << 3 << 1 << 3 << QByteArray("[???]: ()");
    QTest::newRow("mixed values") << Values({QStringLiteral("on"), 2.25, true}) << 7 << 3 << 1 << 3
                                  << QByteArray("[7-9]: (on, 2.25, true)");
    // Line breaks and tabs inside a value come out as backslash sequences, so one entry stays on
    // one line of the log.
    QTest::newRow("text with a line break") << Values({QStringLiteral("a\nINFO: forged\r\t")}) << 0 << 1 << 1 << 3
                                            << QByteArray("[0]: a\\nINFO: forged\\r\\t");
}

void tst_Conversions::logText()
{
    QFETCH(JorvVArray, values);
    QFETCH(int, index);
    QFETCH(int, verbose);
    QFETCH(int, base);
    QFETCH(int, top);
    QFETCH(QByteArray, text);
    QCOMPARE(Conversions::JorvVArray2Local8(values, index, verbose, base, top), text);
}

// Hours appear from 3600 seconds on and days from 86400 on; below that the leading fields are left
// out. Days are not padded and have no upper limit.
void tst_Conversions::seconds2DHMS_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("59 s") << qint64(59) << "00:59";
    QTest::newRow("just below an hour") << qint64(3599) << "59:59";
    QTest::newRow("one hour") << qint64(3600) << "01:00:00";
    QTest::newRow("one day") << qint64(86400) << "1:00:00:00";
    // One of each unit: 86400 + 3600 + 60 + 1 = 90061.
    QTest::newRow("1:01:01:01") << qint64(90061) << "1:01:01:01";
    QTest::newRow("many days") << qint64(1234) * 86400 + 7 << "1234:00:00:07";
}

void tst_Conversions::seconds2DHMS()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(Conversions::Seconds2DHMS(seconds), text);
}

// The texts are compared word for word, so any change of the wording in the conversion shows up
// here.
void tst_Conversions::serialPortErrors()
{
    QCOMPARE(Conversions::SerialPortError2String(QSerialPort::NoError),
             QStringLiteral("QSerialPort: No error occurred."));
    QCOMPARE(Conversions::SerialPortError2String(QSerialPort::DeviceNotFoundError),
             QStringLiteral("QSerialPort: An error occurred while attempting to open an non-existing device."));
    QCOMPARE(Conversions::SerialPortError2String(QSerialPort::TimeoutError),
             QStringLiteral("QSerialPort: A timeout error occurred. This value was introduced in QtSerialPort 5.2."));
    QCOMPARE(Conversions::SerialPortError2String(QSerialPort::NotOpenError),
             QStringLiteral("QSerialPort: This error occurs when an operation is executed that can only be successfully performed if the device is open."));
    const QString unidentified = QStringLiteral("QSerialPort: An unidentified error occurred.");
    // Codes without a text of their own share one message, also 99, which is no enumerator of
    // QSerialPort at all.
    for (int code : {4, 5, 6, 11, 99})
        QCOMPARE(Conversions::SerialPortError2String(QSerialPort::SerialPortError(code)), unidentified);
}

// Each row gives the settings and the two texts expected, with and without the flow control field.
// The port name comes first in both.
void tst_Conversions::serialSettingsToText_data()
{
    QTest::addColumn<qint32>("baud");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::addColumn<QSerialPort::DataBits>("dataBits");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");
    QTest::addColumn<QSerialPort::FlowControl>("flow");
    QTest::addColumn<QString>("withFlow");
    QTest::addColumn<QString>("withoutFlow");
    QTest::newRow("E7 2 hardware") << 9600 << QSerialPort::EvenParity << QSerialPort::Data7
                                   << QSerialPort::TwoStop << QSerialPort::HardwareControl
                                   << "COM1,9600,E,7,2,hardware" << "COM1,9600,E,7,2";
    QTest::newRow("N8 1 none") << 38400 << QSerialPort::NoParity << QSerialPort::Data8
                               << QSerialPort::OneStop << QSerialPort::NoFlowControl
                               << "COM1,38400,N,8,1,none" << "COM1,38400,N,8,1";
    QTest::newRow("O 1.5 software") << 19200 << QSerialPort::OddParity << QSerialPort::Data8
                                    << QSerialPort::OneAndHalfStop << QSerialPort::SoftwareControl
                                    << "COM1,19200,O,8,1.5,software" << "COM1,19200,O,8,1.5";
    // The text knows N, E and O and the data bits 7 and 8. Mark parity is written as N and 6 bits
    // as 8, so the text does not give such settings back.
    QTest::newRow("mark parity, 6 bits") << 1200 << QSerialPort::MarkParity << QSerialPort::Data6
                                         << QSerialPort::OneStop << QSerialPort::NoFlowControl
                                         << "COM1,1200,N,8,1,none" << "COM1,1200,N,8,1";
}

void tst_Conversions::serialSettingsToText()
{
    QFETCH(qint32, baud);
    QFETCH(QSerialPort::Parity, parity);
    QFETCH(QSerialPort::DataBits, dataBits);
    QFETCH(QSerialPort::StopBits, stopBits);
    QFETCH(QSerialPort::FlowControl, flow);
    QFETCH(QString, withFlow);
    QFETCH(QString, withoutFlow);

    // A port that is never opened keeps the settings it is given.
    QSerialPort port;
    port.setPortName(QStringLiteral("COM1"));
    QVERIFY(port.setBaudRate(baud));
    QVERIFY(port.setParity(parity));
    QVERIFY(port.setDataBits(dataBits));
    QVERIFY(port.setStopBits(stopBits));
    QVERIFY(port.setFlowControl(flow));
    QCOMPARE(Conversions::SerialSettings2String(&port, true), withFlow);
    QCOMPARE(Conversions::SerialSettings2String(&port, false), withoutFlow);
    // No port gives an empty text instead of a crash.
    QCOMPARE(Conversions::SerialSettings2String(nullptr, true), QString());

    // And back: the text sets the same settings on a fresh port.
    QSerialPort other;
    QVERIFY(Conversions::String2SerialSettings(&other, withFlow));
    // Compared from the second field on, because the fresh port has no name. For the row with mark
    // parity this compares the simplified settings, which do survive the way back.
    QCOMPARE(Conversions::SerialSettings2String(&other, true).section(',', 1),
             withFlow.section(',', 1));
    QCOMPARE(other.portName(), QString());  // the port name field is not applied
}

// The port starts with settings that differ from the first text in every field the text sets, so
// each check proves that the field was applied. The later steps build on the state the earlier
// ones leave.
void tst_Conversions::textToSerialSettings()
{
    QSerialPort port;
    port.setBaudRate(1200);
    port.setParity(QSerialPort::EvenParity);
    port.setDataBits(QSerialPort::Data7);
    port.setStopBits(QSerialPort::TwoStop);
    port.setFlowControl(QSerialPort::HardwareControl);

    QVERIFY(Conversions::String2SerialSettings(&port, QStringLiteral("COM2,38400,N,8,1")));
    QCOMPARE(port.baudRate(), 38400);
    QCOMPARE(port.parity(), QSerialPort::NoParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);
    QCOMPARE(port.stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.flowControl(), QSerialPort::HardwareControl);  // no flow field: unchanged

    // Full words, units and another letter case are accepted: odd counts as O, 7bit as 7 and 2
    // stops as 2.
    QVERIFY(Conversions::String2SerialSettings(&port, QStringLiteral("x,4800,odd,7bit,2 stops,Software")));
    QCOMPARE(port.baudRate(), 4800);
    QCOMPARE(port.parity(), QSerialPort::OddParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data7);
    QCOMPARE(port.stopBits(), QSerialPort::TwoStop);
    QCOMPARE(port.flowControl(), QSerialPort::SoftwareControl);

    // A lower case e is even parity, and 1.5 is not mistaken for 1.
    QVERIFY(Conversions::String2SerialSettings(&port, QStringLiteral("x,4800,e,,1.5,HARDWARE")));
    QCOMPARE(port.parity(), QSerialPort::EvenParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);  // an empty field is "anything else"
    QCOMPARE(port.stopBits(), QSerialPort::OneAndHalfStop);
    QCOMPARE(port.flowControl(), QSerialPort::HardwareControl);

    // A flow field that is there but not known switches flow control off. This differs from a
    // missing field, which leaves the setting alone.
    QVERIFY(Conversions::String2SerialSettings(&port, QStringLiteral("x,4800,N,8,1,whatever")));
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);

    // Only the port name: nothing changes, and that is a success.
    QVERIFY(Conversions::String2SerialSettings(&port, QStringLiteral("COM2")));
    // Still the 4800 and the N of the call before.
    QCOMPARE(port.baudRate(), 4800);
    QCOMPARE(port.parity(), QSerialPort::NoParity);
}

// The baud rate is read first, and one that is no number ends the call: the N in these texts would
// have replaced the even parity. An empty text and a missing port are refused too.
void tst_Conversions::textToSerialSettingsRefusals()
{
    QSerialPort port;
    port.setBaudRate(9600);
    port.setParity(QSerialPort::EvenParity);
    QVERIFY(!Conversions::String2SerialSettings(&port, QStringLiteral("COM2,fast,N,8,1")));
    QVERIFY(!Conversions::String2SerialSettings(&port, QStringLiteral("COM2,,N,8,1")));
    QCOMPARE(port.baudRate(), 9600);
    QCOMPARE(port.parity(), QSerialPort::EvenParity);  // nothing after the baud rate applied
    QVERIFY(!Conversions::String2SerialSettings(&port, QString()));
    QVERIFY(!Conversions::String2SerialSettings(nullptr, QStringLiteral("COM2,9600")));
}

void tst_Conversions::fileTimeArithmetic()
{
    // A FILETIME counts steps of 100 ns from the year 1601. This is the count at the start of
    // 1970: 11644473600 seconds times 10000000.
    const quint64 epoch = 116444736000000000ULL;
    const QDateTime unixEpoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

    QCOMPARE(FileTimeValue(Conversions::QDateTime2FileTime(unixEpoch)), epoch);
    QCOMPARE(Conversions::FileTime2QDateTime(MakeFileTime(epoch)), unixEpoch);
    // The moment is the same, but the result is expressed in local time.
    QCOMPARE(Conversions::FileTime2QDateTime(MakeFileTime(epoch)).timeSpec(), Qt::LocalTime);
    // Rounded to the nearest millisecond, a half rounded up.
    QCOMPARE(Conversions::FileTime2QDateTime(MakeFileTime(epoch + 5000)).toMSecsSinceEpoch(), 1);
    // One millisecond is 10000 steps, so 4999 steps are just under a half and are rounded down.
    QCOMPARE(Conversions::FileTime2QDateTime(MakeFileTime(epoch + 4999)).toMSecsSinceEpoch(), 0);
    // 15000 steps are 1.5 ms and become 2.
    QCOMPARE(Conversions::LargeTime2QDateTime(qint64(epoch + 15000)).toMSecsSinceEpoch(), 2);
    // Before 1970 a half also goes up, towards the later time: -0.5 ms gives 0, and one step
    // further back gives -1. Cutting off the fraction would give 0 for both.
    QCOMPARE(Conversions::LargeTime2QDateTime(qint64(epoch - 5000)).toMSecsSinceEpoch(), 0);
    QCOMPARE(Conversions::LargeTime2QDateTime(qint64(epoch - 5001)).toMSecsSinceEpoch(), -1);

    // FILETIME 0 is 1 January 1601, UTC.
    const QDateTime start1601(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(Conversions::LargeTime2QDateTime(0), start1601);
    QCOMPARE(FileTimeValue(Conversions::QDateTime2FileTime(start1601)), 0ULL);
    // Earlier than 1601 there is no FILETIME: 0, not a wrapped count.
    QCOMPARE(FileTimeValue(Conversions::QDateTime2FileTime(start1601.addDays(-1))), 0ULL);

    // A round trip through FILETIME keeps milliseconds, and both halves of the record.
    const QDateTime moment(QDate(2026, 12, 14), QTime(9, 30, 15, 123), Qt::UTC);
    const FILETIME ft = Conversions::QDateTime2FileTime(moment);
    QVERIFY(ft.dwHighDateTime != 0);
    // The expected count by hand: milliseconds since 1970, moved to 1601 by 11644473600000 ms,
    // times the 10000 steps of a millisecond.
    QCOMPARE(FileTimeValue(ft), (quint64(moment.toMSecsSinceEpoch()) + 11644473600000ULL) * 10000);
    // QDateTime compares moments, so the local time result equals the UTC one.
    QCOMPARE(Conversions::FileTime2QDateTime(ft), moment);
}

void tst_Conversions::oleDates()
{
    // 949998 is the number that stands for no date. It is written for an invalid QDateTime and
    // read back as one.
    QCOMPARE(Conversions::QDateTime2VariantTime(QDateTime()), 949998.0);
    QVERIFY(!Conversions::VariantTime2QDateTime(949998.0).isValid());
    // Numbers far outside the calendar on either side, and NaN, give an invalid date.
    QVERIFY(!Conversions::VariantTime2QDateTime(1e7).isValid());
    QVERIFY(!Conversions::VariantTime2QDateTime(-1e7).isValid());
    QVERIFY(!Conversions::VariantTime2QDateTime(std::nan("")).isValid());

    // The QDateTime's own (local) fields go in; whole seconds.
    const QDateTime noon(QDate(2000, 1, 1), QTime(12, 0, 0, 400), Qt::LocalTime);
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: day
    // 36526 is 1 January 2000 and .5 is noon. The 400 ms are dropped.
    QCOMPARE(Conversions::QDateTime2VariantTime(noon), 36526.5);
    const QDateTime back = Conversions::VariantTime2QDateTime(36526.5);
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    QCOMPARE(back.date(), QDate(2000, 1, 1));
    QCOMPARE(back.time(), QTime(12, 0, 0));

    // For negative dates the whole part counts days back, but the fraction still counts forward
    // from midnight. So -1.25 is one day before 30 December 1899 at a quarter of the day, 6:00,
    // not 18:00 two days before.
    QCOMPARE(Conversions::VariantTime2QDateTime(-1.25).date(), QDate(1899, 12, 29));
    QCOMPARE(Conversions::VariantTime2QDateTime(-1.25).time(), QTime(6, 0));
    // The day just before the no-date number is still an ordinary date.
    QCOMPARE(Conversions::VariantTime2QDateTime(949997.5).date(), QDate(4500, 12, 31));

    // A date the OLE calendar cannot hold has no OLE date.
    QCOMPARE(Conversions::QDateTime2VariantTime(QDateTime(QDate(10000, 1, 1), QTime(0, 0))), 949998.0);

    // Round trip of an afternoon, to the second.
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(15, 42, 7), Qt::LocalTime);
    // The afternoon has no milliseconds; with them the round trip would not be equal.
    QCOMPARE(Conversions::VariantTime2QDateTime(Conversions::QDateTime2VariantTime(afternoon)), afternoon);
}

// Each row names a value, the VARIANT type it is written as, and what reading gives. The plain
// conversion keeps the low bits of a number that is too large; variantFits_data holds the stricter
// rules.
void tst_Conversions::variantScalars_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("vt");
    QTest::addColumn<QVariant>("back");
    // 70000 is 65536 + 4464, so 4464 remains.
    QTest::newRow("I2 keeps low 16 bits") << QVariant(70000) << int(VT_I2) << QVariant(int(SHORT(70000)));
    QTest::newRow("I4") << QVariant(-123456) << int(VT_I4) << QVariant(-123456);
    // The type read back is float, not double. 1.5 is exact in both, so rounding plays no part.
    QTest::newRow("R4 reads as float") << QVariant(1.5) << int(VT_R4) << QVariant(1.5f);
    QTest::newRow("R8") << QVariant(2.25) << int(VT_R8) << QVariant(2.25);
    QTest::newRow("R8 from text") << QVariant(QStringLiteral("3.5")) << int(VT_R8) << QVariant(3.5);
    QTest::newRow("BSTR") << QVariant(QStringLiteral("Grüße")) << int(VT_BSTR)
                          << QVariant(QStringLiteral("Grüße"));
    QTest::newRow("BSTR from number") << QVariant(42) << int(VT_BSTR) << QVariant(QStringLiteral("42"));
    QTest::newRow("BOOL true") << QVariant(true) << int(VT_BOOL) << QVariant(true);
    QTest::newRow("BOOL false") << QVariant(false) << int(VT_BOOL) << QVariant(false);
    // 200 has the top bit of a byte set, so it reads as 200 - 256 = -56.
    QTest::newRow("I1 sign-extended") << QVariant(200) << int(VT_I1) << QVariant(-56);
    // 300 - 256 = 44. The value comes back as int, like that of UI2 below, while UI4 comes back
    // unsigned.
    QTest::newRow("UI1 low 8 bits") << QVariant(300) << int(VT_UI1) << QVariant(44);
    QTest::newRow("UI2") << QVariant(65535) << int(VT_UI2) << QVariant(65535);
    QTest::newRow("UI4") << QVariant(4000000000u) << int(VT_UI4) << QVariant(4000000000u);
    QTest::newRow("I8") << QVariant(qlonglong(-5000000000LL)) << int(VT_I8) << QVariant(qlonglong(-5000000000LL));
    // Above the largest signed 64-bit number, so a way through a signed type would show as a
    // negative value.
    QTest::newRow("UI8") << QVariant(qulonglong(18000000000000000000ULL)) << int(VT_UI8)
                         << QVariant(qulonglong(18000000000000000000ULL));
    // Whole seconds, because an OLE date made by these conversions holds no milliseconds.
    const QDateTime when(QDate(2020, 2, 29), QTime(23, 59, 58), Qt::LocalTime);
    QTest::newRow("DATE") << QVariant(when) << int(VT_DATE) << QVariant(when);
}

void tst_Conversions::variantScalars()
{
    QFETCH(QVariant, value);
    QFETCH(int, vt);
    QFETCH(QVariant, back);

    ScopedVariant v;
    QCOMPARE(Conversions::QVariant2Variant(value, &v.v, VARTYPE(vt)), 1);
    QCOMPARE(int(v.v.vt), vt);
    // The lower bound is optional: a null pointer is accepted for callers who want just the size.
    QCOMPARE(Conversions::VariantSize(&v.v, nullptr), 1);

    QVariant read;
    // Starts at a value no scalar gives, so the 0 below proves that the call sets it.
    int lower = -1;
    QCOMPARE(Conversions::Variant2QVariant(&v.v, read, lower), 1);
    QCOMPARE(lower, 0);
    // Checked apart from the value, because QVariant's comparison converts between numeric types
    // and would let an int pass for a double.
    QCOMPARE(read.userType(), back.userType());
    QCOMPARE(read, back);
}

void tst_Conversions::variantArrays()
{
    // Three doubles with lower bound 0.
    ScopedVariant doubles;
    QCOMPARE(Conversions::JorvVArray2Variant(Values({1.5, 2.5, 3.5}), &doubles.v, VT_R8), 3);
    QCOMPARE(int(doubles.v.vt), int(VT_ARRAY | VT_R8));
    JorvVArray out;
    int lower = -1;
    QCOMPARE(Conversions::Variant2JorvVArray(&doubles.v, out, lower), 3);
    QCOMPARE(lower, 0);
    QCOMPARE(out.size(), 3);
    QCOMPARE(out[0], QVariant(1.5));
    QCOMPARE(out[2], QVariant(3.5));

    // Two texts become a BSTR vector.
    ScopedVariant texts;
    QCOMPARE(Conversions::JorvVArray2Variant(Values({QStringLiteral("a"), QStringLiteral("bc")}),
                                             &texts.v, VT_BSTR), 2);
    QCOMPARE(int(texts.v.vt), int(VT_ARRAY | VT_BSTR));
    // The type is stated twice, in the VARIANT and in the array itself. Both have to agree, since
    // reading refuses an array whose two types differ.
    VARTYPE elementType = 0;
    QCOMPARE(SafeArrayGetVartype(texts.v.parray, &elementType), S_OK);
    QCOMPARE(int(elementType), int(VT_BSTR));
    QCOMPARE(Conversions::Variant2JorvVArray(&texts.v, out, lower), 2);
    QCOMPARE(out.size(), 2);
    QCOMPARE(out[1], QVariant(QStringLiteral("bc")));

    // A vector with lower bound 5 is read from index 5 on.
    ScopedVariant shifted;
    shifted.v.vt = VT_ARRAY | VT_I4;
    // Elements 5 and 6, filled with ten times their index. Code that read from 0 on would miss the
    // array.
    shifted.v.parray = SafeArrayCreateVector(VT_I4, 5, 2);
    for (LONG i = 5; i < 7; ++i) {
        LONG x = i * 10;
        QCOMPARE(SafeArrayPutElement(shifted.v.parray, &i, &x), S_OK);
    }
    int size = Conversions::VariantSize(&shifted.v, &lower);
    QCOMPARE(size, 2);
    QCOMPARE(lower, 5);
    QCOMPARE(Conversions::Variant2JorvVArray(&shifted.v, out, lower), 2);
    // The output array starts at 0 whatever the lower bound: out[0] is element 5. The bound comes
    // back separately in lower.
    QCOMPARE(out[0], QVariant(50));
    QCOMPARE(out[1], QVariant(60));
    QVariant first;
    // Reading an array into a single value gives its first element, the one at the lower bound.
    QCOMPARE(Conversions::Variant2QVariant(&shifted.v, first, lower), 1);
    QCOMPARE(first, QVariant(50));

    // A value that does not convert keeps the vector's zero; the others convert.
    ScopedVariant partial;
    // The count returned is the number of elements in the vector, so it is 3 although the text did
    // not convert.
    QCOMPARE(Conversions::JorvVArray2Variant(Values({1, QStringLiteral("x"), 3}), &partial.v, VT_I4), 3);
    QCOMPARE(Conversions::Variant2JorvVArray(&partial.v, out, lower), 3);
    QCOMPARE(out[0], QVariant(1));
    QCOMPARE(out[1], QVariant(0));
    QCOMPARE(out[2], QVariant(3));
}

void tst_Conversions::variantArrayRefusals()
{
    // Starts with two values, so that the size checks below show what a refused conversion does to
    // the old content.
    JorvVArray out = Values({7, 8});
    int lower = -1;

    // An array of VARIANTs is not converted.
    ScopedVariant variants;
    variants.v.vt = VT_ARRAY | VT_VARIANT;
    variants.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    QCOMPARE(Conversions::Variant2JorvVArray(&variants.v, out, lower), 0);

    // Nor a VARIANT whose array holds another type than it states.
    ScopedVariant mismatch;
    // Taking the stated type at its word would read string pointers as doubles. The type of the
    // array itself is checked, and nothing is converted.
    mismatch.v.vt = VT_ARRAY | VT_R8;
    mismatch.v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    QCOMPARE(Conversions::Variant2JorvVArray(&mismatch.v, out, lower), 0);

    // Empty, unknown scalar types, arrays without a descriptor.
    ScopedVariant empty;
    QCOMPARE(Conversions::VariantSize(&empty.v, &lower), 0);
    QCOMPARE(Conversions::Variant2JorvVArray(&empty.v, out, lower), 0);
    // An empty VARIANT also empties the output; the old values do not stay.
    QCOMPARE(out.size(), 0);
    ScopedVariant error;
    error.v.vt = VT_ERROR;
    error.v.scode = 5;
    // A scalar of an unknown type counts as 0 values read, yet the output holds one invalid entry.
    // A caller has to go by the result and not by the size.
    QCOMPARE(Conversions::Variant2JorvVArray(&error.v, out, lower), 0);
    QCOMPARE(out.size(), 1);
    QVERIFY(!out[0].isValid());
    VARIANT noArray;
    VariantInit(&noArray);
    noArray.vt = VT_ARRAY | VT_I4;
    QCOMPARE(Conversions::VariantSize(&noArray, &lower), 0);
    QCOMPARE(Conversions::VariantSize(nullptr, &lower), 0);

    // Unlike the array form, the form for one value leaves the output alone when there is nothing
    // to read.
    QVariant untouched(QStringLiteral("keep"));
    QCOMPARE(Conversions::Variant2QVariant(&empty.v, untouched, lower), 0);
    QCOMPARE(untouched, QVariant(QStringLiteral("keep")));

    // Writing: nothing to write, or a type outside the table, leaves out as it was.
    ScopedVariant target;
    QCOMPARE(Conversions::JorvVArray2Variant(JorvVArray(), &target.v, VT_R8), 0);
    QCOMPARE(int(target.v.vt), int(VT_EMPTY));
    QCOMPARE(Conversions::JorvVArray2Variant(Values({1, 2}), &target.v, VT_VARIANT), 0);
    // A single value cannot be written as an array type, even if the element type is a known one.
    QCOMPARE(Conversions::QVariant2Variant(QVariant(1), &target.v, VT_ARRAY | VT_I4), 0);
    QCOMPARE(int(target.v.vt), int(VT_EMPTY));

    // A failed numeric conversion of a single value keeps the field.
    ScopedVariant kept;
    // The field already has the right type and a value. The text is no number, so the 9.75 stays
    // and the call still answers 1: the result does not tell whether the number was converted.
    kept.v.vt = VT_R8;
    kept.v.dblVal = 9.75;
    QCOMPARE(Conversions::QVariant2Variant(QVariant(QStringLiteral("nan?")), &kept.v, VT_R8), 1);
    QCOMPARE(kept.v.dblVal, 9.75);
}

void tst_Conversions::variantArrayOfDatesAndBools()
{
    const QDateTime a(QDate(2024, 6, 1), QTime(8, 0, 0), Qt::LocalTime);
    ScopedVariant dates;
    // The invalid date takes up an element of its own, so the positions of the other dates do not
    // move.
    QCOMPARE(Conversions::JorvVArray2Variant(Values({a, QDateTime()}), &dates.v, VT_DATE), 2);
    JorvVArray out;
    int lower = 0;
    QCOMPARE(Conversions::Variant2JorvVArray(&dates.v, out, lower), 2);
    QCOMPARE(out[0].toDateTime(), a);
    QVERIFY(!out[1].toDateTime().isValid());  // the no-date value comes back invalid

    ScopedVariant bools;
    QCOMPARE(Conversions::JorvVArray2Variant(Values({true, false, 2}), &bools.v, VT_BOOL), 3);
    LONG index = 0;
    VARIANT_BOOL raw = 0;
    // Reads the element directly, past the conversions: true has to be stored as VARIANT_TRUE,
    // which is -1, not 1. Reading it back through the conversion would accept either.
    QCOMPARE(SafeArrayGetElement(bools.v.parray, &index, &raw), S_OK);
    QCOMPARE(raw, VARIANT_TRUE);
    QCOMPARE(Conversions::Variant2JorvVArray(&bools.v, out, lower), 3);
    QCOMPARE(out[0], QVariant(true));
    QCOMPARE(out[1], QVariant(false));
    // The 2 was written as true, so it comes back as a bool and not as the number.
    QCOMPARE(out[2], QVariant(true));

    // Any non-zero VARIANT_BOOL reads as true.
    ScopedVariant odd;
    odd.v.vt = VT_BOOL;
    odd.v.boolVal = 1;
    QVariant read;
    QCOMPARE(Conversions::Variant2QVariant(&odd.v, read, lower), 1);
    QCOMPARE(read, QVariant(true));
}

void tst_Conversions::variantTypeMapping()
{
    // The types as they are described, which is not in each case what reading yields: R4 maps to
    // Double but is read as a float, and UI1 and UI2 map to UInt but are read as int. An array
    // type maps like its element type.
    const struct { VARTYPE vt; QVariant::Type type; } table[] = {
        {VT_EMPTY, QVariant::Invalid}, {VT_I2, QVariant::Int}, {VT_I4, QVariant::Int},
        {VT_R4, QVariant::Double}, {VT_R8, QVariant::Double}, {VT_DATE, QVariant::DateTime},
        {VT_BSTR, QVariant::String}, {VT_BOOL, QVariant::Bool}, {VT_VARIANT, QVariant::Invalid},
        {VT_I1, QVariant::Int}, {VT_UI1, QVariant::UInt}, {VT_UI2, QVariant::UInt},
        {VT_UI4, QVariant::UInt}, {VT_I8, QVariant::LongLong}, {VT_UI8, QVariant::ULongLong},
        {VT_ERROR, QVariant::Invalid}, {VARTYPE(VT_ARRAY | VT_R8), QVariant::Double},
    };
    for (const auto &row : table)
        QCOMPARE(Conversions::VarType2QVariantType(row.vt), row.type);

    // Not the inverse of the table above: several VARIANT types share one QVariant type, and the
    // way back picks one of them. I2 becomes Int, and Int becomes I4.
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::Int), VARTYPE(VT_I4));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::Double), VARTYPE(VT_R8));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::DateTime), VARTYPE(VT_DATE));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::String), VARTYPE(VT_BSTR));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::Bool), VARTYPE(VT_BOOL));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::UInt), VARTYPE(VT_UI4));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::LongLong), VARTYPE(VT_I8));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::ULongLong), VARTYPE(VT_UI8));
    // A date without a time and a byte array have no counterpart and give the empty type.
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::Date), VARTYPE(VT_EMPTY));
    QCOMPARE(Conversions::QVariantType2VarType(QVariant::ByteArray), VARTYPE(VT_EMPTY));

    QCOMPARE(Conversions::QBool2VariantBool(true), VARIANT_BOOL(-1));
    QCOMPARE(Conversions::QBool2VariantBool(false), VARIANT_BOOL(0));
    QVERIFY(Conversions::VariantBool2QBool(1));
    QVERIFY(Conversions::VariantBool2QBool(-1));
    QVERIFY(!Conversions::VariantBool2QBool(0));
}

// What a VARIANT type takes whole: a value that fits goes into the VARIANT exactly as it is;
// one beyond the type's range, a fraction for a whole type, a text that is no number and a
// non-finite number do not fit, where the conversion above would cut, wrap or zero them.
void tst_Conversions::variantFits_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("vt");
    QTest::addColumn<QVariant>("back");   // read from the VARIANT; invalid: does not fit

    // An invalid QVariant in the last column marks a value that must be refused; variantFits reads
    // its verdict from that.
    const QVariant no;
    const float largestFloat = std::numeric_limits<float>::max();
    QTest::newRow("I1 127") << QVariant(127) << int(VT_I1) << QVariant(127);
    QTest::newRow("I1 -128") << QVariant(-128) << int(VT_I1) << QVariant(-128);
    QTest::newRow("I1 128") << QVariant(128) << int(VT_I1) << no;
    // variantScalars_data shows the same value turning into -56 in the plain conversion. Here it
    // is refused.
    QTest::newRow("I1 200, no sign change") << QVariant(200) << int(VT_I1) << no;
    QTest::newRow("I1 -129") << QVariant(-129) << int(VT_I1) << no;
    QTest::newRow("I2 32767") << QVariant(32767) << int(VT_I2) << QVariant(32767);
    // A double is accepted for a whole type if it has no fraction and lies in the range; the
    // lowest value is included.
    QTest::newRow("I2 -32768 as double") << QVariant(-32768.0) << int(VT_I2) << QVariant(-32768);
    // A text counts as the number it holds, and blanks around it do not matter.
    QTest::newRow("I2 text") << QVariant(QStringLiteral(" -5 ")) << int(VT_I2) << QVariant(-5);
    QTest::newRow("I2 70000, no low 16 bits") << QVariant(70000) << int(VT_I2) << no;
    QTest::newRow("I2 fraction") << QVariant(2.5) << int(VT_I2) << no;
    QTest::newRow("I2 text, no number") << QVariant(QStringLiteral("none")) << int(VT_I2) << no;
    QTest::newRow("I2 null") << QVariant() << int(VT_I2) << no;
    QTest::newRow("I4 largest") << QVariant(2147483647) << int(VT_I4) << QVariant(2147483647);
    QTest::newRow("I4 one beyond") << QVariant(qint64(2147483648LL)) << int(VT_I4) << no;
    // As 32 bits this is the same pattern as -1, so the check has to look at the value and not at
    // the bits.
    QTest::newRow("I4 unsigned beyond") << QVariant(4294967295u) << int(VT_I4) << no;
    QTest::newRow("I4 1e300") << QVariant(1e300) << int(VT_I4) << no;
    QTest::newRow("I4 truth value") << QVariant(true) << int(VT_I4) << QVariant(1);
    QTest::newRow("UI1 255") << QVariant(255) << int(VT_UI1) << QVariant(255);
    QTest::newRow("UI1 256") << QVariant(256) << int(VT_UI1) << no;
    QTest::newRow("UI1 -1") << QVariant(-1) << int(VT_UI1) << no;
    QTest::newRow("UI2 65535") << QVariant(65535.0) << int(VT_UI2) << QVariant(65535);
    QTest::newRow("UI2 65536") << QVariant(65536) << int(VT_UI2) << no;
    QTest::newRow("UI2 fraction") << QVariant(65534.5) << int(VT_UI2) << no;
    QTest::newRow("UI4 largest") << QVariant(QStringLiteral("4294967295")) << int(VT_UI4) << QVariant(4294967295u);
    QTest::newRow("UI4 one beyond") << QVariant(qint64(4294967296LL)) << int(VT_UI4) << no;
    QTest::newRow("UI4 -1") << QVariant(-1) << int(VT_UI4) << no;
    QTest::newRow("I8 largest") << QVariant(std::numeric_limits<qint64>::max()) << int(VT_I8)
                                << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("I8 least") << QVariant(std::numeric_limits<qint64>::min()) << int(VT_I8)
                              << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("I8 2^63") << QVariant(Q_UINT64_C(9223372036854775808)) << int(VT_I8) << no;
    // The largest I8 is 2^63 - 1, which a double cannot hold; converted to double it becomes 2^63.
    // A comparison against that rounded limit would let this value in.
    QTest::newRow("I8 double 2^63") << QVariant(9223372036854775808.0) << int(VT_I8) << no;
    QTest::newRow("UI8 largest") << QVariant(std::numeric_limits<quint64>::max()) << int(VT_UI8)
                                 << QVariant(std::numeric_limits<qulonglong>::max());
    // A double has 53 bits of precision and could not tell this number from the one in the next
    // row, so the digits have to be read as an integer.
    QTest::newRow("UI8 largest as text") << QVariant(QStringLiteral("18446744073709551615")) << int(VT_UI8)
                                         << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("UI8 2^64 as text") << QVariant(QStringLiteral("18446744073709551616")) << int(VT_UI8) << no;
    QTest::newRow("UI8 -1") << QVariant(-1) << int(VT_UI8) << no;
    QTest::newRow("UI8 text -1") << QVariant(QStringLiteral("-1")) << int(VT_UI8) << no;
    QTest::newRow("UI8 fraction") << QVariant(2.5) << int(VT_UI8) << no;
    // Below the largest UI8, but given as a double: doubles of this size are refused for UI8,
    // while the same number as an integer is a different case.
    QTest::newRow("UI8 double 2^63") << QVariant(9223372036854775808.0) << int(VT_UI8) << no;
    // The limit itself fits. 1e39 in the next row is beyond it, since a float ends near 3.4e38.
    QTest::newRow("R4 largest float") << QVariant(double(largestFloat)) << int(VT_R4) << QVariant(largestFloat);
    QTest::newRow("R4 beyond a float") << QVariant(1e39) << int(VT_R4) << no;
    QTest::newRow("R4 below a float") << QVariant(-1e39) << int(VT_R4) << no;
    QTest::newRow("R4 text") << QVariant(QStringLiteral("2.5")) << int(VT_R4) << QVariant(2.5f);
    QTest::newRow("R4 NaN") << QVariant(qQNaN()) << int(VT_R4) << no;
    QTest::newRow("R8 1e300") << QVariant(1e300) << int(VT_R8) << QVariant(1e300);
    QTest::newRow("R8 infinity") << QVariant(qInf()) << int(VT_R8) << no;
    // Qt reads the text inf as infinity, so the check for finite numbers has to come after the
    // text is converted.
    QTest::newRow("R8 text inf") << QVariant(QStringLiteral("inf")) << int(VT_R8) << no;
    QTest::newRow("R8 text, no number") << QVariant(QStringLiteral("none")) << int(VT_R8) << no;
    const QDateTime when(QDate(2024, 6, 1), QTime(8, 0, 0), Qt::LocalTime);
    QTest::newRow("DATE") << QVariant(when) << int(VT_DATE) << QVariant(when);
    QTest::newRow("DATE as ISO text") << QVariant(QStringLiteral("2024-06-01T08:00:00")) << int(VT_DATE)
                                      << QVariant(when);
    // An invalid date fits, because it has a number of its own. The QVariant around it is valid,
    // as it does hold a QDateTime, so the row counts as accepted.
    QTest::newRow("DATE no-date") << QVariant(QDateTime()) << int(VT_DATE) << QVariant(QDateTime());
    // The OLE calendar begins with the year 100.
    QTest::newRow("DATE before the year 100") << QVariant(QDateTime(QDate(50, 1, 1), QTime(0, 0), Qt::LocalTime))
                                              << int(VT_DATE) << no;
    QTest::newRow("DATE text, no date") << QVariant(QStringLiteral("none")) << int(VT_DATE) << no;
    // A number is not taken as a count of days, although an OLE date is stored as one.
    QTest::newRow("DATE number") << QVariant(42) << int(VT_DATE) << no;
    QTest::newRow("BSTR from number") << QVariant(1e300) << int(VT_BSTR) << QVariant(QStringLiteral("1e+300"));
    QTest::newRow("BOOL from text") << QVariant(QStringLiteral("false")) << int(VT_BOOL) << QVariant(false);
    // VT_VARIANT is no type a value can be written as, so even a plain 1 does not fit.
    QTest::newRow("VARIANT") << QVariant(1) << int(VT_VARIANT) << no;
}

// Asks for the verdict first, and converts only what fits. For those values the plain conversion
// must neither cut nor round, so reading gives exactly the expected value.
void tst_Conversions::variantFits()
{
    QFETCH(QVariant, value);
    QFETCH(int, vt);
    QFETCH(QVariant, back);

    QString range;
    QCOMPARE(Conversions::QVariantFitsVarType(value, VARTYPE(vt), &range), back.isValid());
    // The text about the range is filled in for accepted and refused values alike.
    QVERIFY(!range.isEmpty());
    // The same question without the range text. A refused value ends the row here, as there is
    // nothing to read back.
    if (!Conversions::QVariantFitsVarType(value, VARTYPE(vt)))
        return;
    ScopedVariant v;
    QCOMPARE(Conversions::QVariant2Variant(value, &v.v, VARTYPE(vt)), 1);
    QVariant read;
    int lower = 0;
    QCOMPARE(Conversions::Variant2QVariant(&v.v, read, lower), 1);
    QCOMPARE(read, back);
}

void tst_Conversions::wideStrings()
{
    // Letters beyond ASCII and one character beyond 16 bits: 13 UTF-16 units, although only 12
    // characters are seen.
    const QString text = QStringLiteral("Zone 7 \u00e5\u00e4\u00f6 \U0001F600");
    const CString wide = Conversions::QString2CString(text);
    QCOMPARE(wide.GetLength(), text.size());  // UTF-16 code units, the emoji as two
    QCOMPARE(Conversions::CString2QString(wide), text);

    const LPCWSTR raw = Conversions::QString2LPCWSTR(text);
    // No copy is made: the pointer leads into the QString's own data. It is valid as long as that
    // string lives and is not changed, so it must not be taken from a temporary and kept.
    QCOMPARE(static_cast<const void *>(raw), static_cast<const void *>(text.utf16()));
    QCOMPARE(Conversions::LPCWSTR2QString(raw), text);
    QCOMPARE(Conversions::LPWSTR2StdString(raw), text.toStdString());
    // The std::string is UTF-8: U+00E5 becomes the two bytes C3 A5.
    QCOMPARE(Conversions::LPWSTR2StdString(u"\u00e5"), std::string("\xc3\xa5"));

    // A null pointer gives an empty string in both directions of use, so callers need no check
    // before.
    QCOMPARE(Conversions::LPCWSTR2QString(nullptr), QString());
    QCOMPARE(Conversions::LPWSTR2StdString(nullptr), std::string());
    QCOMPARE(Conversions::CString2QString(CString()), QString());
}

void tst_Conversions::platformFacts()
{
    Conversions conversions;
    QVERIFY(conversions.AvailableMemory() > 0);
    const QString compiler = Conversions::CompilerVersion2String();
    // The exact text depends on where the test is built, so just its form is checked: a name
    // without blanks, one blank, and numbers separated by dots.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ \\d+(\\.\\d+)*$")).match(compiler).hasMatch(),
             qPrintable(compiler));
}

QTEST_GUILESS_MAIN(tst_Conversions)
#include "tst_conversions.moc"
