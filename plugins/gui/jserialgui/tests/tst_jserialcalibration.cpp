// The Calibration page: the command boxes against the driver's answer, the zone selection
// and setpoint tables, and the vocabulary texts of commands, statuses and status bits.
#include "jserialfixture.h"

#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>

using jstest::JSerialForm;
using guitest::FakeTag;
using guitest::WriteRequest;
namespace serial = guitest::serial;

namespace {

// The selection column holds check box widgets instead of text items, so cell() cannot read it.
// Returns null when the row has no such widget.
QCheckBox *cellBox(const JSerialForm &js, int row)
{
    return qobject_cast<QCheckBox *>(js.find<QTableWidget>("jorvTableCalibrationSelect")->cellWidget(row, 0));
}

} // namespace

// Each test builds a form of its own from serial::tags(system, zones): tags(3, 5) is actuator
// system 3 with five zones, numbered 0 to 4. Rows of the zone tables are zone numbers.
class tst_JSerialCalibration : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void startGivesTheSelectedZonesCommandSeven_data()
    {
        // The flag is also the expected end state of the boxes: false means they are cleared
        // again, true that they stay ticked.
        QTest::addColumn<bool>("disableReset");
        QTest::newRow("boxes reset") << false;
        QTest::newRow("reset controls disabled") << true;
    }
    void startGivesTheSelectedZonesCommandSeven()
    {
        QFETCH(bool, disableReset);
        // Selects zones 1 and 3 of five, which leaves zone 0 to show that an unselected zone keeps
        // its command.
        JSerialForm js(serial::with(serial::tags(3, 5),
                                    {serial::row(".Calibration.SelectZones", jstest::values({false, true, false, true, false})),
                                     serial::one(".Setup.DisableResetControls", disableReset)}));
        // Has to exist before the click, since nothing else answers the write; without it the
        // commands would stay at 10.
        jstest::DriverAnswers driver(js.cd());
        auto *start = js.find<JorvCheckBoxWidget>("jorvCheckBoxCalibrationStart");
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(js.cd().waitForWrites(1));
        const WriteRequest write = js.cd().writes().first();
        QCOMPARE(write.name, QStringLiteral("PM1.JS1.Calibration.Start"));
        QCOMPARE(write.values, JorvVArray{true});
        js.cd().settle();
        // Code 7 is what DriverAnswers gives for a start. It passes through the publisher to the
        // command table, where the vocabulary adds the name.
        QTRY_COMPARE(js.cell("jorvTableCalibrationCommands", 1), QStringLiteral("7: CalibrateActuator"));
        QCOMPARE(js.cell("jorvTableCalibrationCommands", 3), QStringLiteral("7: CalibrateActuator"));
        QCOMPARE(js.cell("jorvTableCalibrationCommands", 0), QStringLiteral("10: ReadActuatorPosition"));
        // With the reset controls disabled, answer() returns before it clears anything, so the
        // start box and zone 1 remain ticked.
        QCOMPARE(start->isChecked(), disableReset);
        QCOMPARE(cellBox(js, 1)->isChecked(), disableReset);
        // The box's own answer and the cleared selection wrote nothing back.
        js.cd().settle();
        // The one write is the click itself. The answers come in as updates, and a box that
        // changes because of an update must not be taken for a click.
        QCOMPARE(js.cd().writes().size(), 1);
    }

    void selectionCellWritesItsZone()
    {
        JSerialForm js(serial::tags(3, 5));
        js.showPage("tabCalibration");
        QCheckBox *box = cellBox(js, 2);
        QVERIFY(box);
        box->click();
        // The helper returns a description of what is wrong, or an empty text, so a failed
        // comparison prints the reason.
        QCOMPARE(jstest::oneWriteFault(js, QStringLiteral(".Calibration.SelectZones"), 2, true), QString());
    }

    void setpointCellWritesItsZone()
    {
        JSerialForm js(serial::tags(3, 5));
        js.showPage("tabCalibration");
        // The cell is edited as text, while the write is expected as the number 55.5 for zone 3.
        guitest::editCell(js.find<JorvTableWidget>("jorvTableCalibrationSetpointPositions"), 3, 0, QStringLiteral("55.5"));
        QCOMPARE(jstest::oneWriteFault(js, QStringLiteral(".Set.Position"), 3, 55.5), QString());
    }

    void vocabularyTexts_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shown");
        const QString other = QStringLiteral("jorvTableCalibrationStatusBinaryOtherText");
        const QString lvm6 = QStringLiteral("jorvTableCalibrationStatusBinaryLVM6Text");
        // 67108868 is 2^26 + 2^2, so bits 26 and 2 are set. The next row sends the same number for
        // system 6, where bit 26 has another text and another table shows it.
        QTest::newRow("bits 2, 26 of system 3") << 3 << ".Act.StatusBits" << 67108868 << other << "2: OK | 26: DISABLED";
        QTest::newRow("bits 2, 26 of system 6") << 6 << ".Act.StatusBits" << 67108868 << lvm6
                                                << "2: OK | 26: SYSTEM ACTIVE";
        // With no bit set the cell shows dashes instead of staying empty, so a zero can be told
        // from a missing value.
        QTest::newRow("no bit") << 3 << ".Act.StatusBits" << 0 << other << "---";
        // Bit 31 is the sign bit of a 32-bit int, so the value arrives as -2147483648 and must
        // still be read as bit 31 alone.
        QTest::newRow("bit 31") << 3 << ".Act.StatusBits" << int(0x80000000u) << other << "31: NON-BLOCK";
        QTest::newRow("status 0") << 3 << ".Act.Status" << 0 << "jorvTableCalibrationStatus" << "0: REBOOTED";
        QTest::newRow("status 23") << 3 << ".Act.Status" << 23 << "jorvTableCalibrationStatus" << "23: E-STOP";
        // A number without a text in the vocabulary is shown bare. Status 23 and command 110 have
        // a text; 24 and 111 test the step past them.
        QTest::newRow("status 24") << 3 << ".Act.Status" << 24 << "jorvTableCalibrationStatus" << "24";
        QTest::newRow("command 110") << 3 << ".Set.Command" << 110 << "jorvTableCalibrationCommands"
                                     << "110: ReadMasterSerialNbrHighWord";
        QTest::newRow("command 111") << 3 << ".Set.Command" << 111 << "jorvTableCalibrationCommands" << "111";
    }
    void vocabularyTexts()
    {
        QFETCH(int, system);
        QFETCH(QString, suffix);
        QFETCH(int, value);
        QFETCH(QString, table);
        QFETCH(QString, shown);
        JSerialForm js(serial::tags(system, 5));
        // Sends the value to zone 2 alone, so the other zones keep what the form was built with.
        js.publish(qPrintable(suffix), JorvVArray{value}, 2);
        QCOMPARE(js.cell(qPrintable(table), 2), shown);
        QCOMPARE(js.find<QTableWidget>(qPrintable(table))->item(2, 0)->toolTip(), shown);
        // Zone 0 was not part of the update and must still show its first status, also in the rows
        // that change .Act.Status.
        QCOMPARE(js.cell("jorvTableCalibrationStatus", 0), QStringLiteral("9: NO RESPONSE"));
    }

    void screenshot()
    {
        // Eight zones in different states: 0 and 1 are selected with command 7 and status 6, and
        // their bits 33 = 32 + 1 are bits 5 and 0. Zone 5 does not respond and has no bit set;
        // zone 7 has 128, which is bit 7.
        JSerialForm js(serial::with(serial::tags(3, 8),
                                    {serial::row(".Calibration.SelectZones",
                                                 jstest::values({true, true, false, false, false, false, false, false})),
                                     serial::row(".Act.Status", jstest::values({6, 6, 2, 2, 2, 9, 2, 13})),
                                     serial::row(".Set.Command", jstest::values({7, 7, 10, 10, 10, 10, 10, 10})),
                                     serial::row(".Act.StatusBits", jstest::values({33, 33, 4, 4, 4, 0, 67108868, 128})),
                                     serial::row(".Set.Position", jstest::values({50.0, 50.0, 42.5, 43.0, 44.25, 45.0, 46.0, 47.0})),
                                     serial::row(".Act.Position", jstest::values({12.3, 14.8, 42.5, 43.0, 44.2, 0.0, 46.0, 38.9}))}));
        js.showPage("tabCalibration");
        // The page as pictured: commands, statuses and the selection of each zone.
        QCOMPARE(js.cell("jorvTableCalibrationCommands", 0), QStringLiteral("7: CalibrateActuator"));
        QCOMPARE(js.cell("jorvTableCalibrationCommands", 2), QStringLiteral("10: ReadActuatorPosition"));
        QCOMPARE(js.cell("jorvTableCalibrationStatus", 5), QStringLiteral("9: NO RESPONSE"));
        // The null check comes first, so a missing box fails the test instead of crashing it.
        // Zones 1 and 2 are the two sides of the selection's edge.
        QVERIFY(cellBox(js, 1) && cellBox(js, 1)->isChecked());
        QVERIFY(cellBox(js, 2) && !cellBox(js, 2)->isChecked());
        QCOMPARE(js.find<QTableWidget>("jorvTableCalibrationStatus")->rowCount(), 8);
        // isVisible() is true only if the page is current and its window is shown, without which
        // the picture would be of something else.
        QVERIFY(js.find<QWidget>("tabCalibration")->isVisible());
        jstest::saveScreenshot(js.form(), QStringLiteral("calibration"));
    }
};

QTEST_MAIN(tst_JSerialCalibration)
#include "tst_jserialcalibration.moc"
