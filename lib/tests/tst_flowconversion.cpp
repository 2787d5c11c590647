// The spray drivers' square-root law between pressure and flow, its inverse, the valve
// position as a flow, and the fit of the law's coefficients from three measured points.
#include <jorvlib/flowconversion.h>
#include <jorvlib/vmath.h>

#include <QtTest/QtTest>

#include <cmath>

using jvl::FlowAtZeroRoot;
using jvl::FlowCoefficients;
using jvl::FlowLogRange;
using jvl::FlowTable;

// Checks the pressure and flow conversions against values worked out by hand. Each data function
// fills a table of named rows, and the test function of the same name fetches one row per run,
// builds the coefficients with law() and compares the result. The fit is checked in two ways: its
// coefficients are compared with known ones, then put back through both conversions at the
// measured points. Tables that cannot be fitted must be refused without touching the caller's
// coefficients. The metatype declaration lets FlowAtZeroRoot travel through a test data column.
Q_DECLARE_METATYPE(FlowAtZeroRoot)

namespace {

FlowCoefficients law(double a, double b, double c)
{
    FlowCoefficients k;
    k.a = a;
    k.b = b;
    k.c = c;
    return k;
}

// QCOMPARE allows doubles only a tiny relative difference, so results are rounded before being
// compared with the short decimals in the rows.
double round(double x, int decimals)
{
    return jvl::algo::vmath::Round(x, decimals);
}

} // namespace

class tst_FlowConversion : public QObject
{
    Q_OBJECT

private slots:
    void pressureToFlow_data();
    void pressureToFlow();
    void flowToPressure_data();
    void flowToPressure();
    void positionToFlow_data();
    void positionToFlow();
    void fit_data();
    void fit();
    void refusedFit_data();
    void refusedFit();
    void tableFromValues();
};

void tst_FlowConversion::pressureToFlow_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("reference");
    QTest::addColumn<FlowAtZeroRoot>("atZero");
    QTest::addColumn<double>("flow");

    const double a = 14705.882352941177;
    // The law is sqrt(a * (pressure - reference) + b) + c. Here 14705.88 * 0.17 is 2500, whose
    // root is 50.
    QTest::newRow("at a table point") << a << 0.0 << 0.0 << 0.17 << 0.0 << FlowAtZeroRoot::Offset << 50.0;
    QTest::newRow("between points") << a << 0.0 << 0.0 << 0.5 << 0.0 << FlowAtZeroRoot::Offset << 85.7;
    // The reference is taken off first: 1.18 - 0.5 leaves 0.68, and the root of 10000 is 100.
    QTest::newRow("reference shifts") << a << 0.0 << 0.0 << 1.18 << 0.5 << FlowAtZeroRoot::Offset << 100.0;
    // 100 * 0.2 - 50 is -30, which has no real root, so the flow is 0 rather than NaN.
    QTest::newRow("negative root") << 100.0 << -50.0 << 0.0 << 0.2 << 0.0 << FlowAtZeroRoot::Offset << 0.0;
    // With nothing under the root, atZero decides whether the offset c still counts: 7 with
    // Offset, 0 with None in the next row.
    QTest::newRow("root 0, solids: offset") << 100.0 << 0.0 << 7.0 << 0.0 << 0.0 << FlowAtZeroRoot::Offset << 7.0;
    QTest::newRow("root 0, water: none") << 100.0 << 0.0 << 7.0 << 0.0 << 0.0 << FlowAtZeroRoot::None << 0.0;
    // The root of 400 is 20, and 20 - 30 is negative, so the result is held at 0.
    QTest::newRow("below 0 after offset") << 100.0 << 0.0 << -30.0 << 4.0 << 0.0 << FlowAtZeroRoot::None << 0.0;
    QTest::newRow("not a number") << 100.0 << 0.0 << 0.0 << qQNaN() << 0.0 << FlowAtZeroRoot::Offset << 0.0;
}

void tst_FlowConversion::pressureToFlow()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(double, pressure);
    QFETCH(double, reference);
    QFETCH(FlowAtZeroRoot, atZero);
    QFETCH(double, flow);
    QCOMPARE(round(jvl::ConvertPressure2Flow(law(a, b, c), pressure, reference, atZero), 1), flow);
}

void tst_FlowConversion::flowToPressure_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("flow");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("pressure");

    QTest::newRow("inverse of the law") << 14705.882352941177 << 0.0 << 0.0 << 100.0 << 0.0 << 0.68;
    QTest::newRow("with reference") << 14705.882352941177 << 0.0 << 0.0 << 50.0 << 1.0 << 1.17;
    // The inverse is ((flow - c)^2 - b) / a + reference: (15 - 5)^2 - 25 is 75, and 75 / 100 gives
    // 0.75.
    QTest::newRow("offsets") << 100.0 << 25.0 << 5.0 << 15.0 << 0.0 << 0.75;
    // Dividing by a slope of zero, or by one close to it as in the next row, has no useful result,
    // so the reference comes back unchanged.
    QTest::newRow("no slope gives the reference") << 0.0 << 5.0 << 0.0 << 50.0 << 2.5 << 2.5;
    QTest::newRow("tiny slope gives the reference") << 1e-7 << 5.0 << 0.0 << 50.0 << 2.5 << 2.5;
}

void tst_FlowConversion::flowToPressure()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(double, flow);
    QFETCH(double, reference);
    QFETCH(double, pressure);
    QCOMPARE(round(jvl::ConvertFlow2Pressure(law(a, b, c), flow, reference), 6), pressure);
}

