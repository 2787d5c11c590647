// Value-array math and the value blob that every instance database stores.
#include <jorvlib/vmath.h>

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>

using jvl::algo::vmath;


namespace {

JorvVArray arr(std::initializer_list<QVariant> items)
{
    JorvVArray a;
    for (const QVariant &v : items)
        a.append(v);
    return a;
}

// Turns an array into the list type so that a row can also feed the overload of ConvertToStream
// that takes a list.
QVariantList list(const JorvVArray &a)
{
    return vmath::ConvertToQVariantList(a);
}

// NaN compares unequal even to itself, so a row that expects it needs a check of its own instead
// of a plain comparison.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The blob as Qt's own data stream writes it.
QByteArray qtBlob(const QVariantList &values)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    // The stream format is pinned because a fresh QDataStream takes the format of the Qt it is
    // built with, and the reference bytes would then change with the library.
    stream.setVersion(17);
    // QDataStream writes big-endian unless told otherwise; the blob is little-endian.
    stream.setByteOrder(QDataStream::LittleEndian);
    // The count goes first as 32 bits, so three values start with 03 00 00 00, and each variant
    // then writes its own type, null flag and data.
    stream << qint32(values.size());
    for (const QVariant &v : values)
        stream << v;
    return blob;
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared. A slot named like
// another plus "_data" is not a test: it fills the table, and the other slot runs once for each
// row. Renaming one of the pair without the other leaves the test without its rows.
class tst_VMath : public QObject
{
    Q_OBJECT

private slots:
    void round_data();
    void round();
    void roundArray();

    void elementWise_data();
    void elementWise();
    void fillIncDec_data();
    void fillIncDec();

    void reductions_data();
    void reductions();

    void identicalArray_data();
    void identicalArray();

    void reorder_data();
    void reorder();

    void blobBytes_data();
    void blobBytes();
    void blobMatchesQtWriter();
    void blobOfDoubles_data();
    void blobOfDoubles();
    void blobRoundTrip_data();
    void blobRoundTrip();
    void blobResize();
    void corruptBlob_data();
    void corruptBlob();
};

void tst_VMath::round_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    // Neither 1.005 nor 2.675 is exact in binary; both lie just below the half. Multiplied by 100
    // as doubles, 1.005 gives 100.49999999999999 and 2.675 gives exactly 267.5, so rounding the
    // scaled value yields 1.0 and 2.68. A change of the arithmetic in Round can shift either row.
    QTest::newRow("1.005 just below half") << 1.005 << 2 << 1.0;
    QTest::newRow("2.675 exact half") << 2.675 << 2 << 2.68;
    QTest::newRow("0.5 away from zero") << 0.5 << 0 << 1.0;
    QTest::newRow("-0.5 away from zero") << -0.5 << 0 << -1.0;
    // Halves go away from zero, not to the even neighbour, which would give 2 here.
    QTest::newRow("2.5") << 2.5 << 0 << 3.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -3.0;
    // A negative count of decimals does not round to tens or thousands: -3 acts like 0, so 12.6
    // becomes 13.
    QTest::newRow("negative decimals as 0") << 12.6 << -3 << 13.0;
    QTest::newRow("nine decimals") << 0.1234567894 << 9 << 0.123456789;
    QTest::newRow("beyond the table unchanged") << 0.12345678901234 << 12 << 0.12345678901234;
    // Scaling 1e305 by 1e9 passes the largest double, about 1.8e308, and would give infinity; the
    // value has to come back as it was.
    QTest::newRow("huge stays finite") << 1e305 << 9 << 1e305;
}

void tst_VMath::round()
{
    QFETCH(double, x);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double r = vmath::Round(x, decimals);
    // Checked before the comparison so that an overflow shows up as such. QCOMPARE on doubles
    // allows a small relative difference.
    QVERIFY(std::isfinite(r));
    QCOMPARE(r, expected);
}

