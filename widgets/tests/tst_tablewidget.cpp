/*
 * Runs JorvTableWidget against live publications and checks both what its cells show and what goes
 * back to the publisher. A test publishes an array with its columns and rows, sets the table's
 * properties, calls bind to join the two, and then reads items, headers or the publisher's values.
 * Checks straight after bind do not wait, so the first delivery must be complete when bind
 * returns. Later updates and writes pass between the publisher's thread and the GUI, so their
 * results are awaited, and settle comes before a check that nothing was written.
 */
#include "widgettestutil.h"

#include <jorvwidgets/jorvtablewidget.h>

#include <QtWidgets/QHeaderView>
#include <QtTest/QtTest>

using namespace widgettest;

// The table: its sizing from the publication's shape, headers, item texts, cell writes,
// selections and ramps, check-box and combo cells, and the second name.
class tst_TableWidget : public QObject
{
    Q_OBJECT

private slots:
    void sizing_data();
    void sizing();
    void numberedHeadersAndDesignedRows();
    void shortDeliveryShowsQuestionMarks();
    void itemTexts_data();
    void itemTexts();
    void boolsPickTheirItems();
    void intWordWithBit31();
    void cellWriteAndRamp_data();
    void cellWriteAndRamp();
    void updateOfSelectedCellIsNotWrittenBack();
    void wordInANumberCellIsNotWritten();
    void checkBoxCells();
    void highlightAndTwoNameMode();
};

void tst_TableWidget::sizing_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("tableRows");
    QTest::addColumn<int>("tableColumns");

    QTest::newRow("3 x 4 matrix") << 4 << 3 << 0 << false << 3 << 4;
    QTest::newRow("swapped") << 4 << 3 << 0 << true << 4 << 3;
    // A count of 6 at 4 columns fills one row and half of the next, so the row count rounds up to
    // 2 and replaces the published 3.
    QTest::newRow("count 6") << 4 << 3 << 6 << false << 2 << 4;
    // A shape of 0 by 0 describes a plain vector; its single value still needs one cell.
    QTest::newRow("vector") << 0 << 0 << 0 << false << 1 << 1;
}

void tst_TableWidget::sizing()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, count);
    QFETCH(bool, swap);
    QFETCH(int, tableRows);
    QFETCH(int, tableColumns);

    PublisherThread publisher;
    // The 0 by 0 case multiplies to zero, so qMax keeps one value in the publication.
    publisher.publish(QStringLiteral("T.Matrix"), numbers(qMax(1, columns * rows)),
                      UserDataProperty(QStringLiteral("/"), columns, rows, QVariant::Double, false));
    JorvTableWidget table;
    table.setCount(count);
    table.setSwapRowsAndColumns(swap);
    auto subscription = bind(&table, QStringLiteral("T.Matrix"));
    QCOMPARE(table.rowCount(), tableRows);
    QCOMPARE(table.columnCount(), tableColumns);
}

void tst_TableWidget::numberedHeadersAndDesignedRows()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Zones"), numbers(4),
                      UserDataProperty(QStringLiteral("/"), 4, 1, QVariant::Double, false));
    JorvTableWidget table;
    table.setRowCount(5);  // fixed by the form, no row template
    table.setColumnCount(1);
    // The table takes ownership of the header item. Its text ends in # and acts as a pattern for
    // every column: column 0 becomes "Zone #1" and column 3 "Zone #4", so numbers count from 1.
    table.setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Zone #")));
    auto subscription = bind(&table, QStringLiteral("T.Zones"));
    // The five designed rows stay although the publication has only one, while the single designed
    // column grows to the four published ones.
    QCOMPARE(table.rowCount(), 5);
    QCOMPARE(table.columnCount(), 4);
    QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("Zone #1"));
    QCOMPARE(table.horizontalHeaderItem(3)->text(), QStringLiteral("Zone #4"));
}

void tst_TableWidget::shortDeliveryShowsQuestionMarks()
{
    PublisherThread publisher;
    // Ten values are delivered for a shape of 4 by 3, which leaves the last two of the 12 cells
    // without a value.
    publisher.publish(QStringLiteral("T.Short"), numbers(10),
                      UserDataProperty(QStringLiteral("/"), 4, 3, QVariant::Double, false));
    JorvTableWidget table;
    auto subscription = bind(&table, QStringLiteral("T.Short"));
    QCOMPARE(table.rowCount() * table.columnCount(), 12);
    // Values fill the table row by row: row 2, column 1 is position 2 * 4 + 1 = 9, the last one
    // delivered. Positions 10 and 11 must show the marks rather than an empty text or a zero.
    QCOMPARE(table.item(2, 1)->text(), QStringLiteral("9"));
    QCOMPARE(table.item(2, 2)->text(), QStringLiteral("???"));
    QCOMPARE(table.item(2, 3)->text(), QStringLiteral("???"));
}

