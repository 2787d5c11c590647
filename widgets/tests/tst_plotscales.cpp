/*
 * Checks the scales of two plot widgets by two routes. One loads a value string into a new plot
 * and compares the string it then saves through savePropertiesSignal. The other shows a plot bound
 * to a published profile of 100 positions, sends mouse events to its axis widget and reads the
 * ends of the scale afterwards. The template helpers serve both plot classes, and the drag tests
 * need the subscription from showProfile() to stay alive while they run.
 */
#include "widgettestutil.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>

#include <QtTest/QtTest>

#include <qwt_scale_widget.h>

#include <memory>

using namespace widgettest;

namespace {

// The value string a plot saves now.
template <typename Plot>
QString savedNow(Plot &plot)
{
    // The string leaves the plot only as a signal argument, so the spy has to exist before the
    // save is asked for. With no signal the result is an empty string, which matches none of the
    // expected rows.
    QSignalSpy saved(&plot, SIGNAL(savePropertiesSignal(QString)));
    plot.saveWidgetProperties();
    return saved.isEmpty() ? QString() : saved.last().at(0).toString();
}

// Each call builds its own plot, so a setting left out of `value` shows the widget's default and
// not a leftover of an earlier load.
template <typename Plot>
QString loadedAndSaved(const QString &value)
{
    Plot plot;
    plot.loadWidgetProperties(value);
    return savedNow(plot);
}

// Sends a mouse event to an axis widget; what the axis ignores reaches the plot, as a
// real drag does.
void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the drag helpers need no event loop
    // between steps.
    QApplication::sendEvent(target, &event);
}

// A drag on one axis of a plot, from and to fractions of the axis widget's length.
void drag(QwtPlot &plot, int axisId, double from, double to, Qt::MouseButtons buttons)
{
    QwtScaleWidget *axis = plot.axisWidget(axisId);
    const bool horizontal = axisId == QwtPlot::xBottom;
    // Turns a fraction into a pixel halfway across the axis widget. The length less one makes 1.0
    // the last pixel: with a width of 501, 0.5 gives 250. On a vertical axis the fraction counts
    // from the top, so a rising fraction is a drag downwards.
    auto at = [&](double f) {
        const QRect r = axis->rect();
        return horizontal ? QPoint(qRound((r.width() - 1) * f), r.height() / 2)
                          : QPoint(r.width() / 2, qRound((r.height() - 1) * f));
    };
    // An event names one button as its cause, while `buttons` holds all that are down. With both
    // down, the left one is named.
    const Qt::MouseButton pressed = buttons.testFlag(Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
    // For a drag from 0.7 to 0.02 the press at 0.7 is followed by moves to 0.53, 0.36, 0.19 and
    // 0.02.
    sendMouse(axis, QEvent::MouseButtonPress, at(from), pressed, buttons);
    // Several steps, as a hand makes them; each recomputes from the press.
    for (int i = 1; i <= 4; ++i)
        sendMouse(axis, QEvent::MouseMove, at(from + (to - from) * i / 4.0), Qt::NoButton, buttons);
    // The state of a release no longer includes the released button, hence NoButton.
    sendMouse(axis, QEvent::MouseButtonRelease, at(to), pressed, Qt::NoButton);
}

// A plot on screen, bound to a profile of 100 positions published from a plug-in thread.
template <typename Plot>
std::unique_ptr<JorvWidgetSubscription> showProfile(PublisherThread &publisher, Plot &plot)
{
    // The profile is published before the plot is shown and bound. The caller has to hold the
    // returned subscription for as long as it uses the plot, and to check it for null.
    publisher.publish(QStringLiteral("Drag.Profile"), numbers(100),
                      UserDataProperty(QStringLiteral("profile"), 100, 1, QVariant::Double, false));
    plot.setNames(QStringLiteral("Drag.Profile"));
    plot.resize(600, 400);
    plot.show();
    // QVERIFY contains a plain return and cannot be used in a function with a result, so null
    // reports the failure to the caller.
    if (!QTest::qWaitForWindowExposed(&plot))
        return nullptr;
    return bind(&plot, QStringLiteral("Drag.Profile"));
}

bool onHalf(double v)
{
    // floor() rounds downwards, so this also holds below zero: -2.5 - (-3) is 0.5.
    return qFuzzyCompare(v - std::floor(v), 0.5);
}

} // namespace

