/*
 * Tests the zone histogram with live tags and with simulated mouse input. The data tests publish
 * tags from PublisherThread objects, bind the widget to them and read the drawn series back,
 * mainly through bars() and symbolFor(). Positions count from 0 while zones count from 1, so
 * position 4 is zone 5. The values present at binding can be checked at once; later updates are
 * waited for with QTRY_COMPARE. In the picker test data also flows back, from a mouse drag through
 * the widget to the publisher.
 */
#include "widgettestutil.h"

#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvplotpicker.h>

#include <QtTest/QtTest>

#include <qwt_column_symbol.h>
#include <qwt_text.h>

#include <memory>

using namespace widgettest;

namespace {

UserDataProperty profileProperty(int columns, int rows = 1)
{
    return UserDataProperty(QStringLiteral("profile"), columns, rows, QVariant::Double, false);
}

JorvVArray doubles(const QVector<double> &values)
{
    JorvVArray array;
    for (double v : values)
        array.append(QVariant(v));
    return array;
}

// A null series gives an empty list, so a missing series shows up as a failed comparison instead
// of a crash.
QVector<double> bars(const JorvHistogram *series)
{
    QVector<double> heights;
    for (size_t i = 0; series && i < series->dataSize(); ++i)
        heights.append(series->sample(int(i)).value);
    return heights;
}

QBrush fill(const QwtColumnSymbol *symbol)
{
    // Qwt fills a column's box with the Window brush of the symbol's palette, so that role holds
    // the bar colour.
    return symbol->palette().brush(QPalette::Window);
}

// The position is rounded to a whole pixel, so the value the widget reads back can differ a little
// from the one asked for. sendEvent() delivers at once: the event has been handled when this
// returns.
void sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPoint point = pos.toPoint();
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The zone histogram shows live profiles as bars by zone, with mode and state brushes,
// a relative display around the mean, row selection and a picker that writes values.
class tst_Histogram : public QObject
{
    Q_OBJECT

private slots:
    void barsModesAndStates();
    void relativeMean_data();
    void relativeMean();
    void rowSelection();
    void pickerWrites_data();
    void pickerWrites();
    void pickerGridZeroRefused();
    void publisherGoesAway();
};

void tst_Histogram::barsModesAndStates()
{
    PublisherThread profile;
    profile.publish(QStringLiteral("Pm.Act.Profile"), numbers(60, 1), profileProperty(60));
    PublisherThread modes;
    JorvVArray flags;
    for (int i = 0; i < 60; ++i)
        flags.append(QVariant(i == 2 || i == 3));
    modes.publish(QStringLiteral("Pm.Act.Mode"), flags);
    PublisherThread states;
    // Four states for 60 zones: the zones after the fourth have none and keep their mode or plain
    // fill.
    states.publish(QStringLiteral("Pm.Act.State"), JorvVArray{QVariant(false), QVariant(false), QVariant(false), QVariant(true)});

    JorvHistogramWidget plot;
    plot.setColor1(Qt::darkBlue);
    plot.setModeBrush(QBrush(Qt::green));
    plot.setStateBrush(QBrush(Qt::magenta));
    plot.setNames(QStringLiteral(".Act.Profile"));
    plot.setModeName(QStringLiteral(".Act.Mode"));
    plot.setStateName(QStringLiteral(".Act.State"));
    // The bind positions follow the names: the profile is 0, then come mode and state. The
    // subscriptions are declared after the widget, so they are destroyed before it.
    auto s0 = bind(&plot, QStringLiteral("Pm.Act.Profile"), 0);
    auto s1 = bind(&plot, QStringLiteral("Pm.Act.Mode"), 1);
    auto s2 = bind(&plot, QStringLiteral("Pm.Act.State"), 2);

    const JorvHistogram *series = plot.series(0);
    QCOMPARE(int(series->dataSize()), 60);
    // Zone n spans n - 0.5 to n + 0.5 without its upper edge, so neighbouring bars do not overlap.
    QCOMPARE(series->sample(59).interval, QwtInterval(59.5, 60.5, QwtInterval::ExcludeMaximum));
    QCOMPARE(bars(series).last(), 60.0);
    QCOMPARE(plot.minimumX(), 0.5);
    QCOMPARE(plot.maximumX(), 60.5);
    QCOMPARE(fill(series->symbolFor(0)), QBrush(QColor(Qt::darkBlue)));
    QCOMPARE(fill(series->symbolFor(2)), QBrush(Qt::green));    // zone 3: mode
    QCOMPARE(fill(series->symbolFor(3)), QBrush(Qt::magenta));  // zone 4: the state wins
    // This compares symbol pointers: zones without a mark share one symbol.
    QCOMPARE(series->symbolFor(4), series->symbolFor(0));

    modes.update(QVariant(false), 2);
    QTRY_COMPARE(series->symbolFor(2), series->symbolFor(0));

    // Without a mode brush the mode flags change nothing.
    JorvHistogramWidget plain;
    plain.setNames(QStringLiteral(".Act.Profile"));
    plain.setModeName(QStringLiteral(".Act.Mode"));
    auto p0 = bind(&plain, QStringLiteral("Pm.Act.Profile"), 0);
    auto p1 = bind(&plain, QStringLiteral("Pm.Act.Mode"), 1);
    QCOMPARE(plain.series(0)->symbolFor(3), plain.series(0)->symbolFor(0));
}

void tst_Histogram::relativeMean_data()
{
    QTest::addColumn<QVector<double>>("profile");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("ignoreZeros");
    QTest::addColumn<double>("baseline");
    QTest::addColumn<QVector<double>>("bars");

    const QVector<double> gappy{0, 0, 5, 7, 0, 6, 0};
    // The first and last non-zero values are 5 and 6, so four zones count: (5 + 7 + 0 + 6) / 4 =
    // 4.5. The zeros outside that span are drawn at the mean, the one inside stays 0.
    QTest::newRow("zeros between the first and last value count")
        << gappy << true << true << 4.5 << QVector<double>{4.5, 4.5, 5, 7, 0, 6, 4.5};
    QTest::newRow("every zone counts") << gappy << true << false << 18.0 / 7 << gappy;
    QTest::newRow("not centred: ignore zeros does nothing") << gappy << false << true << 0.0 << gappy;
    QTest::newRow("no value: no mean") << QVector<double>{0, 0, 0} << true << true << 0.0 << QVector<double>{0, 0, 0};
    // Leaving out 200000 gives (3 + 5) / 2 = 4; both it and the zero at the end are drawn at the
    // mean.
    QTest::newRow("values beyond 100000 are left out")
        << QVector<double>{200000, 3, 5, 0} << true << true << 4.0 << QVector<double>{4, 3, 5, 4};
}

void tst_Histogram::relativeMean()
{
    QFETCH(QVector<double>, profile);
    QFETCH(bool, centred);
    QFETCH(bool, ignoreZeros);
    QFETCH(double, baseline);
    QFETCH(QVector<double>, bars);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Profile"), doubles(profile), profileProperty(profile.size()));
    JorvHistogramWidget plot;
    // Sets a scale 100 wide before the data arrive; with a mean of 4.5 it must move to -45.5 ..
    // 54.5.
    plot.setMinMaxY(-50, 50);
    plot.setBaselineCentered(centred);
    plot.setIgnoreZeros(ignoreZeros);
    auto subscription = bind(&plot, QStringLiteral("Pm.Profile"));

    QCOMPARE(plot.baseline(), baseline);
    // The fetched local variable bars hides the helper function, hence the leading colons.
    QCOMPARE(::bars(plot.series(0)), bars);
    // A new mean moves the left scale to centre on it, keeping its width.
    QCOMPARE((plot.minimumY() + plot.maximumY()) / 2, baseline);
    QCOMPARE(plot.maximumY() - plot.minimumY(), 100.0);
}

void tst_Histogram::rowSelection()
{
    PublisherThread matrix;
    matrix.publish(QStringLiteral("Pm.Matrix"), numbers(120), profileProperty(40, 3));
    PublisherThread row;
    row.publish(QStringLiteral("Pm.Row"), JorvVArray{QVariant(2)});

    JorvHistogramWidget plot;
    plot.setNames(QStringLiteral("Pm.Matrix;Pm.Row"));
    auto s0 = bind(&plot, QStringLiteral("Pm.Matrix"), 0);
    QCOMPARE(bars(plot.series(0)).first(), 0.0);
    auto s1 = bind(&plot, QStringLiteral("Pm.Row"), 1);
    QCOMPARE(plot.shownRow(), 2);
    QCOMPARE(bars(plot.series(0)).size(), 40);
    // Row r starts at index r * 40, so a first bar of 80 tells that row 2 is shown.
    QCOMPARE(bars(plot.series(0)).first(), 80.0);
    QVERIFY(!plot.series(1));  // a row number draws no series of its own

    row.update(QVariant(7));  // clamped to the last row
    row.update(QVariant(1));
    QTRY_COMPARE(bars(plot.series(0)).first(), 40.0);
}

void tst_Histogram::pickerWrites_data()
{
    QTest::addColumn<double>("grid");
    QTest::addColumn<double>("releaseZone");
    QTest::addColumn<double>("stored");  // at position 4 after the release

    // 12.4 / 0.5 = 24.8 rounds to 25, and 25 * 0.5 = 12.5.
    QTest::newRow("grid 0.5 rounds 12.4 to 12.5") << 0.5 << 5.0 << 12.5;
    QTest::newRow("grid 1 rounds 12.4 to 12") << 1.0 << 5.0 << 12.0;
    QTest::newRow("a release beside the bar still writes") << 0.5 << 6.0 << 12.5;
    QTest::newRow("a release far from the bar restores it") << 0.5 << 9.0 << 10.0;
}

void tst_Histogram::pickerWrites()
{
    QFETCH(double, grid);
    QFETCH(double, releaseZone);
    QFETCH(double, stored);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Setpoints"), doubles(QVector<double>(10, 10.0)), profileProperty(10));
    JorvHistogramWidget plot;
    plot.resize(600, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    auto subscription = bind(&plot, QStringLiteral("Pm.Setpoints"));
    plot.setMinMaxY(0, 20);
    plot.setPickerGrid(grid);
    plot.setPickerActive(true);
    // at() converts through the plot's current scales, so the new y limits are applied by a replot
    // before a position is computed.
    plot.replot();

    QWidget *canvas = plot.canvas();
    auto at = [&](double zone, double value) {
        return QPointF(plot.transform(QwtPlot::xBottom, zone), plot.transform(QwtPlot::yLeft, value));
    };
    sendMouse(canvas, QEvent::MouseButtonPress, at(5, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseMove, at(5, 10.1), Qt::NoButton, Qt::LeftButton);  // grabs the bar
    // A pixel is about 0.06 here: 12.4 stays clear of the rounding boundaries.
    sendMouse(canvas, QEvent::MouseMove, at(5, 12.4), Qt::NoButton, Qt::LeftButton);
    const double dragged = qRound(12.4 / grid) * grid;
    QCOMPARE(plot.values(0).at(4), dragged);
    // The text gives the held zone and its value; the point passed in, (1, 1), does not matter
    // while a bar is held.
    QCOMPARE(plot.picker()->trackerTextF(QPointF(1, 1)).text(), QStringLiteral("5: %1").arg(dragged));
    // The drag goes on sideways before the release: zone 6 is still close enough to the bar of
    // zone 5, while zone 9 is not and brings back 10.
    sendMouse(canvas, QEvent::MouseMove, at(releaseZone, 12.4), Qt::NoButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, at(releaseZone, 12.4), Qt::LeftButton, Qt::NoButton);

    QCOMPARE(plot.values(0).at(4), stored);
    QCOMPARE(plot.picker()->fixedZone(), -1);
    (void)publisher.values();  // a write request has reached the publisher's thread
    QCOMPARE(publisher.value(4).toDouble(), stored);
    QCOMPARE(publisher.value(3).toDouble(), 10.0);
    // The drawn series may follow the stored values later, so it is waited for.
    QTRY_COMPARE(plot.series(0)->sample(4).value, stored);
}

void tst_Histogram::pickerGridZeroRefused()
{
    JorvHistogramWidget plot;
    plot.setObjectName(QStringLiteral("zones"));
    plot.setPickerGrid(0.25);
    // This has to stand before the call: it swallows the expected warning, and Qt Test fails the
    // function if that warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JorvHistogramWidget: \\*\\*\\* zones: picker grid 0 refused")));
    plot.setPickerGrid(0);
    QCOMPARE(plot.pickerGrid(), 0.25);
}

void tst_Histogram::publisherGoesAway()
{
    // Held by pointer so that it can be destroyed in the middle of the test while the widget and
    // its subscription live on.
    auto publisher = std::make_unique<PublisherThread>();
    publisher->publish(QStringLiteral("Pm.Gone"), numbers(5), profileProperty(5));
    JorvHistogramWidget plot;
    auto subscription = bind(&plot, QStringLiteral("Pm.Gone"));
    publisher.reset();
    QTRY_COMPARE(plot.statusColor(), QColor(Qt::red));
    // The last bars stay after the publisher is gone; the status colour and the tool tip report
    // the loss.
    QCOMPARE(bars(plot.series(0)), (QVector<double>{0, 1, 2, 3, 4}));
    QCOMPARE(plot.toolTip(), QStringLiteral("*** publisher <Pm.Gone> down ***"));
}

QTEST_MAIN(tst_Histogram)
#include "tst_histogram.moc"
