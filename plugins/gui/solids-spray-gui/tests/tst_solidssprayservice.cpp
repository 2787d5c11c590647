// The five service pages: table shapes per zone, channel and feed group, the writes their cells
// and check boxes make, the calibration controls, the raw EtherCAT images, the set-up fields
// with the driver's corrections, and the addressing tables with their run edit.
#include "solidssprayfixture.h"

#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>

using sstest::SolidsSprayForm;

namespace {

const QStringList TwoZones{"#1", "#2"};

QCheckBox *cellBox(QTableWidget *table, int row)
{
    return qobject_cast<QCheckBox *>(table->cellWidget(row, 0));
}

// Clicks a cell (the anchor) and extends the selection along its row to another cell, which
// becomes current, as the user does with Shift and the arrow keys.
void selectRun(QTableWidget *table, int row, int first, int last)
{
    emit table->cellClicked(row, first);
    emit table->cellPressed(row, first);
    table->setRangeSelected(QTableWidgetSelectionRange(row, first, row, last), true);
    table->setCurrentCell(row, last, QItemSelectionModel::NoUpdate);
}

} // namespace

class tst_SolidsSprayService : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // Per-zone tables one row per zone and one column; per-channel tables three columns.
    void pressuresAndFlowsShapes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        const QStringList one{"#1"};
        const QStringList channels{"#1", "#2", "#3"};
        for (const char *t : {"jorvTableZoneModeDisabled", "jorvTableControlModeDisabled", "jorvTableSolidsWeightSetpoint",
                              "jorvTableFlowPercentageSetpoint", "jorvTableCombinedAirFlowSetpoint",
                              "jorvTableAtomizingAirFlowSetpoint", "jorvTableFlowPercentageFeedback",
                              "jorvTableSolidsFlowFeedback", "jorvTableSolidsWeightFeedback"})
            QTest::newRow(t) << t << one;
        for (const char *t : {"jorvTableAirFlowSetpoint", "jorvTablePressureOffsetCalibrated",
                              "jorvTablePressureCompensatedFeedback", "jorvTablePressureDifferenceFeedback",
                              "jorvTableAirFlowCalculated", "jorvTableCalibrationPressureOffsets"})
            QTest::newRow(t) << t << channels;
    }
    void pressuresAndFlowsShapes()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        SolidsSprayForm ss;
        auto *cells = ss.find<JorvTableWidget>(qPrintable(table));
        QCOMPARE(guitest::headerTexts(cells, Qt::Vertical), TwoZones);
        QCOMPARE(guitest::headerTexts(cells, Qt::Horizontal), columns);
    }

    // A "Zone off" click writes that zone's flag alone; the computed air-flow setpoints do not edit.
    void zoneOffWritesOnlyItsZone()
    {
        SolidsSprayForm ss;
        ss.showPage("tabPressuresAndFlows");
        auto *zoneOff = ss.find<JorvTableWidget>("jorvTableZoneModeDisabled");
        QCheckBox *second = cellBox(zoneOff, 1);
        QVERIFY(second);
        second->click();
        sstest::verifyOneWrite(ss, ".Mode.ZoneDisabled", 1, QVariant(true));
        QTRY_COMPARE(ss.cd().values(QStringLiteral(".Mode.ZoneDisabled")), (JorvVArray{false, true}));
        QVERIFY(!cellBox(zoneOff, 0)->isChecked());
        auto *computed = ss.find<JorvTableWidget>("jorvTableAirFlowSetpoint");
        QCOMPARE(computed->editTriggers(), QAbstractItemView::NoEditTriggers);
        ss.publish(".Act.Pressure", JorvVArray{1.25, 1.5, 0.75, 1.2, 1.4, 0.7});
        ss.publish(".Act.PressureDiff", JorvVArray{4.75, 4.5, 5.25, 4.8, 4.6, 5.3});
        sstest::saveScreenshot(ss.form(), QStringLiteral("pressuresflows"));
    }

    void calibrationWrites()
    {
        SolidsSprayForm ss;
        ss.showPage("tabCalibration");
        // Conversion table: row 1, column 1 is element 3 (row x 2 + column).
        auto *table1 = ss.find<JorvTableWidget>("jorvTableFeedingDosageAirConversionPressureFlow");
        QCOMPARE(table1->rowCount(), 3);
        QCOMPARE(guitest::headerTexts(table1, Qt::Horizontal), (QStringList{"p [bar]", "q [l/min]"}));
        QCOMPARE(table1->item(1, 1)->text(), QStringLiteral("50"));
        guitest::editCell(table1, 1, 1, QStringLiteral("55"));
        QVERIFY(ss.cd().waitForWrites(1));
        QCOMPARE(ss.cd().writes().first().name, sstest::prefix() + QStringLiteral(".Setup.Conversion.Table1"));
        QCOMPARE(ss.cd().writes().first().index, 3);
        QCOMPARE(ss.cd().writes().first().values.value(0).toDouble(), 55.0);
        auto *coefficients = ss.find<JorvTableWidget>("jorvTableFeedingDosageAirConversionCoefficients");
        QCOMPARE(guitest::headerTexts(coefficients, Qt::Vertical), (QStringList{"A", "B", "C"}));

        // A slope typed as 0 comes back as the driver's default.
        ss.cd().clearWrites();
        auto *slopes = ss.find<JorvTableWidget>("jorvTableCalibrationFlowSlope");
        guitest::editCell(slopes, 0, 0, QStringLiteral("0"));
        QVERIFY(ss.cd().waitForWrites(1));
        QTRY_COMPARE(ss.cd().value(QStringLiteral(".Set.SolidsFlowSlope")), QVariant(163.835));
        QTRY_COMPARE(slopes->item(0, 0)->text(), QStringLiteral("163.8"));

        // The sample time with one decimal; the pressure calibration button writes its state.
        ss.publish(".Act.SolidsFlowSampleTime", QVariant(12.345));
        QCOMPARE(ss.find<JorvLabelWidget>("jorvLabelSolidsFlowCalibrationSampleTime")->text(), QStringLiteral("12.3"));
        ss.cd().clearWrites();
        ss.find<JorvRadioButtonWidget>("jorvRadioButtonPressureCalibration")->click();
        sstest::verifyOneWrite(ss, ".Act.PressureCalibration", 0, QVariant(true));
        sstest::saveScreenshot(ss.form(), QStringLiteral("calibration"));
    }

    // Every feed group's offset shows, not only the first.
    void feedingOffsetShowsEveryGroup()
    {
        guitest::solidsspray::Shape shape;
        shape.zones = 6;
        SolidsSprayForm ss(shape);
        ss.publish(".Set.FeedingOffset", JorvVArray{0.012, -0.02});
        auto *offsets = ss.find<JorvTableWidget>("jorvTableFeedingPressureOffsets");
        QCOMPARE(guitest::headerTexts(offsets, Qt::Vertical), TwoZones);
        QCOMPARE(guitest::columnTexts(offsets), (QStringList{"0.012", "-0.02"}));
    }

    void etherCatImagesByDefault_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("editable");
        QTest::newRow("analog inputs") << "jorvTableEtherCatAnalogInputs" << 8 << false;
        QTest::newRow("PWM outputs") << "jorvTableEtherCatPWMOutputs" << 6 << true;
        QTest::newRow("digital inputs") << "jorvTableEtherCatDigitalInputs" << 1 << false;
        QTest::newRow("digital outputs") << "jorvTableEtherCatDigitalOutputs" << 1 << true;
        QTest::newRow("analog outputs") << "jorvTableEtherCatAnalogOutputs" << 1 << true;
    }
    void etherCatImagesByDefault()
    {
        QFETCH(QString, table);
        QFETCH(int, rows);
        QFETCH(bool, editable);
        SolidsSprayForm ss;
        auto *cells = ss.find<JorvTableWidget>(qPrintable(table));
        QCOMPARE(cells->rowCount(), rows);
        QCOMPARE(cells->columnCount(), 1);
        QCOMPARE(bool(cells->item(0, 0)->flags() & Qt::ItemIsEditable), editable);
        if (!editable) {
            guitest::editCell(cells, 0, 0, QStringLiteral("5"));
            ss.cd().settle();
            QCOMPARE(ss.cd().writes().size(), 0);
        }
        if (table == QLatin1String("jorvTableEtherCatPWMOutputs")) {
            ss.showPage("tabEtherCatIO");
            sstest::saveScreenshot(ss.form(), QStringLiteral("ethercatio"));
        }
    }

    // Doubles at four significant digits; leaving a field unchanged writes nothing.
    void settingsShowAndWriteAsTheDriverTakes()
    {
        SolidsSprayForm ss;
        ss.showPage("tabGeneralSettings");
        auto *pressureSlope = ss.find<JorvLineEditWidget>("jorvLineEditPressureSlope");
        auto *positionSlope = ss.find<JorvLineEditWidget>("jorvLineEditPositionSlope");
        QCOMPARE(pressureSlope->text(), QStringLiteral("3277"));
        QCOMPARE(positionSlope->text(), QStringLiteral("98.3"));
        guitest::typeAndLeave(pressureSlope);
        guitest::typeAndLeave(positionSlope);
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);

        // A text that is no number is not written: the driver's value stands and shows.
        guitest::typeAndLeave(positionSlope, QStringLiteral("abc"));
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
        QCOMPARE(positionSlope->text(), QStringLiteral("98.3"));
        QCOMPARE(ss.cd().value(QStringLiteral(".Setup.PositionSlope")), QVariant(98.301));
        auto *mask = ss.find<JorvLineEditWidget>("jorvLineEditInterlockEnableMask");
        QCOMPARE(mask->text(), QStringLiteral("64"));
        guitest::typeAndLeave(mask, QStringLiteral("abc"));
        ss.cd().settle();
        QCOMPARE(mask->text(), QStringLiteral("64"));
        QCOMPARE(ss.cd().value(QStringLiteral(".Setup.InterlockEnableMask")), QVariant(64u));

        // A number is written as the tag's type.
        guitest::typeAndLeave(positionSlope, QStringLiteral("0"));
        sstest::verifyOneWrite(ss, ".Setup.PositionSlope", 0, QVariant(0.0));
        QCOMPARE(ss.cd().writes().first().values.first().userType(), int(QMetaType::Double));
        QTRY_COMPARE(positionSlope->text(), QStringLiteral("98.3"));

        // A system type outside the list keeps the item.
        auto *combo = ss.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem");
        ss.publish(".Setup.ActuatorSystem", QVariant(60));
        QCOMPARE(combo->currentIndex(), 28);
        QCOMPARE(ss.find<JorvLabelWidget>("jorvLabelNbrZones")->text(), QStringLiteral("2"));
        sstest::saveScreenshot(ss.form(), QStringLiteral("generalsettings"));
    }

    // The check box of a tag no solids-spray driver publishes cannot be changed.
    void beamOperationalCannotChange()
    {
        SolidsSprayForm ss;
        auto *beam = ss.find<JorvCheckBoxWidget>("jorvCheckBoxBeamOperational");
        QVERIFY(!beam->isEnabled());
        const bool before = beam->isChecked();
        QTest::mouseClick(beam, Qt::LeftButton);
        QCOMPARE(beam->isChecked(), before);
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
        QVERIFY(ss.find<JorvCheckBoxWidget>("jorvCheckBoxSimulationEnable")->isEnabled());
    }

    void addressingShapes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("module names") << "jorvTableEtherCatIOModuleNames" << 10 << 1;
        QTest::newRow("module list") << "jorvTableEtherCatIOModuleList" << 10 << 4;
        QTest::newRow("bus reference") << "jorvTableEtherCatIOBusConfigRec" << 256 << 2;
        QTest::newRow("bus actual") << "jorvTableEtherCatIOBusConfigAct" << 256 << 6;
        QTest::newRow("zone addresses") << "jorvTableZoneAddressTable" << 2 << 14;
    }
    void addressingShapes()
    {
        QFETCH(QString, table);
        QFETCH(int, rows);
        QFETCH(int, columns);
        SolidsSprayForm ss;
        auto *cells = ss.find<JorvTableWidget>(qPrintable(table));
        QCOMPARE(cells->rowCount(), rows);
        QCOMPARE(cells->columnCount(), columns);
        QCOMPARE(bool(cells->item(0, 0)->flags() & Qt::ItemIsEditable), table == QLatin1String("jorvTableZoneAddressTable"));
        if (table == QLatin1String("jorvTableEtherCatIOModuleNames")) {
            QCOMPARE(cells->item(1, 0)->text(), QStringLiteral("EtherCAT-EL1008"));
            QCOMPARE(guitest::headerTexts(cells, Qt::Horizontal), QStringList{"EtherCAT Module Lists:"});
            ss.showPage("tabAddressing");
            sstest::saveScreenshot(ss.form(), QStringLiteral("addressing"));
        }
    }

    // Cells 2, 0, 0, 0, 0 selected from the anchor with 10 typed into the last: 2, 4, 6, 8, 10
    // in one request; a cell beyond the received values shows "???".
    void addressRunInterpolates()
    {
        SolidsSprayForm ss;
        ss.showPage("tabAddressing");
        auto *addresses = ss.find<JorvTableWidget>("jorvTableZoneAddressTable");
        ss.publish(".Setup.AddressTable", JorvVArray{2, 0, 0, 0, 0}, 14);
        QCOMPARE(addresses->item(1, 0)->text(), QStringLiteral("2"));
        selectRun(addresses, 1, 0, 4);
        addresses->item(1, 4)->setText(QStringLiteral("10"));
        QVERIFY(ss.cd().waitForWrites(1));
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 1);
        const guitest::WriteRequest write = ss.cd().writes().first();
        QCOMPARE(write.name, sstest::prefix() + QStringLiteral(".Setup.AddressTable"));
        QCOMPARE(write.index, 14);
        QCOMPARE(write.values, (JorvVArray{2, 4, 6, 8, 10}));
    }

    void addressCellsBeyondTheValuesShowUnknown()
    {
        QList<guitest::FakeTag> tags = guitest::solidsspray::tags();
        QString last;
        for (guitest::FakeTag &tag : tags) {
            if (tag.suffix == QLatin1String(".Setup.AddressTable")) {
                tag.values.resize(20);
                last = tag.values.at(19).toString();
            }
        }
        SolidsSprayForm ss(sstest::prefix(), tags);
        auto *addresses = ss.find<JorvTableWidget>("jorvTableZoneAddressTable");
        QCOMPARE(addresses->rowCount(), 2);
        QCOMPARE(addresses->item(1, 5)->text(), last);
        QCOMPARE(addresses->item(1, 6)->text(), QStringLiteral("???"));
        QCOMPARE(addresses->item(1, 13)->text(), QStringLiteral("???"));
    }
};

QTEST_MAIN(tst_SolidsSprayService)
#include "tst_solidssprayservice.moc"
