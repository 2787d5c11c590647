// The seven zone-table pages: one row per zone in every table with the zone labels on the
// first table of a page only, what the writable tables write (and that the shown-only ones
// never do), a new instance's start values, the status texts, the status-bit boxes that follow
// the actuator system, tags an actuator system lacks, and one screenshot per page.
#include "jserialfixture.h"

#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>

using jstest::JSerialForm;
using guitest::WriteRequest;
using jstest::oneWriteFault;
namespace serial = guitest::serial;

namespace {

// One tab page of the form. The tests walk these entries instead of naming pages and tables again.
struct Page
{
    // Object name of the tab page, used both to bring it to the front and to find its widget.
    const char *object;
    // Serves as the screenshot's name and as the data row's name in screenshots_data(), so it must
    // be different for each page.
    const char *screenshot;
    QStringList tables;  // left to right; the first shows the zone labels
};

// The list is built on the first call and then shared by reference. Order matters:
// tagsASystemLacksLeaveTheirTablesEmpty takes the Hardware Info page as index 4, so a page
// inserted before it would make that test look at other tables.
const QList<Page> &pages()
{
    static const QList<Page> list{
        {"tabModeAddress", "modeaddress",
         {"jorvTableActuatorModeDisable", "jorvTableActuatorAddressMapping", "jorvTableActuatorActualNumber",
          "jorvTableActuatorStoredSerialNbr", "jorvTableActuatorActualSerialNbr"}},
        {"tabSetupData", "setupdata",
         {"jorvTableActuatorSetUseEncoder", "jorvTableActuatorSetSpeed", "jorvTableActuatorSetInitSpeed",
          "jorvTableActuatorSetLaggingMax", "jorvTableActuatorSetTemperatureLimit", "jorvTableActuatorSetMotorCurrent"}},
        {"tabPositionsStatus", "positionsstatus",
         {"jorvTableActuatorCommands", "jorvTableActuatorSetpointPositions", "jorvTableActuatorFeedbackPositions",
          "jorvTableActuatorInitStatus", "jorvTableActuatorStatus", "jorvTableActuatorNbrRetries"}},
        {"tabStatusBinary", "statusbinary",
         {"jorvTableActuatorStatusBinaryValue", "jorvTableActuatorStatusBinaryOtherText",
          "jorvTableActuatorStatusBinaryLVM6Text"}},
        {"tabHardwareInfo", "hardwareinfo",
         {"jorvTableActuatorPosition", "jorvTableActuatorRawPosition", "jorvTableActuatorVoltage",
          "jorvTableActuatorTemperature", "jorvTableActuatorCurrentPhase1", "jorvTableActuatorCurrentPhase2"}},
        {"tabConfigInfo1", "configinfo1",
         {"jorvTableActuatorProductionCode", "jorvTableActuatorVersionROM", "jorvTableActuatorVersionRAM",
          "jorvTableActuatorPositionOffsLow", "jorvTableActuatorPositionOffsHigh", "jorvTableActuatorPositionOffsBlock"}},
        {"tabConfigInfo2", "configinfo2",
         {"jorvTableActuatorEncoderUsed", "jorvTableActuatorSpeed", "jorvTableActuatorLaggingMax",
          "jorvTableActuatorTemperatureLimit", "jorvTableActuatorADConverterOffset", "jorvTableActuatorADConverterSlope"}},
    };
    return list;
}

// The only tables of the form that write: what an operator sets.
const QStringList Writing{
    "jorvTableLinkSettings", "jorvTableLinkMACAddr", "jorvTableSwitchIPAddr", "jorvTableSwitchMACAddr",
    "jorvTableCalibrationSelect", "jorvTableCalibrationSetpointPositions", "jorvTableCalibrationPresetPositions",
    "jorvTableActuatorModeDisable", "jorvTableActuatorAddressMapping", "jorvTableActuatorSetUseEncoder",
    "jorvTableActuatorSetSpeed", "jorvTableActuatorSetInitSpeed", "jorvTableActuatorSetLaggingMax",
    "jorvTableActuatorSetTemperatureLimit", "jorvTableActuatorSetMotorCurrent", "jorvTableActuatorSetpointPositions"};

// Joins the first column of a table into one string, so a whole column can be compared at once:
// three zones at 200 give "200,200,200". A check box becomes [x] or [ ], and a cell without an
// item an empty text, which keeps the number of commas equal to the rows less one.
QString column(const JSerialForm &js, const char *table)
{
    auto *t = js.find<QTableWidget>(table);
    QStringList texts;
    for (int row = 0; row < t->rowCount(); ++row) {
        // Check boxes are cell widgets and not items, so the widget is looked for first. Asking
        // just for the item would miss their state.
        if (auto *box = qobject_cast<QCheckBox *>(t->cellWidget(row, 0)))
            texts << (box->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
        else
            texts << (t->item(row, 0) ? t->item(row, 0)->text() : QString());
    }
    return texts.join(QLatin1Char(','));
}

} // namespace

// Each test binds a new form to its own set of tags. What they share, pages() and Writing, is read
// and never changed.
class tst_JSerialZonePages : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // Walks every table of the seven pages in one test. The first failure ends it, so the row
    // check carries the table's name as its message.
    void aRowPerZoneLabelledOnTheFirstTable()
    {
        JSerialForm js(serial::tags(6, 5));
        const QStringList labels{"zone #1", "zone #2", "zone #3", "zone #4", "zone #5"};
        for (const Page &page : pages()) {
            for (int i = 0; i < page.tables.size(); ++i) {
                auto *table = js.find<JorvTableWidget>(qPrintable(page.tables.at(i)));
                QVERIFY2(table->rowCount() == 5, qPrintable(page.tables.at(i)));
                QCOMPARE(table->columnCount(), 1);
                // True for every table but the first: just the leftmost shows its row labels, and
                // the others are read along the same rows.
                QCOMPARE(table->verticalHeader()->isHidden(), i > 0);
                QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                // Labels are compared on the first table only, where an operator can see them.
                if (i == 0)
                    QCOMPARE(guitest::headerTexts(table, Qt::Vertical), labels);
            }
        }
    }

