/*
 * Checks the curves JorvAnalogPlotWidget draws for its tags, from first delivery to unbinding.
 * Each test publishes arrays from a PublisherThread, binds the plot to them by name and index, and
 * reads the curves back point by point. The first delivery is checked directly after bind; later
 * updates and the publisher's removal are awaited because they start in another thread.
 */
#include "widgettestutil.h"

#include <jorvwidgets/jorvanalogplotwidget.h>

#include <QtTest/QtTest>

#include <qwt_text.h>

#include <memory>
#include <vector>

using namespace widgettest;

namespace {

// An unknown name gives an empty vector, so a missing curve fails the comparison instead of
// dereferencing null.
QVector<double> curveValues(const JorvAnalogPlotWidget &plot, const QString &name)
{
    QVector<double> values;
    if (const JorvAnalogPlotWidget::Node *node = plot.curve(name)) {
        for (int i = 0; i < node->points(); ++i)
            values.append(node->yAt(i));
    }
    return values;
}

} // namespace

// The trend plot draws one curve per live tag, published from a plug-in's thread.
class tst_TrendPlot : public QObject
{
    Q_OBJECT

private slots:
    void curvesFollowTags();
    void updates_data();
    void updates();
    void coloursRepeatPastTheSixth();
    void publisherGoesAwayAndCloses();
};

void tst_TrendPlot::curvesFollowTags()
{
    PublisherThread a;
    a.publish(QStringLiteral("Pm.Profile.A"), numbers(10));
    PublisherThread b;
    // The second argument is the first value: B runs from 5 to 24 and is longer than A, so the two
    // x ranges can be told apart.
    b.publish(QStringLiteral("Pm.Profile.B"), numbers(20, 5));

    JorvAnalogPlotWidget plot;
    QVERIFY(plot.curve(QStringLiteral("AnalogPlot")));  // the placeholder, until tags arrive
    // These names lack the leading "Pm"; once bound, the curves go by the full names of their
    // subscriptions.
    plot.setNames(QStringLiteral(".Profile.A;.Profile.B"));
    auto sa = bind(&plot, QStringLiteral("Pm.Profile.A"), 0);
    auto sb = bind(&plot, QStringLiteral("Pm.Profile.B"), 1);

    QCOMPARE(plot.curveNames(), (QStringList{"Pm.Profile.A", "Pm.Profile.B"}));
    const JorvAnalogPlotWidget::Node *curveA = plot.curve(QStringLiteral("Pm.Profile.A"));
    QCOMPARE(curveA->pen().color(), QColor(Qt::blue));
    QCOMPARE(curveA->title().text(), QStringLiteral("Pm.Profile.A"));  // the legend text
    QCOMPARE(plot.curve(QStringLiteral("Pm.Profile.B"))->pen().color(), QColor(Qt::red));
    QCOMPARE(curveValues(plot, QStringLiteral("Pm.Profile.B")).first(), 5.0);
    // The last first update sets the x range: positions count from 1.
    QCOMPARE(plot.minimumX(), 1.0);
    QCOMPARE(plot.maximumX(), 20.0);
    // Ten points at x 1 to 10 with the values 0 to 9 give this rectangle.
    QCOMPARE(curveA->boundingRect(), QRectF(QPointF(1, 0), QPointF(10, 9)));

    // Position 3 held 5 + 3 = 8 before, so the zero can only come from the text that does not
    // convert.
    b.update(QVariant(QStringLiteral("not a number")), 3);
    QTRY_COMPARE(curveValues(plot, QStringLiteral("Pm.Profile.B")).at(3), 0.0);
}

void tst_TrendPlot::updates_data()
{
    QTest::addColumn<int>("windowIndex");
    QTest::addColumn<int>("windowCount");
    QTest::addColumn<int>("at");
    QTest::addColumn<QVector<double>>("update");
    QTest::addColumn<QVector<double>>("curve");

    const QVector<double> three{100, 101, 102};
    // Three values from position 5 replace 5, 6 and 7; the points on both sides stay.
    QTest::newRow("inside: only its positions change")
        << 0 << 0 << 5 << three << QVector<double>{0, 1, 2, 3, 4, 100, 101, 102, 8, 9};
    // Position 9 plus three values makes 12 points. The old values 0 to 8 are not carried over
    // into the longer curve.
    QTest::newRow("past the end: longer, the rest zero")
        << 0 << 0 << 9 << three << QVector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 101, 102};
    // The window holds position 6 alone. The update starts at 5, so its second value, 101, is the
    // one that lands there.
    QTest::newRow("cut to the window") << 6 << 1 << 5 << three << QVector<double>{0, 1, 2, 3, 4, 5, 101, 7, 8, 9};
    // The window covers positions 0 and 1, while the update covers 5 to 7.
    QTest::newRow("outside the window: nothing") << 0 << 2 << 5 << three << QVector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}

