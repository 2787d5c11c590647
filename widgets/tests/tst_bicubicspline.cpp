/*
 * Checks the spline class on small images held row after row in flat arrays. The usual path has
 * two steps: ImageToCoefficients turns the samples into coefficients in place, then
 * InterpolatedValue reads those coefficients with the same width, height and degree.
 * Transformation is tested as one call from samples to output image. Results are mostly compared
 * within 1e-9, while a refused call must return false or 0.0.
 */
#include <jorvwidgets/jorvbicubicspline.h>

#include <QtTest/QtTest>

#include <cmath>

using Array = JorvBiCubicSpline::Array;

namespace {

// A smooth-ish test image with some structure, row after row.
Array image(int width, int height)
{
    Array values;
    for (int y = 0; y < height; ++y) {
        // Sample (x, y) lands at index y * width + x, the order the checks below rely on. The
        // remainder term jumps between neighbours, so the image is no plain smooth surface.
        for (int x = 0; x < width; ++x)
            values.append(std::sin(x * 0.9) * 10.0 + y * y - 3.0 * x * y + ((x + 2 * y) % 3));
    }
    return values;
}

} // namespace

// Interpolation with B-splines of degrees 2 to 9: the spline passes through the samples,
// mirrors at the borders and refuses other degrees.
class tst_BiCubicSpline : public QObject
{
    Q_OBJECT

private slots:
    void passesThroughTheSamples_data();
    void passesThroughTheSamples();
    void singleSampleAndMirror();
    void refusals();
    void transformationSizesItsOutput();
};

void tst_BiCubicSpline::passesThroughTheSamples_data()
{
    QTest::addColumn<int>("degree");
    for (int degree = 2; degree <= 9; ++degree)
        QTest::addRow("degree %d", degree) << degree;
}

void tst_BiCubicSpline::passesThroughTheSamples()
{
    QFETCH(int, degree);
    const int width = 9;
    const int height = 6;
    const Array samples = image(width, height);
    Array coefficients = samples;
    JorvBiCubicSpline spline;
    QVERIFY(spline.ImageToCoefficients(coefficients, width, height, degree));
    // The conversion overwrites its array, so the samples are kept apart; equal arrays would mean
    // that nothing was filtered.
    QVERIFY(coefficients != samples);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double value = spline.InterpolatedValue(coefficients, width, height, x, y, degree);
            QVERIFY2(std::fabs(value - samples[y * width + x]) < 1e-9,
                     qPrintable(QStringLiteral("(%1, %2): %3 for %4").arg(x).arg(y).arg(value).arg(samples[y * width + x])));
        }
    }
    // Between samples the spline stays within the neighbourhood's range.
    const double between = spline.InterpolatedValue(coefficients, width, height, 4.5, 2.5, degree);
    // The four samples around (4.5, 2.5) run from about -44 to -22, so these limits only catch
    // gross overshoot.
    QVERIFY(between > -60 && between < 60);
}

void tst_BiCubicSpline::singleSampleAndMirror()
{
    JorvBiCubicSpline spline;
    Array one{7.25};
    QVERIFY(spline.ImageToCoefficients(one, 1, 1, 3));
    QCOMPARE(one.at(0), 7.25);
    QCOMPARE(spline.InterpolatedValue(one, 1, 1, 0.3, -4.0, 3), 7.25);

    // Width 5: x = -1 takes the samples of x = 1, x = 5 those of x = 3.
    const Array row{1.0, 4.0, -2.0, 8.0, 3.0};
    Array coefficients = row;
    QVERIFY(spline.ImageToCoefficients(coefficients, 5, 1, 3));
    QVERIFY(std::fabs(spline.InterpolatedValue(coefficients, 5, 1, -1.0, 0.0, 3) - row[1]) < 1e-9);
    QVERIFY(std::fabs(spline.InterpolatedValue(coefficients, 5, 1, 5.0, 0.0, 3) - row[3]) < 1e-9);
    // Mirroring about sample 0 makes the curve even there, so positions between samples must agree
    // as well.
    QCOMPARE(spline.InterpolatedValue(coefficients, 5, 1, -0.4, 0.0, 3),
             spline.InterpolatedValue(coefficients, 5, 1, 0.4, 0.0, 3));
}

void tst_BiCubicSpline::refusals()
{
    JorvBiCubicSpline spline;
    const Array samples = image(4, 3);
    for (int degree : {1, 10}) {
        Array copy = samples;
        QVERIFY(!spline.ImageToCoefficients(copy, 4, 3, degree));
        // A refused image must stay as it was: a half-finished filter would leave values that are
        // neither samples nor coefficients.
        QCOMPARE(copy, samples);
        QCOMPARE(spline.InterpolatedValue(samples, 4, 3, 1.0, 1.0, degree), 0.0);
    }
    QCOMPARE(spline.InterpolatedValue(samples, 4, 3, qQNaN(), 1.0, 3), 0.0);
    Array wrongSize = samples;
    QVERIFY(!spline.ImageToCoefficients(wrongSize, 5, 3, 3));  // not 5 x 3 values
    // The array holds 4 x 3 = 12 values where 5 x 3 would need 15, so reading is refused too.
    QCOMPARE(spline.InterpolatedValue(samples, 5, 3, 1.0, 1.0, 3), 0.0);
}

void tst_BiCubicSpline::transformationSizesItsOutput()
{
    JorvBiCubicSpline spline;
    const Array samples = image(6, 4);
    Array input = samples;
    Array output;  // empty: the transformation sizes it
    QVERIFY(spline.Transformation(input, 6, 4, 3, output, 0.0, 0.0, 0.0, 0.0, 0.0, 1));
    QCOMPARE(output.size(), 24);
    for (int i = 0; i < 24; ++i)
        QVERIFY(std::fabs(output[i] - samples[i]) < 1e-9);

    // Shifted one column: the first column comes from outside and is masked.
    input = samples;
    // Row 0 moves right by one: output[1] takes samples[0], and output[0] has no source column.
    // The input was refilled so that this call starts from samples, whatever the first one left
    // there.
    QVERIFY(spline.Transformation(input, 6, 4, 3, output, 0.0, 1.0, 0.0, 0.0, 0.0, 1));
    QCOMPARE(output[0], 0.0);
    QVERIFY(std::fabs(output[1] - samples[0]) < 1e-9);
}

QTEST_MAIN(tst_BiCubicSpline)
#include "tst_bicubicspline.moc"
