// The per-zone pages of the DE actuator form and its slice-lip and dilution pages: one table
// column per bank and one row per zone, zone status texts, zone modes written cell by cell,
// the groups that follow the system type, the number of banks and the minimal protocol, and
// the zone selection shared by both operation pages.
#include "de485fixture.h"

#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

using detest::DeForm;
using detest::Shape;

namespace {

// The tables that must all take their size from the same two counts, whatever page they are on.
// They are looked up by object name, so each entry has to be spelled exactly as in the form.
const char *const ZoneTables[] = {
    "jorvTableActuatorAddressMapping", "jorvTableActuatorFirmwareVersion", "jorvTableActuatorScalingSlopes",
    "jorvTableActuatorScalingOffsets", "jorvTableActuatorSetpointPositions", "jorvTableActuatorFeedbackPositions",
    "jorvTableActuatorZoneMode", "jorvTableActuatorZoneStatus", "jorvTableActuatorPositionSlopes",
    "jorvTableActuatorPositionOffsets", "jorvTableActuatorADCOffsets", "jorvTableDilutionActuatorADCVoltage",
    "jorvTableDilutionActuatoLowerEdges", "jorvTableDilutionActuatorUpperEdges",
};

// Works on its own copy of the list, so the caller's set stays whole. The suffix is compared in
// full, with its leading dot; one that matches nothing leaves the list unchanged.
QList<guitest::FakeTag> without(QList<guitest::FakeTag> tags, const QString &suffix)
{
    tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const guitest::FakeTag &t) { return t.suffix == suffix; }),
               tags.end());
    return tags;
}

// isHidden() asks whether the group itself was hidden, so the answer also holds on a page that is
// not current. isVisible() would be false there for every group.
bool shown(DeForm &de, const char *group)
{
    return !de.find<JorvGroupBoxWidget>(group)->isHidden();
}

} // namespace

