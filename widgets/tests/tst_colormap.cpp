/*
 * Tests the colour map at two levels. JorvSpectrogramData is built directly over small arrays to
 * check cell positions, colour range and spline. The widget tests with data publish a tag from a
 * PublisherThread, bind the widget to it and compare the flat history array and the image made
 * from it. In an image that is not centred, array index row * columns + column appears at x =
 * column + 1, y = row + 1. Updates sent after binding arrive later, so the tests wait for them
 * with QTRY_COMPARE.
 */
#include "widgettestutil.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvcolormapwidget.h>
#include <jorvwidgets/jorvspectrogramdata.h>

#include <QtTest/QtTest>

#include <qwt_scale_div.h>

#include <cmath>
#include <memory>

using namespace widgettest;
using Array = JorvBiCubicSpline::Array;

namespace {

QString savedNow(JorvColorMapWidget &map)
{
    // The spy must exist before the save, since the property string arrives through this signal.
    // The last emission counts; a null string means that none came.
    QSignalSpy saved(&map, SIGNAL(savePropertiesSignal(QString)));
    map.saveWidgetProperties();
    return saved.isEmpty() ? QString() : saved.last().at(0).toString();
}

JorvVArray profile(int n, double base)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(base + i));
    return values;
}

} // namespace

// The colour map draws a matrix tag or the history of a profile tag as an image, with its
// colour range scaled from the data or kept from stored limits.
class tst_ColorMap : public QObject
{
    Q_OBJECT

private slots:
    void intervals_data();
    void intervals();
    void colourRange();
    void splineLeavesEmptyEdgesOut();
    void matrixTag();
    void profileHistory();
    void propertyStrings_data();
    void propertyStrings();
    void screenshot();
};

void tst_ColorMap::intervals_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QwtInterval>("x");
    QTest::addColumn<QwtInterval>("y");

    // A cell is one unit wide around its number, so 20 columns cover 0.5 to 20.5. The upper edge
    // is pulled in by 1e-6.
    QTest::newRow("cells on 1 .. columns and 1 .. rows")
        << 10 << 20 << false << false << QwtInterval(0.5, 20.5 - 1e-6) << QwtInterval(0.5, 10.5 - 1e-6);
    QTest::newRow("centred") << 10 << 20 << true << false << QwtInterval(-10, 10 - 1e-6) << QwtInterval(-5, 5 - 1e-6);
    QTest::newRow("centred, odd columns") << 10 << 21 << true << false << QwtInterval(-10.5, 10.5 - 1e-6)
                                          << QwtInterval(-5, 5 - 1e-6);
    // Reversed, the interval runs downwards: its minimum, 4.5 - 1e-6, is larger than its maximum,
    // 0.5.
    QTest::newRow("reversed x") << 2 << 4 << false << true << QwtInterval(4.5 - 1e-6, 0.5) << QwtInterval(0.5, 2.5 - 1e-6);
}

void tst_ColorMap::intervals()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, centred);
    QFETCH(bool, reversed);
    QFETCH(QwtInterval, x);
    QFETCH(QwtInterval, y);

    Array values(rows * columns);
    std::fill(values.begin(), values.end(), 1.0);
    // After the array and its size come the colour limits, then the flags for auto-scale,
    // centring, reversed x, ignoring zeros and spline.
    JorvSpectrogramData data(&values, rows, columns, 0, 100, false, centred, reversed, false, false);
    const QwtInterval gotX = data.interval(Qt::XAxis);
    const QwtInterval gotY = data.interval(Qt::YAxis);
    QCOMPARE(gotX.minValue(), x.minValue());
    QCOMPARE(gotX.maxValue(), x.maxValue());
    QCOMPARE(gotY.minValue(), y.minValue());
    QCOMPARE(gotY.maxValue(), y.maxValue());
    // The cell of row 1, column 2 holds value index 1 * columns + 2 wherever the image stands.
    values[columns + 2] = 42.0;
    // The centre of column 2 is 3.0 normally; with 20 columns centred it is 2.5 - 10 = -7.5.
    // Reversing x changes the interval but not this lookup.
    const double cellX = centred ? 2.5 - columns * 0.5 : 3.0;
    const double cellY = centred ? 1.5 - rows * 0.5 : 2.0;
    QCOMPARE(data.value(cellX, cellY), 42.0);
}