void tst_TableWidget::itemTexts_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("bits");
    QTest::addColumn<QStringList>("shown");

    // 0 and 1 pick the entries at those positions; 3 is past the end of the two-entry list, so the
    // number itself is shown.
    QTest::newRow("items") << "Off;On" << false << QStringList{"Off", "On", "3"};
    // As bits, the first entry stands for the value zero and entry n + 1 for bit n. The value 3
    // has bits 0 and 1 set, so A and B are joined.
    QTest::newRow("bits") << "None;A;B" << true << QStringList{"None", "A", "A | B"};
}

void tst_TableWidget::itemTexts()
{
    QFETCH(QString, items);
    QFETCH(bool, bits);
    QFETCH(QStringList, shown);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.States"), JorvVArray{QVariant(0), QVariant(1), QVariant(3)},
                      UserDataProperty(QStringLiteral("/"), 3, 1, QVariant::Int, false));
    JorvTableWidget table;
    table.setItemsStringList(items);
    table.setItemsAsBitArray(bits);
    auto subscription = bind(&table, QStringLiteral("T.States"));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(table.item(0, c)->text(), shown.at(c));
    QCOMPARE(table.item(0, 1)->toolTip(), shown.at(1));
}

void tst_TableWidget::boolsPickTheirItems()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Links"), JorvVArray{QVariant(false), QVariant(true)},
                      UserDataProperty(QStringLiteral("/"), 2, 1, QVariant::Bool, false));
    JorvTableWidget table;
    // False picks the first entry and true the second, as 0 and 1 do for a number.
    table.setItemsStringList(QStringLiteral("disconnected;connected"));
    auto subscription = bind(&table, QStringLiteral("T.Links"));
    QCOMPARE(table.item(0, 0)->text(), QStringLiteral("disconnected"));
    QCOMPARE(table.item(0, 1)->text(), QStringLiteral("connected"));
}

void tst_TableWidget::intWordWithBit31()
{
    PublisherThread publisher;
    // Bits 31 and 2 are set, which makes the int negative. Bit 2 belongs to the fourth entry, "2:
    // C"; the list has no entry for bit 31.
    publisher.publish(QStringLiteral("T.Word"), JorvVArray{QVariant(int(0x80000004u))},
                      UserDataProperty(QStringLiteral("/"), 1, 1, QVariant::Int, false));
    JorvTableWidget table;
    table.setItemsStringList(QStringLiteral("---;0: A;1: B;2: C"));
    table.setItemsAsBitArray(true);
    auto subscription = bind(&table, QStringLiteral("T.Word"));
    // Bits without an entry count for nothing; bit 31 is a bit like the others.
    QCOMPARE(table.item(0, 0)->text(), QStringLiteral("2: C"));
    table.setItemsStringList(QStringLiteral("Off;On"));
    table.setItemsAsBitArray(false);
    // In a plain list -1 is no valid position, so the cell falls back to the number as it does for
    // a value past the end.
    publisher.update(QVariant(-1));
    QTRY_COMPARE(table.item(0, 0)->text(), QStringLiteral("-1"));
}

void tst_TableWidget::cellWriteAndRamp_data()
{
    QTest::addColumn<bool>("clickedFirst");
    QTest::addColumn<QList<double>>("written");

    // Cells 0..5 hold 0, 1, ..., 5; the user selects 0..5 and types 10 into cell 5.
    QTest::newRow("ramp from the clicked cell") << true << QList<double>{0, 2, 4, 6, 8, 10};
    QTest::newRow("fill without the click") << false << QList<double>{10, 10, 10, 10, 10, 10};
}

// The clicked cell is the start of the ramp and the typed cell its end: from 0 to 10 over five
// steps gives 2 per cell. Without a click there is no start, and the typed value goes into the
// whole selection.
void tst_TableWidget::cellWriteAndRamp()
{
    QFETCH(bool, clickedFirst);
    QFETCH(QList<double>, written);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Row"), numbers(6),
                      UserDataProperty(QStringLiteral("/"), 6, 1, QVariant::Double, false));
    JorvTableWidget table;
    table.setTableEditable(true);
    auto subscription = bind(&table, QStringLiteral("T.Row"));
    QCOMPARE(table.columnCount(), 6);
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);

    if (clickedFirst) {
        // The signals are emitted by hand in place of a mouse click, and before the range is
        // selected, because they tell the table where the ramp starts.
        emit table.cellClicked(0, 0);
        emit table.cellPressed(0, 0);
    }
    table.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 5), true);
    // NoUpdate moves the current cell to the typed one and leaves the selection alone; the default
    // would reduce the selection to this single cell.
    table.setCurrentCell(0, 5, QItemSelectionModel::NoUpdate);
    table.item(0, 5)->setText(QStringLiteral("10"));

    // All six cells arrive in one completed update, not one for each cell.
    QTRY_COMPARE(writes.count(), 1);
    const JorvVArray values = publisher.values();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(values.at(i).toDouble(), written.at(i));
    // The write leaves the table without a current cell.
    QCOMPARE(table.currentRow(), -1);
}

