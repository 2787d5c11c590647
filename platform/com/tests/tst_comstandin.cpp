/*
 * Exercises the BSTR, VARIANT and SAFEARRAY calls and the conversion between SYSTEMTIME and the
 * date number, each test building and releasing its own values. The ownership tests free or clear
 * the original before they read the copy, so shared memory would show up. The array tests probe
 * just inside and just outside the bounds. The date tests convert a table of known days in both
 * directions and then try values just beyond both ends of the range.
 */
#include <QtTest/QtTest>

#include <jorvcom.h>

// The COM stand-in: BSTR ownership, SAFEARRAY vectors with their bounds and element
// copies, VARIANT copies, and the OLE Automation date arithmetic.
class tst_ComStandIn : public QObject
{
    Q_OBJECT

private slots:
    void bstrKeepsLengthAndZeros();
    void safeArrayBoundsAndNumbers();
    void safeArrayTextsAreCopied();
    void safeArrayRefusesUnknownTypes();
    void variantCopyIsDeep();
    void systemTimeToVariantTime_data();
    void systemTimeToVariantTime();
    void variantTimeRoundsToSeconds();
    void variantTimeRange();
};

void tst_ComStandIn::bstrKeepsLengthAndZeros()
{
    const char16_t text[] = u"ab\0cd";
    // The length is given, so the zero in the middle counts as text: a, b, zero, c, d make 5
    // characters, and the literal's own terminator is left out.
    BSTR b = SysAllocStringLen(text, 5);
    QVERIFY(b);
    QCOMPARE(SysStringLen(b), 5u);
    QCOMPARE(b[5], char16_t(0));
    // Lies behind the inner zero, so a copy that stopped there would fail here.
    QCOMPARE(b[3], u'c');
    SysFreeString(b);

    BSTR c = SysAllocString(u"hello");
    QCOMPARE(SysStringLen(c), 5u);
    SysFreeString(c);
    QVERIFY(!SysAllocString(nullptr));
    QCOMPARE(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    QVERIFY(IsBadStringPtrW(nullptr, 10));
    QVERIFY(!IsBadStringPtrW(u"x", 10));
}

void tst_ComStandIn::safeArrayBoundsAndNumbers()
{
    // Lower bound 3 and 4 elements make the valid indices 3 to 6.
    SAFEARRAY *a = SafeArrayCreateVector(VT_R8, 3, 4);
    QVERIFY(a);
    LONG lower = 0, upper = 0;
    QCOMPARE(SafeArrayGetLBound(a, 1, &lower), S_OK);
    QCOMPARE(SafeArrayGetUBound(a, 1, &upper), S_OK);
    QCOMPARE(lower, 3);
    QCOMPARE(upper, 6);
    // There is no second dimension; they are numbered from 1.
    QCOMPARE(SafeArrayGetLBound(a, 2, &lower), DISP_E_BADINDEX);
    VARTYPE vt = 0;
    QCOMPARE(SafeArrayGetVartype(a, &vt), S_OK);
    QCOMPARE(vt, VARTYPE(VT_R8));

    double value = 2.5;
    // The third element, since counting starts at 3; it is found again below as data[2].
    LONG index = 5;
    QCOMPARE(SafeArrayPutElement(a, &index, &value), S_OK);
    // Starts at a value that was not stored, so a read that writes nothing would be noticed.
    double read = -1;
    QCOMPARE(SafeArrayGetElement(a, &index, &read), S_OK);
    QCOMPARE(read, 2.5);
    index = 4;  // never written: zero
    QCOMPARE(SafeArrayGetElement(a, &index, &read), S_OK);
    QCOMPARE(read, 0.0);
    // The nearest indices on either side of 3 to 6.
    for (LONG bad : {2, 7}) {
        index = bad;
        QCOMPARE(SafeArrayGetElement(a, &index, &read), DISP_E_BADINDEX);
        QCOMPARE(SafeArrayPutElement(a, &index, &value), DISP_E_BADINDEX);
    }

    void *data = nullptr;
    QCOMPARE(SafeArrayAccessData(a, &data), S_OK);
    QCOMPARE(static_cast<double *>(data)[2], 2.5);
    // The refusal must leave the array whole, because it is unlocked and destroyed for good right
    // after.
    QCOMPARE(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    QCOMPARE(SafeArrayUnaccessData(a), S_OK);
    QCOMPARE(SafeArrayDestroy(a), S_OK);
}

void tst_ComStandIn::safeArrayTextsAreCopied()
{
    SAFEARRAY *a = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR mine = SysAllocString(u"first");
    LONG index = 0;
    // The BSTR itself is passed, not its address; numbers and variants are passed by address.
    QCOMPARE(SafeArrayPutElement(a, &index, mine), S_OK);
    SysFreeString(mine);  // the array holds its own copy
    BSTR second = SysAllocString(u"second");
    QCOMPARE(SafeArrayPutElement(a, &index, second), S_OK);  // replaces and frees "first"
    SysFreeString(second);

    BSTR out = nullptr;
    QCOMPARE(SafeArrayGetElement(a, &index, &out), S_OK);
    QCOMPARE(std::u16string(out), std::u16string(u"second"));
    // The element read is a copy that belongs to the test, so freeing it leaves the array's text
    // alone.
    SysFreeString(out);
    index = 1;
    QCOMPARE(SafeArrayGetElement(a, &index, &out), S_OK);
    QVERIFY(!out);  // null BSTR of a new vector

    VARIANT v;
    VariantInit(&v);
    // From here on the variant owns the vector, so VariantClear replaces SafeArrayDestroy and
    // calling both would free it twice.
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = a;
    QCOMPARE(VariantClear(&v), S_OK);  // frees the vector and its texts
    QCOMPARE(v.vt, VARTYPE(VT_EMPTY));
}

void tst_ComStandIn::safeArrayRefusesUnknownTypes()
{
    // Neither type has an element size in this implementation, so no vector is made.
    QVERIFY(!SafeArrayCreateVector(VT_DISPATCH, 0, 2));
    QVERIFY(!SafeArrayCreateVector(VT_EMPTY, 0, 2));
    // A length of zero is valid, unlike an unknown type, and yields a real array that must be
    // destroyed.
    SAFEARRAY *empty = SafeArrayCreateVector(VT_I4, 0, 0);
    QVERIFY(empty);
    LONG upper = 0;
    QCOMPARE(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    // 0 + 0 - 1: with no elements the upper bound lies one below the lower bound.
    QCOMPARE(upper, -1);
    SafeArrayDestroy(empty);
}

void tst_ComStandIn::variantCopyIsDeep()
{
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_ARRAY | VT_VARIANT;
    a.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"deep");
    LONG index = 0;
    QCOMPARE(SafeArrayPutElement(a.parray, &index, &text), S_OK);
    // The array took a deep copy of the variant, so the local text can go.
    VariantClear(&text);

    VARIANT b;
    VariantInit(&b);
    QCOMPARE(VariantCopy(&b, &a), S_OK);
    QVERIFY(b.parray != a.parray);
    // The source goes first; if b shared its vector or its text, the reads below would touch freed
    // memory.
    VariantClear(&a);

    // Left uninitialised on purpose of the call: SafeArrayGetElement initialises it before copying
    // into it.
    VARIANT element;
    QCOMPARE(SafeArrayGetElement(b.parray, &index, &element), S_OK);
    QCOMPARE(element.vt, VARTYPE(VT_BSTR));
    QCOMPARE(std::u16string(element.bstrVal), std::u16string(u"deep"));
    VariantClear(&element);
    VariantClear(&b);
}

void tst_ComStandIn::systemTimeToVariantTime_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("expected");
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    QTest::newRow("epoch") << 1899 << 12 << 30 << 0 << 0 << 0 << 0.0;
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << 0 << 0 << 0 << 2.0;
    // The fraction is the part of the day gone by: 12 of 24 hours give .5.
    QTest::newRow("noon 2000") << 2000 << 1 << 1 << 12 << 0 << 0 << 36526.5;
    // The day is -1 and 6 hours are a quarter, but the fraction is joined to the day's size
    // without regard to sign: -1.25, not -0.75.
    QTest::newRow("before epoch counts time forward") << 1899 << 12 << 29 << 6 << 0 << 0 << -1.25;
    QTest::newRow("no-date value") << 4501 << 1 << 1 << 0 << 0 << 0 << 949998.0;
    QTest::newRow("first day") << 100 << 1 << 1 << 0 << 0 << 0 << -657434.0;
    QTest::newRow("last day") << 9999 << 12 << 31 << 0 << 0 << 0 << 2958465.0;
}

void tst_ComStandIn::systemTimeToVariantTime()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(double, expected);
    // The third field is the day of the week, given as 0 whatever the date, so the conversion may
    // not depend on it.
    SYSTEMTIME st = {WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second), 999};
    // A value no row expects, so a result left unwritten cannot pass.
    double vt = -99;
    QVERIFY(SystemTimeToVariantTime(&st, &vt));
    QCOMPARE(vt, expected);  // the milliseconds are ignored

    // Converts the number back, which also checks that the fraction of a negative date is read
    // forwards again.
    SYSTEMTIME back = {};
    QVERIFY(VariantTimeToSystemTime(vt, &back));
    QCOMPARE(int(back.wYear), year);
    QCOMPARE(int(back.wMonth), month);
    QCOMPARE(int(back.wDay), day);
    QCOMPARE(int(back.wHour), hour);
    QCOMPARE(int(back.wMinute), minute);
    QCOMPARE(int(back.wSecond), second);
    QCOMPARE(int(back.wMilliseconds), 0);
}