void tst_ColorMap::colourRange()
{
    Array values{1.0, 2.0, 3.0};
    JorvSpectrogramData automatic(&values, 1, 3, 0, 100, true, false, false, false, false);
    QCOMPARE(automatic.interval(Qt::ZAxis).minValue(), 2.0 - 2.2);
    QCOMPARE(automatic.interval(Qt::ZAxis).maxValue(), 2.0 + 2.2);

    Array withZeros{0.0, 1.0, 2.0, 0.0, 3.0};
    // The two zeros would pull the mean from 2 to 1.2 and the minimum to 0. Getting the same lower
    // limit as for 1, 2, 3 shows that they are skipped.
    JorvSpectrogramData ignoring(&withZeros, 1, 5, 0, 100, true, false, false, true, false);
    QCOMPARE(ignoring.interval(Qt::ZAxis).minValue(), 2.0 - 2.2);

    Array constant{5.0, 5.0};
    JorvSpectrogramData flat(&constant, 1, 2, 0, 100, true, false, false, false, false);
    QCOMPARE(flat.interval(Qt::ZAxis).maxValue(), 6.0);  // never narrower than one unit

    JorvSpectrogramData fixed(&values, 1, 3, 10, 10.5, false, false, false, false, false);
    QCOMPARE(fixed.interval(Qt::ZAxis).minValue(), 10.0);
    QCOMPARE(fixed.interval(Qt::ZAxis).maxValue(), 11.0);
}

void tst_ColorMap::splineLeavesEmptyEdgesOut()
{
    // Two rows of six columns; the first and last columns hold nothing, a hole at (1, 3).
    Array values{0, 4, 5, 6, 7, 0,
                 0, 4, 5, 0, 7, 0};
    JorvSpectrogramData data(&values, 2, 6, 0, 10, false, false, false, true, true);
    QCOMPARE(data.firstColumn(), 1);
    QCOMPARE(data.lastColumn(), 4);
    QCOMPARE(data.firstRow(), 0);
    QCOMPARE(data.lastRow(), 1);
    // Zero cells keep their raw value; filled cells lie on the spline through their values.
    QCOMPARE(data.value(1.0, 1.0), 0.0);
    // This is the hole, index 1 * 6 + 3 = 9. It lies inside the filled columns 1 to 4, so cutting
    // off the empty edges is not enough to keep it at 0.
    QCOMPARE(data.value(4.0, 2.0), 0.0);
    QVERIFY(std::fabs(data.value(3.0, 1.0) - 5.0) < 1e-9);
    QVERIFY(std::fabs(data.value(5.0, 2.0) - 7.0) < 1e-9);
    // Between cells the image is smooth: neither cell's raw value.
    const double between = data.value(3.5, 1.0);
    QVERIFY(between > 5.0 && between < 6.0);
}

void tst_ColorMap::matrixTag()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Matrix"), profile(200, 1),
                      UserDataProperty(QStringLiteral("matrix"), 20, 10, QVariant::Double, false));
    JorvColorMapWidget map;
    QSignalSpy splineState(&map, SIGNAL(biCubicSpline(bool)));
    auto subscription = bind(&map, QStringLiteral("Pm.Matrix"));

    QCOMPARE(map.columns(), 20);
    QCOMPARE(map.rows(), 10);
    QCOMPARE(map.history().size(), 200);
    QCOMPARE(map.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.5);
    QCOMPARE(map.axisScaleDiv(QwtPlot::xBottom).upperBound(), 20.5 - 1e-6);
    QCOMPARE(map.axisScaleDiv(QwtPlot::yLeft).upperBound(), 10.5 - 1e-6);
    QCOMPARE(splineState.count(), 1);  // the first update tells the flags' states
    QVERIFY(map.imageData());
    // Auto-scale: the stored limits follow the data and are not saved.
    const QwtInterval z = map.imageData()->interval(Qt::ZAxis);
    QCOMPARE(map.minimumZ(), z.minValue());
    QCOMPARE(map.axisScaleDiv(QwtPlot::yRight).upperBound(), z.maxValue());

    // Index 21 in a matrix of 20 columns is row 1, column 1, which the image shows at (2, 2).
    publisher.update(QVariant(500.0), 21);
    QTRY_COMPARE(map.history().at(21), 500.0);
    QCOMPARE(map.imageData()->value(2.0, 2.0), 500.0);

    // A fixed range below one unit is widened and its maximum stored and saved.
    QSignalSpy saved(&map, SIGNAL(savePropertiesSignal(QString)));
    // Both limits are set while auto-scale is still on. Once it is switched off they are the range
    // in force, with the maximum moved from 10.5 to 11 and the minimum kept.
    map.setMinimumZ(10);
    map.setMaximumZ(10.5);
    map.setAutoScaleZ(false);
    QCOMPARE(map.maximumZ(), 11.0);
    QVERIFY(saved.last().at(0).toString().startsWith(QStringLiteral("minZ:10.0,maxZ:11.0,autoscaleZ:0")));

    publisher.remove();
    QTRY_COMPARE(map.statusColor(), QColor(Qt::red));
    QCOMPARE(map.history().at(21), 500.0);
}

