// The Scanner, Simulation, Actuator and Optimization pages: what a tuner's choices, fields,
// sliders, buttons and table cells write, and what the pages show of the CD control's arrays.
#include "cdtuningfixture.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvhistogram.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvsliderwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>

#include <qwt_column_symbol.h>

#include <cmath>

using cdtutest::CdTuningForm;
using cdtutest::verifyOneWrite;
using guitest::FakeTag;
using guitest::boolWrites;

namespace {

// A profile of n databoxes, zero on `edge` databoxes at each side, a wave in between.
JorvVArray profile(int n, int edge = 0)
{
    // For n = 100 and edge = 4 the elements 0 to 3 and 96 to 99 are zero, and 4 to 95 lie between
    // 43 and 47. The wave never touches zero, so a zero inside the sheet is there only when a test
    // puts it there.
    JorvVArray values;
    for (int k = 0; k < n; ++k)
        values.append(k < edge || k >= n - edge ? 0.0 : 45.0 + 2.0 * std::sin(k / 4.0));
    return values;
}

// Keeps the elements as ints, where a list of doubles would turn them into floating point values.
JorvVArray ints(std::initializer_list<int> values)
{
    JorvVArray array;
    for (int v : values)
        array.append(v);
    return array;
}

// Returns the whole brush, so a caller can compare colour and pattern together or take the colour
// alone. Bars filled from another palette role would need this changed.
QBrush fill(const QwtColumnSymbol *symbol)
{
    return symbol->palette().brush(QPalette::Window);
}

} // namespace

