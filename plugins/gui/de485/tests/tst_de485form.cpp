// The DE actuator form as a whole and its General page: pages and headers, identity and
// resources, binding under the instance name and the customer name one level up, the system
// type's items, the link tables, the read-only heartbeat, and the catalogues (only the German
// one holds texts, keeping the numbered headers and the item lists).
#include "de485fixture.h"
#include "ui_de485widget.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

using detest::DeForm;

namespace {

// What one tab is checked against. The object name also serves showPage(), the title is the text
// expected in the page's header, and shot completes the name of the page's screenshot.
struct Page
{
    const char *object;
    const char *tabText;
    const char *title;
    const char *shot;
};

// Entries stand in tab order, because the tests take Pages[i] for the tab at index i. A page added
// to or moved in the form has to be added or moved here as well, and the count of 7 in
// designedForm() adapted.
const Page Pages[] = {
    {"tabGeneralSettings", "General", "Jorv DE Actuator - General", "general"},
    {"tabAddressVersion", "Address/Version", "Jorv DE Actuator - Address/Version", "addressversion"},
    {"tabActuatorScaling", "Scaling", "Jorv DE Actuator - Scaling", "scaling"},
    {"tabPositions", "Positions", "Jorv DE Actuator - Positions", "positions"},
    {"tabZoneModeStatus", "Mode/Status", "Jorv DE Actuator - Mode/Status", "modestatus"},
    {"tabSliceLip", "Slice Lip", "Jorv DE Actuator - Slice Lip", "slicelip"},
    {"tabDilutionVoltage", "Dilution/Voltage", "Jorv DE Actuator -Dilution", "dilution"},
};

// Each entry completes a resource name, "de" giving de485gui_de.qm. The German one is expected to
// hold texts; germanCatalogue() skips it when it checks that the others are empty.
const char *const Languages[] = {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                 "tr", "zh_CN", "zh_TW"};

} // namespace