class tst_DE485Pages : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void banksAreColumnsZonesAreRows()
    {
        // Unequal counts, 2 banks and 16 zones, so that rows and columns taken the wrong way round
        // cannot pass.
        DeForm de(Shape{1, 2, 16, 2});
        for (const char *name : ZoneTables) {
            auto *table = de.find<JorvTableWidget>(name);
            QTRY_COMPARE(table->columnCount(), 2);
            QTRY_COMPARE(table->rowCount(), 16);
            QCOMPARE(guitest::headerTexts(table, Qt::Horizontal), detest::numbered(QStringLiteral("bank #"), 2));
            QCOMPARE(guitest::headerTexts(table, Qt::Vertical), detest::numbered(QStringLiteral("zone #"), 16));
        }
        // Element bank b, zone z is b x 16 + z.
        QCOMPARE(de.cell("jorvTableActuatorAddressMapping", 9, 1), QStringLiteral("A10:2"));
        // The cell above is element 1 x 16 + 9 = 25, which the fixture filled for zone 10 of bank
        // 2; this one is element 0. The letter is A because type 1 is not dilution.
        QCOMPARE(de.cell("jorvTableActuatorAddressMapping", 0, 0), QStringLiteral("A01:1"));
    }

    void zoneStatusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // The status is a sum of bits: 1 DISABLED, 2 FAILED, 4 POSERROR, with the texts joined in
        // that order, so 3 = 1 + 2 gives two. Zero has a text of its own, while 8 has no text and
        // leaves the cell empty.
        QTest::newRow("0") << 0 << "OK";
        QTest::newRow("1") << 1 << "DISABLED";
        QTest::newRow("4") << 4 << "POSERROR";
        QTest::newRow("3") << 3 << "DISABLED | FAILED";
        QTest::newRow("6") << 6 << "FAILED | POSERROR";
        QTest::newRow("8") << 8 << "";
    }

    void zoneStatusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        DeForm de(Shape{1, 1, 3, 1});
        // The status under test sits between two zones at 0, so a value that spills into a
        // neighbouring row is seen.
        de.publish(".Actuator.ZoneStatus", JorvVArray{0, status, 0});
        QTRY_COMPARE(de.find<JorvTableWidget>("jorvTableActuatorZoneStatus")->rowCount(), 3);
        QCOMPARE(de.cell("jorvTableActuatorZoneStatus", 1), text);
        QCOMPARE(de.cell("jorvTableActuatorZoneStatus", 0), QStringLiteral("OK"));
    }

    // "DISABLED" chosen in one cell writes 1 to that bank's and zone's element only.
    void zoneModeWritesItsElement()
    {
        DeForm de(Shape{0, 2, 16, 2});
        // The fixture publishes service mode true, shown as DISABLED, for every zone. All 2 x 16 =
        // 32 elements are cleared first, so that choosing DISABLED below is a change.
        JorvVArray enabled;
        for (int i = 0; i < 32; ++i)
            enabled.append(QVariant(false));
        de.publish(".Actuator.ServiceMode", enabled);
        de.showPage("tabZoneModeStatus");
        auto *table = de.find<JorvTableWidget>("jorvTableActuatorZoneMode");
        QTRY_COMPARE(table->rowCount(), 16);
        // Row 4, column 1 is zone 5 of bank 2. Its element is 1 x 16 + 4 = 20, the index expected
        // of the write below.
        auto *cell = qobject_cast<QComboBox *>(table->cellWidget(4, 1));
        QVERIFY(cell);
        QCOMPARE(cell->currentText(), QStringLiteral("ENABLED"));
        QCOMPARE(cell->count(), 2);
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
        cell->setCurrentIndex(1);
        detest::verifyOneWrite(de, ".Actuator.ServiceMode", 16 + 4, QVariant(1));
    }

    void shownOnlyTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("firmware") << "jorvTableActuatorFirmwareVersion";
        QTest::newRow("feedbacks") << "jorvTableActuatorFeedbackPositions";
        QTest::newRow("status") << "jorvTableActuatorZoneStatus";
        QTest::newRow("ADC volts") << "jorvTableDilutionActuatorADCVoltage";
    }

    void shownOnlyTables()
    {
        QFETCH(QString, table);
        DeForm de(Shape{0, 1, 4, 1});
        auto *t = de.find<JorvTableWidget>(qPrintable(table));
        QTRY_COMPARE(t->rowCount(), 4);
        // The table's own switch, its selection mode and the flags of a cell are checked
        // separately, as a cell could still carry the editable flag by itself.
        QVERIFY(!t->isTableEditable());
        QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!(t->item(1, 0)->flags() & Qt::ItemIsEditable));
    }

    // Before the type's first value both operation groups show; then each shows for its type.
    void operationsFollowTheSystemType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("sliceLip");
        QTest::addColumn<bool>("dilution");
        QTest::newRow("0 dilution") << 0 << false << true;
        QTest::newRow("1 slice lip") << 1 << true << false;
        QTest::newRow("2 coater") << 2 << false << false;
        QTest::newRow("3 scanner") << 3 << false << false;
    }

    void operationsFollowTheSystemType()
    {
        QFETCH(int, type);
        QFETCH(bool, sliceLip);
        QFETCH(bool, dilution);
        // The type is left out of the set so that the state before its first value can be seen at
        // all; the usual fixture would publish 1 straight away.
        DeForm de(detest::prefix(), without(detest::tags(), QStringLiteral(".System.Type")));
        QVERIFY(shown(de, "jorvGroupBoxSliceLip"));
        QVERIFY(shown(de, "jorvGroupBoxDilution"));
        // The tag is not in the set this form started with, so it is published whole, with its 1 x
        // 1 shape, and not just as a new value.
        de.cd().publish(guitest::FakeTag{QStringLiteral(".System.Type"), JorvVArray{type}, 1, 1});
        de.cd().settle();
        QTRY_COMPARE(shown(de, "jorvGroupBoxSliceLip"), sliceLip);
        QTRY_COMPARE(shown(de, "jorvGroupBoxDilution"), dilution);
        // The ADC volts stay on the dilution page whatever the type.
        QVERIFY(!de.find<QWidget>("jorvTableDilutionActuatorADCVoltage")->isHidden());
    }

    void bankSelectionHiddenForOneBank_data()
    {
        QTest::addColumn<int>("banks");
        QTest::addColumn<bool>("shown");
        // Exactly one bank hides the selection. Zero is not treated as "one or fewer": the group
        // stays on show.
        QTest::newRow("1") << 1 << false;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("2") << 2 << true;
    }

    void bankSelectionHiddenForOneBank()
    {
        QFETCH(int, banks);
        QFETCH(bool, shown);
        // Starts with three banks, so the selection is on show and the value 1 has something to
        // hide.
        DeForm de(Shape{0, 3, 4, 1});
        de.publish(".NbrBanks", QVariant(banks));
        // The fetched column "shown" hides the function of the same name in this scope, hence the
        // leading colons.
        QTRY_COMPARE(::shown(de, "jorvGroupBoxDilutionBankSelection"), shown);
    }

    // The firmware versions and the edges hide under the minimal protocol, and come back.
    void minimalProtocolHidesVersionsAndEdges()
    {
        DeForm de(Shape{0, 1, 4, 1});
        const char *const groups[] = {"jorvGroupBoxActuatorFirmwareVersionHeader", "jorvGroupBoxActuatorFirmwareVersion",
                                      "jorvGroupBoxDilutionActuatorEdges"};
        // The groups are seen on show before the protocol changes, so that their hiding below is
        // an effect of the tag and not their first state.
        for (const char *group : groups)
            QTRY_VERIFY2(shown(de, group), group);
        de.publish(".MinimalProtocolOnly", QVariant(true));
        for (const char *group : groups)
            QTRY_VERIFY2(!shown(de, group), group);
        QVERIFY(!de.find<QWidget>("jorvTableActuatorAddressMapping")->isHidden());
        de.publish(".MinimalProtocolOnly", QVariant(false));
        for (const char *group : groups)
            QTRY_VERIFY2(shown(de, group), group);
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
    }

    void zoneSelectionAllZones_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::newRow("slice lip") << "jorvLineEditSliceLipZoneSelection" << 1;
        QTest::newRow("dilution") << "jorvLineEditDilutionZoneSelection" << 0;
    }

    void zoneSelectionAllZones()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        DeForm de(Shape{type, 1, 10, 1});
        auto *edit = de.find<JorvLineEditWidget>(qPrintable(field));
        QCOMPARE(edit->maxLength(), 4);
        guitest::typeAndLeave(edit, QStringLiteral("999"));
        // Checked by hand instead of through verifyOneWrite(), because the value is compared as
        // text and its type is left open.
        QVERIFY(de.cd().waitForWrites(1));
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 1);
        QCOMPARE(de.cd().writes().first().name, detest::prefix() + QStringLiteral(".Actuator.ZoneSelection"));
        QCOMPARE(de.cd().writes().first().values.value(0).toString(), QStringLiteral("999"));
        // The other page's field shows what the instance published.
        const char *other = type == 1 ? "jorvLineEditDilutionZoneSelection" : "jorvLineEditSliceLipZoneSelection";
        // Nothing in this test publishes the new selection, so the other field can have it only
        // from the instance's tag, after the write has come back as a published value.
        QTRY_COMPARE(de.find<JorvLineEditWidget>(other)->text(), QStringLiteral("999"));
    }

    // Auto zeroing on the slice-lip page and the edge calibration on the dilution page are one
    // command: a tick on one shows on the other once the instance publishes it.
    void calibrationBoxesShareTheirCommand()
    {
        // The command starts as false, so the click ticks the box and writes true. The second box
        // is on the dilution page and follows the tag even though the type is slice lip.
        DeForm de(Shape{1, 1, 10, 1});
        de.find<QCheckBox>("jorvCheckBoxSetAutoZeroADCOffset")->click();
        detest::verifyOneWrite(de, ".Actuator.StartCalibration", 0, QVariant(true));
        QTRY_VERIFY(de.find<QCheckBox>("jorvCheckBoxStartAutomaticCalibration")->isChecked());
    }
};

QTEST_MAIN(tst_DE485Pages)
#include "tst_de485pages.moc"
