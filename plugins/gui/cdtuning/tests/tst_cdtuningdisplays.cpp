// The Adaption and Bending pages: the plain check boxes kept in step with the plots, the
// newest correlation coefficient, the clear button, the slice-lip group; and a language
// switch with the real catalogues that leaves page, choices and trend plots as they were.
#include "cdtuningfixture.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcolormapwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTabWidget>

#include <cmath>
#include <memory>

using cdtutest::CdTuningForm;
using guitest::FakeTag;
using guitest::boolWrites;

namespace {

// Object name of the map in the form; the lookups go by this string, so renaming the widget there
// breaks the tests that use it.
const char *const ColorMap = "jorvColorMapModelSensorCorrelation";

// The trend plots and their tags.
const QList<QPair<const char *, QStringList>> &trendPlots()
{
    // The order of the tags within a row matters: the language test joins them with ";CD1" and
    // compares the result with the plot's name property, so Upper must stay ahead of UpperRaw.
    static const QList<QPair<const char *, QStringList>> plots{
        {"jorvAnalogPlotCdControlCorrelationTrendCoeff", {".CdControl.Correlation.Trend.Coeff"}},
        {"jorvAnalogPlotCdControlCorrelationTrendUpper", {".CdControl.Correlation.Trend.Upper", ".CdControl.Correlation.Trend.UpperRaw"}},
        {"jorvAnalogPlotCdControlCorrelationTrendLower", {".CdControl.Correlation.Trend.Lower", ".CdControl.Correlation.Trend.LowerRaw"}},
        {"jorvAnalogPlotCdControlCorrelationTrendGain", {".CdControl.Correlation.Trend.Gain", ".CdControl.Correlation.Trend.GainRaw"}},
    };
    return plots;
}

// Index 0 holds the newest value and the other entries stay at 20.0, so a reader that takes the
// wrong end of the array shows 20 instead of the expected number.
JorvVArray trend(double newest)
{
    JorvVArray values = guitest::cd::filled(guitest::cd::TrendEntries, 20.0);
    values[0] = newest;
    return values;
}

// Empty when every trend plot shows the newest value just published to each of its tags.
QString trendFault(CdTuningForm &cd, double newest)
{
    // Publishes to one tag at a time and stops at the first curve that does not follow, naming
    // plot and tag. Callers pass a new number on each call, since a curve that had stopped
    // updating would still match a repeated one. Exact comparison is fine because the numbers
    // used, such as 1.0 and 2.0, pass through unrounded.
    for (const auto &plot : trendPlots()) {
        for (const QString &tag : plot.second) {
            cd.publish(qPrintable(tag), trend(newest));
            const auto *curve = cd.find<JorvAnalogPlotWidget>(plot.first)->curve(QStringLiteral("CD1") + tag);
            // The null test comes first, so a curve that is missing under the tag's full name is
            // reported as a fault rather than dereferenced.
            if (!curve || curve->points() != guitest::cd::TrendEntries || curve->yAt(0) != newest)
                return QStringLiteral("%1 does not follow %2").arg(QLatin1String(plot.first), tag);
        }
    }
    return QString();
}

} // namespace