void tst_VMath::roundArray()
{
    JorvVArray a = arr({1.26, QString("x"), 2, 3.75});
    // The arguments after the array are decimals, count and index: one decimal, a count of 0 for
    // "up to the end", starting at element 1. Element 0 therefore keeps 1.26, and 3.75, scaled to
    // 37.5, ends as 3.8.
    vmath::Round(a, 1, 0, 1);
    QCOMPARE(a[0], QVariant(1.26));
    QCOMPARE(a[1], QVariant(QString("x")));
    QCOMPARE(a[2].userType(), int(QMetaType::Double));  // int becomes double
    QCOMPARE(a[2].toDouble(), 2.0);
    QCOMPARE(a[3].toDouble(), 3.8);
}

void tst_VMath::elementWise_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<JorvVArray>("input");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<JorvVArray>("expected");

    // A text that is not a number; the functions have to pass over it and leave it a text.
    const QVariant x = QString("x");
    // Values outside the domain stay as they are instead of turning into NaN: -1.0 remains -1.0. A
    // count of 0 means up to the end.
    QTest::newRow("Sqrt domain") << "Sqrt" << arr({4.0, 0.0, -1.0, x}) << 0 << 0
                                 << arr({2.0, 0.0, -1.0, x});
    // The logarithm of 0 would be minus infinity; the 0.0 is left in place, as is the negative
    // value.
    QTest::newRow("Log domain") << "Log" << arr({1.0, 0.0, -2.0, x}) << 0 << 0
                                << arr({0.0, 0.0, -2.0, x});
    // A count of 2 is passed, yet all five elements are expected to change; the other functions
    // with a count row here honour it.
    QTest::newRow("AtanH ignores count") << "AtanH" << arr({0.0, 0.5, -0.5, 0.25, 0.9}) << 2 << 0
                                         << arr({0.0, std::atanh(0.5), std::atanh(-0.5),
                                                 std::atanh(0.25), std::atanh(0.9)});
    // The inverse is finite only strictly between -1 and 1, so both ends and anything beyond keep
    // their value.
    QTest::newRow("AtanH excludes ends") << "AtanH" << arr({1.0, -1.0, 2.0}) << 0 << 0
                                         << arr({1.0, -1.0, 2.0});
    // Count 2 from index 1 covers elements 1 and 2; the negative values on either side must
    // survive.
    QTest::newRow("Fabs window") << "Fabs" << arr({-1.0, -2.0, -3.0, -4.0}) << 2 << 1
                                 << arr({-1.0, 2.0, 3.0, -4.0});
    QTest::newRow("Floor") << "Floor" << arr({1.7, -1.2}) << 0 << 0 << arr({1.0, -2.0});
    // A count that runs past the end is cut to what is there: from index 1 only one element is
    // left.
    QTest::newRow("Exp count past end") << "Exp" << arr({0.0, 1.0}) << 10 << 1
                                        << arr({0.0, std::exp(1.0)});
    // A start outside the array, on either side, makes the call do nothing.
    QTest::newRow("index beyond end") << "Sqrt" << arr({4.0}) << 0 << 1 << arr({4.0});
    QTest::newRow("negative index") << "Sqrt" << arr({4.0}) << 0 << -1 << arr({4.0});
    // Unlike Sqrt and Log, ACos has no domain check: 2.0 becomes NaN, not an unchanged 2.0.
    QTest::newRow("ACos out of range NaN") << "ACos" << arr({1.0, 2.0}) << 0 << 0
                                           << arr({0.0, kNaN});
    QTest::newRow("Sin Cos Tan") << "Sin" << arr({0.0}) << 0 << 0 << arr({0.0});
    QTest::newRow("CosH") << "CosH" << arr({0.0}) << 0 << 0 << arr({1.0});
    QTest::newRow("TanH") << "TanH" << arr({0.0}) << 0 << 0 << arr({0.0});
    // A text that reads as a number is computed with and replaced by a double.
    QTest::newRow("Atan text number") << "Atan" << arr({QString("0")}) << 0 << 0 << arr({0.0});
}