// Every test makes its own form, so no write log or published value carries over from one to the
// next. Tests that expect no writes settle first and then check that the log is empty, so that a
// late write is still caught.
class tst_DE485Form : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // The form's own set-up, as the frame runs it, before any host lays it out.
    void designedForm()
    {
        // A bare widget without a fake instance: the texts and properties checked here are those
        // of the Designer form, before any tag has changed them.
        QWidget form;
        Ui::DE485Widget ui;
        ui.setupUi(&form);
        QCOMPARE(form.objectName(), QStringLiteral("DE485Widget"));
        QCOMPARE(form.size(), QSize(897, 713));
        QCOMPARE(form.windowTitle(), QStringLiteral("jorv-de485gui"));
        QVERIFY(ui.tabWidgetDE485->font().bold());
        QCOMPARE(ui.tabWidgetDE485->count(), 7);
        // The count was compared just above and a failed QCOMPARE leaves the test, so both
        // widget(i) and Pages[i] exist for each i here.
        for (int i = 0; i < 7; ++i) {
            QWidget *page = ui.tabWidgetDE485->widget(i);
            QCOMPARE(page->objectName(), QString::fromLatin1(Pages[i].object));
            QCOMPARE(ui.tabWidgetDE485->tabText(i), QString::fromLatin1(Pages[i].tabText));
            // The helper answers with a description of what is wrong, empty when the header is as
            // expected, and that text becomes the failure message. "Customer Name" is the label's
            // own text, which the bound form replaces.
            const QString fault = guitest::pageHeaderFault(page, QString::fromLatin1(Pages[i].title),
                                                           QStringLiteral("Customer Name"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(ui.tabWidgetDE485->currentIndex(), 0);
        QCOMPARE(ui.jorvComboBoxSystemType->count(), 4);
        QCOMPARE(ui.jorvComboBoxSystemType->currentText(), QStringLiteral("dilution actuator"));
        QCOMPARE(ui.jorvComboBoxSystemType->maxVisibleItems(), 1);
        QCOMPARE(ui.jorvComboBoxSystemType->maxCount(), 4);
        QVERIFY(!ui.jorvComboBoxSystemType->isEditable());
        QVERIFY(ui.jorvLineEditLinkHeartBeat->isReadOnly());
        for (QLabel *label : {ui.labelDeSystemType, ui.labelDeNbrBanks, ui.labelDeNbrZones, ui.labelActuatorLinkSettings,
                              ui.labelSetpointDeltaMax, ui.labelSetpointDeadband, ui.labelSetpointRetriesMax,
                              ui.labelActuatorPollCycle, ui.labelActuatorDisplayInVolts})
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
        QCOMPARE(ui.labelDeSystemType->buddy(), ui.jorvComboBoxSystemType);
        // One bare "link #" is the pattern for the row labels: once bound, the table numbers it
        // for each link, as threeLinksThreeRows() checks.
        QCOMPARE(ui.jorvTableActuatorLinkStatus->verticalHeaderItem(0)->text(), QStringLiteral("link #"));
        QCOMPARE(ui.jorvTableActuatorLinkStatus->getItemsStringList(), QStringLiteral("disconnected;connected"));
        QVERIFY(ui.jorvTableDilutionActuatoLowerEdges->isTableEditable());
        QCOMPARE(ui.jorvTableDilutionActuatorADCVoltage->horizontalHeader()->defaultSectionSize(), 50);
        // No widget of this form has a help link.
        for (QWidget *widget : form.findChildren<QWidget *>())
            QVERIFY2(!widget->whatsThis().contains(QLatin1String(".htm")), qPrintable(widget->objectName()));
    }

    void titleResourcesAndCustomer()
    {
        DeForm de;
        QVERIFY(de.form());
        QVERIFY(!de.form()->windowIcon().isNull());
        // The title is the form's name, the instance in angle brackets, two blanks and a text that
        // ends in a digit. That last part is matched by its form alone, so a change of its numbers
        // does not break the test.
        const QRegularExpression title(QStringLiteral("^jorv-de485gui <PM1\\.DE>  \\S.*\\d$"));
        QTRY_VERIFY2(title.match(de.form()->windowTitle()).hasMatch(), qPrintable(de.form()->windowTitle()));
        QCOMPARE(de.find<JorvAutoConnectWidget>("jorvAutoConnect")->prefix(), detest::prefix());
        for (const char *language : Languages)
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/de485gui_%1.qm").arg(QLatin1String(language))),
                     language);
        for (const char *file : {"de485gui.png", "de485gui.html"})
            QVERIFY2(QFile::exists(QStringLiteral(":/de485gui/") + QLatin1String(file)), file);
        // Every page heads with the customer name of the level above the instance.
        auto *tabs = de.find<QTabWidget>("tabWidgetDE485");
        // The headers are waited for, since the customer name replaces the labels' own text only
        // when its value has arrived.
        for (int i = 0; i < tabs->count(); ++i) {
            QTRY_VERIFY(guitest::pageHeaderFault(tabs->widget(i), QString::fromLatin1(Pages[i].title),
                                                 detest::customer()).isEmpty());
        }
        QCOMPARE(de.find<JorvLabelWidget>("jorvLabelGeneralCustomerName")->getName(0), QStringLiteral("PM1.CustomerName"));
        QTRY_COMPARE(de.find<JorvLineEditWidget>("jorvLineEditSetpointDeltaMax")->text(), QStringLiteral("1000"));
        // The fixture's default type is 1, so the slice-lip page is pictured with its operations.
        // The dilution page comes last in Pages because the switch to type 0 stays in force for
        // whatever page follows it.
        for (const Page &page : Pages) {
            // The dilution operations show for a dilution system only.
            if (qstrcmp(page.object, "tabDilutionVoltage") == 0)
                de.publish(".System.Type", QVariant(0));
            de.showPage(page.object);
            QVERIFY(guitest::saveScreenshot(de.form(), QStringLiteral("de485-") + QLatin1String(page.shot)));
        }
        // Binding, turning the pages and the type published by the instance are not edits by the
        // user, so the log must still be empty.
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
    }

    // Under a name without a level above, the customer name is the instance's own, which no
    // DE instance publishes: the labels keep their text.
    void customerNameWithoutLevelAbove()
    {
        // The instance has no dot in its name, so there is no part to cut off and the label binds
        // to "DE1.CustomerName". The fixture still publishes the customer name under PM1, where
        // this form does not look.
        DeForm de(QStringLiteral("DE1"), detest::tags());
        auto *customer = de.find<JorvLabelWidget>("jorvLabelSliceLipCustomerName");
        QCOMPARE(customer->getName(0), QStringLiteral("DE1.CustomerName"));
        // Waiting for the zone count shows that values have reached the form; without it, the
        // unchanged label below could just mean that nothing had arrived yet.
        QTRY_COMPARE(de.find<JorvLineEditWidget>("jorvLineEditDeNbrZones")->text(), QStringLiteral("10"));
        QCOMPARE(customer->text(), QStringLiteral("Customer Name"));
    }

    void systemTypeWritesOnlyAnotherItem()
    {
        DeForm de;
        auto *type = de.find<JorvComboBoxWidget>("jorvComboBoxSystemType");
        // The published type has to be on show first: choosing item 1 is a choice of the current
        // item only after the box has reached index 1.
        QTRY_COMPARE(type->currentIndex(), 1);
        QCOMPARE(type->currentText(), QStringLiteral("slice lip actuator"));
        guitest::choose(type, 1);
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
        guitest::choose(type, 3);
        detest::verifyOneWrite(de, ".System.Type", 0, QVariant(3));
    }

    void threeLinksThreeRows()
    {
        DeForm de(detest::Shape{0, 1, 10, 3});
        // One value per link, in link order: the shape above is type 0, one bank, ten zones and
        // three links. The status table takes each value as a position in
        // "disconnected;connected", so true shows the second text.
        de.publish(".Link.Connected", JorvVArray{true, false, true});
        for (const char *name : {"jorvTableActuatorLinkSettings", "jorvTableActuatorLinkStatus"}) {
            auto *table = de.find<JorvTableWidget>(name);
            QTRY_COMPARE(table->rowCount(), 3);
            QCOMPARE(table->columnCount(), 1);
            QVERIFY(table->horizontalHeader()->isHidden());
            QCOMPARE(guitest::headerTexts(table, Qt::Vertical), detest::numbered(QStringLiteral("link #"), 3));
        }
        // Rows count from 0 and the fixture numbers its ports from 4001, so row 2, the third link,
        // has port 4001 + 2 = 4003.
        QCOMPARE(de.cell("jorvTableActuatorLinkSettings", 2), QStringLiteral("127.0.0.1:4003"));
        QCOMPARE(de.cell("jorvTableActuatorLinkStatus", 0), QStringLiteral("connected"));
        QCOMPARE(de.cell("jorvTableActuatorLinkStatus", 1), QStringLiteral("disconnected"));
    }

    // The heartbeat is shown only: typing into it and leaving it writes nothing.
    void heartbeatNeverWrites()
    {
        DeForm de;
        de.publish(".Link.HeartBeat", QVariant(41));
        auto *beat = de.find<JorvLineEditWidget>("jorvLineEditLinkHeartBeat");
        QTRY_COMPARE(beat->text(), QStringLiteral("41"));
        // Two ways to end an edit are tried, the Return key here and leaving the field below,
        // because either could set off a write.
        beat->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(beat, QStringLiteral("7"));
        QTest::keyClick(beat, Qt::Key_Return);
        guitest::typeAndLeave(beat, QStringLiteral("99"));
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
        // A writable field beside it does write.
        guitest::typeAndLeave(de.find<JorvLineEditWidget>("jorvLineEditSetpointDeadband"), QStringLiteral("3.5"));
        // Proves that typeAndLeave() does bring about a write where the field allows it, so the
        // empty log above is the heartbeat's doing and not the helper's.
        detest::verifyOneWrite(de, ".Setpoint.Deadband", 0, QVariant(3.5));
    }

    // The German catalogue holds every text; the tables still number their headers and map
    // values to texts by position. The others hold none.
    void germanCatalogue()
    {
        DeForm de(detest::Shape{1, 2, 4, 2});
        de.publish(".Link.Connected", JorvVArray{true, false});
        // Two banks of four zones make eight elements, bank by bank, so element 1 is zone 2 of
        // bank 1, shown in row 1, column 0. Its status 6 is 2 + 4, FAILED and POSERROR, which
        // gives a joined text to translate.
        de.publish(".Actuator.ZoneStatus", JorvVArray{0, 6, 1, 4, 0, 0, 0, 0});
        de.publish(".Actuator.ServiceMode", JorvVArray{false, true, false, false, false, false, false, false});
        auto *tabs = de.find<QTabWidget>("tabWidgetDE485");
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/de485gui_de.qm")));
        // The table appends the number to the translated header, so a translation has to keep the
        // closing " #" for "Zone #1" to come out right.
        for (const char *header : {"link #", "bank #", "zone #"})
            QVERIFY2(german.translate("DE485Widget", header).endsWith(QLatin1String(" #")), header);
        // Values pick their text by position, so a translated list needs as many items as the
        // source; one item fewer would shift or lose the texts behind it.
        for (const char *items : {"disconnected;connected", "ENABLED;DISABLED", "OK;DISABLED;FAILED;POSERROR"})
            QCOMPARE(german.translate("DE485Widget", items).split(QLatin1Char(';')).size(),
                     QString::fromLatin1(items).split(QLatin1Char(';')).size());
        // Qt tells the widgets of the new language through change events, hence the wait for the
        // first tab's text before the rest is compared.
        QApplication::installTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("Allgemein"));
        QTRY_VERIFY2(de.form()->windowTitle().startsWith(QLatin1String("Jorv-DE-485-GUI <PM1.DE>  ")),
                     qPrintable(de.form()->windowTitle()));
        auto *status = de.find<JorvTableWidget>("jorvTableActuatorZoneStatus");
        QCOMPARE(guitest::headerTexts(status, Qt::Horizontal), detest::numbered(QStringLiteral("Zeile #"), 2));
        QCOMPARE(guitest::headerTexts(status, Qt::Vertical), detest::numbered(QStringLiteral("Zone #"), 4));
        QCOMPARE(guitest::headerTexts(de.find<JorvTableWidget>("jorvTableActuatorLinkStatus"), Qt::Vertical),
                 detest::numbered(QStringLiteral("Link #"), 2));
        QCOMPARE(de.cell("jorvTableActuatorLinkStatus", 0), QStringLiteral("verbunden"));
        QCOMPARE(de.cell("jorvTableActuatorLinkStatus", 1), QStringLiteral("nicht verbunden"));
        QCOMPARE(de.cell("jorvTableActuatorZoneStatus", 1), QStringLiteral("FEHLERHAFT | POSITIONIERUNGSFEHLER"));
        QCOMPARE(de.cell("jorvTableActuatorZoneStatus", 0), QStringLiteral("OK"));
        // The mode cells hold combo boxes instead of plain items, so cell() cannot read them.
        // Element 1 was published as true, which selects the second item, the German text for
        // DISABLED.
        auto *mode = qobject_cast<QComboBox *>(de.find<JorvTableWidget>("jorvTableActuatorZoneMode")->cellWidget(1, 0));
        QVERIFY(mode);
        QCOMPARE(mode->currentText(), QStringLiteral("ABGEWÄHLT"));
        QCOMPARE(mode->itemText(0), QStringLiteral("ANGEWÄHLT"));
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(tabs->tabText(0), QStringLiteral("General"));
        // No value has been published since the switch, so the table must have made the text anew
        // from the status it holds.
        QCOMPARE(de.cell("jorvTableActuatorZoneStatus", 1), QStringLiteral("FAILED | POSERROR"));
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);

        for (const char *language : Languages) {
            if (qstrcmp(language, "de") == 0)
                continue;
            QTranslator other;
            QVERIFY2(other.load(QStringLiteral(":/translations/de485gui_%1.qm").arg(QLatin1String(language))), language);
            // Asked directly, a translator answers with an empty string for a text it does not
            // hold. The catalogue must load all the same; Qt then shows the source text.
            QVERIFY2(other.translate("DE485Widget", "General").isEmpty(), language);
            QVERIFY2(other.translate("DE485Widget", "jorv-de485gui").isEmpty(), language);
        }
    }

    // The calibration, slope/offset and ADC commands are written by a click only: not when the
    // form binds, nor when a value arrives, nor when the language changes.
    void commandsWriteOnlyOnAClick_data()
    {
        // The type column decides which operation page is opened, 1 for slice lip and 0 for
        // dilution. Two rows name the same tag, since .Actuator.StartCalibration has a box on each
        // page.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("type");
        QTest::newRow("set slope and offset") << "jorvCheckBoxSetSlopeAndOffset" << ".Actuator.SetSlopeOffset" << 1;
        QTest::newRow("auto zero ADC offset") << "jorvCheckBoxSetAutoZeroADCOffset" << ".Actuator.StartCalibration" << 1;
        QTest::newRow("manual ADC offset") << "jorvCheckBoxManualZeroADCOffset" << ".Actuator.SetManualADCOffset" << 1;
        QTest::newRow("edge calibration") << "jorvCheckBoxStartAutomaticCalibration" << ".Actuator.StartCalibration" << 0;
    }

    void commandsWriteOnlyOnAClick()
    {
        QFETCH(QString, box);
        QFETCH(QString, tag);
        QFETCH(int, type);
        DeForm de(detest::Shape{type, 1, 10, 1});
        de.showPage(type == 0 ? "tabDilutionVoltage" : "tabSliceLip");
        auto *check = de.find<QCheckBox>(qPrintable(box));
        // Each value is waited for on the box, so that both changes have truly passed through it
        // before the log is checked. Ending on false also leaves the box clear, which makes the
        // click below a change to true.
        de.publish(qPrintable(tag), QVariant(true));
        QTRY_VERIFY(check->isChecked());
        de.publish(qPrintable(tag), QVariant(false));
        QTRY_VERIFY(!check->isChecked());
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/de485gui_de.qm")));
        QApplication::installTranslator(&german);
        QTRY_COMPARE(de.find<QTabWidget>("tabWidgetDE485")->tabText(0), QStringLiteral("Allgemein"));
        QApplication::removeTranslator(&german);
        QTRY_COMPARE(de.find<QTabWidget>("tabWidgetDE485")->tabText(0), QStringLiteral("General"));
        de.cd().settle();
        QCOMPARE(de.cd().writes().size(), 0);
        check->click();
        detest::verifyOneWrite(de, qPrintable(tag), 0, QVariant(true));
    }
};

// Makes the main function with a QApplication, which widgets need. The moc file included below
// belongs to it: the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(tst_DE485Form)
#include "tst_de485form.moc"