// Every test makes its own form and publisher, so the order of the tests does not matter. Those
// that send mouse clicks or key presses, or take a screenshot, bring the page concerned to the
// front first.
class tst_CdTuningSettings : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // Scanner page

    void profileModeWritesItsItem()
    {
        CdTuningForm cd;
        auto *mode = cd.find<JorvComboBoxWidget>("jorvComboBoxScannerProfileMode");
        QCOMPARE(mode->count(), 3);
        QCOMPARE(mode->itemText(2), QStringLiteral("Moisture profile mode"));
        // The last of the three items, written as its position, 2.
        guitest::choose(mode, 2);
        verifyOneWrite(cd, QStringLiteral(".Scanner.Profile.Mode"), 0, 2.0);
    }

    void mixingSliderAndFieldFollowTheTag()
    {
        CdTuningForm cd;
        cd.showPage("tabScanner");
        auto *slider = cd.find<JorvSliderWidget>("jorvSliderScannerProfileMixing");
        QCOMPARE(slider->maximum(), 100);
        // End takes a slider straight to its maximum in one step, so exactly one write of 100 is
        // expected and no values in between.
        QTest::keyClick(slider, Qt::Key_End);
        verifyOneWrite(cd, QStringLiteral(".Scanner.Profile.Mixing"), 0, 100.0);
        // Without this the write made by the key would still be counted at the end of the test.
        cd.cd().clearWrites();
        // A mixing the CD control publishes moves the slider and the field, and writes nothing.
        cd.publish(".Scanner.Profile.Mixing", 37.0);
        QCOMPARE(slider->value(), 37);
        QCOMPARE(cd.find<JorvLineEditWidget>("jorvLineEditScannerProfileMixing")->text(), QStringLiteral("37"));
        cd.cd().settle();
        // QSlider emits valueChanged for a value set by code as well as for one set by the user,
        // so a form that did not tell them apart would send 37 back to the CD control.
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void barBaselineAveragesTheSheetOnly()
    {
        CdTuningForm cd;
        auto *bars = cd.find<JorvHistogramWidget>("jorvHistogramScannerProfileArray");
        QVERIFY(bars->baselineCentered());
        QVERIFY(bars->ignoreZeros());
        // Zeroed edge databoxes do not pull the baseline down; a zero inside the sheet does.
        JorvVArray values = profile(guitest::cd::Databoxes, 4);
        // A zero at 50 lies well inside the sheet, where it has to count as a measured value even
        // though zeros are ignored at the edges.
        values[50] = 0.0;
        double sum = 0.0;
        // Sums the sheet alone, including the zero at 50. With 100 databoxes that is elements 4 to
        // 95, 92 values; skipping the inner zero would divide by 91 and put the baseline higher.
        for (int k = 4; k < guitest::cd::Databoxes - 4; ++k)
            sum += values.at(k).toDouble();
        cd.publish(".Scanner.Profile.Array", values);
        // The tolerance only allows for rounding, since the two averages may add their terms in a
        // different order. A wrong divisor is off by far more.
        QVERIFY(std::fabs(bars->baseline() - sum / (guitest::cd::Databoxes - 8)) < 1e-9);
        cd.showPage("tabScanner");
        cdtutest::saveScreenshot(cd.form(), QStringLiteral("scanner"));
    }

    // Simulation page

    void edgeFieldWritesItsElementAlone()
    {
        CdTuningForm cd;
        guitest::typeAndLeave(cd.find<JorvLineEditWidget>("jorvLineEditSimulationUpperEdgeDataboxes"), QStringLiteral("7"));
        // Upper is element 1 of the pair and lower is element 0.
        verifyOneWrite(cd, QStringLiteral(".Simulation.EdgeDataboxes"), 1, 7.0);
        QCOMPARE(cd.cd().values(QStringLiteral(".Simulation.EdgeDataboxes")), ints({4, 7}));
        // The publisher has the new value at this point, but it still has to travel back to the
        // form, so the comparison is retried until it holds.
        QTRY_COMPARE(cd.find<JorvLineEditWidget>("jorvLineEditSimulationUpperEdgeDataboxes")->text(), QStringLiteral("7"));
        QCOMPARE(cd.find<JorvLineEditWidget>("jorvLineEditSimulationLowerEdgeDataboxes")->text(), QStringLiteral("4"));
    }

    // The button has to behave the same for mouse and keyboard: in both cases the press writes
    // true and the release writes false.
    void initializeWritesTrueThenFalse_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("space bar") << true;
    }
    void initializeWritesTrueThenFalse()
    {
        QFETCH(bool, byKey);
        CdTuningForm cd;
        cd.showPage("tabSimulation");
        auto *push = cd.find<JorvPushButtonWidget>("jorvPushButtonInitializeSimulation");
        // The ampersand marks the letter for the keyboard shortcut and stays part of text(),
        // though it is not drawn as such.
        QCOMPARE(push->text(), QStringLiteral("&Initialize Simulation"));
        if (byKey) {
            push->setFocus();
            QTest::keyClick(push, Qt::Key_Space);
        } else {
            QTest::mouseClick(push, Qt::LeftButton);
        }
        QVERIFY(cd.cd().waitForWrites(2));
        // Two writes have arrived by now; the pause lets a third one show up before the counts are
        // taken.
        cd.cd().settle();
        QCOMPARE(boolWrites(cd.cd().writes(QStringLiteral(".Simulation.Initialize"))), (QList<bool>{true, false}));
        // Counts writes to any tag, so the button is also shown to write nothing but its own.
        QCOMPARE(cd.cd().writes().size(), 2);
    }

    void profileGivesOneRowAndPointPerDatabox_data()
    {
        QTest::addColumn<int>("databoxes");
        QTest::newRow("100") << 100;
        // An odd size well above 100 shows that neither the table nor the curve is tied to a fixed
        // number of databoxes.
        QTest::newRow("257") << 257;
    }
    void profileGivesOneRowAndPointPerDatabox()
    {
        QFETCH(int, databoxes);
        // The array is handed over at construction, so the form meets this size from the start
        // instead of being resized later. No other tag is overridden, and its column and row
        // counts have to match the data.
        CdTuningForm cd(QStringLiteral("CD1"),
                        cdtutest::tagsWith({FakeTag{QStringLiteral(".Scanner.Profile.Array"), profile(databoxes, 4), databoxes, 1}}));
        auto *table = cd.find<JorvTableWidget>("jorvTableScannerProfileArray");
        QCOMPARE(table->rowCount(), databoxes);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Simulation Profile"));
        const auto *curve = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetScannerProfileArray")
                                ->curve(QStringLiteral("CD1.Scanner.Profile.Array"));
        QVERIFY(curve);
        QCOMPARE(curve->points(), databoxes);
        QCOMPARE(cd.find<QLabel>("labelSimulationEdgeOffsets")->text(), QStringLiteral("Simultion edge databox offsets:"));
        // The slot runs once for each size and the picture has one name, so it is taken for one
        // size only.
        if (databoxes == 100) {
            cd.showPage("tabSimulation");
            cdtutest::saveScreenshot(cd.form(), QStringLiteral("simulation"));
        }
    }

    // Actuator page

    void offsheetModeBothWays()
    {
        CdTuningForm cd;
        auto *mode = cd.find<JorvComboBoxWidget>("jorvComboBoxActuatorOffsheetZonesMode");
        QCOMPARE(mode->count(), 6);
        // Shows where the default tags put the combo box, so the choice of 5 below is a real
        // change.
        QCOMPARE(mode->currentText(), QStringLiteral("move to actuator minimum"));
        guitest::choose(mode, 5);
        QCOMPARE(mode->currentText(), QStringLiteral("unmodified control delta"));
        verifyOneWrite(cd, QStringLiteral(".Actuator.OffsheetZones.Mode"), 0, 5.0);
        // The other direction: a value from the CD control selects the item at that position. It
        // comes after the write has been verified, so it cannot disturb that count.
        cd.publish(".Actuator.OffsheetZones.Mode", 3);
        QCOMPARE(mode->currentText(), QStringLiteral("exactly to last neighbor"));
    }

    // The tag is used only by the editable row, since for the other three tables the test expects
    // no write to any tag.
    void onlySetpointsTableEdits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("editable");
        QTest::newRow("setpoints") << "jorvTableActuatorSetpoints" << ".Actuator.Setpoint.Array" << true;
        QTest::newRow("real setpoints") << "jorvTableActuatorSetpointsReal" << ".Actuator.SetpointReal.Array" << false;
        QTest::newRow("real feedbacks") << "jorvTableActuatorFeedbacksReal" << ".Actuator.FeedbackReal.Array" << false;
        QTest::newRow("feedbacks") << "jorvTableActuatorFeedbacks" << ".Actuator.Feedback.Array" << false;
    }
    void onlySetpointsTableEdits()
    {
        QFETCH(QString, table);
        QFETCH(QString, tag);
        QFETCH(bool, editable);
        CdTuningForm cd;
        auto *cells = cd.find<JorvTableWidget>(qPrintable(table));
        QCOMPARE(cells->rowCount(), guitest::cd::Zones);
        // isHidden tells whether the header itself was hidden. isVisible would be false for all
        // four tables as long as their page is not shown.
        QCOMPARE(cells->verticalHeader()->isHidden(), !editable);
        // The labels are set even where the header is hidden, so this holds for all four tables.
        QCOMPARE(cells->verticalHeaderItem(9)->text(), QStringLiteral("Zone #10"));
        // The edit is attempted on the read-only tables too, so they are tested by what happens
        // and not by their flags alone.
        guitest::editCell(cells, 2, 0, QStringLiteral("3"));
        if (editable) {
            // One column, so row 2 is element 2.
            verifyOneWrite(cd, tag, 2, 3.0);
        } else {
            QVERIFY(!(cells->item(2, 0)->flags() & Qt::ItemIsEditable));
            cd.cd().settle();
            QCOMPARE(cd.cd().writes().size(), 0);
        }
    }

    void barsMarkModeAndStatus()
    {
        CdTuningForm cd;
        // Zone 1 auto, 2 manual, 3 status set, 4 manual with status set.
        cd.publish(".Actuator.ZoneModeAct", ints({0, 2, 0, 2, 0, 0, 0, 0, 0, 0}));
        // Zone 3 has status 1 and zone 4 has status 7: anything other than 0 marks the bar, and
        // both must look the same.
        cd.publish(".Actuator.ZoneStatus", ints({0, 0, 1, 7, 0, 0, 0, 0, 0, 0}));
        JorvVArray feedbacks;
        for (int z = 0; z < guitest::cd::Zones; ++z)
            feedbacks.append(40.0 + z);
        cd.publish(".Actuator.FeedbackReal.Array", feedbacks);
        // Both feedback arrays are given the same values, so the two series differ in their
        // colours only.
        cd.publish(".Actuator.Feedback.Array", feedbacks);
        auto *bars = cd.find<JorvHistogramWidget>("jorvHistogramActuatorFeedbackArray");
        const QBrush hatched(Qt::black, Qt::BDiagPattern);
        const QBrush state(QColor(255, 255, 127, 180));
        for (int s = 0; s < 2; ++s) {
            const JorvHistogram *series = bars->series(s);
            QVERIFY(series);
            // Symbols are indexed from 0, so symbolFor(0) is zone 1. An unmarked bar has the
            // colour of its series; the marks checked next are the same in both.
            QCOMPARE(fill(series->symbolFor(0)).color(), s == 0 ? QColor(192, 0, 0, 180) : QColor(0, 192, 255, 180));
            // Mode 2 with status 0 gives the hatched fill. The whole brush is compared, as black
            // alone would not show the pattern.
            QCOMPARE(fill(series->symbolFor(1)), hatched);
            QCOMPARE(fill(series->symbolFor(2)), state);
            // Zone 4 is manual and has a status as well, and the status fill wins over the
            // hatching.
            QCOMPARE(fill(series->symbolFor(3)), state);
            // Compares pointers, not looks: unmarked bars of a series share one symbol object.
            QCOMPARE(series->symbolFor(4), series->symbolFor(0));
        }
        cd.showPage("tabActuator");
        cdtutest::saveScreenshot(cd.form(), QStringLiteral("actuator"));
    }

    // Optimization page

    void smoothingSliderWritesOnRelease()
    {
        CdTuningForm cd;
        cd.showPage("tabOptimization");
        auto *slider = cd.find<JorvSliderWidget>("jorvSliderCdControlOptimizationControls");
        // The start value has to differ from the 40 set below, or letting go would change nothing
        // and write nothing.
        QCOMPARE(slider->value(), 100);
        // With tracking off, QSlider keeps its value during a drag and emits valueChanged only on
        // release. The rest of this test depends on that.
        QVERIFY(!slider->hasTracking());
        // Dragging the handle writes nothing until it is let go.
        slider->setSliderDown(true);
        slider->setSliderPosition(40);
        cd.cd().settle();
        QCOMPARE(cd.cd().writes().size(), 0);
        // Letting go makes the position the value, so the single write carries 40 and none of the
        // positions before it.
        slider->setSliderDown(false);
        verifyOneWrite(cd, QStringLiteral(".CdControl.Optimization.Controls"), 0, 40.0);
    }

    void frequencyTableHasHalfTheZones_data()
    {
        QTest::addColumn<int>("zones");
        QTest::newRow("10 zones") << 10;
        QTest::newRow("17 zones") << 17;
    }
    void frequencyTableHasHalfTheZones()
    {
        QFETCH(int, zones);
        // Integer division drops the half for an odd number of zones: 10 gives 5 and 17 gives 8.
        const int bands = zones / 2;
        JorvVArray frequencies;
        // Alternates 0.5 and 1.0, starting with 0.5, so that neighbouring points of the curve
        // differ.
        for (int b = 0; b < bands; ++b)
            frequencies.append(b % 2 ? 1.0 : 0.5);
        // The zone count and the array are replaced together and have to agree, since the array
        // holds one element per band and not per zone.
        CdTuningForm cd(QStringLiteral("CD1"),
                        cdtutest::tagsWith({FakeTag{QStringLiteral(".NbrZones"), JorvVArray{zones}, 1, 1},
                                            FakeTag{QStringLiteral(".CdControl.Optimization.Frequencies"), frequencies, bands, 1}}));
        QCOMPARE(cd.find<JorvTableWidget>("jorvTableCdControlOptimizationFrequencies")->rowCount(), bands);
        const auto *curve = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetCdControlOptimizationFrequencies")
                                ->curve(QStringLiteral("CD1.CdControl.Optimization.Frequencies"));
        QVERIFY(curve);
        QCOMPARE(curve->points(), bands);
        if (zones == 10) {
            cd.showPage("tabOptimization");
            cdtutest::saveScreenshot(cd.form(), QStringLiteral("optimization"));
        }
    }
};

QTEST_MAIN(tst_CdTuningSettings)
#include "tst_cdtuningsettings.moc"