void tst_VMath::elementWise()
{
    QFETCH(QString, op);
    QFETCH(JorvVArray, input);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(JorvVArray, expected);

    using Fn = void (*)(JorvVArray &, int, int);
    // The table maps the op column to a function. A name missing here would make value() return a
    // null pointer, which the call below would then jump through, so a new row needs its function
    // listed.
    const QHash<QString, Fn> ops = {
        {"ACos", &vmath::ACos}, {"Atan", &vmath::Atan}, {"AtanH", &vmath::AtanH},
        {"Cos", &vmath::Cos},   {"CosH", &vmath::CosH}, {"Exp", &vmath::Exp},
        {"Fabs", &vmath::Fabs}, {"Floor", &vmath::Floor}, {"Log", &vmath::Log},
        {"Sin", &vmath::Sin},   {"SinH", &vmath::SinH}, {"Sqrt", &vmath::Sqrt},
        {"Tan", &vmath::Tan},   {"TanH", &vmath::TanH}};
    ops.value(op)(input, count, index);
    QCOMPARE(input.size(), expected.size());
    for (int i = 0; i < input.size(); ++i) {
        // The expected type picks the check: a double must match in type and within 1e-12, and
        // anything else must be equal to the input that was left alone. The tolerance is absolute
        // because the relative one of QCOMPARE accepts nothing but an exact 0 where 0 is expected.
        if (expected[i].userType() == QMetaType::Double) {
            QCOMPARE(input[i].userType(), int(QMetaType::Double));
            const double e = expected[i].toDouble();
            if (std::isnan(e))
                QVERIFY(std::isnan(input[i].toDouble()));
            else
                QVERIFY2(qAbs(input[i].toDouble() - e) < 1e-12, qPrintable(QString::number(i)));
        } else {
            QCOMPARE(input[i], expected[i]);
        }
    }
}

void tst_VMath::fillIncDec_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<JorvVArray>("input");
    QTest::addColumn<JorvVArray>("expected");

    // Filling starts at index 1, and the filled elements take the type of the fill value: the ints
    // 2 and 3 become texts.
    QTest::newRow("Fill keeps type") << "Fill" << arr({1, 2, 3}) << arr({1, QString("a"), QString("a")});
    // Each number keeps its own type while counting up, a false becomes true, a character moves to
    // the next one, and a text that is no number is left alone.
    QTest::newRow("Inc types")
        << "Inc" << arr({false, 1, 4u, qlonglong(5), qulonglong(6), QChar('a'), 1.5, QString("t")})
        << arr({true, 2, 5u, qlonglong(6), qulonglong(7), QChar('b'), 2.5, QString("t")});
    // A numeric text is the exception to keeping the type: "2" becomes the double 1.0.
    QTest::newRow("Dec types")
        << "Dec" << arr({true, 1, 4u, qlonglong(5), qulonglong(6), QChar('b'), 1.5, QString("2")})
        << arr({false, 0, 3u, qlonglong(4), qulonglong(5), QChar('a'), 0.5, 1.0});
    // Both ends wrap around. Signed overflow is undefined in C++, so the int case may not be
    // computed as a plain int addition.
    QTest::newRow("Inc wraps") << "Inc" << arr({std::numeric_limits<int>::max(), 0xffffffffu})
                               << arr({std::numeric_limits<int>::min(), 0u});
    // The character is outside Latin-1 and is taken as code 0, so adding one gives code 1, not the
    // next Unicode character.
    QTest::newRow("Inc char outside Latin-1 counts as 0")
        << "Inc" << arr({QChar(0x263A)}) << arr({QChar(1)});
}

void tst_VMath::fillIncDec()
{
    QFETCH(QString, op);
    QFETCH(JorvVArray, input);
    QFETCH(JorvVArray, expected);
    if (op == "Fill")
        vmath::Fill(input, QString("a"), 0, 1);
    else if (op == "Inc")
        vmath::Inc(input, 0, 0);
    else
        vmath::Dec(input, 0, 0);
    QCOMPARE(input.size(), expected.size());
    for (int i = 0; i < input.size(); ++i) {
        // The type is compared first because comparing variants can convert between numbers, and
        // an int 2 would pass for a double 2.0.
        QCOMPARE(input[i].userType(), expected[i].userType());
        QCOMPARE(input[i], expected[i]);
    }
}

