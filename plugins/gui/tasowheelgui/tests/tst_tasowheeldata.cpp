// The Status/Mode, Hardware Info, Actual Data, Config Data #1 and #2, Linearization Data and
// Calibration Data pages: the bit texts, the board tables per zone and per unit, what the few
// editable columns write, the two matrices, and the two tag names set at every translation.
#include "tasowheelfixture.h"

#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTabWidget>

using guitest::headerTexts;
using guitest::tasowheel::Shape;
using twtest::TasoWheelForm;
using twtest::columnTexts;
using twtest::numbered;
using twtest::verifyOneWrite;

namespace {

// Both ends are included: step 5 gives 21 texts from "0%" to "100%", step 10 gives 11. The step
// must be positive, or the loop never ends.
QStringList percents(int step)
{
    QStringList texts;
    for (int p = 0; p <= 100; p += step)
        texts.append(QStringLiteral("%1%").arg(p));
    return texts;
}

// Each value equals its own index, so the number a cell shows tells which array element landed
// there.
JorvVArray counting(int n)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(QVariant(i));
    return values;
}

// The column tables of the board pages: page, table, per unit (else per zone), editable.
struct Column
{
    const char *page;
    const char *table;
    bool perUnit;
    bool editable;
};

// Two tests walk this list: one checks row count, header and editability of each entry, the other
// types into those marked not editable. A table added to the form is covered by both once it has a
// row here with the right two flags.
const Column Columns[] = {
    {"tabStatusMode", "jorvTableActuatorBinaryStatus", false, false},
    {"tabStatusMode", "jorvTableActuatorBinaryMode", false, false},
    {"tabHardwareInfo", "jorvTableActuatorPosition", false, false},
    {"tabHardwareInfo", "jorvTableActuatorFeedbackRawMeas", true, false},
    {"tabHardwareInfo", "jorvTableActuatorFeedbackLastMeas", false, false},
    {"tabHardwareInfo", "jorvTableActuatorVoltageExt", true, false},
    {"tabHardwareInfo", "jorvTableActuatorVoltageInt", true, false},
    {"tabHardwareInfo", "jorvTableActuatorTemperature", true, false},
    {"tabHardwareInfo", "jorvTableActuatorMotorOffCurrent", false, false},
    {"tabHardwareInfo", "jorvTableActuatorMotorOnCurrent", false, false},
    {"tabActualData", "jorvTableActuatorLocateMoves", false, false},
    {"tabActualData", "jorvTableActuatorHomeRunLeft", false, true},
    {"tabActualData", "jorvTableActuatorStepDifference", false, true},
    {"tabActualData", "jorvTableActuatorMessageCounter", true, true},
    {"tabActualData", "jorvTableActuatorTimeoutErrors", true, true},
    {"tabActualData", "jorvTableActuatorModbusCRCErrors", true, true},
    {"tabActualData", "jorvTableActuatorOverrunErrors", true, true},
    {"tabConfigData1", "jorvTableActuatorFirmwareVersion", true, false},
    {"tabConfigData1", "jorvTableActuatorBaudRate", true, false},
    {"tabConfigData1", "jorvTableActuatorDigitalIOPins", false, false},
    {"tabConfigData1", "jorvTableActuatorGearRatio", false, false},
    {"tabConfigData1", "jorvTableActuatorPositionDeadBand", false, true},
    {"tabConfigData1", "jorvTableActuatorMotorStepMode", false, false},
    {"tabConfigData1", "jorvTableActuatorMotorSpeed", false, false},
    {"tabConfigData1", "jorvTableActuatorResetSpeedHigh", false, false},
    {"tabConfigData2", "jorvTableActuatorRegisterLock", true, false},
    {"tabConfigData2", "jorvTableActuatorLocateMaxMoves", false, true},
    {"tabConfigData2", "jorvTableActuatorLocateSensorDelay", false, true},
    {"tabConfigData2", "jorvTableActuatorLocateStepSize", false, true},
    {"tabConfigData2", "jorvTableActuatorListZeroOffset", false, false},
    {"tabConfigData2", "jorvTableActuatorTemperatureOffset", false, false},
    {"tabConfigData2", "jorvTableActuatorADConverterOffset", false, false},
    {"tabConfigData2", "jorvTableActuatorADConverterScale", false, false},
};