void tst_TableWidget::updateOfSelectedCellIsNotWrittenBack()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Live"), numbers(3),
                      UserDataProperty(QStringLiteral("/"), 3, 1, QVariant::Double, false));
    JorvTableWidget table;
    table.setTableEditable(true);
    auto subscription = bind(&table, QStringLiteral("T.Live"));
    // The cell about to be updated is made current, because a change in the current cell is what a
    // user's edit looks like too.
    table.setCurrentCell(0, 1);
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    publisher.update(QVariant(7.5), 1);
    QTRY_COMPARE(table.item(0, 1)->text(), QStringLiteral("7.5"));
    // A zero count proves something only after settling; checked at once, it would miss a write
    // still on its way.
    publisher.settle();
    QCOMPARE(writes.count(), 0);
    QCOMPARE(publisher.value(1), QVariant(7.5));
}

// A text that is no number of the tag's type is not written; the cell shows the value again.
void tst_TableWidget::wordInANumberCellIsNotWritten()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Numbers"), numbers(3),
                      UserDataProperty(QStringLiteral("/"), 3, 1, QVariant::Double, false));
    JorvTableWidget table;
    table.setTableEditable(true);
    auto subscription = bind(&table, QStringLiteral("T.Numbers"));
    // The text is kept from before the edit, so the later comparison does not depend on how the
    // table formats numbers.
    const QString shown = table.item(0, 1)->text();
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    table.setCurrentCell(0, 1);
    table.item(0, 1)->setText(QStringLiteral("ten"));
    publisher.settle();
    QCOMPARE(writes.count(), 0);
    QCOMPARE(table.item(0, 1)->text(), shown);
    // The cell is made current again for a second edit, which shows that a rejected text does not
    // block later input.
    table.setCurrentCell(0, 1);
    table.item(0, 1)->setText(QStringLiteral("10"));
    QTRY_COMPARE(publisher.value(1), QVariant(10.0));
}

void tst_TableWidget::checkBoxCells()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Boxes"), JorvVArray{QVariant(true), QVariant(false)},
                      UserDataProperty(QStringLiteral("/"), 2, 1, QVariant::Bool, false));
    JorvTableWidget table;
    table.setItemsAsCheckBox(true);
    auto subscription = bind(&table, QStringLiteral("T.Boxes"));
    // Check-box cells hold a widget, not just an item text. The cast gives null for any other kind
    // of widget, and QVERIFY then ends the test before the pointer is used.
    auto *box = dynamic_cast<JorvTableCheckBox *>(table.cellWidget(0, 1));
    QVERIFY(box);
    QVERIFY(!box->isChecked());
    box->click();                 // not editable: springs back, nothing written
    QVERIFY(!box->isChecked());
    publisher.settle();
    QCOMPARE(publisher.value(1), QVariant(false));

    // The same box is clicked again, so switching editing on must keep the cell widgets that
    // already exist.
    table.setTableEditable(true);
    box->click();
    QTRY_COMPARE(publisher.value(1), QVariant(true));
}

void tst_TableWidget::highlightAndTwoNameMode()
{
    PublisherThread matrix;
    PublisherThread selector;
    // With 3 columns and 5 rows, the value at row r and column c is r * 3 + c, which the expected
    // texts below rely on.
    matrix.publish(QStringLiteral("T.Grid"), numbers(15),
                   UserDataProperty(QStringLiteral("/"), 3, 5, QVariant::Double, false));
    selector.publish(QStringLiteral("T.Selected"), JorvVArray{QVariant(2)});

    JorvTableWidget highlighted;
    // The position of a name in this list is the index given to bind: 0 for the matrix, 1 for the
    // selector.
    highlighted.setNames(QStringLiteral("T.Grid;T.Selected"));
    highlighted.setIndexHighlighted(true);
    highlighted.setIndexColor(Qt::cyan);
    auto grid = bind(&highlighted, QStringLiteral("T.Grid"), 0);
    auto row = bind(&highlighted, QStringLiteral("T.Selected"), 1);
    QCOMPARE(highlighted.rowCount(), 5);
    // The selector's value counts rows from 0, so 2 colours the third row.
    QCOMPARE(highlighted.item(2, 0)->background().color(), QColor(Qt::cyan));
    selector.update(QVariant(4));
    QTRY_COMPARE(highlighted.item(4, 1)->background().color(), QColor(Qt::cyan));
    QVERIFY(highlighted.item(2, 1)->background().color() != QColor(Qt::cyan));

    // Without highlighting, the second name picks the matrix row shown in one row.
    JorvTableWidget oneRow;
    oneRow.setNames(QStringLiteral("T.Grid;T.Selected"));
    auto grid2 = bind(&oneRow, QStringLiteral("T.Grid"), 0);
    auto row2 = bind(&oneRow, QStringLiteral("T.Selected"), 1);
    QCOMPARE(oneRow.rowCount(), 1);
    QCOMPARE(oneRow.columnCount(), 3);
    // The selector still holds 4 from the update above, so the row starts at 4 * 3 = 12.
    QTRY_COMPARE(oneRow.item(0, 0)->text(), QStringLiteral("12"));  // row 4
    selector.update(QVariant(1));
    // Row 1, column 2 is 1 * 3 + 2 = 5.
    QTRY_COMPARE(oneRow.item(0, 2)->text(), QStringLiteral("5"));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(tst_TableWidget)
#include "tst_tablewidget.moc"