// The scale settings of the trend plot and the zone histogram: the value string each
// keeps in its form's widget-properties file, and the scales dragged with the mouse.
class tst_PlotScales : public QObject
{
    Q_OBJECT

private slots:
    void trendPlotStrings_data();
    void trendPlotStrings();
    void histogramStrings_data();
    void histogramStrings();
    void flagSettersSignalAndSave();
    void mouseScaling_data();
    void mouseScaling();
    void sameStepAndCanvasDragsChangeNothing();
};

void tst_PlotScales::trendPlotStrings_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("saved");

    // The saved form has fixed key order and one decimal for the ends.
    const QString fresh = "minX:1.0,maxX:10.0,minY:0.0,maxY:100.0,autoscaleY:1,centeredX:0,reversedX:0";
    QTest::newRow("fresh widget") << "" << fresh;
    QTest::newRow("x range only") << "minX:3,maxX:8"
                                  << "minX:3.0,maxX:8.0,minY:0.0,maxY:100.0,autoscaleY:1,centeredX:0,reversedX:0";
    // autoscaleY is not in the loaded string, yet it goes from 1 to 0 because a y range was given.
    // The ends may come in either order, and -2.25 is saved as -2.3.
    QTest::newRow("y range switches auto-scaling off")
        << "maxY:50,minY:-2.25" << "minX:1.0,maxX:10.0,minY:-2.3,maxY:50.0,autoscaleY:0,centeredX:0,reversedX:0";
    // The y range alone would end auto-scaling; the autoscaleY:1 behind it has the last word. The
    // saved string writes the keys in this order too.
    QTest::newRow("auto-scaling after the y range stays on")
        << "minY:-5,maxY:5,autoscaleY:1" << "minX:1.0,maxX:10.0,minY:-5.0,maxY:5.0,autoscaleY:1,centeredX:0,reversedX:0";
    // minX and maxX are the start and the end of the axis, not the smaller and the larger value,
    // so 60 to 1 must not be sorted.
    QTest::newRow("reversed x keeps its ends in reversed order")
        << "minX:60.0,maxX:1.0,minY:0.0,maxY:100.0,autoscaleY:1,centeredX:0,reversedX:1"
        << "minX:60.0,maxX:1.0,minY:0.0,maxY:100.0,autoscaleY:1,centeredX:0,reversedX:1";
    QTest::newRow("flags in any order") << "reversedX:0,centeredX:1,autoscaleY:0"
                                        << "minX:1.0,maxX:10.0,minY:0.0,maxY:100.0,autoscaleY:0,centeredX:1,reversedX:0";
    // Only maxX:6 counts. "abc" is no number, "maxX:7:8" has one colon too many, "minX" has no
    // value, foo is unknown, and relativeY belongs to the histogram. The start therefore stays at
    // 1.0.
    QTest::newRow("malformed parts and unknown keys skipped")
        << "minX:abc,,maxX:7:8,foo:3,minX,maxX:6,relativeY:1"
        << "minX:1.0,maxX:6.0,minY:0.0,maxY:100.0,autoscaleY:1,centeredX:0,reversedX:0";
}

void tst_PlotScales::trendPlotStrings()
{
    QFETCH(QString, loaded);
    QFETCH(QString, saved);
    QCOMPARE(loadedAndSaved<JorvAnalogPlotWidget>(loaded), saved);
    QCOMPARE(loadedAndSaved<JorvAnalogPlotWidget>(saved), saved);  // round trip
    QVERIFY(!saved.contains(QLatin1Char(' ')));
}