// Each test builds its own form on the stack, so widgets and recorded writes start afresh. Plot
// settings saved by one test can still reach a later one, which is why tests compare with the
// state they find or set it themselves.
class tst_CdTuningDisplays : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // Adaption page

    // Each two-way pair: a click sets the plot, the plot's own change sets the box back.
    void checkBoxesFollowTheirPlots_data()
    {
        // The setting column is the name of a Qt property on the plot, read and set through the
        // meta-object system, so it must match the declared property letter by letter.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("plot");
        QTest::addColumn<QString>("setting");
        QTest::newRow("contour") << "checkBoxModelSensorCorrelationShowContour" << ColorMap << "showContour";
        QTest::newRow("spline") << "checkBoxModelSensorCorrelationBiCubicSpline" << ColorMap << "biCubicSpline";
        QTest::newRow("auto-scale Z") << "checkBoxModelSensorCorrelationAutoScaleZ" << ColorMap << "autoScaleZ";
        QTest::newRow("delta auto-scale Y") << "checkBoxAdaptionModelSensorDeltaAutoScaleY"
                                            << "jorvAnalogPlotModelSensorDelta" << "autoScaleY";
        QTest::newRow("correlation auto-scale Y") << "checkBoxAdaptionModelSensorCorrelationAutoScaleY"
                                                  << "jorvAnalogPlotModelSensorCorrelation" << "autoScaleY";
    }
    void checkBoxesFollowTheirPlots()
    {
        QFETCH(QString, box);
        QFETCH(QString, plot);
        QFETCH(QString, setting);
        CdTuningForm cd;
        auto *check = cd.find<QCheckBox>(qPrintable(box));
        QWidget *target = cd.find<QWidget>(qPrintable(plot));
        // Kept in a local variable because constData() points into it and is used down to the last
        // setProperty call.
        const QByteArray property = setting.toLatin1();
        // Bound, the box shows what the plot does (a plot that restores its settings sets it).
        const bool initially = check->isChecked();
        QCOMPARE(target->property(property.constData()).toBool(), initially);
        check->click();
        QCOMPARE(target->property(property.constData()).toBool(), !initially);
        // setProperty returns true only for a declared property, so a misspelt setting fails here
        // instead of quietly creating a dynamic one. Going back to the initial value also tests
        // the direction from plot to box.
        QVERIFY(target->setProperty(property.constData(), initially));
        QCOMPARE(check->isChecked(), initially);
        // Settling before the count gives a write set off by the clicks time to be recorded; these
        // settings belong to the display and must not reach the control.
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void gridBoxSwitchesBothDirections()
    {
        CdTuningForm cd;
        auto *grid = cd.find<QCheckBox>("checkBoxModelSensorCorrelationShowGrid");
        auto *map = cd.find<JorvColorMapWidget>(ColorMap);
        // The toggles below rely on this starting state: the first click has to switch the grid
        // off and the second on again.
        QVERIFY(grid->isChecked());
        // One box drives both grid directions, so both are checked after each click; a connection
        // lost for X or Y alone would otherwise go unnoticed.
        grid->click();
        QVERIFY(!map->gridX());
        QVERIFY(!map->gridY());
        grid->click();
        QVERIFY(map->gridX());
        QVERIFY(map->gridY());
        // Nothing sets the grid box back.
        map->enableX(false);
        QVERIFY(grid->isChecked());
    }

    void mapAutoScaleOffUnticksItsBoxAndWritesNothing()
    {
        CdTuningForm cd;
        // Set on the map itself rather than by a click, so only the path from the map back to the
        // box can untick it.
        cd.find<JorvColorMapWidget>(ColorMap)->setAutoScaleZ(false);
        QVERIFY(!cd.find<QCheckBox>("checkBoxModelSensorCorrelationAutoScaleZ")->isChecked());
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void maximumShowsTheNewestCoefficient()
    {
        CdTuningForm cd;
        auto *maximum = cd.find<JorvLabelWidget>("jorvLabelCorrelationMaximum");
        // The label rounds to one decimal: 47.26 becomes 47.3. The second value, 8.0, shows that
        // the trailing zero is kept and that the label follows later publications too.
        cd.publish(".CdControl.Correlation.Trend.Coeff", trend(47.26));
        QCOMPARE(maximum->text(), QStringLiteral("47.3"));
        cd.publish(".CdControl.Correlation.Trend.Coeff", trend(8.0));
        QCOMPARE(maximum->text(), QStringLiteral("8.0"));
    }

    void clearTrendsHeldDownWritesTrueOnce()
    {
        // Holding the button is one true and letting go is one false. The move and the second
        // press without a release between them must add nothing, or the control would be told to
        // clear again while the button is down.
        CdTuningForm cd;
        cd.showPage("tabAdaption", "tabWidgetAdaption", 2);
        auto *push = cd.find<JorvPushButtonWidget>("jorvPushButtonClearCorrelationTrends");
        QTest::mousePress(push, Qt::LeftButton);
        QVERIFY(cd.cd().waitForWrites(1));
        QTest::mouseMove(push, QPoint(5, 5));
        QTest::mousePress(push, Qt::LeftButton);
        cd.cd().settle();
        // Filtered by tag here, while the last check takes the writes of all tags; together they
        // show that nothing but this tag was written.
        QCOMPARE(boolWrites(cd.cd().writes(QStringLiteral(".CdControl.Correlation.Trend.Clear"))), QList<bool>{true});
        QTest::mouseRelease(push, Qt::LeftButton);
        QVERIFY(cd.cd().waitForWrites(2));
        QCOMPARE(boolWrites(cd.cd().writes()), (QList<bool>{true, false}));
    }

    void screenshots()
    {
        CdTuningForm cd;
        JorvVArray model;
        JorvVArray sensor;
        // The model is a bell with its peak of 1 at databox 50. The sensor is a slightly wider
        // bell of height 0.9 centred on 52 with a small ripple, so the two curves can be told
        // apart in the picture.
        for (int k = 0; k < guitest::cd::Databoxes; ++k) {
            model.append(std::exp(-std::pow((k - 50) / 6.0, 2)));
            sensor.append(0.9 * std::exp(-std::pow((k - 52) / 7.0, 2)) + 0.05 * std::sin(k));
        }
        cd.publish(".CdControl.ModelDelta.Array", model);
        cd.publish(".CdControl.SensorDelta.Array", sensor);
        cd.publish(".CdControl.ModelDelta.Filtered", model);
        cd.publish(".CdControl.SensorDelta.Filtered", sensor);
        JorvVArray coefficients;
        // Filled row by row, as one flat array. The peak of 100 lies at row 11, column 9, off the
        // diagonal, so a map that swapped rows and columns would show it in another place.
        for (int r = 0; r < guitest::cd::CorrelationSize; ++r) {
            for (int c = 0; c < guitest::cd::CorrelationSize; ++c)
                coefficients.append(100.0 * std::exp(-(std::pow(r - 11, 2) + std::pow(c - 9, 2)) / 30.0));
        }
        cd.publish(".CdControl.Correlation.CoeffMatrix", coefficients);
        // An earlier test may have left the map's saved scaling fixed.
        cd.find<JorvColorMapWidget>(ColorMap)->setAutoScaleZ(true);
        cd.showPage("tabAdaption", "tabWidgetAdaption", 1);
        // The adaption page as pictured: the filtered deltas' curves hold the published arrays.
        for (const char *tag : {".CdControl.ModelDelta.Filtered", ".CdControl.SensorDelta.Filtered"}) {
            // Curves are looked up by the full tag name, instance included, not by the suffix used
            // for publishing.
            const auto *curve = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotModelSensorCorrelation")
                                    ->curve(QStringLiteral("CD1") + QLatin1String(tag));
            QVERIFY2(curve, tag);
            QCOMPARE(curve->points(), guitest::cd::Databoxes);
            // The array to compare with is chosen from the tag name: "Model" in the tag means the
            // model bell, otherwise the sensor one.
            const JorvVArray &shown = QLatin1String(tag).contains(QLatin1String("Model")) ? model : sensor;
            QCOMPARE(curve->yAt(50), shown.at(50).toDouble());
        }
        cdtutest::saveScreenshot(cd.form(), QStringLiteral("adaption"));

        // Must come before the page is shown and checked: the bending group is visible only for
        // certain actuator types, and 4 is one of them.
        cd.publish(".CdControl.ActuatorType", 4);
        JorvVArray geometry;
        // Ten points per zone and ten more, which makes 110 for ten zones, the number the geometry
        // curve is expected to hold in the test of the point counts.
        for (int i = 0; i < 10 * guitest::cd::Zones + 10; ++i)
            geometry.append(std::sin(i / 20.0));
        cd.publish(".Actuator.SliceLip.Geometry", geometry);
        JorvVArray bending;
        for (int z = 0; z < guitest::cd::Zones; ++z)
            bending.append(-std::sin(z / 2.0) * 0.01);
        cd.publish(".Actuator.SliceLip.Bending", bending);
        cd.showPage("tabBending");
        // The bending page as pictured: shown for a slice-lip head box, with the bending curve.
        QVERIFY(cd.find<QWidget>("jorvAnalogPlotSliceLipBending")->isVisible());
        const auto *bendingCurve = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotSliceLipBending")
                                       ->curve(QStringLiteral("CD1.Actuator.SliceLip.Bending"));
        QVERIFY(bendingCurve);
        QCOMPARE(bendingCurve->points(), guitest::cd::Zones);
        // Zone 3 is compared because its value, about -0.00998, differs from zero; zone 0 gives
        // sin(0) and would also match a curve filled with zeros.
        QCOMPARE(bendingCurve->yAt(3), bending.at(3).toDouble());
        cdtutest::saveScreenshot(cd.form(), QStringLiteral("bending"));
    }

    // Bending page

    void bendingFollowsTheActuatorType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shown");
        // The types with a true flag show the bending group and the others hide it; types from
        // both sides are listed so that neither answer can come from a fixed state.
        QTest::newRow("0 steam box") << 0 << false;
        QTest::newRow("4 slice-lip head box") << 4 << true;
        QTest::newRow("5 dilution head box") << 5 << false;
        QTest::newRow("9 coat weight slice-lip") << 9 << true;
        QTest::newRow("10 thermal die bolts") << 10 << true;
    }
    void bendingFollowsTheActuatorType()
    {
        QFETCH(int, type);
        QFETCH(bool, shown);
        CdTuningForm cd;
        cd.publish(".CdControl.ActuatorType", type);
        // isVisible() is true only when every parent is shown as well, so the page has to be
        // current before the plots are checked.
        cd.showPage("tabBending");
        // isHidden() reports the group's own flag, whatever page is current, so this tests the
        // reaction to the type itself.
        QCOMPARE(cd.find<JorvGroupBoxWidget>("jorvGroupBoxSliceLipBending")->isHidden(), !shown);
        for (const char *plot : {"jorvAnalogPlotSliceLipGeometry", "jorvAnalogPlotSliceLipBending"})
            QCOMPARE(cd.find<QWidget>(plot)->isVisible(), shown);
        // The header lies outside the group and stays for every type. It also proves that the page
        // is on screen, so plots that are not visible were hidden by the type and not by the page.
        QVERIFY(cd.find<QWidget>("labelBendingHeaderTitle")->isVisible());
    }

    void tenZonesGiveGeometryAndBendingPoints()
    {
        CdTuningForm cd;
        // Nothing is published here, so the numbers come from the fixture's default tags: 10 * 10
        // + 10 geometry points and one bending point for each of the ten zones.
        const QList<QPair<const char *, int>> plots{{"Geometry", 110}, {"Bending", 10}};
        for (const auto &plot : plots) {
            const auto *curve = cd.find<JorvAnalogPlotWidget>(qPrintable(QStringLiteral("jorvAnalogPlotSliceLip") + QLatin1String(plot.first)))
                                    ->curve(QStringLiteral("CD1.Actuator.SliceLip.") + QLatin1String(plot.first));
            QVERIFY(curve);
            QCOMPARE(curve->points(), plot.second);
        }
    }

    // The whole form

    void languageSwitchKeepsTabChoicesAndTrends()
    {
        CdTuningForm cd;
        auto *tabs = cd.find<QTabWidget>("tabWidgetCdTuning");
        // Pages away from their starting index are chosen, because a retranslation that reset the
        // tabs to their first page would not be noticed there.
        tabs->setCurrentIndex(8);
        cd.find<QTabWidget>("tabWidgetAdaption")->setCurrentIndex(3);
        cd.publish(".CdControl.Correlation.Model", 1);
        cd.publish(".CdControl.Optimization.Mode", 3);
        cd.publish(".Scanner.Profile.Mode", 2);
        // The first three combo boxes hold a published choice other than 0. The last two are left
        // alone and must stay at 0, so both a lost choice and a stray one are caught.
        const QList<QPair<const char *, int>> combos{{"jorvComboBoxCorrelationModel", 1},
                                                     {"jorvComboBoxCdControlOptimizationMode", 3},
                                                     {"jorvComboBoxScannerProfileMode", 2},
                                                     {"jorvComboBoxActuatorOffsheetZonesMode", 0},
                                                     {"jorvComboBoxCdControlAveragingMode", 0}};
        QVERIFY(trendFault(cd, 1.0).isEmpty());
        // Taken before any catalogue is installed, so the English round is compared with the
        // form's own source text.
        const QString english = tabs->tabText(0);
        int round = 0;
        std::unique_ptr<QTranslator> previous;
        // German, English and German again: this tests leaving a translation as well as entering
        // one, and a second entry after the widgets have been retranslated.
        for (const char *language : {"de", "en", "de"}) {
            // installTranslator does not take ownership, so the catalogue must live for as long as
            // it is installed; previous holds it until the next round.
            auto catalogue = std::make_unique<QTranslator>();
            QVERIFY(catalogue->load(QStringLiteral(":/translations/cdtuninggui_%1.qm").arg(QLatin1String(language))));
            // The new catalogue goes in before the old one comes out. Qt searches the latest one
            // first, so the form changes straight from one language to the other without a stretch
            // of source text in between.
            QApplication::installTranslator(catalogue.get());
            if (previous)
                QApplication::removeTranslator(previous.get());
            // The assignment destroys the old catalogue, which is why it is removed from the
            // application first.
            previous = std::move(catalogue);
            const bool german = QLatin1String(language) == QLatin1String("de");
            // The language change reaches the widgets through posted events, so the first text is
            // polled; the checks after it read at once.
            QTRY_COMPARE(tabs->tabText(0), german ? QStringLiteral("Allgemein") : english);
            QCOMPARE(cd.find<JorvComboBoxWidget>("jorvComboBoxCdControlOptimizationMode")->currentText(),
                     german ? QStringLiteral("Maximum-Optimierung") : QStringLiteral("Maximum optimization"));
            QCOMPARE(cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotCdControlCorrelationTrendGain")->yAxisTitle(),
                     german ? QStringLiteral("Verstärkung") : QStringLiteral("Gain"));
            QCOMPARE(tabs->currentIndex(), 8);
            QCOMPARE(cd.find<QTabWidget>("tabWidgetAdaption")->currentIndex(), 3);
            for (const auto &combo : combos) {
                auto *box = cd.find<JorvComboBoxWidget>(combo.first);
                QCOMPARE(box->currentIndex(), combo.second);
                QVERIFY2(!box->currentText().isEmpty(), combo.first);
            }
            // The binding lives in the name property, so a retranslation that touched it would cut
            // the plot off. For the upper trend the text is the two full tag names, Upper and
            // UpperRaw, joined by a semicolon.
            for (const auto &plot : trendPlots())
                QCOMPARE(cd.find<QWidget>(plot.first)->property("name").toString(),
                         QStringLiteral("CD1") + plot.second.join(QStringLiteral(";CD1")));
            // Publishes 2.0, 3.0 and 4.0 in the three rounds, after the 1.0 before the loop, so
            // each switch is followed by a number the plots have not shown yet.
            const QString fault = trendFault(cd, 2.0 + round++);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // The last catalogue is still installed; it is taken out so that the application is left
        // with its source texts.
        QApplication::removeTranslator(previous.get());
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
    }
};

// Creates the QApplication that widgets need and runs the private slots. The moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_CdTuningDisplays)
#include "tst_cdtuningdisplays.moc"