void tst_VMath::reductions_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<JorvVArray>("input");
    QTest::addColumn<QVariant>("ignore");  // invalid: the form without ignore value
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("expected");

    const JorvVArray seedText = arr({QString("abc"), 5, 7});
    // With a non-numeric text as first element the result is 0.0 although 5 and 7 follow; starting
    // at index 1 skips it and finds 7.
    QTest::newRow("Highest text seed") << "Highest" << seedText << QVariant() << 0 << 0 << 0.0;
    QTest::newRow("Highest from 1") << "Highest" << seedText << QVariant() << 0 << 1 << 7.0;
    QTest::newRow("Lowest") << "Lowest" << arr({3, -2, 8}) << QVariant() << 0 << 0 << -2.0;
    QTest::newRow("Highest empty") << "Highest" << JorvVArray() << QVariant() << 0 << 0 << 0.0;
    QTest::newRow("Highest index beyond") << "Highest" << arr({1}) << QVariant() << 0 << 3 << 0.0;
    // Without the ignore value the answer would be 0; leaving it out gives -1, the higher of the
    // two that remain.
    QTest::newRow("Highest ignore 0") << "Highest" << arr({0, -3, -1}) << QVariant(0) << 0 << 0 << -1.0;
    QTest::newRow("Highest ignore text") << "Highest" << arr({0, -3, -1}) << QVariant("x") << 0 << 0
                                         << 0.0;
    // The ignore value matches within a tolerance: 1e-7 counts as 0 and is left out, so the lowest
    // is 2.
    QTest::newRow("Lowest ignore tolerance") << "Lowest" << arr({1e-7, 2, 3}) << QVariant(0) << 0 << 0
                                             << 2.0;
    // The window holds 2 and the text, which adds nothing; the 1 before it and the 4 after it stay
    // out.
    QTest::newRow("Sum window") << "Sum" << arr({1, 2, QString("x"), 4}) << QVariant() << 2 << 1
                                << 2.0;
    QTest::newRow("Sum none") << "Sum" << arr({QString("x")}) << QVariant() << 0 << 0 << 0.0;
    // The divisor counts only the numbers: 9 / 3 gives 3, where dividing by all four elements
    // would give 2.25.
    QTest::newRow("Mean") << "Mean" << arr({1, 2, QString("x"), 6}) << QVariant() << 0 << 0 << 3.0;
    QTest::newRow("Mean none") << "Mean" << arr({QVariant()}) << QVariant() << 0 << 0 << 0.0;
    // An ignore value of another numeric type still matches: the double 0.0 removes the int 0,
    // leaving 6 / 2.
    QTest::newRow("Mean ignore") << "Mean" << arr({0, 2, 4}) << QVariant(0.0) << 0 << 0 << 3.0;
    QTest::newRow("Sum ignore") << "Sum" << arr({5, 2, 5}) << QVariant(5) << 0 << 0 << 2.0;
    // The divisor is one less than the count: around the mean 2 the squares add up to 4 + 0 + 4 =
    // 8, and 8 / 2 gives 4.
    QTest::newRow("Variance") << "Variance" << arr({0, 2, 4}) << QVariant() << 0 << 0 << 4.0;
    // Zeros are left out before anything is computed: 2 and 4 around the mean 3 give 1 + 1 = 2,
    // divided by 1.
    QTest::newRow("VarianceNZ") << "VarianceNZ" << arr({0, 2, 4}) << QVariant() << 0 << 0 << 2.0;
    QTest::newRow("VarianceNZ tiny counts") << "VarianceNZ" << arr({1e-300, 0.0}) << QVariant() << 0
                                            << 0 << 0.0;
    // One value would make the divisor 0; the result is 0.0, not NaN.
    QTest::newRow("Variance one value") << "Variance" << arr({3}) << QVariant() << 0 << 0 << 0.0;
    // Rounding in a formula built on sums of squares can leave a tiny negative number for equal
    // values, which would turn into NaN in a later square root.
    QTest::newRow("Variance never negative") << "Variance" << arr({0.1, 0.1, 0.1}) << QVariant() << 0
                                             << 0 << kNaN;  // NaN: only check >= 0
}