    // Compares two lists that must agree: the tables that accept edits and the names in Writing.
    void onlyTheSettingTablesWrite()
    {
        JSerialForm js;
        const QList<JorvTableWidget *> tables = js.form()->findChildren<JorvTableWidget *>();
        // The search goes through all pages, shown or not. A table added to the form changes this
        // number, which forces a decision on whether it belongs in Writing.
        QCOMPARE(tables.size(), 51);
        // The equality works both ways: a listed table that takes no edits fails, and so does an
        // editable one that is not listed.
        for (JorvTableWidget *table : tables)
            QVERIFY2(table->isTableEditable() == Writing.contains(table->objectName()), qPrintable(table->objectName()));
    }

    void shownOnlyTablesTakeNoEdit_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("actual number") << "jorvTableActuatorActualNumber";
        QTest::newRow("stored serial") << "jorvTableActuatorStoredSerialNbr";
        QTest::newRow("actual serial") << "jorvTableActuatorActualSerialNbr";
        QTest::newRow("commands") << "jorvTableActuatorCommands";
        QTest::newRow("feedbacks") << "jorvTableActuatorFeedbackPositions";
    }
    // Tries to edit a cell in three ways, by its flags, by a direct call and by the keyboard, and
    // expects no write from any of them.
    void shownOnlyTablesTakeNoEdit()
    {
        QFETCH(QString, table);
        JSerialForm js(serial::tags(3, 5));
        js.showPage("tabModeAddress");
        auto *t = js.find<JorvTableWidget>(qPrintable(table));
        // Row 1 is zone 2 of the five.
        QTableWidgetItem *item = t->item(1, 0);
        QVERIFY(!(item->flags() & Qt::ItemIsEditable));
        t->setCurrentItem(item);
        // On an item without the editable flag this call opens nothing. An editor would appear as
        // a QLineEdit inside the viewport, which the next check looks for.
        t->editItem(item);
        QVERIFY(t->viewport()->findChildren<QLineEdit *>().isEmpty());
        // The keys go to the table itself, as they would when an operator types on a selected
        // cell, since typing can also start an edit.
        QTest::keyClicks(t, QStringLiteral("1234"));
        QTest::keyClick(t, Qt::Key_Return);
        // Gives a delayed write the time to appear. Counting at once could pass too early.
        js.cd().settle();
        QCOMPARE(js.cd().writes().size(), 0);
    }

    // The box reports what the actuator uses, so a click must neither change it nor reach the
    // driver.
    void encoderUsedBoxFollowsTheTagOnly()
    {
        JSerialForm js(serial::tags(3, 5));
        js.showPage("tabConfigInfo2");
        auto *box = qobject_cast<QCheckBox *>(js.find<QTableWidget>("jorvTableActuatorEncoderUsed")->cellWidget(2, 0));
        // Testing the pointer first ends the test when the cell holds no check box, before click()
        // would use it. The box has to start checked, or staying checked after the click would
        // prove nothing.
        QVERIFY(box && box->isChecked());
        box->click();
        QVERIFY(box->isChecked());
        js.cd().settle();
        QCOMPARE(js.cd().writes().size(), 0);
    }

    void settingTablesWriteTheirZone_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("typed");  // empty: click the check box
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("written");
        // Zones are counted from 0 in the data and from 1 in the row names, so zone 3 is row 2 and
        // array element 2. This box starts unchecked, hence "true" after one click.
        QTest::newRow("disable zone 3") << "tabModeAddress" << "jorvTableActuatorModeDisable" << 2 << ""
                                        << ".Mode.ActuatorDisable" << "true";
        QTest::newRow("address of zone 2") << "tabModeAddress" << "jorvTableActuatorAddressMapping" << 1 << "7"
                                           << ".Setup.AddressTable" << "7";
        // The encoder boxes start checked, as newInstanceStartValues shows, so one click writes
        // "false".
        QTest::newRow("encoder off in zone 1") << "tabSetupData" << "jorvTableActuatorSetUseEncoder" << 0 << ""
                                               << ".Set.UseEncoder" << "false";
        QTest::newRow("150 Hz in zone 2") << "tabSetupData" << "jorvTableActuatorSetSpeed" << 1 << "150"
                                          << ".Set.Speed" << "150";
        // Zone 5 is the last of the five, which covers the upper end of the array.
        QTest::newRow("motor current of zone 5") << "tabSetupData" << "jorvTableActuatorSetMotorCurrent" << 4 << "80.5"
                                                 << ".Set.MotorCurrent" << "80.5";
        QTest::newRow("setpoint of zone 4") << "tabPositionsStatus" << "jorvTableActuatorSetpointPositions" << 3
                                            << "55.5" << ".Set.Position" << "55.5";
    }
    // Sets one cell and expects a single write to the element of that zone. With several zones
    // present, a write to the wrong element is noticed.
    void settingTablesWriteTheirZone()
    {
        QFETCH(QString, page);
        QFETCH(QString, table);
        QFETCH(int, zone);
        QFETCH(QString, typed);
        QFETCH(QString, suffix);
        QFETCH(QString, written);
        JSerialForm js(serial::tags(3, 5));
        js.showPage(qPrintable(page));
        auto *t = js.find<JorvTableWidget>(qPrintable(table));
        // An empty text selects the click, because a check box cell has no text editor to type
        // into.
        if (typed.isEmpty())
            qobject_cast<QCheckBox *>(t->cellWidget(zone, 0))->click();
        else
            guitest::editCell(t, zone, 0, typed);
        // The expected value is a text for every row, so a box is compared as "true" or "false"
        // too.
        QCOMPARE(oneWriteFault(js, suffix, zone, written), QString());
    }

    void newInstanceStartValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shown");  // every zone
        QTest::newRow("use encoder") << "jorvTableActuatorSetUseEncoder" << "[x]";
        QTest::newRow("normal speed") << "jorvTableActuatorSetSpeed" << "200";
        QTest::newRow("init speed") << "jorvTableActuatorSetInitSpeed" << "200";
        QTest::newRow("lagging") << "jorvTableActuatorSetLaggingMax" << "0.1";
        QTest::newRow("temperature limit") << "jorvTableActuatorSetTemperatureLimit" << "55";
        QTest::newRow("motor current") << "jorvTableActuatorSetMotorCurrent" << "100";
        QTest::newRow("production code") << "jorvTableActuatorProductionCode" << "????????";
        QTest::newRow("version ROM") << "jorvTableActuatorVersionROM" << "?.??";
        QTest::newRow("version RAM") << "jorvTableActuatorVersionRAM" << "?.??";
        QTest::newRow("limit switch #1") << "jorvTableActuatorPositionOffsLow" << "0";
        QTest::newRow("mechanical limit") << "jorvTableActuatorPositionOffsBlock" << "0";
        QTest::newRow("encoder used") << "jorvTableActuatorEncoderUsed" << "[x]";
        QTest::newRow("speed") << "jorvTableActuatorSpeed" << "0";
        QTest::newRow("ADC slope") << "jorvTableActuatorADConverterSlope" << "0";
        // With no driver behind the tags, the status a new instance starts with is the one for an
        // actuator that does not answer.
        QTest::newRow("status") << "jorvTableActuatorStatus" << "9: NO RESPONSE";
        QTest::newRow("init status") << "jorvTableActuatorInitStatus" << "0: READY";
        QTest::newRow("status word") << "jorvTableActuatorStatusBinaryValue" << "0";
        // A status word of 0 has no bit set and is shown as dashes rather than as an empty cell.
        QTest::newRow("status bits") << "jorvTableActuatorStatusBinaryOtherText" << "---";
    }
    void newInstanceStartValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, shown);
        JSerialForm js(serial::tags(3, 3));
        // The same value is expected in all three zones. The outer parentheses are needed: the
        // macro would otherwise take the commas inside the braces as separators between its
        // arguments.
        QCOMPARE(column(js, qPrintable(table)), (QStringList{shown, shown, shown}.join(QLatin1Char(','))));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shown");
        const QString init = QStringLiteral("jorvTableActuatorInitStatus");
        const QString status = QStringLiteral("jorvTableActuatorStatus");
        // The space before the 1 is part of the text shown and is compared exactly, whereas the
        // text for 4 has none.
        QTest::newRow("init 1") << 3 << ".Act.InitStatus" << QVariant(1) << init << " 1: READING SERIAL #";
        QTest::newRow("init 4") << 3 << ".Act.InitStatus" << QVariant(4) << init << "4: CONFIGURING";
        // A number without a text of its own is shown bare, here 7 and further down status 24, so
        // an unknown state stays readable.
        QTest::newRow("init 7") << 3 << ".Act.InitStatus" << QVariant(7) << init << "7";
        QTest::newRow("status 23") << 3 << ".Act.Status" << QVariant(23) << status << "23: E-STOP";
        QTest::newRow("status 24") << 3 << ".Act.Status" << QVariant(24) << status << "24";
        QTest::newRow("command as a number") << 3 << ".Set.Command" << QVariant(7) << "jorvTableActuatorCommands" << "7";
        QTest::newRow("setpoint 40") << 3 << ".Set.Position" << QVariant(40.0) << "jorvTableActuatorSetpointPositions"
                                     << "40";
        // Two decimals are kept at most, so 23.514 becomes 23.51, while 40.0 in the row above
        // loses its zeros and shows as 40.
        QTest::newRow("setpoint 23.514") << 3 << ".Set.Position" << QVariant(23.514)
                                         << "jorvTableActuatorSetpointPositions" << "23.51";
        // 4 is 2 to the power of 2, so bit 2 alone is set and a single text appears without a
        // separator.
        QTest::newRow("word 4") << 3 << ".Act.StatusBits" << QVariant(4) << "jorvTableActuatorStatusBinaryOtherText"
                                << "2: OK";
        // 67108876 is 67108864 + 8 + 4, that is bits 26, 3 and 2. The texts follow from the lowest
        // bit up, joined by a bar.
        QTest::newRow("bits 2, 3, 26 of system 3") << 3 << ".Act.StatusBits" << QVariant(67108876)
                                                   << "jorvTableActuatorStatusBinaryOtherText"
                                                   << "2: OK | 3: NO ENCODER | 26: DISABLED";
        // The same word as above, but bit 26 has another meaning for system 6. This is why the two
        // families have a text table each.
        QTest::newRow("bits 2, 3, 26 of system 6") << 6 << ".Act.StatusBits" << QVariant(67108876)
                                                   << "jorvTableActuatorStatusBinaryLVM6Text"
                                                   << "2: OK | 3: NO ENCODER | 26: SYSTEM ACTIVE";
        // The plain number must come out with all its digits, neither grouped nor in exponent
        // form.
        QTest::newRow("word as a number") << 3 << ".Act.StatusBits" << QVariant(67108876)
                                          << "jorvTableActuatorStatusBinaryValue" << "67108876";
    }
    void statusTexts()
    {
        QFETCH(int, system);
        QFETCH(QString, suffix);
        QFETCH(QVariant, value);
        QFETCH(QString, table);
        QFETCH(QString, shown);
        JSerialForm js(serial::tags(system, 5));
        // Publishes a single element at index 1, so the value belongs to zone 2 and is looked for
        // in row 1.
        js.publish(qPrintable(suffix), JorvVArray{value}, 1);
        QCOMPARE(js.cell(qPrintable(table), 1), shown);
    }

    // An invalid QVariant marks the case where the system's tag does not exist. Both boxes are
    // then shown, since nothing has yet told the form which one to hide.
    void bitBoxesFollowTheSystem_data()
    {
        QTest::addColumn<QVariant>("system");  // none: not published yet
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("lvm6");
        QTest::newRow("before the first value") << QVariant() << true << true;
        QTest::newRow("3") << QVariant(3) << true << false;
        QTest::newRow("6") << QVariant(6) << false << true;
    }
    void bitBoxesFollowTheSystem()
    {
        QFETCH(QVariant, system);
        QFETCH(bool, other);
        QFETCH(bool, lvm6);
        // The tag list cannot be built without a system number, so 3 stands in and the tag itself
        // is taken out again before the form binds. The form must not see it even once.
        QList<guitest::FakeTag> tags = serial::tags(system.isValid() ? system.toInt() : 3, 5);
        if (!system.isValid()) {
            for (int i = 0; i < tags.size(); ++i) {
                if (tags.at(i).suffix == QLatin1String(".Setup.ActuatorSystem"))
                    tags.removeAt(i);
            }
        }
        JSerialForm js(tags);
        // Asks for the explicit hidden state, because the boxes' page has not been brought to the
        // front and isVisible() would be false for both.
        QCOMPARE(!js.find<JorvGroupBoxWidget>("jorvGroupBoxActuatorStatusBinaryOther")->isHidden(), other);
        QCOMPARE(!js.find<JorvGroupBoxWidget>("jorvGroupBoxActuatorStatusBinaryLVM6")->isHidden(), lvm6);
    }

    void tagsASystemLacksLeaveTheirTablesEmpty_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("filled");  // per table of the Hardware Info page: Y filled, - empty
        // Letters follow the tables of the page from left to right: position, raw position,
        // voltage, temperature and the two phase currents. "YY-Y--" therefore lacks the voltage
        // and both currents.
        QTest::newRow("15 Wyland") << 15 << "YY-Y--";
        QTest::newRow("16 Wyland") << 16 << "YY-Y--";
        // This system does have the voltage and lacks just the two currents.
        QTest::newRow("12 rack") << 12 << "YYYY--";
        QTest::newRow("6 LVM-6") << 6 << "YYYYYY";
    }
    // A missing tag must leave its table without items, not filled with zeros that could be taken
    // for readings.
    void tagsASystemLacksLeaveTheirTablesEmpty()
    {
        QFETCH(int, system);
        QFETCH(QString, filled);
        JSerialForm js(serial::tags(system, 4));
        QString shown;
        for (const QString &table : pages().at(4).tables) {
            auto *t = js.find<JorvTableWidget>(qPrintable(table));
            // Row 3 is the last of the four zones. A null item means that nothing was ever put
            // into the cell.
            shown.append(t->item(3, 0) ? QLatin1Char('Y') : QLatin1Char('-'));
        }
        QCOMPARE(shown, filled);
    }

    // One row per page, made from pages(), so a page added there gets its screenshot without a
    // change here.
    void screenshots_data()
    {
        QTest::addColumn<int>("page");
        for (int i = 0; i < pages().size(); ++i)
            QTest::newRow(pages().at(i).screenshot) << i;
    }
    void screenshots()
    {
        QFETCH(int, page);
        // Used for the tags, the value lists and the row checks alike, so they cannot drift apart.
        // The zones singled out below lie at indexes 3, 5 and 8 and need at least nine rows.
        const int zones = 12;
        JorvVArray positions, raw, statuses, bits, init, serials;
        for (int zone = 0; zone < zones; ++zone) {
            // Setpoints run from 40 to 53.75 in steps of 1.25. The measured positions stay 0.5
            // below them, so the two columns can be told apart in the picture.
            positions.append(40.0 + zone * 1.25);
            raw.append(39.5 + zone * 1.25);
            // Zone 6 does not respond, zone 9 reports the E-stop and the others are OK, so the
            // picture shows faults among normal rows.
            statuses.append(zone == 5 ? 9 : zone == 8 ? 23 : 2);
            // Matches the statuses above: 0 for the silent zone, 8388608 + 4 for zone 9, which is
            // bits 23 and 2, and plain 4 for the rest.
            bits.append(zone == 5 ? 0 : zone == 8 ? 8388612 : 4);
            // Zone 4 is pictured while it reads its serial number, the others as ready.
            init.append(zone == 3 ? 1 : 0);
            serials.append(40100 + zone);
        }
        // The rows given here take the place of the start values of a system 3 instance. The
        // stored and the actual serial numbers come from one list, so they agree in every zone.
        JSerialForm js(serial::with(serial::tags(3, zones),
                                    {serial::row(".Set.Position", positions), serial::row(".Act.Position", raw),
                                     serial::row(".Act.RawPosition", raw), serial::row(".Act.Status", statuses),
                                     serial::row(".Act.StatusBits", bits), serial::row(".Act.InitStatus", init),
                                     serial::row(".Act.SerialNumber", serials), serial::row(".Set.SerialNumber", serials)}));
        js.showPage(pages().at(page).object);
        // The page as pictured: shown, one row per zone in each table (the status-bit texts
        // of the other actuator family hidden), the zone labels on its first table.
        QVERIFY(js.find<QWidget>(pages().at(page).object)->isVisible());
        // Holds for the hidden status-bit table as well, since its rows follow the number of zones
        // and not its visibility.
        for (const QString &table : pages().at(page).tables)
            QCOMPARE(js.find<QTableWidget>(qPrintable(table))->rowCount(), zones);
        auto *first = js.find<QTableWidget>(qPrintable(pages().at(page).tables.first()));
        // value() yields an empty string when there are too few labels, so a short header fails
        // the comparison instead of reading past the end.
        QCOMPARE(guitest::headerTexts(first, Qt::Vertical).value(zones - 1), QStringLiteral("zone #12"));
        jstest::saveScreenshot(js.form(), QLatin1String(pages().at(page).screenshot));
    }
};

QTEST_MAIN(tst_JSerialZonePages)
#include "tst_jserialzonepages.moc"
