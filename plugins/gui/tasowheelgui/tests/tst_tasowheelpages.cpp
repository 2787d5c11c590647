// The General, Mode/Address/Calibration and Position/Status pages: what they show of the
// instance's tags, what an engineer's edits write, and how the driver's corrections come back.
#include "tasowheelfixture.h"

#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>

using guitest::headerTexts;
using guitest::tasowheel::Shape;
using twtest::TasoWheelForm;
using twtest::columnTexts;
using twtest::numbered;
using twtest::verifyOneWrite;

namespace {

// Only the first zones are selected, so selection(10, 3) gives true for indexes 0 to 2 and false
// for 3 to 9; selection(10, 0) is ten times false. The values are bool variants, as the zone check
// boxes write them.
JorvVArray selection(int zones, int selected)
{
    JorvVArray values;
    for (int i = 0; i < zones; ++i)
        values.append(QVariant(i < selected));
    return values;
}

} // namespace

// Each test builds its own form, so no tag value or recorded write carries over from another test.
// Tags are published to play the instance, widgets are edited as a user would, and the recorded
// writes are then compared. Checks that wait (QTRY_) stand where the answer to a write has to come
// back first; plain QCOMPARE is used where the form must already show the value.
class tst_TasoWheelPages : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- General
    void generalShowsTheInstance()
    {
        // The three numbers of a Shape are zones, sensors and links: here four zones, no sensor
        // and two links, as the labels and link rows below confirm.
        TasoWheelForm tw(Shape{4, 0, 2});
        QCOMPARE(tw.find<JorvLabelWidget>("jorvLabelNbrZones")->text(), QStringLiteral("4"));
        QCOMPARE(tw.find<JorvLabelWidget>("jorvLabelNbrSensors")->text(), QStringLiteral("0"));
        QCOMPARE(tw.find<JorvLineEditWidget>("jorvLineEditPositionSlope")->text(), QStringLiteral("655.4"));
        QCOMPARE(tw.find<JorvLineEditWidget>("jorvLineEditPressureOffset")->text(), QStringLiteral("0.6107"));
        QCOMPARE(tw.find<JorvLineEditWidget>("jorvLineEditActuatorPollCycle")->text(), QStringLiteral("0"));
        // Two links: a row per link in each link table; no sensor: one pressure row.
        for (const char *table : {"jorvTableActuatorLinkSettings", "jorvTableActuatorLinkStatus",
                                  "jorvTableActuatorLinkSettings_2"})
            QCOMPARE(headerTexts(tw.find<JorvTableWidget>(table), Qt::Vertical), numbered("link #", 2));
        QCOMPARE(headerTexts(tw.find<JorvTableWidget>("jorvTableActualSensorPressure"), Qt::Vertical),
                 QStringList{"sensor #1"});
        // The parentheses around the list are needed: the preprocessor would otherwise split the
        // macro's arguments at the comma between the braces. The list of one element above has no
        // such comma.
        QCOMPARE(columnTexts(tw.find<JorvTableWidget>("jorvTableActuatorLinkStatus")),
                 (QStringList{"disconnected", "disconnected"}));
        // The last argument is the index where the values start, so this changes link 2 alone. Row
        // 0 must stay "disconnected", which shows that the rows do not share one value.
        tw.publish(".Link.Connected", JorvVArray{true}, 1);
        QCOMPARE(columnTexts(tw.find<JorvTableWidget>("jorvTableActuatorLinkStatus")),
                 (QStringList{"disconnected", "connected"}));
        QCOMPARE(columnTexts(tw.find<JorvTableWidget>("jorvTableActuatorLinkSettings")),
                 (QStringList{"COM4,19200,N,8,1", "COM4,19200,N,8,1"}));
        tw.showPage("tabGeneralSettings");
        twtest::saveScreenshot(tw.form(), QStringLiteral("general"));
        // Nothing here was edited, so filling the form, publishing a tag and changing the page
        // must leave no write behind. Settling first gives a late write the chance to be counted.
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    // The status word is unsigned 32-bit: the label converts it before formatting.
    void linkStatusBits_data()
    {
        // Qt Test calls the function ending in _data first and then runs the test once per row.
        // The columns are fetched by name and type, so QFETCH must use the same uint and QString
        // as here.
        QTest::addColumn<uint>("bits");
        QTest::addColumn<QString>("shown");
        // A small value is padded to eight hex digits: 255 shows as 0x000000FF and not as 0xFF.
        QTest::newRow("255") << 255u << "0x000000FF";
        // 0x80000001 is 2147483649, above the largest signed 32-bit value of 2147483647, so a
        // conversion through int would not keep it as a positive number.
        QTest::newRow("bit 31") << 0x80000001u << "0x80000001";
        QTest::newRow("all") << 0xFFFFFFFFu << "0xFFFFFFFF";
    }
    void linkStatusBits()
    {
        QFETCH(uint, bits);
        QFETCH(QString, shown);
        TasoWheelForm tw;
        tw.publish(".Link.StatusBits", QVariant(bits));
        QCOMPARE(tw.find<JorvLabelWidget>("jorvLabelLinkStatusBits")->text(), shown);
    }

    // Choosing the item already shown must not count as a change. The index is checked first
    // because the test depends on it: if the form started at another item, choosing 1 would be a
    // real change and would write.
    void autoAddressingWritesTheChoiceOnly()
    {
        TasoWheelForm tw;
        auto *mode = tw.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking");
        QCOMPARE(mode->currentIndex(), 1);
        guitest::choose(mode, 1);  // the item shown
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
        guitest::choose(mode, 2);
        verifyOneWrite(tw, ".Setup.AutoAddressingMode", 0, QVariant(2));
    }

    // Typed values go as numbers; the driver's corrections come back into the fields, and a
    // text that is no number is not written at all.
    void fieldsTakeTheDriversCorrection_data()
    {
        // A row names the widget, its tag, the typed text, the value that must be written and the
        // text shown in the end. The written value is the typed one, not the corrected one: the
        // form does not limit it beforehand.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("written");  // invalid: nothing written
        QTest::addColumn<QString>("shown");
        // 5000 is written as typed, and the field then falls back to 0, the corrected value. The
        // next row, 250, is accepted and stays, so the pair shows both outcomes for one tag.
        QTest::newRow("poll cycle 5000") << "jorvLineEditActuatorPollCycle" << ".Link.PollCycle" << "5000"
                                         << QVariant(5000) << "0";
        QTest::newRow("poll cycle 250") << "jorvLineEditActuatorPollCycle" << ".Link.PollCycle" << "250"
                                        << QVariant(250) << "250";
        QTest::newRow("retries 31") << "jorvLineEditLinkNbrRetries" << ".Link.NbrRetries" << "31" << QVariant(31)
                                    << "3";
        // A negative text is still a whole number, so -1 is written and the refusal comes as a
        // correction to 3. Compare this with "2.5" below, which is never written.
        QTest::newRow("retries -1") << "jorvLineEditLinkNbrRetries" << ".Link.NbrRetries" << "-1" << QVariant(-1)
                                    << "3";
        QTest::newRow("time-out 70000") << "jorvLineEditActuatorLinkTimeout" << ".Link.Timeout" << "70000"
                                        << QVariant(70000) << "10000";
        QTest::newRow("slope 0.0001") << "jorvLineEditPositionSlope" << ".Setup.PositionSlope" << "0.0001"
                                      << QVariant(0.0001) << "655.4";
        // Zero typed into a slope is expected as the double 0.0, while poll cycle, retries and
        // time-out are expected as int. The corrected value is 26207.
        QTest::newRow("pressure slope 0") << "jorvLineEditPressureSlope" << ".Setup.PressureSlope" << "0"
                                          << QVariant(0.0) << "26207";
        QTest::newRow("slope 700") << "jorvLineEditPositionSlope" << ".Setup.PositionSlope" << "700"
                                   << QVariant(700.0) << "700";
        QTest::newRow("no number") << "jorvLineEditActuatorPollCycle" << ".Link.PollCycle" << "fast" << QVariant()
                                   << "0";
        // 2.5 is a number, yet the retries field takes whole numbers only. The slope fields do
        // accept fractions, as the row with 0.0001 shows.
        QTest::newRow("no whole number") << "jorvLineEditLinkNbrRetries" << ".Link.NbrRetries" << "2.5" << QVariant()
                                         << "3";
    }
    void fieldsTakeTheDriversCorrection()
    {
        QFETCH(QString, field);
        QFETCH(QString, suffix);
        QFETCH(QString, typed);
        QFETCH(QVariant, written);
        QFETCH(QString, shown);
        TasoWheelForm tw;
        auto *edit = tw.form()->findChild<JorvLineEditWidget *>(field);
        guitest::typeAndLeave(edit, typed);
        // A default-constructed QVariant is invalid, which separates "nothing may be written" from
        // a written 0 or 0.0.
        if (written.isValid()) {
            verifyOneWrite(tw, qPrintable(suffix), 0, written);
        } else {
            tw.cd().settle();
            QCOMPARE(tw.cd().writes().size(), 0);
        }
        // The wait is needed because a corrected text arrives after the write: "5000" may stand in
        // the field for a moment before it becomes "0". For a refused text the old value has to
        // return.
        QTRY_COMPARE(edit->text(), shown);
        // Leaving again without a change writes nothing more.
        tw.cd().clearWrites();
        guitest::typeAndLeave(edit);
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    // A value coming from the tag and a value set in the widget must be told apart. With limits of
    // 0 to 4, a published 9 is clamped in the widget; writing that change back would overwrite the
    // instance's own value.
    void verboseLevelIsNotWrittenBack()
    {
        TasoWheelForm tw;
        auto *level = tw.find<JorvNumericWidget>("jorvNumericVerboseLevel");
        QCOMPARE(level->minimum(), 0.0);
        QCOMPARE(level->maximum(), 4.0);
        QCOMPARE(level->decimals(), 0);
        tw.publish(".VerboseLevel", QVariant(3));
        QCOMPARE(level->value(), 3.0);
        tw.publish(".VerboseLevel", QVariant(9));  // shown clamped, never written back
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
        level->setValue(2);  // as the user's arrow does
        // The level is published as an int but written as a double, because the numeric widget's
        // value is a double even with no decimals.
        verifyOneWrite(tw, ".VerboseLevel", 0, QVariant(2.0));
    }

    void simulationCheckBoxWritesItsState()
    {
        TasoWheelForm tw;
        auto *simulation = tw.find<JorvCheckBoxWidget>("jorvCheckBoxSimulationEnable");
        QCOMPARE(simulation->text(), QStringLiteral("Simulation mode enable (!!!)"));
        // The click toggles the box, so the expected true also shows that the form starts with
        // simulation off.
        simulation->click();
        verifyOneWrite(tw, ".SimulationMode", 0, QVariant(true));
    }

    // ---------------------------------------------------------------- Mode/Address/Calibration
    void modeAddressRows()
    {
        // Tables per zone have 20 rows here; those per board have 22, one for each of the 20 zones
        // and then one for each of the 2 sensors. Unequal counts make a table bound to the wrong
        // one fail.
        TasoWheelForm tw(Shape{20, 2, 1});
        for (const char *table : {"jorvTableActuatorZoneDisabled", "jorvTableCalibrationSelect",
                                  "jorvTableCalibrationPositionOffset"})
            QCOMPARE(tw.find<JorvTableWidget>(table)->rowCount(), 20);
        for (const char *table : {"jorvTableActuatorAddressTable", "jorvTableActuatorBusAddress",
                                  "jorvTableActuatorActualSerialNbr"})
            QCOMPARE(tw.find<JorvTableWidget>(table)->rowCount(), 22);
        for (const char *table : {"jorvTableActuatorZoneDisabled", "jorvTableCalibrationSelect"}) {
            // These tables carry the "zone #" row labels, so their vertical header must be visible
            // as well as filled. A hidden header would still return its texts to headerTexts.
            QVERIFY(!tw.find<JorvTableWidget>(table)->verticalHeader()->isHidden());
            QCOMPARE(headerTexts(tw.find<JorvTableWidget>(table), Qt::Vertical), numbered("zone #", 20));
        }
        QVERIFY(tw.find<JorvTableWidget>("jorvTableActuatorBusAddress")->verticalHeader()->isHidden());
        // Row 21 is the last one and belongs to the second sensor: address 22, followed by link 1
        // after the colon.
        QCOMPARE(columnTexts(tw.find<JorvTableWidget>("jorvTableActuatorAddressTable")).at(21), QStringLiteral("22:1"));
        QCOMPARE(columnTexts(tw.find<JorvTableWidget>("jorvTableActuatorBusAddress")).at(0), QStringLiteral("247"));
        // The page has to be shown before positions are compared, since Qt lays out a hidden page
        // only when it is needed. y() is relative to the parent widget.
        tw.showPage("tabModeAddress");
        // All tables start on the same line.
        const int top = tw.find<JorvTableWidget>("jorvTableActuatorZoneDisabled")->y();
        for (const char *table : {"jorvTableActuatorAddressTable", "jorvTableActuatorBusAddress",
                                  "jorvTableActuatorActualSerialNbr", "jorvTableCalibrationSelect",
                                  "jorvTableCalibrationPositionOffset"})
            QCOMPARE(tw.find<JorvTableWidget>(table)->y(), top);
        twtest::saveScreenshot(tw.form(), QStringLiteral("modeaddress"));
    }

    void addressEntryGetsItsLink()
    {
        TasoWheelForm tw(Shape{4, 0, 1});
        auto *table = tw.find<JorvTableWidget>("jorvTableActuatorAddressTable");
        // The address is written as the string "12", without a link. The ":1" is added on the way
        // back, so the cell reaches "12:1" only after the write, and the test waits for it.
        guitest::editCell(table, 2, 0, QStringLiteral("12"));
        verifyOneWrite(tw, ".Setup.AddressTable", 2, QVariant(QStringLiteral("12")));
        QTRY_COMPARE(table->item(2, 0)->text(), QStringLiteral("12:1"));
    }

    void zoneBoxWritesItsZoneOnly()
    {
        TasoWheelForm tw(Shape{10, 0, 1});
        tw.cellBox("jorvTableActuatorZoneDisabled", 4)->click();
        verifyOneWrite(tw, ".Mode.ZoneDisabled", 4, QVariant(true));
        // The expected array is built in a lambda called on the spot: ten times false, then index
        // 4 set. Comparing the whole array shows that the neighbours kept their values, which the
        // single recorded write alone does not.
        QCOMPARE(tw.cd().values(QStringLiteral(".Mode.ZoneDisabled")), [] {
            JorvVArray v = selection(10, 0);
            v[4] = QVariant(true);
            return v;
        }());
    }

    // The request does not always take effect. Checking with 3 of 10 selected selects all 10, but
    // with 6 of 10 it changes nothing. Unchecking with 6 of 10 clears them all, but with exactly
    // half, 5 of 10, it changes nothing.
    void selectAll_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("after");
        QTest::newRow("check, 3 of 10") << 3 << true << 10;
        QTest::newRow("check, 6 of 10") << 6 << true << 6;
        QTest::newRow("uncheck, 6 of 10") << 6 << false << 0;
        QTest::newRow("uncheck, 5 of 10") << 5 << false << 5;
    }
    void selectAll()
    {
        QFETCH(int, selected);
        QFETCH(bool, check);
        QFETCH(int, after);
        TasoWheelForm tw(Shape{10, 0, 1});
        tw.publish(".Calibration.SelectZones", selection(10, selected));
        // The box is first put in the opposite state, because a click only toggles it. For the
        // "uncheck" rows it is published as true, so the click gives false.
        tw.publish(".Calibration.SelectAll", QVariant(!check));
        tw.find<JorvCheckBoxWidget>("jorvCheckBoxCalibrationSelectAll")->click();
        // The form writes the request and nothing else. The zones change as an answer to it, so a
        // second write from the form for the zone tag would fail here.
        verifyOneWrite(tw, ".Calibration.SelectAll", 0, QVariant(check));
        QTRY_COMPARE(tw.cd().values(QStringLiteral(".Calibration.SelectZones")),
                     selection(10, after));
        // The selected zones come first, so z < after is the same pattern as selection(10, after).
        // This checks that the new tag values also reached the boxes in the cells.
        for (int z = 0; z < 10; ++z)
            QTRY_COMPARE(tw.cellBox("jorvTableCalibrationSelect", z)->isChecked(), z < after);
    }

    void zeroPositionResetsItsRequest()
    {
        TasoWheelForm tw(Shape{3, 0, 1});
        auto *zero = tw.find<JorvCheckBoxWidget>("jorvCheckBoxCalibrationZeroPosition");
        zero->click();
        verifyOneWrite(tw, ".Calibration.ZeroPosition", 0, QVariant(true));
        // The box acts as a one-time request: true is written, and the box clears once the request
        // has been handled. The offsets are read after that wait, one value for each of the three
        // zones.
        QTRY_VERIFY(!zero->isChecked());
        QCOMPARE(tw.cd().values(QStringLiteral(".Calibration.PositionOffset")), (JorvVArray{0.0, 0.0, 0.0}));
    }

    void offsetTableWritesTheRange()
    {
        TasoWheelForm tw(Shape{4, 0, 1});
        auto *offsets = tw.find<JorvTableWidget>("jorvTableCalibrationPositionOffset");
        // Row 1 maps to element 1 of the tag, and the text arrives there as the double 1.5.
        guitest::editCell(offsets, 1, 0, QStringLiteral("1.5"));
        verifyOneWrite(tw, ".Calibration.PositionOffset", 1, QVariant(1.5));
    }

    // The board ID strings and bus addresses are shown only: typing there is never written.
    void shownOnlyTablesTakeNoInput_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("board ID") << "jorvTableActuatorActualSerialNbr";
        QTest::newRow("bus address") << "jorvTableActuatorBusAddress";
    }
    void shownOnlyTablesTakeNoInput()
    {
        QFETCH(QString, table);
        TasoWheelForm tw(Shape{4, 0, 1});
        auto *shown = tw.form()->findChild<JorvTableWidget *>(table);
        // Read-only is checked at three levels: the table's own setting, the selection mode and
        // the flags of an item. The edit is then tried all the same, to show that no write
        // results.
        QVERIFY(!shown->isTableEditable());
        QCOMPARE(shown->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!(shown->item(1, 0)->flags() & Qt::ItemIsEditable));
        guitest::editCell(shown, 1, 0, QStringLiteral("typed"));
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    // ---------------------------------------------------------------- Position/Status
    void positionsStatusRows()
    {
        TasoWheelForm tw(Shape{12, 0, 1});
        const char *const tables[] = {"jorvTableActuatorCommands", "jorvTableActuatorSetpoints",
                                      "jorvTableActuatorFeedbacks", "jorvTableActuatorNbrMoves",
                                      "jorvTableActuatorStatus",   "jorvTableActuatorStatusBits"};
        for (const char *table : tables) {
            auto *t = tw.find<JorvTableWidget>(table);
            QCOMPARE(t->rowCount(), 12);
            // Only the first table of the array shows row labels; the others stand beside it with
            // theirs hidden. Comparing pointers is enough, as the loop walks the same array.
            // Moving another table to the front would change the expectation.
            QCOMPARE(t->verticalHeader()->isHidden(), table != tables[0]);
        }
        QCOMPARE(headerTexts(tw.find<JorvTableWidget>("jorvTableActuatorCommands"), Qt::Vertical),
                 numbered("zone #", 12));
        // Nothing compares these values: they fill the first rows for the screenshot with texts of
        // different lengths. The texts themselves are checked in cellTexts.
        tw.publish(".Act.Status", JorvVArray{9, 30, 2, 1});
        tw.publish(".Act.StatusBits", JorvVArray{5, 4096, 0, 2});
        tw.publish(".Set.Position", JorvVArray{40.0, 55.25, 60.0});
        tw.publish(".Act.Position", JorvVArray{39.8, 55.25, 61.04});
        tw.showPage("tabPositionsStatus");
        twtest::saveScreenshot(tw.form(), QStringLiteral("positionsstatus"));
    }

    // Command texts and linearization values show whole: each column is as wide as its
    // longest text, and the commands column lies inside its table.
    void wholeTextsInCells_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("values");
        QTest::addColumn<double>("first");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("fitsTable");
        QTest::newRow("commands") << "jorvTableActuatorCommands" << ".Set.Command" << 8 << 10.0
                                  << "tabPositionsStatus" << true;
        // The linearization table has 21 values per zone, so 8 zones need 168 values in one flat
        // array. They run from 1300.125 to 1467.125, long enough to test the width. The table may
        // be wider than its viewport, hence false in the last column.
        QTest::newRow("linearization") << "jorvTableLinearizationData" << ".Set.LinearizationData" << 8 * 21
                                       << 1300.125 << "tabLinearizationData" << false;
    }
    void wholeTextsInCells()
    {
        QFETCH(QString, table);
        QFETCH(QString, suffix);
        QFETCH(int, values);
        QFETCH(double, first);
        QFETCH(QString, page);
        QFETCH(bool, fitsTable);
        TasoWheelForm tw(Shape{8, 0, 1});
        auto *t = tw.find<JorvTableWidget>(qPrintable(table));
        JorvVArray published;
        // The commands cycle through 10, 11, 12 and 13 and ignore the "first" column; the other
        // table counts up from it.
        for (int i = 0; i < values; ++i)
            published << (table.contains(QLatin1String("Commands")) ? QVariant(10 + i % 4) : QVariant(first + i));
        tw.publish(qPrintable(suffix), published);
        tw.showPage(qPrintable(page));
        // Widths mean nothing until the texts are there, so the test waits for the first cell and
        // then lets pending events, such as layout and resizing, run.
        QTRY_VERIFY(t->item(0, 0) && !t->item(0, 0)->text().isEmpty());
        QCoreApplication::processEvents();
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem *cell = t->item(r, c);
                if (!cell || cell->text().isEmpty())
                    continue;
                // This is the width of the bare text in the table's font, without the cell's
                // margins, so it is the least a column may have.
                const int need = QFontMetrics(t->font()).horizontalAdvance(cell->text());
                QVERIFY2(t->columnWidth(c) >= need,
                         qPrintable(QStringLiteral("%1 (%2, %3) '%4': %5 < %6")
                                        .arg(table).arg(r).arg(c).arg(cell->text()).arg(t->columnWidth(c)).arg(need)));
                // The right edge of the column, counted from the left of the viewport, must not
                // pass the viewport's width. This check waits, since the geometry may still be
                // changing.
                if (fitsTable)
                    QTRY_VERIFY2(t->columnViewportPosition(c) + t->columnWidth(c) <= t->viewport()->width(),
                                 qPrintable(QStringLiteral("%1: column %2, viewport %3")
                                                .arg(cell->text()).arg(t->columnWidth(c)).arg(t->viewport()->width())));
            }
        }
        // The data tag is part of the name, so the pictures of the two rows do not overwrite each
        // other.
        twtest::saveScreenshot(tw.form(), QStringLiteral("wholetexts_") + QTest::currentDataTag());
    }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // A known status shows its number and text, and 0 is a status like the others. A number
        // without a text, such as 30 below, shows alone.
        QTest::newRow("status 9") << "jorvTableActuatorStatus" << ".Act.Status" << QVariant(9) << "9: NO RESPONSE";
        QTest::newRow("status 0") << "jorvTableActuatorStatus" << ".Act.Status" << QVariant(0) << "0: WATCHDOG";
        QTest::newRow("status 30") << "jorvTableActuatorStatus" << ".Act.Status" << QVariant(30) << "30";
        QTest::newRow("zone status 0") << "jorvTableActuatorStatusBits" << ".Act.StatusBits" << QVariant(0) << "OK";
        // 5 is binary 101, so bits 0 and 2 are set and their texts are joined by a bar, each with
        // its bit number. 4096 is bit 12 alone, which gives an empty text; "OK" is kept for the
        // value 0.
        QTest::newRow("zone status 5") << "jorvTableActuatorStatusBits" << ".Act.StatusBits" << QVariant(5)
                                       << "0: ZONE IN LOCAL | 2: POSITIONING ERROR";
        QTest::newRow("zone status 4096") << "jorvTableActuatorStatusBits" << ".Act.StatusBits" << QVariant(4096)
                                          << "";
        QTest::newRow("command 10") << "jorvTableActuatorCommands" << ".Set.Command" << QVariant(10)
                                    << "10: ReadActuatorPosition";
        QTest::newRow("command 110") << "jorvTableActuatorCommands" << ".Set.Command" << QVariant(110)
                                     << "110: ReadMasterSerialNbrHighWord";
        QTest::newRow("feedback") << "jorvTableActuatorFeedbacks" << ".Act.Position" << QVariant(55.25) << "55.25";
    }
    void cellTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, suffix);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        TasoWheelForm tw(Shape{3, 0, 1});
        // Publishing at index 1 rather than 0 also checks that the value lands in the row of its
        // own zone.
        tw.publish(qPrintable(suffix), JorvVArray{value}, 1);
        auto *t = tw.form()->findChild<JorvTableWidget *>(table);
        QCOMPARE(t->item(1, 0)->text(), shown);
        // The tooltip repeats the whole text, so it can be read even where a column cuts it off.
        QCOMPARE(t->item(1, 0)->toolTip(), shown);
    }

    void setpointWritesItsZoneOnly()
    {
        TasoWheelForm tw(Shape{5, 0, 1});
        guitest::editCell(tw.find<JorvTableWidget>("jorvTableActuatorSetpoints"), 2, 0, QStringLiteral("55.5"));
        verifyOneWrite(tw, ".Set.Position", 2, QVariant(55.5));
        // The whole array is compared, so an edit that rewrote the other four setpoints with
        // different values would fail.
        QCOMPARE(tw.cd().values(QStringLiteral(".Set.Position")), (JorvVArray{0.0, 0.0, 55.5, 0.0, 0.0}));
        // A text that is no number is refused; the cell shows the setpoint again.
        tw.cd().clearWrites();
        auto *setpoints = tw.find<JorvTableWidget>("jorvTableActuatorSetpoints");
        guitest::editCell(setpoints, 1, 0, QStringLiteral("half"));
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
        QCOMPARE(setpoints->item(1, 0)->text(), QStringLiteral("0"));
    }

    void readOnlyColumnsTakeNoInput_data()
    {
        QTest::addColumn<QString>("table");
        // The table names serve as data tags too, so a failure names its table. The setpoints
        // table is left out because it is the one on this page that takes input.
        for (const char *table : {"jorvTableActuatorCommands", "jorvTableActuatorFeedbacks",
                                  "jorvTableActuatorNbrMoves", "jorvTableActuatorStatus",
                                  "jorvTableActuatorStatusBits"})
            QTest::newRow(table) << table;
    }
    void readOnlyColumnsTakeNoInput()
    {
        QFETCH(QString, table);
        TasoWheelForm tw(Shape{3, 0, 1});
        auto *t = tw.form()->findChild<JorvTableWidget *>(table);
        QVERIFY(!t->isTableEditable());
        QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
        // "7" is a valid number on purpose: a missing write then comes from the column being
        // read-only and not from the text being refused.
        guitest::editCell(t, 0, 0, QStringLiteral("7"));
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }
};

// The macro supplies main() and runs the private slots as tests. The .moc file has to be included
// after the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(tst_TasoWheelPages)
#include "tst_tasowheelpages.moc"