void tst_VMath::reductions()
{
    QFETCH(QString, op);
    QFETCH(JorvVArray, input);
    QFETCH(QVariant, ignore);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(double, expected);

    QVariant r;
    // Only a valid variant in the ignore column selects the overloads with an ignore value, so a
    // row that wants to ignore nothing has to pass an invalid one.
    const bool ign = ignore.isValid();
    if (op == "Highest")
        r = ign ? vmath::Highest(input, ignore, count, index) : vmath::Highest(input, count, index);
    else if (op == "Lowest")
        r = ign ? vmath::Lowest(input, ignore, count, index) : vmath::Lowest(input, count, index);
    else if (op == "Sum")
        r = ign ? vmath::Sum(input, ignore, count, index) : vmath::Sum(input, count, index);
    else if (op == "Mean")
        r = ign ? vmath::Mean(input, ignore, count, index) : vmath::Mean(input, count, index);
    else if (op == "Variance")
        r = vmath::Variance(input, count, index);
    else
        r = vmath::VarianceNZ(input, count, index);
    // The result is a double even for int input, an empty array or a window without numbers.
    QCOMPARE(r.userType(), int(QMetaType::Double));
    // The comparison with 0 is false for a NaN, so a NaN result fails here too.
    if (std::isnan(expected))
        QVERIFY(r.toDouble() >= 0.0);
    else
        QCOMPARE(r.toDouble(), expected);
}

void tst_VMath::identicalArray_data()
{
    QTest::addColumn<JorvVArray>("values");
    QTest::addColumn<JorvVArray>("stored");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("expected");
    // The values are looked for in the stored array from the offset on: 1.0 meets element 1,
    // 1.0000001, and the gap of 1e-7 is below the 1e-6 the test passes.
    QTest::newRow("within tolerance") << arr({1.0}) << arr({5, 1.0000001}) << 1 << true;
    // Offset 2 leaves nothing of a two-element array to compare with, so the answer is false and
    // no element past the end is read.
    QTest::newRow("not enough stored") << arr({1.0}) << arr({5, 1.0000001}) << 2 << false;
    QTest::newRow("negative offset") << arr({1.0}) << arr({1.0}) << -1 << false;
    // With no values there is nothing that could differ, so the result is true.
    QTest::newRow("empty values") << JorvVArray() << arr({1}) << 0 << true;
    QTest::newRow("beyond tolerance") << arr({1.0}) << arr({1.01}) << 0 << false;
    // Against a double, a text is read as a number first; one that cannot be read counts as
    // different.
    QTest::newRow("double vs text number") << arr({2.0}) << arr({QString("2")}) << 0 << true;
    QTest::newRow("double vs text") << arr({2.0}) << arr({QString("x")}) << 0 << false;
    QTest::newRow("texts equal") << arr({QString("a")}) << arr({QString("a")}) << 0 << true;
    QTest::newRow("texts differ") << arr({QString("a")}) << arr({QString("b")}) << 0 << false;
}

void tst_VMath::identicalArray()
{
    QFETCH(JorvVArray, values);
    QFETCH(JorvVArray, stored);
    QFETCH(int, offset);
    QFETCH(bool, expected);
    QCOMPARE(vmath::IdenticalArray(values, stored, offset, 1e-6), expected);
}

void tst_VMath::reorder_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Reverse 1") << "Reverse" << 1 << true << "dcb";
    QTest::newRow("Reverse 0") << "Reverse" << 0 << true << "dcba";
    // Only the part from the index on rotates: the a stays, and bcd becomes cdb. Rotating right
    // turns the same part into dbc.
    QTest::newRow("RotateLeft 1") << "RotateLeft" << 1 << true << "acdb";
    QTest::newRow("RotateLeft 0") << "RotateLeft" << 0 << true << "bcda";
    QTest::newRow("RotateRight 1") << "RotateRight" << 1 << true << "adbc";
    QTest::newRow("RotateRight 0") << "RotateRight" << 0 << true << "dabc";
    // Index 4 equals the size and is already outside. The call reports false and must leave the
    // order alone.
    QTest::newRow("Reverse outside") << "Reverse" << 4 << false << "abcd";
    QTest::newRow("RotateLeft negative") << "RotateLeft" << -1 << false << "abcd";
}

