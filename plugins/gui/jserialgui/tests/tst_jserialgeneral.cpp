// The General page: the groups that follow the actuator system, what fields, boxes and
// tables write, the driver's corrections coming back, and the page of a serial and of an
// LVM-6 instance as screenshots.
#include "jserialfixture.h"

#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

using jstest::JSerialForm;
using guitest::WriteRequest;
using jstest::oneWriteFault;

namespace {

// The groups of the page and the status-bit boxes of the Calibration page, in the order of
// the data rows' flags.
const char *const Groups[] = {"jorvGroupBoxLegacySettings", "jorvGroupBoxLinkMACAddr", "jorvGroupBoxSwitchSettings",
                              "jorvGroupBoxSNMPSettings", "jorvGroupBoxCalibrationStatusBinaryOther",
                              "jorvGroupBoxCalibrationStatusBinaryLVM6"};

// One character per entry of Groups, in that order. It asks isHidden() and not isVisible(): a
// group that nobody hid counts as shown even while its tab page is not the current one, so no page
// has to be shown first.
QString shownGroups(const JSerialForm &js)
{
    QString flags;
    // The position in Groups is the position in the string, so reordering or inserting a name
    // there changes every expected pattern in the data rows below.
    for (const char *group : Groups)
        flags.append(js.find<JorvGroupBoxWidget>(group)->isHidden() ? QLatin1Char('-') : QLatin1Char('Y'));
    return flags;
}

} // namespace