void tst_FlowConversion::positionToFlow_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("maximumFlow");
    QTest::addColumn<double>("flow");

    QTest::newRow("middle") << 50.0 << 0.0 << 100.0 << 446.0 << 223.0;
    QTest::newRow("rounded to one decimal") << 33.3 << 0.0 << 100.0 << 10.0 << 3.3;
    QTest::newRow("below range") << -5.0 << 10.0 << 90.0 << 200.0 << 0.0;
    QTest::newRow("above range") << 120.0 << 10.0 << 90.0 << 200.0 << 200.0;
    // The position is scaled within its range: (30 - 10) / (90 - 10) is a quarter, and a quarter
    // of 200 is 50.
    QTest::newRow("offset range") << 30.0 << 10.0 << 90.0 << 200.0 << 50.0;
    // Equal limits would make the scaling divide by zero; the expected flow is 0.
    QTest::newRow("empty range") << 50.0 << 20.0 << 20.0 << 200.0 << 0.0;
}

void tst_FlowConversion::positionToFlow()
{
    QFETCH(double, position);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, maximumFlow);
    QFETCH(double, flow);
    // Compared without rounding here, because the conversion itself rounds: 3.33 must arrive as
    // 3.3.
    QCOMPARE(jvl::ConvertPosition2Flow(position, minimum, maximum, maximumFlow), flow);
}

void tst_FlowConversion::fit_data()
{
    // The six numbers are three pairs, pressure first and then flow. A negative decimals value
    // selects the comparison by six significant digits.
    QTest::addColumn<QVariantList>("table");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<int>("decimals");

    QTest::newRow("solids-spray default") << QVariantList{0.0, 0.0, 0.17, 50.0, 0.68, 100.0}
                                          << 14705.88 << 0.0 << 0.0 << 2;
    // The water-spray's coefficients as it starts.
    QTest::newRow("water-spray default") << QVariantList{0.0, 0.0, 1.32, 198.0, 5.95, 446.0}
                                         << 37158.3 << 618.076 << -24.8611 << -1;
}

void tst_FlowConversion::fit()
{
    QFETCH(QVariantList, table);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(int, decimals);

    FlowTable t;
    for (int i = 0; i < 6; ++i)
        t[i] = table.at(i).toDouble();
    FlowCoefficients k;
    QVERIFY(jvl::CalculateConversionCoefficients(t, k, FlowLogRange()));
    if (decimals >= 0) {
        QCOMPARE(round(k.a, decimals), a);
        // The expected b and c can be 0, where a relative comparison has no tolerance at all.
        // Adding 1 to both sides makes it an absolute one.
        QCOMPARE(round(k.b, decimals) + 1.0, b + 1.0);
        QCOMPARE(round(k.c, decimals) + 1.0, c + 1.0);
    } else {  // to the six digits shown
        QCOMPARE(QString::number(k.a, 'g', 6), QString::number(a, 'g', 6));
        QCOMPARE(QString::number(k.b, 'g', 6), QString::number(b, 'g', 6));
        QCOMPARE(QString::number(k.c, 'g', 6), QString::number(c, 'g', 6));
    }
    // The law holds at the three points, both ways.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(round(jvl::ConvertPressure2Flow(k, t[2 * i], 0.0), 6), t[2 * i + 1]);
        QCOMPARE(round(jvl::ConvertFlow2Pressure(k, t[2 * i + 1], 0.0), 6) + 1.0, t[2 * i] + 1.0);
    }
}

void tst_FlowConversion::refusedFit_data()
{
    QTest::addColumn<QVariantList>("table");
    QTest::addColumn<QString>("reason");

    // Evenly spaced points have no curvature, so no square-root law passes through them, although
    // both columns rise.
    QTest::newRow("points on one line") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 200.0}
                                        << QStringLiteral("lie on one line");
    QTest::newRow("two equal flows") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 100.0}
                                     << QStringLiteral("must both rise");
    QTest::newRow("pressures not rising") << QVariantList{0.0, 0.0, 1.0, 100.0, 1.0, 150.0}
                                          << QStringLiteral("must both rise");
    QTest::newRow("falling") << QVariantList{2.0, 200.0, 1.0, 100.0, 0.0, 0.0}
                             << QStringLiteral("must both rise");
}

void tst_FlowConversion::refusedFit()
{
    QFETCH(QVariantList, table);
    QFETCH(QString, reason);

    FlowTable t;
    for (int i = 0; i < 6; ++i)
        t[i] = table.at(i).toDouble();
    // Recognisable start values, so that the checks at the end show a refused fit leaves k as it
    // was.
    FlowCoefficients k = law(1.0, 2.0, 3.0);
    // Both messages are required: a message announced with ignoreMessage that never comes fails
    // the test. The reason separates a refusal for the right cause from any other.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^pressure->flow table: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reason));
    QVERIFY(!jvl::CalculateConversionCoefficients(t, k, FlowLogRange()));
    QCOMPARE(k.a, 1.0);
    QCOMPARE(k.b, 2.0);
    QCOMPARE(k.c, 3.0);
}

void tst_FlowConversion::tableFromValues()
{
    FlowTable t;
    JorvVArray values;
    for (double x : {0.0, 0.0, 0.17, 50.0, 0.68})
        values.append(x);
    // Five values are one short of a table. The sixth is then a text that is not a number, which
    // is refused as well until 100.0 replaces it.
    QVERIFY(!jvl::FlowTableFromValues(values, t));
    values.append(QStringLiteral("x"));
    QVERIFY(!jvl::FlowTableFromValues(values, t));
    values[5] = 100.0;
    QVERIFY(jvl::FlowTableFromValues(values, t));
    QCOMPARE(t[3], 50.0);
    QCOMPARE(t[5], 100.0);
}

// Runs with a core application and no display. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FlowConversion)
#include "tst_flowconversion.moc"