void tst_VMath::reorder()
{
    QFETCH(QString, op);
    QFETCH(int, index);
    QFETCH(bool, result);
    QFETCH(QString, expected);
    JorvVArray a = arr({QString("a"), QString("b"), QString("c"), QString("d")});
    bool r = false;
    if (op == "Reverse")
        r = vmath::Reverse(a, index);
    else if (op == "RotateLeft")
        r = vmath::RotateLeft(a, index);
    else
        r = vmath::RotateRight(a, index);
    QCOMPARE(r, result);
    QString joined;
    for (const QVariant &v : a)
        joined += v.toString();
    QCOMPARE(joined, expected);

    // An empty array has no element 0, so even index 0 is refused.
    JorvVArray empty;
    QVERIFY(!vmath::Reverse(empty, 0));
    QVERIFY(!vmath::RotateRight(empty, 0));
}

void tst_VMath::blobBytes_data()
{
    QTest::addColumn<JorvVArray>("values");
    QTest::addColumn<QByteArray>("hex");

    // The expected bytes are spelled out so that a change of the stored format shows even when
    // writer and reader change together. After the 32-bit count each value has a 32-bit type id,
    // one byte for the null flag and its data.
    QTest::newRow("empty") << JorvVArray() << QByteArray("00000000");
    QTest::newRow("double 1.5 text x true")
        << arr({1.5, QString("x"), true})
        << QByteArray("03000000"
                      "0600000000" "000000000000f83f"
                      "0a00000000" "02000000" "7800"
                      "0100000000" "01");
    // An invalid variant ends after type 0 and a null flag of 1; no data bytes follow.
    QTest::newRow("int and invalid") << arr({-2, QVariant()})
                                     << QByteArray("02000000" "0200000000" "feffffff"
                                                   "0000000001");
    // Qt writes the null flag of the variant itself, not of the string inside it.
    QTest::newRow("null string") << arr({QString()}) << QByteArray("01000000" "0a00000000" "ffffffff");
    // A null value of a real type still writes its data, here four zero bytes, which a reader has
    // to consume.
    QTest::newRow("null variant of a type") << arr({QVariant(QVariant::Int)})
                                            << QByteArray("01000000" "0200000001" "00000000");
    // QDataStream writes floats in double precision by default, so the value takes eight bytes
    // while the type id still says float.
    QTest::newRow("float widened") << arr({QVariant(1.5f)})
                                   << QByteArray("01000000" "2600000000" "000000000000f83f");
    QTest::newRow("uint int64 char") << arr({7u, qlonglong(-1), QChar(0x263A)})
                                     << QByteArray("03000000" "0300000000" "07000000"
                                                   "0400000000" "ffffffffffffffff"
                                                   "0700000000" "3a26");
    QTest::newRow("byte array") << arr({QByteArray("ab")})
                                << QByteArray("01000000" "0c00000000" "02000000" "6162");
    // A list inside a value repeats the layout of the whole blob: its own count, then complete
    // variants.
    QTest::newRow("list") << arr({QVariant(QVariantList{1})})
                          << QByteArray("01000000" "0900000000" "01000000" "0200000000" "01000000");
    // Times are stored as milliseconds since midnight: one second is 1000, or 0x3e8.
    QTest::newRow("time") << arr({QTime(0, 0, 1)}) << QByteArray("01000000" "0f00000000" "e8030000");
    // Dates are stored as a 64-bit Julian day: 2000-01-01 is day 2451545, or 0x256859.
    QTest::newRow("date") << arr({QDate(2000, 1, 1)})
                          << QByteArray("01000000" "0e00000000" "5968250000000000");
}

void tst_VMath::blobBytes()
{
    QFETCH(JorvVArray, values);
    QFETCH(QByteArray, hex);
    const QByteArray blob = vmath::ConvertToStream(values);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(blob.toHex(), hex);
    // The list form writes the same bytes.
    QCOMPARE(vmath::ConvertToStream(list(values)).toHex(), hex);
}