void tst_TrendPlot::updates()
{
    QFETCH(int, windowIndex);
    QFETCH(int, windowCount);
    QFETCH(int, at);
    QFETCH(QVector<double>, update);
    QFETCH(QVector<double>, curve);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("Pm.Trend"), numbers(10));
    JorvAnalogPlotWidget plot;
    plot.setIndex(windowIndex);
    plot.setCount(windowCount);
    auto subscription = bind(&plot, QStringLiteral("Pm.Trend"));
    // The first update draws the whole array, whatever the window.
    QCOMPARE(curveValues(plot, QStringLiteral("Pm.Trend")), (QVector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    JorvVArray values;
    for (double v : update)
        values.append(QVariant(v));
    publisher.update(values, at);
    (void)publisher.values();  // the update has left the publisher's thread
    QTRY_COMPARE(curveValues(plot, QStringLiteral("Pm.Trend")), curve);
}

void tst_TrendPlot::coloursRepeatPastTheSixth()
{
    // Locals are destroyed in reverse order, so the plot goes first, then the subscriptions, then
    // the publishers they listen to.
    std::vector<std::unique_ptr<PublisherThread>> publishers;
    std::vector<std::unique_ptr<JorvWidgetSubscription>> subscriptions;
    JorvAnalogPlotWidget plot;
    QStringList names;
    for (int i = 0; i < 7; ++i)
        names << QStringLiteral("Pm.Tag%1").arg(i);
    plot.setNames(names.join(QLatin1Char(';')));
    for (int i = 0; i < 7; ++i) {
        publishers.push_back(std::make_unique<PublisherThread>());
        publishers.back()->publish(names.at(i), numbers(4));
        subscriptions.push_back(bind(&plot, names.at(i), i));
    }
    // Six colours are handed out by index; the seventh curve, index 6, starts again with blue.
    const QList<QColor> expected{Qt::blue, Qt::red, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white, Qt::blue};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(plot.curve(names.at(i))->pen().color(), expected.at(i));
}

void tst_TrendPlot::publisherGoesAwayAndCloses()
{
    auto publisher = std::make_unique<PublisherThread>();
    publisher->publish(QStringLiteral("Pm.Gone"), numbers(5));
    JorvAnalogPlotWidget plot;
    auto subscription = bind(&plot, QStringLiteral("Pm.Gone"));
    // The colour is taken while the publisher is alive and serves as the reference for the
    // recovery below.
    const QColor valid = plot.statusColor();
    QVERIFY(valid != QColor(Qt::red));

    // Removing the publication changes the status colour and tool tip, but the curve keeps its
    // last values.
    publisher->remove();
    QTRY_COMPARE(plot.statusColor(), QColor(Qt::red));
    QCOMPARE(plot.toolTip(), QStringLiteral("*** publisher <Pm.Gone> down ***"));
    QCOMPARE(curveValues(plot, QStringLiteral("Pm.Gone")), (QVector<double>{0, 1, 2, 3, 4}));

    // Closing drops the curves; the publisher's return draws them again.
    QSignalSpy saved(&plot, SIGNAL(savePropertiesSignal(QString)));
    // Closing emits the properties signal once, so the spy has to exist before it.
    plot.close();
    QCOMPARE(saved.count(), 1);
    QVERIFY(plot.curveNames().isEmpty());
    // The subscription outlives the closing, so publishing under the same name reaches the plot
    // without another bind. Three values from 7 cannot be mistaken for the old five.
    publisher->publish(QStringLiteral("Pm.Gone"), numbers(3, 7));
    QTRY_COMPARE(curveValues(plot, QStringLiteral("Pm.Gone")), (QVector<double>{7, 8, 9}));
    QTRY_COMPARE(plot.statusColor(), valid);

    // Unbinding drops the tag's curve.
    plot.setJorvSubscription(nullptr, 0);
    QVERIFY(plot.curveNames().isEmpty());
    QCOMPARE(plot.getName(0), QString());
}

QTEST_MAIN(tst_TrendPlot)
#include "tst_trendplot.moc"