void tst_PlotScales::histogramStrings_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("saved");

    // The histogram's ends lie half a position outside the first and last zone, so ten zones take
    // 0.5 to 10.5. Unlike the trend plot it starts with auto-scaling off, and it saves relativeY
    // as an eighth key.
    QTest::newRow("fresh widget")
        << "" << "minX:0.5,maxX:10.5,minY:0.0,maxY:100.0,autoscaleY:0,centeredX:0,reversedX:0,relativeY:0";
    QTest::newRow("zones and relative display")
        << "minX:0.5,maxX:60.5,relativeY:1"
        << "minX:0.5,maxX:60.5,minY:0.0,maxY:100.0,autoscaleY:0,centeredX:0,reversedX:0,relativeY:1";
    QTest::newRow("reversed, y range")
        << "minX:60.5,maxX:0.5,minY:-10.0,maxY:10.0,autoscaleY:0,centeredX:1,reversedX:1,relativeY:0"
        << "minX:60.5,maxX:0.5,minY:-10.0,maxY:10.0,autoscaleY:0,centeredX:1,reversedX:1,relativeY:0";
}

void tst_PlotScales::histogramStrings()
{
    QFETCH(QString, loaded);
    QFETCH(QString, saved);
    QCOMPARE(loadedAndSaved<JorvHistogramWidget>(loaded), saved);
    // A saved string has to load back to itself, or settings would drift with every load and save.
    QCOMPARE(loadedAndSaved<JorvHistogramWidget>(saved), saved);
}

void tst_PlotScales::flagSettersSignalAndSave()
{
    JorvAnalogPlotWidget plot;
    // The spies are created after the plot, so signals from its construction are not counted.
    QSignalSpy saved(&plot, SIGNAL(savePropertiesSignal(QString)));
    QSignalSpy reversed(&plot, SIGNAL(reversedX(bool)));
    QSignalSpy autoScale(&plot, SIGNAL(autoScaleY(bool)));

    plot.setReversedX(false);  // unchanged: signalled, not saved
    QCOMPARE(reversed.count(), 1);
    QCOMPARE(saved.count(), 0);
    // Reversing swaps the ends, 1 to 10 becoming 10 to 1, and saves once.
    plot.setReversedX(true);
    QCOMPARE(plot.minimumX(), 10.0);
    QCOMPARE(plot.maximumX(), 1.0);
    QCOMPARE(saved.count(), 1);

    // Setting a y range by call turns auto-scaling off just as loading one does, and announces it
    // with autoScaleY(false).
    plot.setMinMaxY(0, 50);
    QVERIFY(!plot.autoScaleY());
    QCOMPARE(autoScale.count(), 1);
    QCOMPARE(autoScale.last().at(0).toBool(), false);
    QCOMPARE(saved.last().at(0).toString(),
             QStringLiteral("minX:10.0,maxX:1.0,minY:0.0,maxY:50.0,autoscaleY:0,centeredX:0,reversedX:1"));

    // The histogram's y range keeps a 5 % margin for the picker and emits nothing.
    JorvHistogramWidget histogram;
    QSignalSpy histogramAutoScale(&histogram, SIGNAL(autoScaleY(bool)));
    histogram.setMinMaxY(-10, 10);
    QCOMPARE(histogramAutoScale.count(), 0);
    // minimumY() gives the -10 that was set; the margin does not show in the reported range.
    QCOMPARE(histogram.minimumY(), -10.0);
}

void tst_PlotScales::mouseScaling_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<double>("from");   // fractions of the axis widget's length
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("lower");  // NaN: not checked
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("minWidth");
    QTest::addColumn<double>("maxWidth");

    const double any = qQNaN();
    // The column type is int and QTest compares types exactly, so the enum values are stored as
    // int or cast in the rows.
    const int x = QwtPlot::xBottom;
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    // 100 array positions shown from 1 to 100; y from 0 to 100.
    QTest::newRow("x zoomed in as far as it goes: the position under the press")
        << x << right << 0.7 << 0.02 << any << any << 1.0 << 1.0;
    // The start is fixed at 0.5 here, while the end is left open and the width only has to lie
    // between 140 and 200.
    QTest::newRow("x zoomed out never below 0.5") << x << right << 0.5 << 0.98 << 0.5 << any << 140.0 << 200.0;
    // Moving keeps the width of 100 - 1 = 99, so a start held at 0.5 puts the end at 99.5.
    QTest::newRow("x moved right stops at 0.5") << x << left << 0.3 << 0.98 << 0.5 << 99.5 << 99.0 << 99.0;
    // With 100 positions the highest start is 100 - 99 + 0.5 = 1.5, and the end is then 100.5.
    QTest::newRow("x moved left stops at limit - width + 0.5") << x << left << 0.7 << 0.02 << 1.5 << 100.5 << 99.0 << 99.0;
    // The centre of 0 to 100 is 50, so a range of 1 runs from 49.5 to 50.5.
    QTest::newRow("y zoomed in to a range of 1 around the centre")
        << int(QwtPlot::yLeft) << right << 0.2 << 0.98 << 49.5 << 50.5 << 1.0 << 1.0;
    QTest::newRow("both buttons leave the ends") << x << (left | right) << 0.5 << 0.9 << 1.0 << 100.0 << 99.0 << 99.0;
}