// The blob writer takes short cuts for plain numbers; its bytes must stay Qt's.
void tst_VMath::blobMatchesQtWriter()
{
    // Typed nulls stand next to ordinary values because they differ in the flag byte, and -0.0
    // differs from 0.0 only in its sign bit, which a comparison of values would miss.
    const QVariantList cases = {
        1.5, -0.0, std::numeric_limits<double>::infinity(), QVariant(QVariant::Double),
        QVariant(2.25f), QVariant(QVariant::Int), 7, -7, 3u, qlonglong(-5), qulonglong(5), true,
        false, QVariant(QVariant::Bool), QString("x"), QString(), QVariant(QVariant::String),
        QVariant(), QChar('q'), QByteArray("ab"), QVariantList{1, QString("y")},
        QDate(2020, 2, 29), QTime(1, 2, 3, 4), QStringList{"a"}};
    const QByteArray reference = qtBlob(cases);
    JorvVArray values;
    for (const QVariant &v : cases)
        values.append(v);
    QCOMPARE(vmath::ConvertToStream(values).toHex(), reference.toHex());
    QCOMPARE(vmath::ConvertToStream(cases).toHex(), reference.toHex());
}

// Arrays of doubles take a path of their own; one value of another type anywhere sends the
// whole array the general way.
void tst_VMath::blobOfDoubles_data()
{
    QTest::addColumn<QVariantList>("values");
    QVariantList doubles;
    for (int i = 0; i < 256; ++i)
        doubles << QVariant(i * 0.25 - 3.0);
    QTest::newRow("256 doubles") << doubles;
    // These compare badly as values, NaN with itself and -0.0 with 0.0, so the test looks at
    // bytes. The last entry is a double with its null flag set, which a writer that assumes a flag
    // of 0 would get wrong.
    QVariantList special = {-0.0, kNaN, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(), QVariant(QVariant::Double)};
    QTest::newRow("signed zero, NaN, infinity, denormal, null") << special;
    // The odd value comes after 256 doubles, so looking only at the start of the array is not
    // enough to choose the path.
    QTest::newRow("an int last") << (QVariantList(doubles) << QVariant(3));
    QTest::newRow("a text first") << (QVariantList{QString("x")} + doubles);
    QTest::newRow("a float in the middle") << (doubles.mid(0, 10) << QVariant(1.5f) << doubles.mid(10));
}

void tst_VMath::blobOfDoubles()
{
    QFETCH(QVariantList, values);
    JorvVArray array;
    for (const QVariant &v : values)
        array.append(v);
    QCOMPARE(vmath::ConvertToStream(array).toHex(), qtBlob(values).toHex());
}

void tst_VMath::blobRoundTrip_data()
{
    QTest::addColumn<JorvVArray>("values");
    QTest::newRow("mixed") << arr({1.5, QString("x"), true, 3, QVariant(), QString()});
    QTest::newRow("quote text") << arr({QString("say \"hi\"'")});
    // The string list must come back as a string list, not as a list of variants, and the inner
    // list keeps its own nesting.
    QTest::newRow("nested") << arr({QVariant(QVariantList{1, QString("a"), QVariantList{2.5}}),
                                    QStringList{"p", "q"}});
    // UTC keeps the row independent of the time zone of the machine that runs the test.
    QTest::newRow("date-time utc") << arr({QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)});
    JorvVArray big;
    for (int i = 0; i < 300; ++i)
        big.append(i * 0.5);
    QTest::newRow("300 doubles") << big;
}

void tst_VMath::blobRoundTrip()
{
    QFETCH(JorvVArray, values);
    const QByteArray blob = vmath::ConvertToStream(values);
    // A size of 0 asks for as many elements as the blob holds.
    const JorvVArray back = vmath::ConvertToJorvVArray(blob, 0);
    QCOMPARE(back.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        QCOMPARE(back[i].userType(), values[i].userType());
        QCOMPARE(back[i], values[i]);
        // A null string equals an empty one, so the comparison of values would not notice a lost
        // null flag.
        QCOMPARE(back[i].isNull(), values[i].isNull());
    }
}