// Each test builds its own JSerialForm, so the count of recorded writes starts afresh and no test
// depends on the order in which they run. QtTest calls a slot ending in _data first and runs its
// partner once per row.
class tst_JSerialGeneral : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void groupsFollowTheActuatorSystem_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("shown");  // legacy, MAC, switches, SNMP, other bits, LVM-6 bits
        // Read by position: the legacy group and the other bits are shown, while MAC, switches,
        // SNMP and the LVM-6 bits are hidden.
        QTest::newRow("3 LVM47") << 3 << "Y---Y-";
        QTest::newRow("6 LVM-6") << 6 << "-YYY-Y";
        QTest::newRow("15 Wyland") << 15 << "Y---Y-";
    }
    // Checks the groups at binding, after a change to the other family, after the change back and
    // after the tag has gone.
    void groupsFollowTheActuatorSystem()
    {
        QFETCH(int, system);
        QFETCH(QString, shown);
        JSerialForm js(guitest::serial::tags(system));
        QCOMPARE(shownGroups(js), shown);
        // The entries of the combo box stand in the order of the system numbers, so the index is
        // the system itself. An entry inserted in the middle would shift the numbers behind it.
        QCOMPARE(js.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem")->currentIndex(), system);
        // A new value swaps the groups at once; the publication going away leaves them.
        js.publish(".Setup.ActuatorSystem", system == 6 ? 3 : 6);
        // Systems 3 and 15 have just moved to 6, and 6 to 3. Either step crosses between the two
        // patterns, so the flags must differ from the row's own.
        QVERIFY(shownGroups(js) != shown);
        // Going back to the row's system first gives the removal below a known pattern to leave
        // untouched.
        js.publish(".Setup.ActuatorSystem", system);
        QCOMPARE(shownGroups(js), shown);
        js.cd().remove(QStringLiteral(".Setup.ActuatorSystem"));
        // Settling comes before the comparison, because an unchanged pattern proves nothing until
        // the form has had its chance to react to the removal.
        js.cd().settle();
        QCOMPARE(shownGroups(js), shown);
        // The published changes also moved the combo box. None of them may come back as a write,
        // or showing a value would set it.
        QCOMPARE(js.cd().writes().size(), 0);
    }

    void linkTablesOneRowPerLink_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("serial: one link") << 3 << QStringList{"disconnected"} << QStringList{"127.0.0.1:7"};
        QTest::newRow("LVM-6: a link per box") << 6 << QStringList{"disconnected", "connected"}
                                               << QStringList{"127.0.0.1:502", "127.0.0.1:502"};
    }
    // Compares both link tables row by row with the expected lists, whose length is also the
    // number of links expected.
    void linkTablesOneRowPerLink()
    {
        QFETCH(int, system);
        QFETCH(QStringList, status);
        QFETCH(QStringList, settings);
        JSerialForm js(guitest::serial::tags(system));
        // Only the second link is published as connected. Row 0 must stay "disconnected" while row
        // 1 changes, which shows that an element reaches its own row and no other.
        if (status.size() > 1)
            js.publish(".Link.Connected", JorvVArray{true}, 1);
        auto *links = js.find<JorvTableWidget>("jorvTableLinkStatus");
        QCOMPARE(links->rowCount(), status.size());
        // Labels count from 1 and rows from 0, so row 0 carries "link #1".
        QCOMPARE(links->verticalHeaderItem(0)->text(), QStringLiteral("link #1"));
        for (int row = 0; row < status.size(); ++row) {
            QCOMPARE(js.cell("jorvTableLinkStatus", row), status.at(row));
            QCOMPARE(js.cell("jorvTableLinkSettings", row), settings.at(row));
        }
    }

    void fieldsWriteTheirText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("text");
        QTest::newRow("slope") << "jorvLineEditPositionSlope" << ".Setup.PositionSlope" << "90";
        QTest::newRow("offset") << "jorvLineEditPositionOffset" << ".Setup.PositionOffset" << "-5.5";
        QTest::newRow("step max") << "jorvLineEditWidgetPositionStepMax" << ".Setup.PositionStepMax" << "12";
        QTest::newRow("maximum") << "jorvLineEditWidgetPositionMaximum" << ".Setup.PositionMaximum" << "95";
        QTest::newRow("minimum") << "jorvLineEditWidgetPositionMinimum" << ".Setup.PositionMinimum" << "3";
        QTest::newRow("delta max") << "jorvLineEditSetpointDeltaMax" << ".Setup.PositionDeltaMax" << "20";
        QTest::newRow("dead band") << "jorvLineEditSetpointDeadband" << ".Setup.PositionDeadBand" << "0.2";
        QTest::newRow("retries") << "jorvLineEditSetpointRetriesMax" << ".Setup.PositionNbrRetries" << "7";
        QTest::newRow("hysteresis") << "jorvLineEditHighTemperatureHysteresis" << ".Setup.HighTempHysteresis" << "0.5";
        // The typed text only: no dialog, no path made of it.
        QTest::newRow("firmware") << "jorvLineEditFirmwareFileName" << ".Setup.FirmwareFileName" << "../fw/lvm 2.bin";
        // No driver answers in this test, so the row checks just the form's own write. What comes
        // back for a refused timeout is the subject of pollCycleComesBackAsTheDriverTakesIt.
        QTest::newRow("timeout") << "jorvLineEditActuatorLinkTimeout" << ".Link.Timeout" << "20000";
    }
    // Types into one field, leaves it and expects a single write to element 0 of the tag. The
    // value is compared as the text typed, also for fields that hold numbers.
    void fieldsWriteTheirText()
    {
        QFETCH(QString, field);
        QFETCH(QString, suffix);
        QFETCH(QString, text);
        JSerialForm js;
        guitest::typeAndLeave(js.find<JorvLineEditWidget>(qPrintable(field)), text);
        // An empty string means that the write was as expected. Otherwise QCOMPARE prints the
        // returned text, which tells more than a bare true or false would.
        QCOMPARE(oneWriteFault(js, suffix, 0, text), QString());
    }

    void boxesWriteTheirState_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("value");
        QTest::newRow("absolute") << "jorvCheckBoxAbsoluteMeasurement" << ".Setup.AbsoluteMeasurement" << true;
        // One click inverts a box, so a row that expects false relies on the fixture's tags
        // starting the box checked. Changing that start value turns the expectation round.
        QTest::newRow("auto enable") << "jorvCheckBoxActuatorAutoEnable" << ".Setup.ActuatorAutoEnable" << false;
        QTest::newRow("bending") << "jorvCheckBoxLBendingCheckActive" << ".Setup.BendingCheckActive" << true;
        QTest::newRow("distance") << "jorvCheckBoxDistanceCheckActive" << ".Setup.DistanceCheckActive" << true;
        QTest::newRow("write position") << "jorvCheckBoxDisableWritePosition" << ".Setup.DisableWritePosition" << true;
        QTest::newRow("reset controls") << "jorvCheckBoxDisableResetControls" << ".Setup.DisableResetControls" << true;
        QTest::newRow("E-stop") << "jorvCheckBoxEStopEnable" << ".Setup.EStopEnable" << true;
        QTest::newRow("simulation") << "jorvCheckBoxSimulationEnable" << ".Setup.SimulationMode" << false;
        QTest::newRow("LRC") << "jorvCheckBoxLrcBlockCheck" << ".Setup.LrcBlockCheck" << true;
    }
    // The expected value is a bool here, not a text as for the line edits.
    void boxesWriteTheirState()
    {
        QFETCH(QString, box);
        QFETCH(QString, suffix);
        QFETCH(bool, value);
        JSerialForm js;
        QTest::mouseClick(js.find<JorvCheckBoxWidget>(qPrintable(box)), Qt::LeftButton);
        QCOMPARE(oneWriteFault(js, suffix, 0, value), QString());
    }

    void lvm6TablesWriteTheirElement()
    {
        // System 6 is needed because the switch group is hidden for systems such as 3 and 15.
        JSerialForm js(guitest::serial::tags(6));
        js.showPage("tabGeneralSettings");
        // Row 1 is edited rather than row 0, so that a write which always went to the first
        // element would be caught.
        guitest::editCell(js.find<JorvTableWidget>("jorvTableSwitchIPAddr"), 1, 0, QStringLiteral("127.0.0.2"));
        QCOMPARE(oneWriteFault(js, QStringLiteral(".Switch.IPAddr"), 1, QStringLiteral("127.0.0.2")), QString());
    }

    void choosingASystemWritesIt()
    {
        JSerialForm js;
        // Entry 6 is system 6, as the index check in groupsFollowTheActuatorSystem shows. The tag
        // must receive that number and not the entry's text.
        guitest::choose(js.find<JorvComboBoxWidget>("jorvComboBoxActuatorSystem"), 6);
        QCOMPARE(oneWriteFault(js, QStringLiteral(".Setup.ActuatorSystem"), 0, 6), QString());
    }

    void pollCycleComesBackAsTheDriverTakesIt_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // 100 is replaced by 5000, while 500 and 30000 in the next rows are kept as typed. The
        // last row shows the same for the timeout, where 999 becomes 10000.
        QTest::newRow("100") << "jorvLineEditActuatorPollCycle" << "100" << "5000";
        QTest::newRow("500") << "jorvLineEditActuatorPollCycle" << "500" << "500";
        QTest::newRow("30000") << "jorvLineEditActuatorPollCycle" << "30000" << "30000";
        QTest::newRow("timeout 999") << "jorvLineEditActuatorLinkTimeout" << "999" << "10000";
    }
    void pollCycleComesBackAsTheDriverTakesIt()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        JSerialForm js;
        // Has to exist before anything is typed, since it plays the driver's part for the write
        // that follows. Declared after the form, it is also destroyed before it.
        jstest::DriverAnswers driver(js.cd());
        auto *edit = js.find<JorvLineEditWidget>(qPrintable(field));
        guitest::typeAndLeave(edit, typed);
        // Waiting for the write first keeps the later comparison from looking at the field before
        // the driver has been asked at all.
        QVERIFY(js.cd().waitForWrites(1));
        js.cd().settle();
        QTRY_COMPARE(edit->text(), shown);
        // The corrected value shown is not written back.
        js.cd().settle();
        QCOMPARE(js.cd().writes().size(), 1);
    }

    void verboseLevelFiveReturnsToTheLevelInForce()
    {
        // Starts at level 2, a value different from both 5 and the 3 published later, so each step
        // can be told apart.
        JSerialForm js(guitest::serial::with(guitest::serial::tags(), {guitest::serial::one(".VerboseLevel", 2)}));
        jstest::DriverAnswers driver(js.cd());
        auto *level = js.find<JorvNumericWidget>("jorvNumericVerboseLevel");
        QCOMPARE(level->value(), 2.0);
        // The field itself must allow 5. With a lower maximum setValue(5) would be cut down and
        // the driver's refusal never tested.
        QCOMPARE(level->maximum(), 5.0);
        level->setValue(5);
        QVERIFY(js.cd().waitForWrites(1));
        // The field falls back to 2 because of the driver's answer, which takes some event
        // processing, hence the retrying comparison.
        QTRY_COMPARE(level->value(), 2.0);
        // A level published by the driver shows and writes nothing back.
        js.publish(".VerboseLevel", 3);
        QCOMPARE(level->value(), 3.0);
        js.cd().settle();
        const QList<WriteRequest> writes = js.cd().writes();
        QCOMPARE(writes.size(), 1);
        // The single write is the 5 that was set. Neither the return to 2 nor the published 3 was
        // sent back.
        QCOMPARE(writes.first().values.value(0).toDouble(), 5.0);
    }

    void zoneCountsShown()
    {
        // Five configured zones against four found, so a label bound to the other's tag would show
        // the wrong number.
        JSerialForm js(guitest::serial::with(guitest::serial::tags(3, 5), {guitest::serial::one(".Act.NbrZones", 4),
                                                                           guitest::serial::one(".Link.HeartBeat", 42)}));
        QCOMPARE(js.find<QLabel>("jorvLabelNbrZones")->text(), QStringLiteral("5"));
        QCOMPARE(js.find<QLabel>("jorvLabelActualNbrZones")->text(), QStringLiteral("4"));
        QCOMPARE(js.find<QLabel>("jorvLabelLinkHeartBeat")->text(), QStringLiteral("42"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("groups");
        QTest::newRow("serial") << 3 << "general" << "Y---Y-";
        QTest::newRow("LVM-6") << 6 << "general-lvm6" << "-YYY-Y";
    }
    // The page as pictured: the system's groups, the zones the driver found and the link's
    // state, taken from the tags published after binding.
    void screenshots()
    {
        QFETCH(int, system);
        QFETCH(QString, name);
        QFETCH(QString, groups);
        JSerialForm js(guitest::serial::tags(system));
        js.publish(".Link.Connected", JorvVArray{true});
        js.publish(".Act.NbrZones", 10);
        // The page must be the current one here, as isVisible() below also depends on the parents,
        // unlike the isHidden() behind shownGroups().
        js.showPage("tabGeneralSettings");
        QCOMPARE(shownGroups(js), groups);
        QCOMPARE(js.find<QLabel>("jorvLabelActualNbrZones")->text(), QStringLiteral("10"));
        QVERIFY(js.find<QWidget>("tabGeneralSettings")->isVisible());
        // A failed check above returns from the test, so a page in the wrong state is not saved as
        // a picture.
        jstest::saveScreenshot(js.form(), name);
    }
};

// The class is declared in this source file with Q_OBJECT, so the moc output has to be included
// after it.
QTEST_MAIN(tst_JSerialGeneral)
#include "tst_jserialgeneral.moc"