void tst_ColorMap::profileHistory()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Profile"), profile(30, 0));
    JorvColorMapWidget map;
    // The depth is set before binding, so the row count is already 5 when the first profile
    // arrives.
    map.setHistoryDepth(5);
    auto subscription = bind(&map, QStringLiteral("Pm.Profile"));
    QCOMPARE(map.rows(), 5);
    QCOMPARE(map.columns(), 30);

    // Profile i starts at 100 * i, so a value tells its profile and column: 329 would be column 29
    // of profile 3.
    for (int i = 1; i <= 4; ++i)
        publisher.update(profile(30, 100 * i));
    QTRY_COMPARE(map.history().at(0), 400.0);  // the newest profile in row 0 (y = 1)
    QCOMPARE(map.history().size(), 150);
    QCOMPARE(map.history().at(4 * 30), 0.0);   // the first one in row 4
    QCOMPARE(map.history().at(4 * 30 + 29), 29.0);
    QCOMPARE(map.history().at(30), 300.0);
    QCOMPARE(map.imageData()->value(1.0, 1.0), 400.0);
    QCOMPARE(map.imageData()->value(30.0, 5.0), 29.0);

    // One more pushes the first profile out.
    publisher.update(profile(30, 500));
    // The rows now start at 500, 400, 300, 200 and 100; the profile starting at 0 has left row 4.
    QTRY_COMPARE(map.history().at(0), 500.0);
    QCOMPARE(map.history().at(4 * 30), 100.0);
}

void tst_ColorMap::propertyStrings_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("saved");

    QTest::newRow("fresh widget") << "" << "minZ:0.0,maxZ:100.0,autoscaleZ:1,contour:0,spline:0,centeredXY:0,reversedX:0";
    QTest::newRow("fixed colour range") << "maxZ:40,minZ:-12.5,autoscaleZ:0"
                                        << "minZ:-12.5,maxZ:40.0,autoscaleZ:0,contour:0,spline:0,centeredXY:0,reversedX:0";
    // The unknown key and the bare "spline" at the end are passed over: the earlier spline:1 still
    // stands.
    QTest::newRow("flags") << "contour:1,spline:1,centeredXY:1,reversedX:1,bogus:1,spline"
                           << "minZ:0.0,maxZ:100.0,autoscaleZ:1,contour:1,spline:1,centeredXY:1,reversedX:1";
}

void tst_ColorMap::propertyStrings()
{
    QFETCH(QString, loaded);
    QFETCH(QString, saved);
    JorvColorMapWidget map;
    map.loadWidgetProperties(loaded);
    QCOMPARE(savedNow(map), saved);
    JorvColorMapWidget again;
    // Loading the saved string into a second widget must give the same string again, so settings
    // survive a round trip.
    again.loadWidgetProperties(saved);
    QCOMPARE(savedNow(again), saved);
    QVERIFY(!saved.contains(QLatin1Char(' ')));
}

void tst_ColorMap::screenshot()
{
    // A profile history with a moving streak and a hole, drawn smoothed.
    JorvVArray first;
    for (int c = 0; c < 40; ++c)
        first.append(QVariant(50.0 + 20.0 * std::sin(c / 5.0)));
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Cd.Profile"), first);
    JorvColorMapWidget map;
    map.setObjectName(QStringLiteral("colourMap"));
    map.setHistoryDepth(30);
    map.setBiCubicSpline(true);
    map.setXAxisTitle(QStringLiteral("zone"));
    map.setYAxisTitle(QStringLiteral("scan"));
    map.resize(640, 420);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    auto subscription = bind(&map, QStringLiteral("Pm.Cd.Profile"));
    // The first profile and these 29 scans fill the 30 rows. From scan to scan the sine moves one
    // column to the left while the spike of 25 moves one to the right.
    for (int scan = 1; scan < 30; ++scan) {
        JorvVArray values;
        for (int c = 0; c < 40; ++c)
            values.append(QVariant(50.0 + 20.0 * std::sin((c + scan) / 5.0) + (c == (scan % 40) ? 25.0 : 0.0)));
        publisher.update(values);
    }
    // This is column 0 of the last scan. Its spike sits at column 29, so the sine alone is
    // expected here.
    QTRY_COMPARE(map.history().at(0), 50.0 + 20.0 * std::sin(29 / 5.0));

    QVERIFY(guitest::saveScreenshot(&map, QStringLiteral("colourmap")));
}

QTEST_MAIN(tst_ColorMap)
#include "tst_colormap.moc"
