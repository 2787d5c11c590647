// The General, Grades, Response and Mapping pages: what a tuner's edits, choices and buttons
// write, and what the pages show of the CD control's tables and arrays.
#include "cdtuningfixture.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>

using cdtutest::CdTuningForm;
using cdtutest::verifyOneWrite;
using guitest::FakeTag;
using guitest::boolWrites;
using guitest::headerTexts;

namespace {

// highlightedRows compares cells with exactly this colour, so a change of the form's highlight
// shade has to be made here too.
const QColor Highlight(192, 192, 255);

// The list type is double, so whole numbers written in a call such as numbers({5, 45, 3}) are
// stored as doubles.
JorvVArray numbers(std::initializer_list<double> values)
{
    JorvVArray array;
    for (double v : values)
        array.append(v);
    return array;
}

// A CD control with three grade entries and two models of each kind.
QList<FakeTag> threeGradesTwoModels()
{
    // One count for each kind of model, in the order general, response, mapping; the three model
    // arrays below hold two rows each to match.
    const JorvVArray models{2, 2, 2};
    // The last two numbers of a FakeTag are its columns and rows, and their product has to equal
    // the number of elements: the mapping models are 10 by 2, so 20 values, stored row after row.
    // None of the cells that tableCellsWriteTheirArrayIndex edits holds 3, so typing 3 there is a
    // real change.
    return cdtutest::tagsWith({
        FakeTag{QStringLiteral(".NbrGradeEntries"), JorvVArray{3}, 1, 1},
        FakeTag{QStringLiteral(".NbrGradeModels"), models, 3, 1},
        FakeTag{QStringLiteral(".Grade.CodeTable"), JorvVArray{QStringLiteral("A*"), QStringLiteral("B*"), QStringLiteral("C*")}, 3, 1},
        FakeTag{QStringLiteral(".Grade.GeneralTable"), JorvVArray{0, 1, 0}, 3, 1},
        FakeTag{QStringLiteral(".Grade.ResponseTable"), JorvVArray{0, 1, 1}, 3, 1},
        FakeTag{QStringLiteral(".Grade.MappingTable"), JorvVArray{1, 0, 1}, 3, 1},
        FakeTag{QStringLiteral(".Grade.GeneralModel"), numbers({100, 400, 120, 500}), 2, 2},
        FakeTag{QStringLiteral(".Grade.ResponseModel"), numbers({5, 45, 3, 6, 40, 2.5}), 3, 2},
        FakeTag{QStringLiteral(".Grade.MappingModel"),
                numbers({2, 1, 9, 100, 1, 0, 5, 5, 0, 0, 3, 4, 8, 96, 2, 1, 6, 6, 1, 1}), 10, 2},
    });
}

// The rows of a table drawn in the highlight colour.
QList<int> highlightedRows(QTableWidget *table)
{
    QList<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Column 0 stands for the whole row. A cell without an item gives null and counts as not
        // highlighted.
        const QTableWidgetItem *cell = table->item(r, 0);
        if (cell && cell->background().color() == Highlight && cell->background().style() == Qt::SolidPattern)
            rows.append(r);
    }
    return rows;
}

// The tables with one row per grade, whose highlight moves with .Grade.CurrentIndex. The model
// tables are left out because their rows are models and follow indexes of their own.
const char *const GradeTables[] = {"jorvTableGradeCodeTable", "jorvTableGradeGeneralTable",
                                   "jorvTableGradeResponseTable", "jorvTableGradeMappingTable"};

} // namespace