void tst_VMath::blobResize()
{
    const QByteArray blob = vmath::ConvertToStream(arr({1, 2, 3}));
    // Asking for more than is stored keeps the three values in front and fills up with invalid
    // variants; asking for fewer drops the tail.
    JorvVArray padded = vmath::ConvertToJorvVArray(blob, 5);
    QCOMPARE(padded.size(), 5);
    QCOMPARE(padded[2], QVariant(3));
    QVERIFY(!padded[3].isValid());
    QVERIFY(!padded[4].isValid());
    JorvVArray cut = vmath::ConvertToJorvVArray(blob, 2);
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[1], QVariant(2));

    // An empty list stays empty whatever size is asked for, while a list with at least one value
    // is padded to the size.
    QCOMPARE(vmath::ConvertToJorvVArray(QVariantList(), 4).size(), 0);
    QCOMPARE(vmath::ConvertToJorvVArray(QVariantList{1}, 3).size(), 3);
    QCOMPARE(vmath::ConvertToJorvVArray(QVariantList{1, 2}, 0).size(), 2);
}

void tst_VMath::corruptBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    const QByteArray good = vmath::ConvertToStream(arr({1.5, QString("abc")}));
    QTest::newRow("null") << QByteArray();
    // The last byte belongs to the text, so the 1.5 in front of it is still complete; the reader
    // must throw that away too.
    QTest::newRow("truncated") << good.left(good.size() - 1);
    // The count claims 2147483647 values with no data behind it, so it cannot be used to reserve
    // memory before it is checked against the bytes left.
    QTest::newRow("huge count") << QByteArray::fromHex("ffffff7f");
    // The outer count is plausible; the excessive one sits in the list inside, so nested counts
    // need the same check.
    QTest::newRow("huge nested count") << QByteArray::fromHex("01000000" "0900000000" "ffffff3f");
    QTest::newRow("huge string list") << QByteArray::fromHex("01000000" "0b00000000" "ffffffff");
    QTest::newRow("huge string") << QByteArray::fromHex("01000000" "0a00000000" "fffffffe");
    QTest::newRow("unknown user type")
        << QByteArray::fromHex("01000000" "0004000000" "04000000" "4e6f7400");
    // The first four characters are read as a little-endian count, 544501614 here, far more than
    // the remaining bytes can hold.
    QTest::newRow("garbage") << QByteArray("not a blob at all");
    // Qt's reader takes the type id with bit 30 set as a string list.
    QTest::newRow("flagged string list type") << QByteArray::fromHex("01000000" "0b000040" "00" "ffffff0f");
    // A date-time in a named time zone: not a type the system writes, and one Qt's reader
    // accepts with a zone it cannot use.
    QTest::newRow("date-time in a time zone")
        << (QByteArray::fromHex("01000000" "10000000" "00" "8c84250000000000" "00000000" "03" "08000000")
            + QByteArray("Bad/Zone"));
    // Read as a signed number the count is -1, which must not pass as an empty or a huge array.
    QTest::newRow("negative count") << QByteArray::fromHex("ffffffff");
    QTest::newRow("unknown type") << QByteArray::fromHex("01000000" "e8030000" "00" "00000000");
}

void tst_VMath::corruptBlob()
{
    QFETCH(QByteArray, blob);
    // The result is all or nothing: one bad value gives an empty list, not the values read before
    // it.
    QVERIFY(vmath::ConvertToQVariantList(blob).isEmpty());
    // A blob that cannot be read still yields the size asked for, all invalid, unlike an empty
    // list passed in directly.
    const JorvVArray padded = vmath::ConvertToJorvVArray(blob, 3);
    QCOMPARE(padded.size(), 3);
    for (const QVariant &v : padded)
        QVERIFY(!v.isValid());
    QCOMPARE(vmath::ConvertToJorvVArray(blob, 0).size(), 0);
}

// Creates a QCoreApplication, so the test runs without a display. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_VMath)
#include "tst_vmath.moc"
