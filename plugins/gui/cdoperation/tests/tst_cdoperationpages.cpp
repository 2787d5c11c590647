// The profile, actuator, status, alarm, colour-map, statistics and adaption pages: what
// the operator's drags, choices and buttons write, and what the pages show.
#include "cdoperationfixture.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcolormapwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>

#include <cmath>

using cdoptest::CdOperationForm;
using cdoptest::Zones;
using cdoptest::filled;
using guitest::boolWrites;
using guitest::headerTexts;

namespace {

// A flat array of n equal doubles. Tests that care about a level, not a shape, use it for profiles
// and setpoints.
JorvVArray doubles(int n, double value)
{
    return filled(n, QVariant(value));
}

} // namespace

// The tests work on the shared form behind ui(), so each one opens the page it needs and sets the
// tags it relies on. Those that look at writes().first() after publishing may call clearWrites()
// beforehand, so that the first write is the operator's.
class tst_CdOperationPages : public cdoptest::SharedFormTestCase
{
    Q_OBJECT
private slots:

    void targetDragWritesTheRoundedValue_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("histogram");
        QTest::addColumn<QString>("tag");
        // The row also decides whether an index tag is published: -1 skips that step and counts as
        // row 0 when the plot is checked.
        QTest::addColumn<int>("row");      // selected target row; -1: a single-row tag
        QTest::addColumn<int>("bar");      // 1-based
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("dragTo");
        QTest::addColumn<double>("written");
        // 1.23 lies nearest to 1.2 on a grid of 0.1. Target row 2 and bar 4 lead to element 2 *
        // Zones + 3.
        QTest::newRow("mapped target, grid 0.1") << "tabOperationProfiles" << "jorvHistogramMappedTargetProfileArray"
                                                 << ".MappedTargetProfile.Array" << 2 << 4 << 0.0 << 1.23 << 1.2;
        // A negative value shows that rounding goes to the nearest step and not towards zero:
        // -0.26 becomes -0.3. With a single-row tag, bar 30 is simply element 29.
        QTest::newRow("databox target, grid 0.1") << "tabTargetProfiles" << "jorvHistogramCdControlTargetProfileArray"
                                                  << ".CdControl.TargetProfile.Array" << -1 << 30 << 0.0 << -0.26 << -0.3;
        QTest::newRow("overview setpoint, grid 1") << "tabOverview" << "jorvHistogramOverviewActuatorSetpoints"
                                                   << ".Actuator.Setpoint.Array" << -1 << 3 << 40.0 << 42.4 << 42.0;
        // Uses both a selected row and a whole-number grid: 23.4 becomes 23, written to element 3
        // * Zones + 4.
        QTest::newRow("stored setpoints row 3") << "tabActuator" << "jorvHistogramActuatorPositionsArray"
                                                << ".Actuator.StoredSetpoint.Array" << 3 << 5 << 20.0 << 23.4 << 23.0;
    }
    void targetDragWritesTheRoundedValue()
    {
        QFETCH(QString, page);
        QFETCH(QString, histogram);
        QFETCH(QString, tag);
        QFETCH(int, row);
        QFETCH(int, bar);
        QFETCH(double, start);
        QFETCH(double, dragTo);
        QFETCH(double, written);
        // Read first for its length, so that the flat start array published next has as many
        // elements as the tag already holds.
        const JorvVArray before = ui().cd().values(tag);
        ui().publish(qPrintable(tag), doubles(before.size(), start));
        if (row >= 0) {
            // Replaces the last part of the tag name: ".MappedTargetProfile.Array" becomes
            // ".MappedTargetProfile.Index".
            const QString index = tag.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".Index");
            ui().publish(qPrintable(index), row);
        }
        ui().showPage(qPrintable(page));
        auto *plot = ui().find<JorvHistogramWidget>(qPrintable(histogram));
        // The histogram must already show the chosen row before the drag, because the row takes
        // part in the element that is written. qMax turns -1 into row 0 for single-row tags.
        QTRY_COMPARE(plot->shownRow(), qMax(0, row));
        // a narrow scale: one pixel stays well below the distance to the next rounding boundary
        plot->setMinMaxY(qMin(start, dragTo) - 0.5, qMax(start, dragTo) + 0.5);
        // The new scale has to be applied before transform() is used below; otherwise the pixel
        // positions would belong to the old range.
        plot->replot();
        QWidget *canvas = plot->canvas();
        // Turns a bar number and a value into a canvas position. The 1-based bar number serves
        // directly as the x coordinate.
        auto at = [&](double zone, double value) {
            return QPointF(plot->transform(QwtPlot::xBottom, zone), plot->transform(QwtPlot::yLeft, value));
        };
        // A complete drag: press on the bar's top, a small move, the move to the target and the
        // release. Move events name no button of their own but report the left one as held, and
        // the release reports none as held.
        cdoptest::sendMouse(canvas, QEvent::MouseButtonPress, at(bar, start), Qt::LeftButton, Qt::LeftButton);
        cdoptest::sendMouse(canvas, QEvent::MouseMove, at(bar, start + 0.05), Qt::NoButton, Qt::LeftButton);
        cdoptest::sendMouse(canvas, QEvent::MouseMove, at(bar, dragTo), Qt::NoButton, Qt::LeftButton);
        cdoptest::sendMouse(canvas, QEvent::MouseButtonRelease, at(bar, dragTo), Qt::LeftButton, Qt::NoButton);

        QVERIFY(ui().cd().waitForWrites(1));
        // The first write must already carry the final value, so a write for the small step in
        // between would fail the check below.
        const guitest::WriteRequest write = ui().cd().writes().first();
        QCOMPARE(write.name, QStringLiteral("CD1") + tag);
        // The array is stored row after row. Row 2 and bar 4 give 2 * Zones + 4 - 1; the last step
        // turns the 1-based bar into a 0-based element.
        QCOMPARE(write.index, (row >= 0 ? row * Zones : 0) + bar - 1);
        // Multiples of 0.1 have no exact binary form, so the value is compared with a tolerance
        // far smaller than the grid.
        QVERIFY2(std::abs(write.values.value(0).toDouble() - written) < 1e-9,
                 qPrintable(write.values.value(0).toString()));
    }

    void targetChoiceSelectsTheRowShown()
    {
        // The target tables and histogram sit on a nested page, so the sub-tab is chosen along
        // with the main one.
        ui().showPage("tabOperationProfiles", "tabWidgetMappedTargetProfile", 1);
        JorvVArray targets;
        // Each value tells where it belongs: the whole part is the target row and the hundredths
        // are the zone, so row 2, zone 3 holds 2.03.
        for (int row = 0; row < 20; ++row)
            for (int zone = 0; zone < Zones; ++zone)
                targets.append(QVariant(row + zone / 100.0));
        ui().publish(".MappedTargetProfile.Array", targets);
        ui().publish(".MappedTargetProfile.Index", 0);
        auto *combo = ui().find<JorvComboBoxWidget>("jorvComboBoxMappedTargetProfileIndex");
        QCOMPARE(combo->count(), 20);
        QCOMPARE(combo->itemText(2), QStringLiteral("Target Profile #2"));
        // Drops whatever was written during the setup, so that first() below is the write made by
        // the choice.
        ui().cd().clearWrites();
        cdoptest::choose(combo, 2);
        QVERIFY(ui().cd().waitForWrites(1));
        QCOMPARE(ui().cd().writes().first().name, QStringLiteral("CD1.MappedTargetProfile.Index"));
        QCOMPARE(ui().cd().writes().first().values.value(0).toInt(), 2);
        // The plot follows the index only after the write has come back as the tag's value, so
        // both the plot and the table are polled.
        QTRY_COMPARE(ui().find<JorvHistogramWidget>("jorvHistogramMappedTargetProfileArray")->shownRow(), 2);
        auto *table = ui().find<JorvTableWidget>("jorvTableMappedTargetProfileArray");
        // The table lists zones downwards and shows the selected target only. Table row 3 with
        // target 2 must therefore read 2.03, with two decimals.
        QTRY_COMPARE(table->item(3, 0)->text(), QStringLiteral("2.03"));
    }

    // Each row names the page that must be open, since the test demands that the button is really
    // visible before pressing it.
    void pressAndReleaseWriteTrueThenFalse_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tag");
        QTest::newRow("sample target") << "tabOperationProfiles" << "jorvPushButtonSampleTargetProfile"
                                       << ".MappedTargetProfile.Sample";
        QTest::newRow("clear target") << "tabOperationProfiles" << "jorvPushButtonClearTargetProfile"
                                      << ".MappedTargetProfile.Clear";
        QTest::newRow("save stored") << "tabActuator" << "jorvPushButtonSaveStoredSetpoints"
                                     << ".Actuator.StoredSetpoint.Save";
        QTest::newRow("load stored") << "tabActuator" << "jorvPushButtonLoadStoredSetpoints"
                                     << ".Actuator.StoredSetpoint.Load";
        QTest::newRow("clear stored") << "tabActuator" << "jorvPushButtonClearStoredSetpoints"
                                      << ".Actuator.StoredSetpoint.Clear";
        QTest::newRow("reel turn-up") << "tabStatistics" << "jorvPushButtonStatisticsMappedProfileReelTurnup"
                                      << ".Machine.ReelTurnup";
        QTest::newRow("clear reel history") << "tabStatistics" << "jorvPushButtonStatisticsMappedProfileReelClear"
                                            << ".CdControl.Statistics.History.Clear";
    }
    void pressAndReleaseWriteTrueThenFalse()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QString, tag);
        // The target buttons are shown in target mode 1 only, as groupsShownForTheirValues checks.
        // The rows for other pages don't need this, but setting it for all keeps the test free of
        // cases.
        ui().publish(".CdControl.TargetProfile.Mode", 1);
        ui().showPage(qPrintable(page));
        auto *push = ui().find<JorvPushButtonWidget>(qPrintable(button));
        QVERIFY(push->isVisible());
        QTest::mousePress(push, Qt::LeftButton);
        // Waiting here proves that the press alone writes. If only the release were waited for, a
        // button that sent both values at the end would pass too.
        QVERIFY(ui().cd().waitForWrites(1));
        QTest::mouseRelease(push, Qt::LeftButton);
        QVERIFY(ui().cd().waitForWrites(2));
        // The order counts: true on the press, then false on the release. The total of two in the
        // next check shows that no other tag was written along the way.
        QCOMPARE(boolWrites(ui().cd().writes(tag)), (QList<bool>{true, false}));
        QCOMPARE(ui().cd().writes().size(), 2);
    }

    // The opposite direction of the button test: the tag moves the button. The scanner page's
    // button must go down and up with the tag although nobody clicks it.
    void turnupButtonsFollowTheirTag()
    {
        ui().publish(".Machine.ReelTurnup", true);
        QVERIFY(ui().find<JorvPushButtonWidget>("jorvPushButtonStatisticsScannerProfileReelTurnup")->isDown());
        ui().publish(".Machine.ReelTurnup", false);
        QVERIFY(!ui().find<JorvPushButtonWidget>("jorvPushButtonStatisticsScannerProfileReelTurnup")->isDown());
    }

    void groupsShownForTheirValues_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("shown");
        // Of the three actuator types tried, 4, 5 and 0, only 5 shows the flushing box. Type 0 is
        // there so that a rule such as "5 and below" would fail.
        QTest::newRow("flushing for slice-lip") << "tabActuator" << "jorvGroupBoxActuatorFlushing" << ".CdControl.ActuatorType" << 4 << false;
        QTest::newRow("flushing for dilution") << "tabActuator" << "jorvGroupBoxActuatorFlushing" << ".CdControl.ActuatorType" << 5 << true;
        QTest::newRow("flushing for steam box") << "tabActuator" << "jorvGroupBoxActuatorFlushing" << ".CdControl.ActuatorType" << 0 << false;
        QTest::newRow("target buttons off") << "tabOperationProfiles" << "jorvGroupBoxTargetOperation" << ".CdControl.TargetProfile.Mode" << 0 << false;
        QTest::newRow("target buttons on") << "tabOperationProfiles" << "jorvGroupBoxTargetOperation" << ".CdControl.TargetProfile.Mode" << 1 << true;
        // Mode 2 hides the buttons again, so the box must follow the exact value 1 and not just
        // any value other than zero.
        QTest::newRow("target without buttons") << "tabOperationProfiles" << "jorvGroupBoxTargetOperation" << ".CdControl.TargetProfile.Mode" << 2
                                                << false;
    }
    void groupsShownForTheirValues()
    {
        QFETCH(QString, page);
        QFETCH(QString, group);
        QFETCH(QString, tag);
        QFETCH(int, value);
        QFETCH(bool, shown);
        ui().showPage(qPrintable(page));
        // isVisible() needs every parent to be shown as well, so the nested pages are brought to
        // the front first. On a hidden page the rows expecting false would pass whatever the box
        // did.
        ui().find<QTabWidget>("tabWidgetMappedTargetProfile")->setCurrentIndex(1);
        ui().find<QTabWidget>("tabWidgetStoredSetpoints")->setCurrentIndex(1);
        ui().publish(qPrintable(tag), value);
        QCOMPARE(ui().find<JorvGroupBoxWidget>(qPrintable(group))->isVisible(), shown);
        // Choosing a target has to stay possible in every mode tried, even when the button box
        // beside it is hidden.
        if (page == QLatin1String("tabOperationProfiles"))
            QVERIFY(ui().find<QComboBox>("jorvComboBoxMappedTargetProfileIndex")->isVisible());
    }

    // The status is a set of bits. Each known bit adds its number and text, in rising order and
    // joined by " | ".
    void zoneStatusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "OK";
        // 6 is 2 + 4, which sets bits 1 and 2.
        QTest::newRow("bits 1 and 2") << 6 << "1: ZONE FAILED | 2: POSITIONING ERROR";
        // 0x801 is 2048 + 1, the lowest and the highest bit that these rows expect a text for.
        QTest::newRow("bits 0 and 11") << 0x801 << "0: ZONE IN LOCAL | 11: ZONE SHORT CIRCUIT";
        // 0x1000 sets bit 12, which has no text. The cell must then be empty and not "OK", because
        // "OK" is kept for a status of 0.
        QTest::newRow("bit 12 only") << 0x1000 << "";
    }
    void zoneStatusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // The last argument places the single value at element 2, so it must appear in table row
        // 2.
        ui().publish(".Actuator.ZoneStatus", JorvVArray{QVariant(status)}, 2);
        QCOMPARE(ui().find<JorvTableWidget>("jorvTableZoneStatus")->item(2, 0)->text(), text);
    }

    // Three tables on different pages edit the same tag, so each must write the same element in
    // the same way.
    void zoneModeCellWritesItsZone_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("mode page") << "jorvTableZoneMode";
        QTest::newRow("main profiles page") << "jorvTableOperationZoneModeSet";
        QTest::newRow("actuator page") << "jorvTableOperationZoneModeSet2";
    }
    void zoneModeCellWritesItsZone()
    {
        QFETCH(QString, table);
        // Starting all zones from mode 0 makes the later choice of 2 a real change, as a combo box
        // doesn't report being set to the index it already has. The writes are cleared afterwards
        // so that only that change is counted.
        ui().publish(".Actuator.ZoneMode", filled(Zones, QVariant(0)));
        ui().cd().clearWrites();
        // The cell holds an embedded combo box. The cast gives null for a missing or different
        // widget, which the next check catches before it is used.
        auto *combo = qobject_cast<QComboBox *>(ui().find<JorvTableWidget>(qPrintable(table))->cellWidget(2, 0));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(3), QStringLiteral("Local"));
        combo->setCurrentIndex(2);
        QVERIFY(ui().cd().waitForWrites(1));
        const guitest::WriteRequest write = ui().cd().writes().first();
        QCOMPARE(write.name, QStringLiteral("CD1.Actuator.ZoneMode"));
        // The two values of 2 come from different places: this one is the zone, taken from the
        // table row, and the next one is the mode chosen in the combo box.
        QCOMPARE(write.index, 2);
        QCOMPARE(write.values.value(0).toInt(), 2);
    }

    void inLocalClickIsUndone()
    {
        ui().showPage("tabZoneModeStatus");
        auto *box = qobject_cast<QCheckBox *>(ui().find<JorvTableWidget>("jorvTableZoneInLocal")->cellWidget(1, 0));
        QVERIFY(box);
        // The box must start unchecked, or being unchecked after the click would prove nothing
        // about the click being undone.
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        // The absence of a write can't be polled for, so pending work gets the chance to finish
        // before the two final checks.
        ui().cd().settle();
        QVERIFY(!box->isChecked());
        QVERIFY(ui().cd().writes().isEmpty());
    }

    // Lists the tables by name in two groups. A table added to the form isn't covered until its
    // name is put into one of them.
    void tablesEditableOnlyWhereTheOperatorEdits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("editable");
        for (const char *name : {"jorvTableMappedTargetProfileArray", "jorvTableActuatorSetpointArray",
                                 "jorvTableCdControlTargetProfileArray", "jorvTableStoredSetpointsArray",
                                 "jorvTableActuatorSetpointArray2"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char *name : {"jorvTableActuatorFeedbackArray", "jorvTableMappedProfileStats",
                                 "jorvTableMappedTargetProfileStats", "jorvTableActuatorSetpointStats",
                                 "jorvTableFilteredProfileStats", "jorvTableTargetProfileStats",
                                 "jorvTableScannerProfileStats", "jorvTableCdControlErrorProfileStats",
                                 "jorvTableActuatorPositionsStats", "jorvTableActuatorFeedbackArray2",
                                 "jorvTableOverviewMappedErrorProfileStats", "jorvTableZoneStatus",
                                 "jorvTableAlarmMessages", "jorvTableAlarmHistory",
                                 "jorvTableStatisticsMappedProfileScanData", "jorvTableStatisticsScannerProfileReelData"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void tablesEditableOnlyWhereTheOperatorEdits()
    {
        QFETCH(QString, table);
        QFETCH(bool, editable);
        auto *widget = ui().find<JorvTableWidget>(qPrintable(table));
        QTableWidgetItem *cell = widget->item(0, 0);
        // A table without an item in its first cell fails here, before the pointer is used. Cell
        // (0, 0) stands for the whole table.
        QVERIFY(cell);
        // Editing needs both the item's flag and a trigger that opens the editor, so taking away
        // either one is enough to make a table read-only.
        const bool cellEditable = (cell->flags() & Qt::ItemIsEditable)
                                  && widget->editTriggers() != QAbstractItemView::NoEditTriggers;
        QCOMPARE(cellEditable, editable);
    }

    void headersInOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QStringList>("texts");
        // Shared by the four scan and reel tables, which must have the same columns in the same
        // order.
        const QStringList data{"ReelNo.", "Scans",   "Auto[%]", "CDmax",  "CDavrg",  "CDmin",  "CD2sig",
                               "MDmax",   "MDavrg",  "MDmin",   "MD2sig", "TOTmax",  "TOTavrg", "TOTmin",
                               "TOT2sig", "RES2sig", "CD2s%",   "MD2s%",  "Tot2s%",  "Res2s%"};
        for (const char *name : {"jorvTableStatisticsScannerProfileScanData", "jorvTableStatisticsScannerProfileReelData",
                                 "jorvTableStatisticsMappedProfileScanData", "jorvTableStatisticsMappedProfileReelData"})
            QTest::newRow(name) << QString::fromLatin1(name) << int(Qt::Horizontal) << data;
        QTest::newRow("scan time") << "jorvTableStatisticsMappedProfileScanTime" << int(Qt::Horizontal)
                                   << QStringList{"Last scan time (ISO)"};
        QTest::newRow("reel time") << "jorvTableStatisticsScannerProfileReelTime" << int(Qt::Horizontal)
                                   << QStringList{"Last reel time (ISO)"};
        // Ten row names. Tables without a time delta have the same list without its last entry,
        // which mid(0, 9) takes off below.
        const QStringList stats{"1ST", "LAST", "MAX", "AVRG", "MIN", "DIFF", "2SIG", "DIFF[%]", "2SIG[%]", "DELTA[s]"};
        QTest::newRow("ten statistics") << "jorvTableScannerProfileStats" << int(Qt::Vertical) << stats;
        QTest::newRow("nine statistics") << "jorvTableActuatorPositionsStats" << int(Qt::Vertical) << QStringList(stats.mid(0, 9));
        QTest::newRow("alarm columns") << "jorvTableAlarmMessages" << int(Qt::Horizontal)
                                       << QStringList{"Date & Time", "Count", "Status", "Message"};
        // The history table has one column whose header is padded to line up with its text: 11
        // characters and 18 blanks put "Type" at position 29, and 4 characters and 5 blanks more
        // put "Message" at 38. Changing a width here means changing the text layout too.
        QTest::newRow("alarm history") << "jorvTableAlarmHistory" << int(Qt::Horizontal)
                                       << QStringList{QStringLiteral("Date & Time") + QString(18, QLatin1Char(' '))
                                                      + QStringLiteral("Type") + QString(5, QLatin1Char(' '))
                                                      + QStringLiteral("Message")};
    }
    void headersInOrder()
    {
        QFETCH(QString, table);
        QFETCH(int, orientation);
        QFETCH(QStringList, texts);
        // The orientation travels through the data table as an int and is turned back into the
        // enum here.
        QCOMPARE(headerTexts(ui().find<JorvTableWidget>(qPrintable(table)), Qt::Orientation(orientation)), texts);
    }

    void colourMapsKeepTheLastScans()
    {
        ui().showPage("tabColorMaps", "tabWidgetColorMaps", 0);
        auto *map = ui().find<JorvColorMapWidget>("jorvColorMapScannerProfileHistory");
        // Each scan is filled with its own number, so a value tells which scan it came from. Five
        // more than the map keeps are sent: 1 to 5 must drop out and 6 to 305 remain.
        for (int scan = 1; scan <= 305; ++scan)
            ui().cd().update(QStringLiteral(".Scanner.Profile.History"), doubles(cdoptest::Databoxes, scan));
        // Called once after the whole burst, so the map also has to cope with many updates
        // arriving close together without losing any.
        ui().cd().settle();
        QTRY_COMPARE(map->rows(), 300);
        QCOMPARE(map->columns(), cdoptest::Databoxes);
        QCOMPARE(map->history().at(0), 305.0);  // row 0 is the newest scan
        auto *modes = ui().find<JorvColorMapWidget>("jorvColorMapActuatorModeHistory");
        ui().publish(".Actuator.Mode.History", filled(Zones, QVariant(1)));
        // Modes run from 0 to 3, so this map keeps a fixed colour range. With automatic scaling,
        // the flat array of ones published above would change what a colour means.
        QVERIFY(!modes->autoScaleZ());
        QCOMPARE(modes->minimumZ(), 0.0);
        QCOMPARE(modes->maximumZ(), 3.0);
    }

    void colourMapCheckBoxesDriveTheirMapOnly()
    {
        ui().showPage("tabColorMaps", "tabWidgetColorMaps", 1);
        auto *mapped = ui().find<JorvColorMapWidget>("jorvColorMapMappedProfileHistory");
        auto *feedback = ui().find<JorvColorMapWidget>("jorvColorMapActuatorFeedbackHistory");
        // The click below is a toggle, so the test first makes sure that it switches automatic
        // scaling off and not on.
        QVERIFY(ui().find<QCheckBox>("checkBoxMappedProfileHistoryAutoScaleZ")->isChecked());
        QTest::mouseClick(ui().find<QCheckBox>("checkBoxMappedProfileHistoryAutoScaleZ"), Qt::LeftButton);
        QVERIFY(!mapped->autoScaleZ());
        QVERIFY(feedback->autoScaleZ());
        // Remembered instead of assumed, since only the fact that the other map's grid doesn't
        // change matters here.
        const bool feedbackGrid = feedback->gridX();
        QTest::mouseClick(ui().find<QCheckBox>("checkBoxMappedProfileHistoryShowGrid"), Qt::LeftButton);
        // One check box drives the grid lines of both axes.
        QVERIFY(!mapped->gridX() && !mapped->gridY());
        QCOMPARE(feedback->gridX(), feedbackGrid);
        QTest::mouseClick(ui().find<QCheckBox>("checkBoxMappedProfileHistoryAutoScaleZ"), Qt::LeftButton);
        QVERIFY(mapped->autoScaleZ());
    }

    void colourMapFlagsSurviveTheNextStart()
    {
        {
            // The inner block destroys this form before the next one is built, which stands for
            // closing and restarting. The name CD7 is not used by the other tests, which keeps the
            // stored flag away from the form they share.
            CdOperationForm first(QStringLiteral("CD7"));
            first.showPage("tabColorMaps", "tabWidgetColorMaps", 0);
            auto *contour = first.find<QCheckBox>("checkBoxScannerProfileHistoryShowContour");
            // The flag has to be off at the start, so that the click turns it on and the second
            // form has something other than the default to restore.
            QVERIFY(!contour->isChecked());
            QTest::mouseClick(contour, Qt::LeftButton);
            QVERIFY(first.find<JorvColorMapWidget>("jorvColorMapScannerProfileHistory")->contourShown());
        }
        CdOperationForm again(QStringLiteral("CD7"));
        // Both the map and its check box are checked, because restoring only one would leave them
        // in disagreement.
        QVERIFY(again.find<JorvColorMapWidget>("jorvColorMapScannerProfileHistory")->contourShown());
        QVERIFY(again.find<QCheckBox>("checkBoxScannerProfileHistoryShowContour")->isChecked());
        // The flag belongs to one map: switching on the scanner map's contour must not switch on
        // the mapped profile's.
        QVERIFY(!again.find<QCheckBox>("checkBoxMappedProfileHistoryShowContour")->isChecked());
    }

    void adaptionPlotsModelAndSensorDelta()
    {
        ui().showPage("tabAdaption");
        // The two arrays have different levels and signs, so curves that were swapped or bound to
        // the same tag would show in the values below.
        ui().publish(".CdControl.ModelDelta.Array", doubles(cdoptest::Databoxes, 0.5));
        ui().publish(".CdControl.SensorDelta.Array", doubles(cdoptest::Databoxes, -0.25));
        auto *plot = ui().find<JorvAnalogPlotWidget>("jorvAnalogPlotModelSensorDelta");
        // Curves are looked up by the full tag name including the instance. A curve that isn't
        // there must give null for the next check to catch.
        const JorvAnalogPlotWidget::Node *model = plot->curve(QStringLiteral("CD1.CdControl.ModelDelta.Array"));
        const JorvAnalogPlotWidget::Node *sensor = plot->curve(QStringLiteral("CD1.CdControl.SensorDelta.Array"));
        QVERIFY(model && sensor);
        QCOMPARE(model->points(), cdoptest::Databoxes);
        // The arrays are flat, so any point would do; 7 is just one inside the range.
        QCOMPARE(model->yAt(7), 0.5);
        QCOMPARE(sensor->yAt(7), -0.25);
        QCOMPARE(model->pen().color(), QColor(Qt::blue));
        QCOMPARE(sensor->pen().color(), QColor(Qt::red));
        auto *autoScale = ui().find<QCheckBox>("checkBoxAdaptionModelSensorDeltaAutoScaleY");
        // The link is tested both ways: a click on the box must switch the plot, and then a change
        // made on the plot itself must clear the box.
        QTest::mouseClick(autoScale, Qt::LeftButton);
        QVERIFY(plot->autoScaleY());
        plot->setAutoScaleY(false);
        QVERIFY(!autoScale->isChecked());
    }
};

QTEST_MAIN(tst_CdOperationPages)
#include "tst_cdoperationpages.moc"