// The first table of each page carries the row labels.
bool labelled(const char *table)
{
    // These names are the first entry of each page in Columns and must be spelled the same. If a
    // page gets another first table, this list has to follow, or the header check in
    // rowsPerZoneAndPerUnit fails.
    for (const char *first : {"jorvTableActuatorBinaryStatus", "jorvTableActuatorPosition",
                              "jorvTableActuatorLocateMoves", "jorvTableActuatorFirmwareVersion",
                              "jorvTableActuatorRegisterLock"}) {
        // Compared by content: equal literals in two places need not share one address.
        if (qstrcmp(first, table) == 0)
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs a slot once per row of the _data slot of the same name, and each run builds its own
// form. The first two numbers of a Shape are zones and sensors; a per-unit column has a row for
// each of both.
class tst_TasoWheelData : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void bitTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        // 0x204 is 0x200 + 0x004, so bits 9 and 2 are set; the texts are expected in ascending bit
        // order, joined by " | ".
        QTest::newRow("flags 0x204") << "jorvTableActuatorBinaryStatus" << ".Act.StatusFlags" << 0x204
                                     << "2: LOCATION ERROR | 9: DRIFTING ERROR";
        QTest::newRow("flags 1") << "jorvTableActuatorBinaryStatus" << ".Act.StatusFlags" << 1 << "0: LOCATION READY";
        // With no bit set the status table shows a placeholder, not an empty cell.
        QTest::newRow("flags 0") << "jorvTableActuatorBinaryStatus" << ".Act.StatusFlags" << 0 << "---";
        // 0x12 is 16 + 2, so bits 4 and 1.
        QTest::newRow("parameters 0x12") << "jorvTableActuatorBinaryMode" << ".Set.ParameterBits" << 0x12
                                         << "1: LOCATION ON | 4: AUTO-LOCATION ON";
        // Only bit 8 is set, and the expected cell is empty: a nonzero value whose bit has no text
        // does not fall back to the "---" that zero gives in the status table.
        QTest::newRow("parameters 0x100") << "jorvTableActuatorBinaryMode" << ".Set.ParameterBits" << 0x100 << "";
    }
    void bitTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, suffix);
        QFETCH(int, value);
        QFETCH(QString, shown);
        TasoWheelForm tw(Shape{3, 0, 1});
        // The last argument is the array index of the first value: the number goes to element 1
        // and must show up in row 1, with the other two zones left at their defaults.
        tw.publish(qPrintable(suffix), JorvVArray{value}, 1);
        auto *t = tw.form()->findChild<JorvTableWidget *>(table);
        QCOMPARE(t->item(1, 0)->text(), shown);
        // Neither table takes input.
        QVERIFY(!t->isTableEditable());
        // The edit is attempted although the table is not editable, to prove that nothing gets
        // through to the tag.
        guitest::editCell(t, 1, 0, QStringLiteral("3"));
        // Settling comes before the count, since a write still on its way would otherwise be
        // missed and the zero would prove nothing.
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    // Ten zones and two sensors: per-zone columns 10 rows, per-unit columns 12, and only the
    // first column of a page labels its rows.
    void rowsPerZoneAndPerUnit()
    {
        // Ten zones plus two sensors make twelve units. The two counts must differ, or a column
        // sized by the wrong one would pass.
        TasoWheelForm tw(Shape{10, 2, 1});
        for (const Column &column : Columns) {
            auto *t = tw.find<JorvTableWidget>(column.table);
            QVERIFY2(t, column.table);
            QCOMPARE(t->rowCount(), column.perUnit ? 12 : 10);
            // isHidden() reports a header that was hidden explicitly. isVisible() would also be
            // false for tables on pages that are not current, which is nearly all of them here.
            QCOMPARE(t->verticalHeader()->isHidden(), !labelled(column.table));
            QCOMPARE(t->isTableEditable(), column.editable);
        }
        // Where the first column is per zone, the sensors' rows of the per-unit columns carry no
        // label; a per-unit first column numbers every row.
        QCOMPARE(headerTexts(tw.find<JorvTableWidget>("jorvTableActuatorLocateMoves"), Qt::Vertical),
                 numbered("zone #", 10));
        QCOMPARE(headerTexts(tw.find<JorvTableWidget>("jorvTableActuatorFirmwareVersion"), Qt::Vertical),
                 numbered("zone #", 12));
        // Page object name and picture suffix: the "tabActualData" pair is saved as
        // tasowheelgui-actualdata. The matrix pages are not listed, as matrices() saves theirs.
        const char *const shots[][2] = {{"tabStatusMode", "statusmode"},     {"tabHardwareInfo", "hardwareinfo"},
                                        {"tabActualData", "actualdata"},     {"tabConfigData1", "configdata1"},
                                        {"tabConfigData2", "configdata2"}};
        for (const auto &shot : shots) {
            tw.showPage(shot[0]);
            twtest::saveScreenshot(tw.form(), QString::fromLatin1(shot[1]));
        }
    }

    // What a new instance holds, in the widget library's number format.
    void newInstanceValues_data()
    {
        // The shown texts are the defaults that the fake instance publishes, since the test itself
        // publishes nothing. A changed default in the shared tag set therefore has to be changed
        // here too.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shown");
        QTest::newRow("external voltage") << "jorvTableActuatorVoltageExt" << "24";
        QTest::newRow("internal voltage") << "jorvTableActuatorVoltageInt" << "5";
        QTest::newRow("temperature") << "jorvTableActuatorTemperature" << "35";
        QTest::newRow("firmware") << "jorvTableActuatorFirmwareVersion" << "4.05";
        QTest::newRow("baud rate") << "jorvTableActuatorBaudRate" << "19";
        QTest::newRow("gear ratio") << "jorvTableActuatorGearRatio" << "1875";
        QTest::newRow("dead band") << "jorvTableActuatorPositionDeadBand" << "0.25";
        QTest::newRow("motor speed") << "jorvTableActuatorMotorSpeed" << "2";
        QTest::newRow("sensor delay") << "jorvTableActuatorLocateSensorDelay" << "50";
        QTest::newRow("step size") << "jorvTableActuatorLocateStepSize" << "30";
        QTest::newRow("ADC scale") << "jorvTableActuatorADConverterScale" << "65535";
        QTest::newRow("message counter") << "jorvTableActuatorMessageCounter" << "0";
    }
    void newInstanceValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, shown);
        // One sensor gives the per-unit columns a third row, so the defaults of sensor elements
        // are checked along with those of the two zones.
        TasoWheelForm tw(Shape{2, 1, 1});
        const QStringList texts = columnTexts(tw.form()->findChild<JorvTableWidget *>(table));
        // Without this check a table with no rows would pass, because the loop below would compare
        // nothing.
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts)
            QCOMPARE(text, shown);
    }

    void numberFormat_data()
    {
        // The fourth decimal of 4.0951 is dropped, and a whole number such as 23.0 is shown
        // without a decimal point.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("4.0951") << 4.0951 << "4.095";
        QTest::newRow("23.0") << 23.0 << "23";
    }
    void numberFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        TasoWheelForm tw(Shape{2, 0, 1});
        // The raw measurement table is bound to .Act.FeedbackMeas: the tag suffix lacks the "Raw"
        // of the widget's name. No index is given, so the value goes to the first row.
        tw.publish(".Act.FeedbackMeas", JorvVArray{value});
        QCOMPARE(tw.find<JorvTableWidget>("jorvTableActuatorFeedbackRawMeas")->item(0, 0)->text(), shown);
    }

    void typedCellsWriteTheirIndex_data()
    {
        // The row serves twice: as the table row typed into and as the array index the write must
        // carry. The QVariant also sets the expected kind of number, such as 0.5 for the dead band
        // and 80 for the delay.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("written");
        QTest::newRow("message counter") << "jorvTableActuatorMessageCounter" << ".Act.MessageCounter" << 2 << "0"
                                         << QVariant(0);
        QTest::newRow("dead band") << "jorvTableActuatorPositionDeadBand" << ".Set.PositionDeadBand" << 2 << "0.5"
                                   << QVariant(0.5);
        QTest::newRow("sensor delay") << "jorvTableActuatorLocateSensorDelay" << ".Set.LocateSensorDelay" << 3
                                      << "80" << QVariant(80);
        QTest::newRow("home-run steps") << "jorvTableActuatorHomeRunLeft" << ".Act.HomeRunLeft" << 0 << "12"
                                        << QVariant(12);
    }
    void typedCellsWriteTheirIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, suffix);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QVariant, written);
        // Six zones cover the highest row used, which is 3.
        TasoWheelForm tw(Shape{6, 0, 1});
        // A new instance's counters are all 0, so typing 0 would change nothing. After this, row 2
        // holds 2 and the typed 0 is a real change.
        tw.publish(".Act.MessageCounter", counting(6));
        guitest::editCell(tw.form()->findChild<JorvTableWidget *>(table), row, 0, typed);
        // Fails on a second write as well as on a missing one, so an edit that sent the whole
        // column element by element would be caught.
        verifyOneWrite(tw, qPrintable(suffix), row, written);
    }

    // Tables shown only select nothing, and what is typed into them is never written.
    void shownOnlyColumnsSelectNothing()
    {
        TasoWheelForm tw(Shape{3, 0, 1});
        for (const Column &column : Columns) {
            if (column.editable)
                continue;
            auto *t = tw.find<JorvTableWidget>(column.table);
            // The test passes only if both flags are clear; either one alone makes the masked
            // value nonzero.
            QVERIFY2(!(t->item(0, 0)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable)), column.table);
            // Typing is forced on a cell that refuses it. Nothing may end up selected, and the
            // write count after the loops must still be zero.
            guitest::editCell(t, 0, 0, QStringLiteral("1"));
            QVERIFY2(t->selectedItems().isEmpty(), column.table);
        }
        // The matrices have many columns and are not in Columns, so they get the same checks here.
        for (const char *matrix : {"jorvTableLinearizationData", "jorvTableCalibrationData"}) {
            auto *t = tw.find<JorvTableWidget>(matrix);
            QVERIFY(!(t->item(0, 0)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
            guitest::editCell(t, 0, 0, QStringLiteral("1"));
            QVERIFY(t->selectedItems().isEmpty());
        }
        // One count serves all tables: a stray write from any of them fails the test, but the
        // failure does not say which table it came from.
        tw.cd().settle();
        QCOMPARE(tw.cd().writes().size(), 0);
    }

    void matrices_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("header");
        // The arrays are stored row by row, 21 values to a zone: index 30 is 1 * 21 + 9, so row 1,
        // column 9, and with steps of 5% that column is headed "45%".
        QTest::newRow("linearization") << "jorvTableLinearizationData" << ".Set.LinearizationData" << 21 << 30 << 1
                                       << "45%";
        // With 11 values to a zone, index 25 is 2 * 11 + 3: row 2, column 3, and in steps of 10%
        // the header is "30%".
        QTest::newRow("calibration") << "jorvTableCalibrationData" << ".Act.CalibrationData" << 11 << 25 << 2
                                     << "30%";
    }
    void matrices()
    {
        QFETCH(QString, table);
        QFETCH(QString, suffix);
        QFETCH(int, columns);
        QFETCH(int, index);
        QFETCH(int, row);
        QFETCH(QString, header);
        TasoWheelForm tw(Shape{8, 0, 1});
        auto *t = tw.form()->findChild<JorvTableWidget *>(table);
        QCOMPARE(t->rowCount(), 8);
        QCOMPARE(headerTexts(t, Qt::Vertical), numbered("zone #", 8));
        // Fills all eight rows, 168 values for 21 columns or 88 for 11, each equal to its index.
        tw.publish(qPrintable(suffix), counting(8 * columns));
        const QStringList headers = headerTexts(t, Qt::Horizontal);
        // The columns span 0% to 100% with both ends, so there is one step fewer than columns: 100
        // / 20 = 5 and 100 / 10 = 10. The column count must be above 1 and one less than it must
        // divide 100.
        QCOMPARE(headers, percents(100 / (columns - 1)));
        // The column is looked up by its header text, which ties the header to the data below it.
        // Because of counting(), the expected cell text is the index itself.
        QCOMPARE(t->item(row, headers.indexOf(header))->text(), QString::number(index));
        // Rows count from 0 and labels from 1, so row 1 is "zone #2".
        QCOMPARE(headerTexts(t, Qt::Vertical).at(row), QStringLiteral("zone #%1").arg(row + 1));
        tw.showPage(table == QLatin1String("jorvTableLinearizationData") ? "tabLinearizationData"
                                                                         : "tabCalibrationData");
        twtest::saveScreenshot(tw.form(), table == QLatin1String("jorvTableLinearizationData")
                                              ? QStringLiteral("linearizationdata")
                                              : QStringLiteral("calibrationdata"));
    }

    // The two tag names the translation sets are no texts to translate: a loaded catalogue
    // leaves both tables bound.
    void languageChangeKeepsBothBindings()
    {
        // Two zones and one sensor make three units, so index 2 used below is the sensor's
        // element.
        TasoWheelForm tw(Shape{2, 1, 1});
        auto *firmware = tw.find<JorvTableWidget>("jorvTableActuatorFirmwareVersion");
        auto *lock = tw.find<JorvTableWidget>("jorvTableActuatorRegisterLock");
        // The form sets only the suffix; once bound, the property holds the full name with the
        // instance's prefix.
        QCOMPARE(firmware->property("name").toString(), twtest::prefix() + QStringLiteral(".Set.FirmwareVersion"));
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/tasowheelgui_de.qm")));
        QApplication::installTranslator(&german);
        // The language change reaches the form through the event loop, so the test waits for a
        // translated tab title. Only then is it certain that retranslateUi has run and set both
        // tag names again.
        QTRY_COMPARE(tw.find<QTabWidget>("tabWidgetTasoWheel")->tabText(6), QStringLiteral("Konfigurationsdaten #1"));
        // Values are published after the retranslation and differ from those shown before: a table
        // that had lost its tag would keep its old text, such as 4.05 for the firmware.
        tw.publish(".Set.FirmwareVersion", JorvVArray{4.1});
        tw.publish(".Set.RegisterLock", JorvVArray{23130}, 2);
        QCOMPARE(firmware->item(0, 0)->text(), QStringLiteral("4.1"));
        QCOMPARE(lock->item(2, 0)->text(), QStringLiteral("23130"));
        // Removing the catalogue retranslates the form a second time, so the binding is checked
        // again with another new value.
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tw.find<QTabWidget>("tabWidgetTasoWheel")->tabText(6), QStringLiteral("Config Data #1"));
        tw.publish(".Set.RegisterLock", JorvVArray{0}, 2);
        QCOMPARE(lock->item(2, 0)->text(), QStringLiteral("0"));
        // The cell texts show that values arrive; this list shows that the subscriptions still
        // carry the full prefixed names.
        const QStringList bound = tw.find<JorvAutoConnectWidget>("jorvAutoConnect")->subscribedNames();
        QVERIFY(bound.contains(twtest::prefix() + QStringLiteral(".Set.FirmwareVersion")));
        QVERIFY(bound.contains(twtest::prefix() + QStringLiteral(".Set.RegisterLock")));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_TasoWheelData)
#include "tst_tasowheeldata.moc"