void tst_PlotScales::mouseScaling()
{
    QFETCH(int, axis);
    QFETCH(int, buttons);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, minWidth);
    QFETCH(double, maxWidth);

    PublisherThread publisher;
    JorvAnalogPlotWidget plot;
    auto subscription = showProfile(publisher, plot);
    QVERIFY(subscription);
    // The trend plot takes its x end from the bound profile; the x rows rely on this start.
    QCOMPARE(plot.maximumX(), 100.0);
    // Fixes the y range the y row starts from and switches auto-scaling off. It comes before the
    // spy, because this call saves the string as well.
    plot.setMinMaxY(0, 100);

    QSignalSpy saved(&plot, SIGNAL(savePropertiesSignal(QString)));
    drag(plot, axis, from, to, Qt::MouseButtons(buttons));
    QVERIFY(!saved.isEmpty());  // every drag step saves the string

    const bool isX = axis == QwtPlot::xBottom;
    const double gotLower = isX ? plot.minimumX() : plot.minimumY();
    const double gotUpper = isX ? plot.maximumX() : plot.maximumY();
    if (!qIsNaN(lower))
        QCOMPARE(gotLower, lower);
    if (!qIsNaN(upper))
        QCOMPARE(gotUpper, upper);
    QVERIFY2(gotUpper - gotLower >= minWidth && gotUpper - gotLower <= maxWidth,
             qPrintable(QStringLiteral("%1 .. %2").arg(gotLower).arg(gotUpper)));
    // With both buttons the ends stay at 1 and 100, which are whole positions, so that row is left
    // out of the half check.
    if (isX && buttons != int(Qt::LeftButton | Qt::RightButton)) {
        // Whole array positions fall between the ends.
        QVERIFY(onHalf(gotLower));
        QVERIFY(onHalf(gotUpper));
    }
}

void tst_PlotScales::sameStepAndCanvasDragsChangeNothing()
{
    PublisherThread publisher;
    JorvHistogramWidget plot;
    auto subscription = showProfile(publisher, plot);
    QVERIFY(subscription);
    // The same profile ends at 100.5 here and at 100.0 on the trend plot.
    QCOMPARE(plot.maximumX(), 100.5);

    QSignalSpy saved(&plot, SIGNAL(savePropertiesSignal(QString)));
    QWidget *canvas = plot.canvas();
    // A left drag across the canvas must not touch the scales; only the axis widgets react to it.
    sendMouse(canvas, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseMove, QPoint(300, 50), Qt::NoButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, QPoint(300, 50), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(saved.count(), 0);

    // Two moves to one pixel: one step, one change.
    QwtScaleWidget *axis = plot.axisWidget(QwtPlot::xBottom);
    const int y = axis->height() / 2;
    // Pressed in the middle and moved to a quarter of the width, well clear of both edges. The
    // second move repeats the first one's position and so must save nothing more.
    sendMouse(axis, QEvent::MouseButtonPress, QPoint(axis->width() / 2, y), Qt::LeftButton, Qt::LeftButton);
    sendMouse(axis, QEvent::MouseMove, QPoint(axis->width() / 4, y), Qt::NoButton, Qt::LeftButton);
    sendMouse(axis, QEvent::MouseMove, QPoint(axis->width() / 4, y), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    // Still 100.5 - 0.5 = 100.
    QCOMPARE(plot.maximumX() - plot.minimumX(), 100.0);  // moved, not zoomed
}

QTEST_MAIN(tst_PlotScales)
#include "tst_plotscales.moc"