void tst_ComStandIn::variantTimeRoundsToSeconds()
{
    SYSTEMTIME st = {};
    // 2000-01-01 23:59:59.6 rounds up into the next day.
    QVERIFY(VariantTimeToSystemTime(36526.0 + 86399.6 / 86400.0, &st));
    // Rounding 59.6 seconds to 60 has to carry through minute, hour and day, and the day of the
    // week must follow the new date.
    QCOMPARE(int(st.wYear), 2000);
    QCOMPARE(int(st.wMonth), 1);
    QCOMPARE(int(st.wDay), 2);
    QCOMPARE(int(st.wHour), 0);
    QCOMPARE(int(st.wSecond), 0);
    QCOMPARE(int(st.wDayOfWeek), 0);  // a Sunday
    // 10.4 seconds round down, so nothing is carried and the date stays.
    QVERIFY(VariantTimeToSystemTime(36526.0 + 10.4 / 86400.0, &st));
    QCOMPARE(int(st.wSecond), 10);
    QCOMPARE(int(st.wDayOfWeek), 6);  // 1 January 2000 was a Saturday
}

void tst_ComStandIn::variantTimeRange()
{
    SYSTEMTIME st = {};
    // One day before the first valid day, -657434, and below it one day after the last, 2958465.
    QVERIFY(!VariantTimeToSystemTime(-657435.0, &st));
    QVERIFY(!VariantTimeToSystemTime(2958466.0, &st));
    QVERIFY(!VariantTimeToSystemTime(std::nan(""), &st));
    double vt = 0;
    // The day is 29 and 2001 is no leap year, so the date does not exist; the same day in 2000
    // does.
    SYSTEMTIME feb30 = {2001, 2, 0, 29, 0, 0, 0, 0};
    QVERIFY(!SystemTimeToVariantTime(&feb30, &vt));
    SYSTEMTIME leap = {2000, 2, 0, 29, 0, 0, 0, 0};
    QVERIFY(SystemTimeToVariantTime(&leap, &vt));
    // The last day before year 100, where the range begins.
    SYSTEMTIME year99 = {99, 12, 0, 31, 0, 0, 0, 0};
    QVERIFY(!SystemTimeToVariantTime(&year99, &vt));
}

// Runs the tests without an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(tst_ComStandIn)
#include "tst_comstandin.moc"