// Qt Test runs the private slots one after another in one process. Each builds its own
// CdTuningForm, so the writes it counts start from none and no published value carries over to the
// next test.
class tst_CdTuningPages : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // Uses the fixture's default tags, which hold a single grade and a single model of each kind,
    // so the highlight has to be on row 0 without any index being published first.
    void defaultsShowOneHighlightedRow()
    {
        CdTuningForm cd;
        for (const char *name : GradeTables) {
            auto *table = cd.find<JorvTableWidget>(name);
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(headerTexts(table, Qt::Vertical), QStringList{QStringLiteral("Grade #0")});
            QCOMPARE(highlightedRows(table), QList<int>{0});
        }
        for (const char *name : {"jorvTableGradeGeneralModel", "jorvTableGradeResponseModel", "jorvTableGradeMappingModel"}) {
            auto *table = cd.find<JorvTableWidget>(name);
            QCOMPARE(headerTexts(table, Qt::Vertical), QStringList{QStringLiteral("Model #0")});
            QCOMPARE(highlightedRows(table), QList<int>{0});
        }
        QCOMPARE(cd.find<JorvTableWidget>("jorvTableGradeMappingModel")->columnCount(), 10);
        QCOMPARE(cd.find<JorvTableWidget>("jorvTableGradeGeneralModel")->item(0, 1)->text(), QStringLiteral("400"));
    }

    void highlightFollowsTheCurrentGrade()
    {
        CdTuningForm cd(QStringLiteral("CD1"), threeGradesTwoModels());
        for (const char *name : GradeTables) {
            auto *table = cd.find<JorvTableWidget>(name);
            QCOMPARE(headerTexts(table, Qt::Vertical), (QStringList{"Grade #0", "Grade #1", "Grade #2"}));
            QCOMPARE(highlightedRows(table), QList<int>{0});
        }
        // Row 0 was highlighted before, so a result of exactly row 2 also shows that the old row
        // lost its colour.
        cd.publish(".Grade.CurrentIndex", 2);
        for (const char *name : GradeTables)
            QCOMPARE(highlightedRows(cd.find<JorvTableWidget>(name)), QList<int>{2});
        // An index naming no row leaves the highlight where it was.
        for (int index : {3, -1}) {
            // With rows 0 to 2, 3 is the first index past the end and -1 the first before the
            // start, so both limits are tried.
            cd.publish(".Grade.CurrentIndex", index);
            for (const char *name : GradeTables)
                QCOMPARE(highlightedRows(cd.find<JorvTableWidget>(name)), QList<int>{2});
        }
        // Two mapping models exist, so index 1 is the last valid row. This highlight moves on its
        // own tag while the current grade index is still -1.
        cd.publish(".Grade.MappingIndex", 1);
        QCOMPARE(highlightedRows(cd.find<JorvTableWidget>("jorvTableGradeMappingModel")), QList<int>{1});
        // Whatever the form wrote back in answer has reached the publisher before the count.
        cd.cd().settle();
        // Changing the background of a QTableWidgetItem raises the table's change signals just as
        // typing does. A form that took such a signal for an edit would write the cell back, and
        // the count would no longer be 0.
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    // Qt Test runs the slot of the same name without _data once for each row added here, and
    // QFETCH reads the columns by name and type, so both have to agree in the two functions.
    void tableCellsWriteTheirArrayIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("index");
        // The index is row times columns plus column: row 1 of the 10 column table starts at 10,
        // and column 4 gives 14.
        QTest::newRow("mapping model 1, map. model") << "jorvTableGradeMappingModel" << 1 << 4 << ".Grade.MappingModel" << 14;
        // Three columns to a row, so 1 * 3 + 2 = 5, the last element of the array.
        QTest::newRow("response model 1, width") << "jorvTableGradeResponseModel" << 1 << 2 << ".Grade.ResponseModel" << 5;
        // A single column, so the index is the row itself.
        QTest::newRow("grade 2, mapping model") << "jorvTableGradeMappingTable" << 2 << 0 << ".Grade.MappingTable" << 2;
    }
    void tableCellsWriteTheirArrayIndex()
    {
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, tag);
        QFETCH(int, index);
        CdTuningForm cd(QStringLiteral("CD1"), threeGradesTwoModels());
        guitest::editCell(cd.find<JorvTableWidget>(qPrintable(table)), row, column, QStringLiteral("3"));
        verifyOneWrite(cd, tag, index, 3.0);
    }

    void modelCheckBoxWritesItsElementAlone()
    {
        CdTuningForm cd;
        cd.showPage("tabGrades");
        QTest::mouseClick(cd.find<JorvCheckBoxWidget>("jorvCheckBoxGradeEnableResponseModel"), Qt::LeftButton);
        // Writes reach the publisher after the click has returned, so the list is read only once
        // one has arrived.
        QVERIFY(cd.cd().waitForWrites(1));
        const QList<guitest::WriteRequest> writes = cd.cd().writes();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().name, QStringLiteral("CD1.Grade.EnableModels"));
        // The middle of three elements is chosen so that a write to the wrong neighbour on either
        // side would show.
        QCOMPARE(writes.first().index, 1);
        QCOMPARE(boolWrites(writes), QList<bool>{true});
        // The publisher's own copy shows that elements 0 and 2 stayed false, which the single
        // write request alone does not tell.
        QCOMPARE(cd.cd().values(QStringLiteral(".Grade.EnableModels")), (JorvVArray{false, true, false}));
    }

    // The first two fields each show one element of an array, upper at index 1 and lower at index
    // 0. The other two show single values, which are written at index 0.
    void fieldsWriteTheirElement_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("index");
        QTest::newRow("upper databox") << "jorvLineEditBumpTestDataboxUpper" << ".BumpTest.Databoxes" << 1;
        QTest::newRow("lower edge width") << "jorvLineEditShrinkageEdgesWidthLower" << ".Shrinkage.Edges.Width" << 0;
        QTest::newRow("relative gain") << "jorvLineEditActuatorRelativeGain" << ".Actuator.RelativeGain" << 0;
        QTest::newRow("web length") << "jorvLineEditMachineWebLength" << ".Machine.WebLength" << 0;
    }
    void fieldsWriteTheirElement()
    {
        QFETCH(QString, field);
        QFETCH(QString, tag);
        QFETCH(int, index);
        CdTuningForm cd;
        auto *edit = cd.find<JorvLineEditWidget>(qPrintable(field));
        // Leaving a field with the text it shows writes nothing.
        guitest::typeAndLeave(edit);
        guitest::typeAndLeave(edit, QStringLiteral("7"));
        // The count covers both visits to the field: had the first one written something, there
        // would be two writes here instead of one.
        verifyOneWrite(cd, tag, index, 7.0);
    }

    void responsePlotsShowTheirArrays()
    {
        CdTuningForm cd;
        cd.publish(".Actuator.Response.Array", guitest::cd::filled(guitest::cd::ResponsePoints, 0.5));
        cd.publish(".Actuator.Response.Sum", guitest::cd::filled(guitest::cd::Databoxes, 1.0));
        // Curves are looked up by the full tag name with the instance in front, while publish
        // takes only the part after it.
        const auto *response = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetActuatorResponse")
                                   ->curve(QStringLiteral("CD1.Actuator.Response.Array"));
        // A failed QVERIFY returns from the test, so a missing curve is reported here instead of
        // being dereferenced on the next line.
        QVERIFY(response);
        // Written as a number and not as ResponsePoints, so a change to that constant makes the
        // test fail.
        QCOMPARE(response->points(), 101);
        const auto *sum = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetActuatorResponseSum")
                              ->curve(QStringLiteral("CD1.Actuator.Response.Sum"));
        QVERIFY(sum);
        QCOMPARE(sum->points(), guitest::cd::Databoxes);
    }

    void edgeTrackingChoiceWritesItsPosition()
    {
        CdTuningForm cd;
        auto *tracking = cd.find<JorvComboBoxWidget>("jorvComboBoxScannerSheetWidthTracking");
        QCOMPARE(tracking->itemText(5), QStringLiteral("edge offset tracking"));
        // The position of an item is the value written for it, so reordering the items would
        // change what reaches the CD control.
        guitest::choose(tracking, 5);
        QVERIFY(cd.cd().waitForWrites(1));
        QCOMPARE(cd.cd().writes(QStringLiteral(".Scanner.SheetWidth.Tracking")).size(), 1);
        QCOMPARE(cd.cd().writes().first().values.at(0).toInt(), 5);
        // Values outside the items leave the combo boxes where they are.
        cd.publish(".Scanner.SheetWidth.Tracking", 6);
        QCOMPARE(tracking->currentIndex(), 5);
        cd.publish(".CdControl.Mapping.Model", 4);
        // Position 1 is where the fixture's default tags put this combo box, and the published 4
        // must not move it.
        QCOMPARE(cd.find<JorvComboBoxWidget>("jorvComboBoxMappingModel")->currentIndex(), 1);
    }

    void calculateMappingWritesTrueThenFalse()
    {
        CdTuningForm cd;
        cd.showPage("tabMapping");
        auto *push = cd.find<JorvPushButtonWidget>("jorvPushButtonCdControlCalculateMapping");
        // A click is a press and a release: the press writes true and the release writes false.
        QTest::mouseClick(push, Qt::LeftButton);
        QVERIFY(cd.cd().waitForWrites(2));
        QCOMPARE(boolWrites(cd.cd().writes(QStringLiteral(".CdControl.CalculateMapping"))), (QList<bool>{true, false}));
        // Empties the list so that the counts below start from zero again.
        cd.cd().clearWrites();
        // Held down, with the mouse moving over it: true once.
        QTest::mousePress(push, Qt::LeftButton);
        QVERIFY(cd.cd().waitForWrites(1));
        QTest::mouseMove(push, QPoint(5, 5));
        // A second press with no release in between must not write a second true.
        QTest::mousePress(push, Qt::LeftButton);
        // Waiting for a number of writes cannot show that no more follow, so time is given for a
        // stray one to arrive before the list is compared.
        cd.cd().settle();
        QCOMPARE(boolWrites(cd.cd().writes()), QList<bool>{true});
        QTest::mouseRelease(push, Qt::LeftButton);
        // The true from the press is still in the list, so the total to wait for is two, not one.
        QVERIFY(cd.cd().waitForWrites(2));
        QCOMPARE(boolWrites(cd.cd().writes()), (QList<bool>{true, false}));
    }

    void tenZonesGiveTenRows()
    {
        CdTuningForm cd;
        JorvVArray mapping;
        for (int z = 0; z < guitest::cd::Zones; ++z)
            mapping.append(5.0 + 10.0 * z);
        cd.publish(".CdControl.Mapping.Array", mapping);
        cd.publish(".Shrinkage.Profile.Array", guitest::cd::filled(guitest::cd::Zones, 2.5));
        // Labels count zones from 1 while rows count from 0, so row 9 is Zone #10 and shows 5 + 10
        // * 9 = 95.
        QStringList zones;
        for (int z = 1; z <= guitest::cd::Zones; ++z)
            zones.append(QStringLiteral("Zone #%1").arg(z));
        QCOMPARE(headerTexts(cd.find<JorvTableWidget>("jorvTableCdControlMapping"), Qt::Vertical), zones);
        QCOMPARE(cd.find<JorvTableWidget>("jorvTableCdControlMapping")->item(9, 0)->text(), QStringLiteral("95"));
        // Only the profile array is published in this test; the width table has to have its ten
        // rows from the values the fixture starts with.
        for (const char *name : {"jorvTableShrinkageProfileArray", "jorvTableShrinkageProfileWidth"})
            QCOMPARE(cd.find<JorvTableWidget>(name)->rowCount(), guitest::cd::Zones);
        const auto *plot = cd.find<JorvAnalogPlotWidget>("jorvAnalogPlotWidgetShrinkageProfileArray")
                               ->curve(QStringLiteral("CD1.Shrinkage.Profile.Array"));
        QVERIFY(plot);
        QCOMPARE(plot->points(), guitest::cd::Zones);
        cd.cd().settle();
        // Filling the cells from published arrays must not be taken for edits and sent back.
        QCOMPARE(cd.cd().writes().size(), 0);
    }

    void readyStatusHasOneCellPerControl()
    {
        CdTuningForm cd;
        auto *ready = cd.find<JorvTableWidget>("jorvTableCdControlsReady");
        // The product is 1 only for one row and one column, so the check holds whichever way the
        // table is laid out.
        QCOMPARE(ready->rowCount() * ready->columnCount(), 1);
        // The cell is occupied by a widget of its own, so looking for an item's text there would
        // not do.
        QVERIFY(ready->cellWidget(0, 0));
    }
};

// Supplies main with a QApplication, which widgets need. The class is declared in a source file,
// so its moc output has to be included after it.
QTEST_MAIN(tst_CdTuningPages)
#include "tst_cdtuningpages.moc"
