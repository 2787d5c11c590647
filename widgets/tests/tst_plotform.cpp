/*
 * Publishes three 60-element arrays as tags, puts a trend plot and a histogram on one form, binds
 * them to the tags and saves a picture of the result. The publishers are declared before the form
 * and the subscriptions after it, so at the end the subscriptions go first, then the form with its
 * plots, then the publishers.
 */
#include "widgettestutil.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>

#include <QtWidgets/QVBoxLayout>
#include <QtTest/QtTest>

#include <cmath>

using namespace widgettest;

// A trend plot and a zone histogram bound to live tags, saved as a picture into the build
// tree (build/screenshots/) so their look can be reviewed.
class tst_PlotForm : public QObject
{
    Q_OBJECT

private slots:
    void plotsOnOneForm();
};

void tst_PlotForm::plotsOnOneForm()
{
    JorvVArray measured;
    JorvVArray target;
    JorvVArray modes;
    for (int i = 0; i < 60; ++i) {
        // A sine of height 12 around 50 plus a sawtooth from 0 to 4.8 keeps the values between 38
        // and 66.8, well inside the fixed 0 to 100 axis of the histogram. For i = 9 it gives about
        // 50 + 11.97 + 1.6 = 63.57.
        measured.append(QVariant(50.0 + 12.0 * std::sin(i / 6.0) + (i % 7) * 0.8));
        target.append(QVariant(50.0));
        // True for the last eight elements, 52 to 59.
        modes.append(QVariant(i >= 52));
    }
    const UserDataProperty profile(QStringLiteral("CD profile"), 60, 1, QVariant::Double, false);
    PublisherThread measuredTag;
    measuredTag.publish(QStringLiteral("Pm.Cd.Measured"), measured, profile);
    PublisherThread targetTag;
    targetTag.publish(QStringLiteral("Pm.Cd.Target"), target, profile);
    PublisherThread modeTag;
    modeTag.publish(QStringLiteral("Pm.Cd.ZoneMode"), modes);

    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *trend = new JorvAnalogPlotWidget;
    trend->setObjectName(QStringLiteral("trend"));
    trend->setCanvasBackground(QBrush(Qt::black));
    trend->setNames(QStringLiteral("Pm.Cd.Measured;Pm.Cd.Target"));
    trend->setXAxisTitle(QStringLiteral("zone"));
    auto *zones = new JorvHistogramWidget;
    zones->setObjectName(QStringLiteral("zones"));
    zones->setColor1(QColor(70, 130, 180));
    zones->setModeBrush(QBrush(Qt::yellow));
    zones->setNames(QStringLiteral("Pm.Cd.Measured"));
    zones->setModeName(QStringLiteral(".Cd.ZoneMode"));
    zones->setMinMaxY(0, 100);
    zones->setXAxisTitle(QStringLiteral("zone"));
    layout->addWidget(trend);
    layout->addWidget(zones);

    // The subscriptions are held in locals so that they last past the screenshot.
    auto a = bind(trend, QStringLiteral("Pm.Cd.Measured"), 0);
    auto b = bind(trend, QStringLiteral("Pm.Cd.Target"), 1);
    auto c = bind(zones, QStringLiteral("Pm.Cd.Measured"), 0);
    auto d = bind(zones, QStringLiteral("Pm.Cd.ZoneMode"), 1);

    form.resize(640, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Two names separated by a semicolon make two curves.
    QCOMPARE(trend->curveNames().size(), 2);
    QCOMPARE(int(zones->series(0)->dataSize()), 60);

    QVERIFY(guitest::saveScreenshot(&form, QStringLiteral("plots")));
}

QTEST_MAIN(tst_PlotForm)
#include "tst_plotform.moc"
